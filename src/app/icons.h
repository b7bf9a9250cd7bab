#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, painted in code.
namespace Icons {
// The tool bar icons, 32 x 32, in the order of the icon list:
// 0 Open Project, 1 Save Project, 2 Compile Project, 3 Load CFG, 4 Reset KORVEX.
enum ToolIcon { OpenProject = 0, SaveProject, CompileProject, LoadCfg, ResetGateway, ToolIconCount };
QIcon Tool(int index);
// The product logo, 88 x 30.
QPixmap Logo();
// The window and desktop icon (the same design as resources/korvex-tool.svg).
QIcon Application();
} // namespace Icons
