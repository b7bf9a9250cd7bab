// ports, download, discover, commission, restart: the gateway link from the command line. The
// commands drive the same GatewayLink as the GUI, with its events run in an event loop until the
// link is idle again, and print the GUI's status and error texts.
#include "cli_common.h"
#include "commands.h"
#include "watched_port.h"

#include "link/download_data.h"
#include "link/frame_text.h"
#include "link/gateway_link.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "model/errors.h"
#include "model/input_file.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <utility>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kDefaultDeviceName = QStringLiteral("device");
constexpr int kDefaultServicePinSeconds = 60;

// The main window as a console: status lines on stdout (download progress overwrites itself on a
// terminal), errors and warnings on stderr, warnings answered by --yes.
class ConsoleLinkOutlets : public ILinkOutlets
{
public:
    ConsoleLinkOutlets(QString port, bool acceptWarnings)
        : m_port(std::move(port))
        , m_console(acceptWarnings)
    { }

    void showError(const Error &error) override
    {
        printPendingStatus(); // what was being done, before what went wrong
        endProgressLine();
        if (!m_firstError)
            m_firstError = error;
        m_console.showError(error);
    }
    bool askWarning(const QString &text) override
    {
        endProgressLine();
        const bool accepted = m_console.askWarning(text);
        if (!accepted) {
            m_refused = true;
            printErr(QStringLiteral("Run again with --yes to answer OK."));
            // Said above as a warning; kept for the error document of --json.
            rememberError(Error {.message = ErrorMessage::WarningRefused, .detail = text});
        }
        return accepted;
    }
    void showInformation(const QString &text) override
    {
        // The status line usually says the same just before; one copy is enough on a console.
        if (text != m_status && !m_quiet)
            printOut(text);
    }
    void setStatusText(const QString &text) override
    {
        m_status = text;
        if (m_quiet)
            return;
        if (m_statusIsProgress) {
            // What the command is doing goes to standard error; the command prints the final status on
            // standard output. The line count is for a person watching: redrawn in place on a
            // terminal, left out in a pipe or a log.
            // Each status is printed when the next one comes, so that the last, the outcome, is
            // printed once, by the command.
            printPendingStatus();
            if (text.contains(QLatin1String(" lines uploaded"))) {
                if (!m_errTerminal)
                    return;
                std::fprintf(stderr, "\r%s", qPrintable(text));
                std::fflush(stderr);
                m_progressShown = true;
                return;
            }
            m_pendingStatus = text;
            return;
        }
        endProgressLine();
        printOut(text);
    }
    QString statusText() const override { return m_status; }
    QString selectedPortName() const override { return m_port; }
    void setLoadCfgEnabled(bool) override { }
    void setDiscoverEnabled(bool) override { }
    void setCommissionEnabled(bool) override { }
    QString chooseDataFile() override { return m_dataFile; }
    void showWizard(const QString &deviceLabel) override
    {
        m_wizard = true;
        printOut(QStringLiteral("Please press the service pin on device ") + deviceLabel);
        if (m_onWizard)
            m_onWizard();
    }
    void closeWizard() override { m_wizard = false; }
    bool isWizardShown() const override { return m_wizard; }
    int currentDeviceRow() const override { return m_row; }
    void beep() override
    {
        if (isatty(STDERR_FILENO))
            std::fputc('\a', stderr);
    }

    // --quiet: progress (status texts, information) is kept, not printed; errors still are.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // The status texts are progress (a download's): see setStatusText.
    void setStatusIsProgress(bool progress) { m_statusIsProgress = progress; }
    // Ends a progress line left on the terminal; after a failure also prints the last status (what
    // was being done), which the command does not print.
    void finish(bool succeeded)
    {
        endProgressLine();
        if (!succeeded)
            printPendingStatus();
    }
    void setDataFile(const QString &path) { m_dataFile = path; }
    void setDeviceRow(int row) { m_row = row; }
    void setOnWizard(std::function<void()> onWizard) { m_onWizard = std::move(onWizard); }
    const std::optional<Error> &firstError() const { return m_firstError; }
    bool refused() const { return m_refused; }

private:
    void printPendingStatus()
    {
        if (m_pendingStatus.isEmpty())
            return;
        endProgressLine();
        printErr(std::exchange(m_pendingStatus, QString()));
    }

    void endProgressLine()
    {
        if (m_progressShown)
            std::fputc('\n', stderr);
        m_progressShown = false;
    }

    QString m_port;
    ConsoleOutlets m_console;
    QString m_status;
    QString m_dataFile;
    std::optional<Error> m_firstError;
    int m_row = 1;
    bool m_wizard = false;
    bool m_refused = false;
    bool m_errTerminal = isatty(STDERR_FILENO);
    bool m_progressShown = false;
    bool m_quiet = false;
    bool m_statusIsProgress = false;
    QString m_pendingStatus; // the status printed when the next one comes (m_statusIsProgress)
    std::function<void()> m_onWizard;
};

// One link with its port, timer and console, for one command.
struct LinkSession
{
    LinkSession(Project &project, const QString &port, bool acceptWarnings)
        : outlets(port, acceptWarnings)
        , link(project, serial, timer, outlets)
    { }

    // Runs the link's events until it is idle again. Returns false when it was stopped by the
    // service-pin wait running out.
    bool runUntilIdle()
    {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (link.isIdle() && !link.dataFileOpen())
                loop.quit();
        });
        poll.start();
        loop.exec();
        return !timedOut;
    }

    // Exit code: 0 when nothing went wrong, 2 for a port or data file fault, 1 otherwise.
    int exitCode() const
    {
        if (!outlets.firstError())
            return outlets.refused() || timedOut ? Exit::Failed : Exit::Ok;
        if (serial.portFault())
            return Exit::File;
        return exitCodeOf(*outlets.firstError());
    }

    WatchedPort serial;
    QtOneShotTimer timer;
    ConsoleLinkOutlets outlets;
    GatewayLink link;
    bool timedOut = false;
};

const QCommandLineOption
    kPortOption(QStringLiteral("port"),
                QStringLiteral("The serial port: a name from 'korvexctl ports' or any device path."),
                QStringLiteral("DEV"));
const QCommandLineOption kYesOption(QStringLiteral("yes"), QStringLiteral("Answer OK to warnings."));
const QCommandLineOption kTraceOption(QStringLiteral("trace"),
                                      QStringLiteral("Print every frame sent (TX) and received (RX) on standard "
                                                     "error: its bytes and what it says."));

// --port is required; a missing one is a usage error.
std::optional<int> requirePort(const QCommandLineParser &parser, const QStringList &args)
{
    if (!parser.value(kPortOption).isEmpty())
        return std::nullopt;
    return commandLineError(QStringLiteral("Missing --port DEV.\nTry 'korvexctl %1 --help'.").arg(args.value(0)));
}

QString rowReport(const ProjectTable &devices, int row)
{
    const bool unconfigured = devices.cell(DevCol::Mark, row) == Mark::Uncommissioned;
    return QStringLiteral("Device Name: %1\nNeuron ID:   %2\nProgram ID:  %3\nDomain ID:   %4\nSubnet:      %5\n"
                          "Node:        %6\nState:       %7")
        .arg(devices.cell(DevCol::DeviceName, row), devices.cell(DevCol::NeuronId, row),
             devices.cell(DevCol::ProgramId, row), devices.cell(DevCol::DomainId, row),
             devices.cell(DevCol::Subnet, row), devices.cell(DevCol::Node, row),
             unconfigured ? QStringLiteral("not configured (U)") : QStringLiteral("configured"));
}

QJsonValue numberOrNull(const QString &text)
{
    int number = 0;
    return tryToInt(text, number) ? QJsonValue(number) : QJsonValue();
}

QJsonObject rowJson(const ProjectTable &devices, int row)
{
    return {
        {"deviceName", devices.cell(DevCol::DeviceName, row)},
        {"neuronId", devices.cell(DevCol::NeuronId, row)},
        {"programId", devices.cell(DevCol::ProgramId, row)},
        {"domainId", devices.cell(DevCol::DomainId, row)},
        // Numbers, as dump --json gives the gateway's; null when the row has none.
        {"subnet", numberOrNull(devices.cell(DevCol::Subnet, row))},
        {"node", numberOrNull(devices.cell(DevCol::Node, row))},
        {"configured", devices.cell(DevCol::Mark, row) != Mark::Uncommissioned},
    };
}

// What discover read: the text report, or with --json the document (then the only thing on stdout).
void printDiscovered(const ProjectTable &devices, int row, bool json)
{
    if (json)
        printJson(rowJson(devices, row));
    else
        printOut(rowReport(devices, row));
}

} // namespace

int cmdPorts(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Prints one JSON document: {schema, ports: [{name, description}]}."));
    parser.addOption(json);
    if (auto done =
            parseCommand(parser, args, QStringLiteral("[--json]"),
                         QStringLiteral("Lists the serial ports present, sorted by name, with descriptions."), 0, 0))
        return *done;
    QtSerialPort port;
    QJsonArray ports;
    for (const SerialPortInfo &info : port.availablePorts()) {
        if (parser.isSet(json))
            ports.append(QJsonObject {{"name", info.name}, {"description", info.description}});
        else
            printOut(info.description.isEmpty() ? info.name : info.name + QLatin1Char('\t') + info.description);
    }
    if (parser.isSet(json))
        printJson(QJsonObject {{"ports", ports}});
    return Exit::Ok;
}

int cmdDownload(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    parser.addOption(kTraceOption);
    const QCommandLineOption fast(
        QStringLiteral("fast"),
        QStringLiteral("Fast pace: each acknowledgement ends as soon as it is whole instead of "
                       "after 20 ms of silence (back to the standard pace at the first "
                       "repeated line)."));
    parser.addOption(fast);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The configuration data file; - reads standard input."),
                                 QStringLiteral("FILE.dat"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Prints only errors and the final status line, no progress "
                                                  "(progress goes to standard error, and only to a terminal)."));
    parser.addOption(quiet);
    if (auto done = parseCommand(parser, args, QStringLiteral("--port DEV [--fast] [--quiet] [--trace] FILE.dat"),
                                 QStringLiteral("Searches the gateway at each baud rate and sends a configuration "
                                                "data file to it line by line (Load CFG)."),
                                 1, 1))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    QString path = parser.positionalArguments().first();
    // "-": standard input, read whole before the search into a file of our own that the link reads.
    QTemporaryFile fromStdin;
    if (path == QLatin1String("-")) {
        const QByteArray bytes = readDataInput(path, InputFile::kDataFileMaxBytes);
        if (!fromStdin.open() || fromStdin.write(bytes) != bytes.size() || !fromStdin.flush())
            throw FileError(Error {.message = ErrorMessage::StandardInputNotKept, .detail = fromStdin.errorString()});
        path = fromStdin.fileName();
    }
    // Checked whole before the search, as `korvexctl dump` checks it: a typo does not cost a whole
    // search, and a damaged file sends nothing (the link checks it again once it is chosen).
    if (std::optional<Error> refusal = InputFile::refusal(path, InputFile::kDataFileMaxBytes))
        throw FileError(Error {.message = ErrorMessage::CannotOpenFile, .file = path}.because(std::move(*refusal)));
    if (const DownloadData data = readDownloadData(path); data.error) {
        if (data.error->kind() == ErrorKind::File)
            throw FileError(*data.error);
        throw KorvexError(*data.error);
    }
    Project project;
    LinkSession session(project, parser.value(kPortOption), false);
    session.serial.setTrace(parser.isSet(kTraceOption));
    session.outlets.setDataFile(path);
    session.outlets.setQuiet(parser.isSet(quiet));
    session.outlets.setStatusIsProgress(true);
    session.link.startDownload(parser.isSet(fast) ? DownloadPace::Fast : DownloadPace::Standard);
    session.runUntilIdle();
    const int code = session.exitCode();
    session.outlets.finish(code == Exit::Ok);
    if (code == Exit::Ok)
        printOut(session.outlets.statusText());
    return code;
}

int cmdDiscover(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    parser.addOption(kTraceOption);
    parser.addOption({QStringLiteral("project"),
                      QStringLiteral("Write what is learned into this project's Device list and save it."),
                      QStringLiteral("PROJECT.prj")});
    parser.addOption({QStringLiteral("device"), QStringLiteral("The device's name (its row with --project)."),
                      QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("timeout"),
         QStringLiteral("Seconds to wait for the service pin (default %1).").arg(kDefaultServicePinSeconds),
         QStringLiteral("SECONDS")});
    parser.addOption(kYesOption);
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Prints what was read as one JSON document {deviceName, neuronId, "
                                                 "programId, domainId, subnet, node, configured}; progress goes to "
                                                 "standard error. The exit codes stay the same."));
    parser.addOption(json);
    if (auto done = parseCommand(parser, args,
                                 QStringLiteral("--port DEV [--project PROJECT.prj] [--device NAME] "
                                                "[--timeout SECONDS] [--yes] [--json] [--trace]"),
                                 QStringLiteral("Searches the gateway, waits for a LON device's service pin, and "
                                                "reads the device's Neuron ID, Program ID, domain and state. With "
                                                "--project the project stays locked from its reading to the end of "
                                                "its saving; another program holding it is waited for a few seconds "
                                                "(then exit 2, naming it). A device not in the Device list: exit 1."),
                                 0, 0))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    if (parser.isSet(json))
        reserveStdoutForJson();
    int seconds = kDefaultServicePinSeconds;
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        seconds = parser.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || seconds < 1) {
            return commandLineError(QStringLiteral("--timeout '%1': expected a whole number of seconds.")
                                        .arg(parser.value(QStringLiteral("timeout"))));
        }
    }
    const QString prjPath = parser.value(QStringLiteral("project"));
    const QString deviceName = parser.value(QStringLiteral("device"));
    if (parser.isSet(QStringLiteral("project")) && prjPath.isEmpty())
        return usageError(args, QStringLiteral("--project needs a file name; it is empty."));
    if (!prjPath.isEmpty() && deviceName.isEmpty()) {
        return commandLineError(QStringLiteral("--project needs --device NAME: the row to write."));
    }

    Project project;
    QString serialPort;
    int row = 1;
    // The project stays locked from its reading to the end of its saving, so that no other program's
    // save in between is undone by ours.
    std::optional<ProjectLock> lock;
    if (!prjPath.isEmpty()) {
        lock.emplace(prjPath);
        serialPort = ProjectFile::open(project, prjPath);
        const QList<int> rows = project.deviceList.findRows(DevCol::DeviceName, deviceName);
        if (project.deviceList.isEmpty() || rows.isEmpty())
            return exitWith(Error {.message = ErrorMessage::NoDeviceNamed, .name = deviceName});
        row = rows.first();
    } else {
        project.deviceList.setCell(DevCol::DeviceName, 1, deviceName.isEmpty() ? kDefaultDeviceName : deviceName);
    }

    LinkSession session(project, parser.value(kPortOption), parser.isSet(kYesOption));
    session.serial.setTrace(parser.isSet(kTraceOption));
    session.outlets.setDeviceRow(row);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        if (!session.outlets.isWizardShown())
            return;
        reportError(Error {.message = ErrorMessage::NoServicePinMessage, .count = seconds});
        session.timedOut = true;
        session.outlets.closeWizard();
        session.link.cancelDiscovery();
    });
    session.outlets.setOnWizard([&] {
        printOut(QStringLiteral("Waiting up to %1 s for the service pin ...").arg(seconds));
        deadline.start(seconds * 1000);
    });
    session.link.startDiscovery();
    session.runUntilIdle();
    const int code = session.exitCode();
    if (code != Exit::Ok)
        return code;
    if (!prjPath.isEmpty()) {
        DeferredConsoleOutlets console;
        ProjectFile::save(project, prjPath, serialPort, console);
        printDiscovered(project.deviceList, row, parser.isSet(json));
        console.flush();
        return Exit::Ok;
    }
    printDiscovered(project.deviceList, row, parser.isSet(json));
    return Exit::Ok;
}

int cmdCommission(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    parser.addOption(kTraceOption);
    parser.addOption({QStringLiteral("neuron-id"), QStringLiteral("The device's Neuron ID, 12 hexadecimal digits."),
                      QStringLiteral("HEX")});
    parser.addOption(
        {QStringLiteral("device"), QStringLiteral("The device's name for the messages."), QStringLiteral("NAME")});
    if (auto done = parseCommand(parser, args, QStringLiteral("--port DEV --neuron-id HEX [--device NAME] [--trace]"),
                                 QStringLiteral("Makes a LON device configured and online: write memory, change "
                                                "state, set online."),
                                 0, 0))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    const QString neuronId = parser.value(QStringLiteral("neuron-id"));
    if (!isFullNeuronIdText(neuronId)) {
        return commandLineError(QStringLiteral("--neuron-id '%1': expected 12 hexadecimal digits.").arg(neuronId));
    }
    Project project;
    const QString name = parser.value(QStringLiteral("device"));
    // Without a name the device is called by its Neuron ID in what is reported.
    project.deviceList.setCell(DevCol::DeviceName, 1, name.isEmpty() ? neuronId.toUpper() : name);
    project.deviceList.setCell(DevCol::NeuronId, 1, neuronId.toUpper());
    project.deviceList.setCell(DevCol::Mark, 1, Mark::Uncommissioned);

    LinkSession session(project, parser.value(kPortOption), false);
    session.serial.setTrace(parser.isSet(kTraceOption));
    // Commission talks to the port a discovery left open; a fresh process opens it itself, at the
    // rate the gateway uses after a search.
    QString error;
    session.serial.setPortName(parser.value(kPortOption));
    if (!session.serial.setBaudRate(searchBaudRates().first(), error) || !session.serial.open(error)) {
        return exitWith(Error {.message = ErrorMessage::PortFault, .name = parser.value(kPortOption), .detail = error});
    }
    session.link.startCommissioning();
    session.runUntilIdle();
    return session.exitCode();
}

int cmdRestart(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    parser.addOption(kTraceOption);
    if (auto done =
            parseCommand(parser, args, QStringLiteral("--port DEV [--trace]"),
                         QStringLiteral("Restarts the gateway (Reset KORVEX), at 115200 baud without a search."), 0, 0))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    Project project;
    LinkSession session(project, parser.value(kPortOption), false);
    session.serial.setTrace(parser.isSet(kTraceOption));
    session.link.restartGateway();
    session.runUntilIdle();
    return session.exitCode();
}
