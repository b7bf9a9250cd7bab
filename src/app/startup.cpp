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
#include <QLibrary>

#include <cstdio>
#include <cstring>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Whether an X server lets this user in at DISPLAY, asked the way Qt's xcb platform asks it (libxcb,
// with the user's X authority). libxcb is loaded here so that the program links no X library of
// its own; when it cannot be loaded nothing is known, and Qt is left to try.
bool xServerAnswers()
{
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto xcbConnect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (xcbConnect == nullptr || hasError == nullptr || disconnect == nullptr)
        return true;
    void *connection = xcbConnect(nullptr, nullptr);
    const bool answers = hasError(connection) == 0;
    disconnect(connection);
    return answers;
}

// Whether a Wayland compositor listens on WAYLAND_DISPLAY's socket (a name in XDG_RUNTIME_DIR, or
// a path), as a Wayland client finds it (wayland-0 when the variable is empty).
bool waylandAnswers()
{
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = QByteArrayLiteral("wayland-0");
    if (!path.startsWith('/'))
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

QString shownVariable(const char *name)
{
    return QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
}

// Why the display Qt is about to use cannot be reached, or nothing when it can (or when the
// platform asked for is one this does not know, such as offscreen). Qt itself would end the program
// with an abort and a hint to reinstall it.
QString unreachableDisplay()
{
    QStringList platforms;
    for (const QString &entry : qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms.append(entry.section(QLatin1Char(':'), 0, 0));
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    bool tryX = platforms.isEmpty() ? x : false;
    bool tryWayland = platforms.isEmpty() ? wayland : false;
    for (const QString &platform : std::as_const(platforms)) {
        if (platform == QLatin1String("xcb"))
            tryX = true;
        else if (platform.startsWith(QLatin1String("wayland")))
            tryWayland = true;
        else
            return {};
    }
    if ((tryX && xServerAnswers()) || (tryWayland && waylandAnswers()))
        return {};
    QStringList tried;
    if (tryX)
        tried.append(x ? QStringLiteral("no X server lets this user in at %1").arg(shownVariable("DISPLAY"))
                       : QStringLiteral("DISPLAY is not set"));
    if (tryWayland)
        tried.append(QStringLiteral("no Wayland compositor listens at %1")
                         .arg(wayland ? shownVariable("WAYLAND_DISPLAY") : QStringLiteral("wayland-0")));
    return QStringLiteral("cannot reach the display: %1").arg(tried.join(QStringLiteral(", and ")));
}
#else
QString unreachableDisplay()
{
    return {};
}
#endif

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

// A project named as the one argument whose name starts with "-" would be read as a row of one-letter
// options; it is refused with the way to name it. The value of --open is a name, whatever it looks like.
QString optionLookingProject(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--open") || argument == QLatin1String("-open")) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('='))
            && argument.endsWith(QLatin1String(".prj"), Qt::CaseInsensitive))
            return QStringLiteral("'%1' is read as options; name such a project ./%1").arg(argument);
    }
    return {};
}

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
    parser.addPositionalArgument(QStringLiteral("FILE.prj"), QStringLiteral("A project to open at start, as --open."),
                                 QStringLiteral("[FILE.prj]"));
    const auto parseError = [&]() -> QString {
        if (!parser.parse(arguments))
            return unknownOptionsText(parser, arguments);
        const QStringList names = parser.positionalArguments();
        if (names.size() > 1)
            return QStringLiteral("Unexpected argument '%1' (one project is opened at a time).").arg(names.at(1));
        if (!names.isEmpty() && parser.isSet(options.open))
            return QStringLiteral("Unexpected argument '%1' (the project is already named by --open).")
                .arg(names.constFirst());
        return {};
    };
    QString error = optionLookingProject(arguments);
    if (error.isEmpty())
        error = parseError();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korvex-tool: %s\nkorvex-tool --help lists the options.\n", qPrintable(error));
        return kBadCommandLine;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Qt's usage line names the program by the path it was started with, and no option.
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        lines[0] = QStringLiteral("Usage: korvex-tool [-h] [--help-all] [-V] [--open FILE.prj] [--screenshot DIR] "
                                  "[--port %1]... [FILE.prj]")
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

// The project named on the command line, by --open or as the one argument (a file manager's way).
QString projectToOpen(const QCommandLineParser &parser, const CommandLineOptions &options)
{
    if (parser.isSet(options.open))
        return parser.value(options.open);
    return parser.positionalArguments().value(0);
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
    QString noDisplay;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        noDisplay = unreachableDisplay();
        if (noDisplay.isEmpty())
            return kGoOn;
    } else {
        noDisplay = QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    // Help, version and a bad command line need no display.
    QCoreApplication core(argc, argv);
    nameTheProgram();
    QCommandLineParser parser;
    const CommandLineOptions options;
    if (const int answered = readCommandLine(parser, options, core.arguments()); answered != kGoOn)
        return answered;
    std::fprintf(stderr, "korvex-tool: %s; without one use the command-line tool: korvexctl --help\n",
                 qPrintable(noDisplay));
    return 3;
}

int runKorvexTool(QApplication &app)
{
    QCommandLineParser parser;
    const CommandLineOptions options;
    if (const int answered = readCommandLine(parser, options, app.arguments()); answered != kGoOn)
        return answered;
    const QCommandLineOption &screenshot = options.screenshot;
    const QCommandLineOption &port = options.port;

    useProgramFont();

    const QString project = projectToOpen(parser, options);
    if (parser.isSet(screenshot))
        return runScreenshots(parser.value(screenshot), project, parser.values(port));

    MessageBoxes boxes;
    QtFileDialogs dialogs;
    MainWindow window(boxes, dialogs);
    boxes.setOwner(&window);
    dialogs.setOwner(&window);
    if (!project.isEmpty() && runGuarded([&] { window.projectFiles()->openProjectFile(project); }))
        window.showProject();
    // After the project: a port named on the command line is the one wanted for this run.
    window.linkPanel()->addPortPaths(parser.values(port));
    window.projectFiles()->portChosen();
    window.restoreLayout();
    window.show();
    return app.exec();
}
