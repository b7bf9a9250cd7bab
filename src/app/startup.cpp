#include "startup.h"

#include "main_window.h"
#include "gui_outlets.h"
#include "screenshots.h"
#include "views/fault.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {
bool wantsScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}
} // namespace

int refuseWithoutDisplay(int argc, char **argv)
{
    if (wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return 0;
    }
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return 0;
    std::fprintf(stderr,
                 "korvex-tool: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "without one use the command-line tool: korvexctl --help\n");
    return 3;
}

int runKorvexTool(QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configuration tool of the KORVEX LON-Modbus gateway"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open a project at start."),
                                  QStringLiteral("FILE.prj"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Draw each tab into DIR/<tab>.png and end; with --port, also the New Device Wizard and a "
                       "download with the serial traffic (the gateway, or korvex-sim, must answer on the port)."),
        QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Offer PATH in the serial port list and choose it (repeatable), e.g. "
                                                 "a /dev/serial/by-id/... path or korvex-sim's pseudo-terminal."),
                                  QStringLiteral("PATH"));
    parser.addOption(open);
    parser.addOption(screenshot);
    parser.addOption(port);
    parser.process(app);

    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);

    if (parser.isSet(screenshot))
        return runScreenshots(parser.value(screenshot), parser.value(open), parser.values(port));

    MessageBoxes boxes;
    QtFileDialogs dialogs;
    MainWindow form(boxes, dialogs);
    boxes.setOwner(&form);
    dialogs.setOwner(&form);
    if (parser.isSet(open) && runGuarded([&] { form.openProjectFile(parser.value(open)); }))
        form.showProject();
    // After the project: a port named on the command line is the one wanted for this run.
    form.addPortPaths(parser.values(port));
    form.show();
    return app.exec();
}
