#pragma once

class QApplication;

// What the program answers before it has a window: without a display, or with one that is named
// (DISPLAY, WAYLAND_DISPLAY) but does not let the program in, --help and --version are printed
// (exit code 0), a bad command line is refused (64), and anything else ends with one line that
// says which display failed and names the command-line tool (3). Returns that exit code, or -1
// when the program goes on to its windows: the display answers, or the run only draws screenshots
// off-screen.
int answerWithoutWindows(int argc, char **argv);

// Creates the windows and runs the program; --help and --version are printed, and a bad command
// line ends with exit code 64. Options (beyond the tool's own behaviour):
//   --open FILE.prj      opens a project at start; so does FILE.prj alone (a file manager's
//                        "korvex-tool %f"), but not both, nor two names
//   --port PATH          offers PATH in the serial port list and chooses it (repeatable)
//   --screenshot DIR     draws the README's pictures off-screen into DIR and ends
int runKorvexTool(QApplication &app);
