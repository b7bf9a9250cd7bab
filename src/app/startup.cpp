#include "startup.h"
#include "model/command_line.h"

#include "application.h"
#include "link_panel.h"
#include "main_window.h"
#include "project_files.h"
#include "gui_outlets.h"
#include "screenshots.h"
#include "views/fault.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {
constexpr int kGoOn = -1;
constexpr int kBadCommandLine = 64; // as korvexctl

bool wantsScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}

struct CommandLineOptions
{
    QCommandLineOption open {QStringLiteral("open"), QStringLiteral("Open a project at start."),
                             QStringLiteral("FILE.prj")};
    QCommandLineOption screenshot {
        QStringLiteral("screenshot"),
        QStringLiteral("Draw each tab into DIR/<tab>.png and end; with --port, also the New Device Wizard and a "
                       "download with the serial traffic (the gateway, or korvex-sim, must answer on the port)."),
        QStringLiteral("DIR")};
#ifdef Q_OS_WIN
    QCommandLineOption port {QStringLiteral("port"),
                             QStringLiteral("Offer PORT in the serial port list and choose it (repeatable), e.g. "
                                            "COM5 when the system does not list it."),
                             QStringLiteral("PORT")};
#else
    QCommandLineOption port {QStringLiteral("port"),
                             QStringLiteral("Offer PATH in the serial port list and choose it (repeatable), e.g. "
                                            "a /dev/serial/by-id/... path or korvex-sim's pseudo-terminal."),
                             QStringLiteral("PATH")};
#endif
};

// Reads the command line into parser. Help, version and a bad command line are answered here, on
// the terminal: the exit code, or kGoOn when the program goes on.
int readCommandLine(QCommandLineParser &parser, const CommandLineOptions &options, const QStringList &arguments)
{
    parser.setApplicationDescription(QStringLiteral("Configuration tool of the KORVEX LON-Modbus gateway"));
    const QCommandLineOption help = parser.addHelpOption();
    // -V as korvexctl and korvex-sim have it (Qt's own version option is -v).
    const QCommandLineOption version(QStringList {QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    parser.addOption(options.open);
    parser.addOption(options.screenshot);
    parser.addOption(options.port);
    QString error;
    if (!parser.parse(arguments))
        error = unknownOptionsText(parser, arguments);
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1' (a project is opened with --open FILE.prj).")
                    .arg(parser.positionalArguments().constFirst());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korvex-tool: %s\nkorvex-tool --help lists the options.\n", qPrintable(error));
        return kBadCommandLine;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Qt's usage line names the program by the path it was started with, and no option.
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        lines[0] = QStringLiteral("Usage: korvex-tool [-h] [--help-all] [-V] [--open FILE.prj] [--screenshot DIR] "
                                  "[--port %1]...")
                       .arg(options.port.valueName());
        std::fputs(qPrintable(lines.join(QLatin1Char('\n'))), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return kGoOn;
}
} // namespace

int answerWithoutWindows(int argc, char **argv)
{
    if (wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return kGoOn;
    }
#ifdef Q_OS_WIN
    // Windows always has its desktop.
    return kGoOn;
#endif
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return kGoOn;
    // Help, version and a bad command line need no display.
    QCoreApplication core(argc, argv);
    nameTheProgram();
    QCommandLineParser parser;
    const CommandLineOptions options;
    if (const int answered = readCommandLine(parser, options, core.arguments()); answered != kGoOn)
        return answered;
    std::fprintf(stderr,
                 "korvex-tool: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "without one use the command-line tool: korvexctl --help\n");
    return 3;
}

int runKorvexTool(QApplication &app)
{
    QCommandLineParser parser;
    const CommandLineOptions options;
    if (const int answered = readCommandLine(parser, options, app.arguments()); answered != kGoOn)
        return answered;
    const QCommandLineOption &open = options.open;
    const QCommandLineOption &screenshot = options.screenshot;
    const QCommandLineOption &port = options.port;

    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);

    if (parser.isSet(screenshot))
        return runScreenshots(parser.value(screenshot), parser.value(open), parser.values(port));

    MessageBoxes boxes;
    QtFileDialogs dialogs;
    MainWindow window(boxes, dialogs);
    boxes.setOwner(&window);
    dialogs.setOwner(&window);
    if (parser.isSet(open) && runGuarded([&] { window.projectFiles()->openProjectFile(parser.value(open)); }))
        window.showProject();
    // After the project: a port named on the command line is the one wanted for this run.
    window.linkPanel()->addPortPaths(parser.values(port));
    window.projectFiles()->portChosen();
    window.show();
    return app.exec();
}
