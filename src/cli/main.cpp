// korvexctl: the project checks, the data file and project edits for scripted builds.
#include "cli_common.h"
#include "commands.h"
#include "heap_tuning.h"
#include "model/errors.h"

#include <QGuiApplication>

#include <iterator>
#include <memory>

namespace {
// One row per subcommand.
const CliCommand kCommands[] = {
    {"new", "Creates an empty project with the default settings", cmdNew},
    {"device", "Adds, changes or removes a device of the Device list (add|set|remove)", cmdDevice},
    {"settings", "Shows or sets the project's ModBus and LON settings", cmdSettings},
    {"build", "Checks a project and writes its configuration data file", cmdBuild},
    {"check", "Checks a project without writing anything", cmdCheck},
    {"dump", "Shows a configuration data file as text and checks its lines", cmdDump},
    {"export-points", "Writes the point list for the Modbus side (CSV, HTML or PDF)", cmdExportPoints},
    {"import-xif", "Imports a device's XIF file into a project's NV list", cmdImportXif},
    {"import-points", "Applies a point list CSV edited in a spreadsheet to the Project list", cmdImportPoints},
    {"accept", "Accepts the NVs not yet in the Project list and numbers their addresses", cmdAccept},
    {"ports", "Lists the serial ports present", cmdPorts},
    {"download", "Sends a configuration data file to the gateway (Load CFG)", cmdDownload},
    {"discover", "Reads a LON device's IDs, domain and state by its service pin", cmdDiscover},
    {"commission", "Makes a LON device configured and online", cmdCommission},
    {"restart", "Restarts the gateway (Reset KORVEX)", cmdRestart},
    {"monitor", "Reads the project's mapped points on the gateway, decoded per row", cmdMonitor},
    {"write-point", "Writes one HOLDING point on the gateway and reads it back", cmdWritePoint},
};

// Builds the usage text in kCommands' order, with names padded to 14 columns so the summaries line
// up. It is printed for help and added to the command-line errors below.
QString overview()
{
    QString text = QStringLiteral("Usage: korvexctl COMMAND [options] ...\n"
                                  "  or:  korvexctl help [COMMAND]\n"
                                  "  or:  korvexctl -h|--help\n"
                                  "  or:  korvexctl -V|--version\n\nCommands:\n");
    for (const CliCommand &c : kCommands)
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(c.name).leftJustified(14), QString::fromLatin1(c.summary));
    text += QStringLiteral("\nkorvexctl COMMAND --help shows a command's options.\n"
                           "Exit codes: 0 done, 1 a check or the command failed, 2 a file or the serial port "
                           "could not be used, 64 bad command line.");
    return text;
}
} // namespace

int main(int argc, char *argv[])
{
    // Runs before the application object or any argument list is made, so the heap settings are in
    // place before anything large is allocated.
    prepareHeap();
    keepRawArguments(argc, argv);
    // The reports are laid out with fonts and pictures: a GUI application, drawing off-screen.
    std::unique_ptr<QCoreApplication> app;
    // Only export-points draws, so only it gets a GUI application. The platform variable must be
    // set before QGuiApplication is made, because the platform is chosen at construction. The test
    // reads argv[1] directly, since the command is looked up only later; "help export-points"
    // therefore gets a core application.
    if (argc > 1 && qstrcmp(argv[1], "export-points") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A script's user often has no runtime folder, which nothing here needs: no warning about it.
        static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("QStandardPaths:")))
                standard(type, context, text);
        });
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The program name is dropped, so args[0] is the subcommand, as every command expects.
    const QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        return commandLineError(QStringLiteral("Missing argument COMMAND.\n") + overview());
    }
    const QString name = args.first();
    // "help COMMAND" is "COMMAND --help".
    QStringList commandArgs = args;
    // "help COMMAND" is rewritten so that the command prints its own help; any words after COMMAND
    // are dropped, so "help build x" becomes {build, --help}. A bare "help" prints the overview.
    if (name == QLatin1String("help") && args.size() > 1)
        commandArgs = {args.at(1), QStringLiteral("--help")};
    else if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        printOut(overview());
        return Exit::Ok;
    }
    // Only the first word is tested, so "korvexctl build --version" goes to build rather than
    // printing the version.
    if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        printOut(QStringLiteral("korvexctl " KORVEX_VERSION));
        return Exit::Ok;
    }
    const QString commandName = commandArgs.first();
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CliCommand &c) { return commandName == QLatin1String(c.name); });
    if (command == std::end(kCommands)) {
        return commandLineError(QStringLiteral("Unknown command '%1'.\n").arg(commandName) + overview());
    }
    // --json: one document on stdout whatever the outcome; an error that printed none gets one.
    const bool json = commandArgs.contains(QStringLiteral("--json"));
    int code = Exit::Ok;
    // A KorvexError that escapes a command is reported and turned into an exit code by its kind.
    // Other exceptions are not caught here.
    try {
        code = command->run(commandArgs);
    } catch (const KorvexError &e) {
        code = exitWith(e.error());
    }
    // If a failed command under --json printed no document, the last recorded error is printed. If
    // none was recorded, a CommandFailed error carrying the exit code is printed in its place.
    if (json && code != Exit::Ok && !jsonPrinted())
        printJsonError(lastError().value_or(Error {.message = ErrorMessage::CommandFailed, .count = code}));
    return code;
}
