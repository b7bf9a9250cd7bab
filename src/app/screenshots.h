#pragma once

#include <QStringList>

// Draws the README's pictures off-screen into folder: each tab of the main window with the project
// (if any) opened; with a gateway on one of ports (the simulator), also the New Device Wizard over
// the main window and a download in progress with the "Serial traffic" panel open.
// Returns the program's exit code; what went wrong is said on standard error.
int runScreenshots(const QString &folder, const QString &project, const QStringList &ports);
