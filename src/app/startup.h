#pragma once

class QApplication;

// Without a display the program says so in one line, names the command-line tool, and returns a
// non-zero exit code; otherwise 0. A screenshot run needs no display (it draws off-screen).
int refuseWithoutDisplay(int argc, char **argv);

// Creates the windows and runs the program. Options (beyond the tool's own behaviour):
//   --open FILE.prj      opens a project at start
//   --port PATH          offers PATH in the serial port list and chooses it (repeatable)
//   --screenshot DIR     draws the README's pictures off-screen into DIR and ends
int runKorvexTool(QApplication &app);
