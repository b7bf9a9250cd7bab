#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, painted in code.
namespace Icons {
// The tool bar icons, 32 x 32, in the order of the icon list:
// 0 Open Project, 1 Save Project, 2 Compile Project, 3 Load CFG, 4 Reset KORVEX; then the
// tool's own additions: 5 Serial traffic.
enum ToolIcon { OpenProject = 0, SaveProject, CompileProject, LoadCfg, ResetGateway, SerialTraffic, ToolIconCount };
QIcon tool(int index);
// The product logo, 88 x 30, for a background of the given colour: the name is drawn in navy on a
// light background and in a light colour on a dark one.
QPixmap logo(const QColor &background = Qt::white);
// The New Device Wizard's picture, 108 x 95: a device's service pin being pressed.
QPixmap servicePin();
// Undo (a curved arrow turning back to the left) and Redo (its mirror image), 32 x 32, for
// desktops whose icon theme has no edit-undo / edit-redo.
QIcon undo();
QIcon redo();
// The window and desktop icon (the same design as resources/korvex-tool.svg).
QIcon application();
} // namespace Icons
