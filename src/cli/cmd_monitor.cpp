// monitor, write-point: a project's mapped points read and written on a running gateway through
// its Modbus side, each row decoded by the map the project builds. Both drive the PointMonitor the
// window's Monitor panel uses, on the Qt port opened at the project's baud rate (8-N-1).
#include "cli_common.h"
#include "commands.h"
#include "watched_port.h"

#include "link/point_monitor.h"
#include "linkqt/qt_one_shot_timer.h"
#include "model/columns.h"
#include "model/errors.h"
#include "model/project.h"
#include "model/vocabularies.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Poll period bounds in milliseconds: --period must lie from 10 ms up to one day (24 × 3600 × 1000
// = 86,400,000 ms), and 1000 ms is used when the option is not given.
constexpr int kDefaultPeriodMs = 1000;
constexpr int kMinPeriodMs = 10;
constexpr int kMaxPeriodMs = 24 * 3600 * 1000;

// Both monitor and write-point register this one option, and requirePort checks that it was given
// a value.
const QCommandLineOption kPortOption(QStringLiteral("port"),
                                     QStringLiteral("The serial port: a name from 'korvexctl ports' or any device "
                                                    "path. It is opened at the project's baud rate, 8-N-1."),
                                     QStringLiteral("DEV"));

// Returns nullopt when --port has a value. Otherwise it returns the exit code of commandLineError,
// which the caller returns as it is. The hint names args' first entry after the program name.
std::optional<int> requirePort(const QCommandLineParser &parser, const QStringList &args)
{
    if (!parser.value(kPortOption).isEmpty())
        return std::nullopt;
    return commandLineError(QStringLiteral("Missing --port DEV.\nTry 'korvexctl %1 --help'.").arg(args.value(0)));
}

// The last data row of the Project list that is not blank (0 when it has none).
int lastRow(const Project &project)
{
    // Counts down from the table's last row and stops at row 1, so row 0 is never taken as a data
    // row. With rowCount 10 and rows 8 and 9 blank, the result is 7.
    const ProjectTable &list = project.projectList;
    for (int r = list.rowCount() - 1; r >= 1; --r)
        if (!list.isBlankRow(r))
            return r;
    return 0;
}

// A row number of --rows or --row: plain decimal digits, nothing else.
bool rowNumber(const QString &text, int &out)
{
    // At most nine digits keeps toInt inside int's range, since 999,999,999 is below 2^31−1.
    // Signs, spaces and an empty text are refused. "0" is accepted here, and callers that count
    // from 1 reject it.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    out = text.toInt();
    return true;
}

// "1,4,7-9": Project list rows, each between 1 and last, in the order given, each once. Ranges are
// checked before they are counted out, so "1-999999999" costs nothing.
std::optional<QList<int>> parseRows(const QString &text, int last, QString &why)
{
    // seen removes duplicates across all items, so "3,1-4" yields 3, 1, 2, 4.
    QList<int> rows;
    QSet<int> seen;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        // The search starts at index 1, so a leading '-' is not taken as a range dash. "-5" is
        // then read whole by rowNumber, which refuses it.
        const qsizetype dash = item.indexOf(QLatin1Char('-'), 1);
        int first = 0, end = 0;
        // Without a dash, first and end are read from the same text, so "4" becomes the range 4-4.
        const bool ok = dash < 0
            ? rowNumber(item, first) && rowNumber(item, end)
            : rowNumber(item.left(dash).trimmed(), first) && rowNumber(item.mid(dash + 1).trimmed(), end);
        // first < 1 refuses row 0, and end < first refuses a reversed range such as "9-7".
        if (!ok || first < 1 || end < first) {
            why = QStringLiteral("--rows '%1': '%2' is not a row number or a range like 7-9 (rows count from 1)")
                      .arg(text, item);
            return std::nullopt;
        }
        // The range end is compared with last before any row is counted out, so the loop below
        // never runs past the list. With last 0, every item gets the "no rows" message, because
        // first is at least 1.
        if (end > last) {
            why = last == 0 ? QStringLiteral("--rows '%1': the Project list has no rows").arg(text)
                            : QStringLiteral("--rows '%1': row %2 is past the Project list's last row, %3")
                                  .arg(text)
                                  .arg(end)
                                  .arg(last);
            return std::nullopt;
        }
        for (int r = first; r <= end; ++r)
            if (!seen.contains(r)) {
                seen.insert(r);
                rows.append(r);
            }
    }
    return rows;
}

// Looks the index up in the baud-rate vocabulary. An index outside that list falls back to "9600"
// through QList::value's default.
qint32 projectBaud(const Project &project)
{
    return Vocab::baudRates().value(project.modbusSettings.baudRateIndex, QStringLiteral("9600")).toInt();
}

#ifdef Q_OS_UNIX
// SIGINT, SIGTERM and SIGHUP end a monitor between events: the handler only wakes the event loop,
// which stops the monitor and closes the port before the process ends by the same signal.
class StopSignals
{
public:
    // If pipe2 fails, no handler is installed and no notifier exists. The signals then keep their
    // default action, and onSignal connects nothing. The write end is non-blocking, so the
    // handler's write cannot block.
    StopSignals()
    {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // The zero-initialised struct leaves sa_flags at 0.
        struct sigaction action
        { };
        action.sa_handler = &StopSignals::caught;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
        // The notifier watches the read end inside the event loop, so a byte written by the
        // handler becomes an activated signal on the Qt side.
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    }
    // The notifier is released before its descriptor is closed. The three signals go back to their
    // default action, so a signal after this point ends the process directly.
    ~StopSignals()
    {
        m_notifier.reset();
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        if (s_pipe[0] >= 0) {
            ::close(s_pipe[0]);
            ::close(s_pipe[1]);
        }
        s_pipe[0] = s_pipe[1] = -1;
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Connects stop to the notifier's activation. Without a notifier, stop is never called.
    void onSignal(std::function<void()> stop)
    {
        if (m_notifier)
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, std::move(stop));
    }
    // Stays 0 until the handler has run once.
    static int caughtSignal() { return s_signal; }
    // Ends the process by the signal caught, as it would have ended without the handler.
    static void endBySignal()
    {
        // Restores the default action first, so that raise ends the process instead of running
        // caught again. A shell then sees the signal's own status, for example 130 for SIGINT.
        std::signal(s_signal, SIG_DFL);
        std::raise(s_signal);
    }

private:
    // Does only a store to a sig_atomic_t and a write(2) of one byte. Its result is discarded.
    static void caught(int signal)
    {
        s_signal = signal;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    }
    // Static because a signal handler receives no object. Every StopSignals object reaches the
    // same pipe and signal number.
    static inline int s_pipe[2] = {-1, -1};
    static inline volatile std::sig_atomic_t s_signal = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
#else
// Windows ends a console program on Ctrl-C itself, and closes the port with it.
class StopSignals
{
public:
    // No-ops: caughtSignal stays 0, so cmdMonitor never calls endBySignal here.
    void onSignal(const std::function<void()> &) { }
    static int caughtSignal() { return 0; }
    static void endBySignal() { }
};
#endif

// The port, its timers and the monitor of one command.
struct MonitorSession
{
    // The monitor is given references to serial and both timers. It is declared after them, so
    // they are built before it and destroyed after it.
    explicit MonitorSession(const Project &project)
        : monitor(project, serial, lineTimer, cycleTimer)
    { }

    // Opens --port at the project's baud rate; a fault is reported (exit 2).
    std::optional<int> open(const QString &port, qint32 baud)
    {
        // The baud rate is set before opening. Because of the short-circuit, open is not tried
        // when setBaudRate refuses, and the error text of whichever step failed becomes the
        // detail.
        QString error;
        serial.setPortName(port);
        if (!serial.setBaudRate(baud, error) || !serial.open(error))
            return exitWith(Error {.message = ErrorMessage::PortFault, .name = port, .detail = error});
        return std::nullopt;
    }

    WatchedPort serial;
    QtOneShotTimer lineTimer;
    QtOneShotTimer cycleTimer;
    PointMonitor monitor;
};

// Each register becomes four uppercase hex digits, joined by spaces: {10, 65535} gives "000A
// FFFF", and an empty list gives an empty string.
QString registersHex(const QList<quint16> &registers)
{
    QStringList words;
    for (const quint16 r : registers)
        words << QStringLiteral("%1").arg(r, 4, 16, QLatin1Char('0')).toUpper();
    return words.join(QLatin1Char(' '));
}

// A decoded value as JSON: a number where it reads as one, else its text (RAW bytes in hex); null
// when there is none.
QJsonValue valueJson(const QString &text)
{
    if (text.isEmpty())
        return QJsonValue();
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? QJsonValue(number) : QJsonValue(text);
}

// What a row shows: its cells, and its reading.
struct RowView
{
    // row holds the Project list row number the reading names. ageMs −1 means no age is known.
    int row = 0;
    QString device, nv, type, unit, slave;
    int address = 0;
    bool read = false; // a value is there (it may be old: see error and age)
    PointValue value;
    qint64 ageMs = -1;
    QString error; // the row's problem or its last read's error
};

// Builds one display record from a reading. Cells are read only when the row is inside the Project
// list; otherwise device, NV, type and unit stay empty.
RowView rowView(const Project &project, const PointMonitor &monitor, const PointReading &reading)
{
    const ProjectTable &list = project.projectList;
    RowView v;
    v.row = reading.row;
    const bool inList = reading.row >= 1 && reading.row < list.rowCount();
    if (inList) {
        v.device = list.cell(PrjCol::DeviceName, reading.row);
        v.nv = list.cell(PrjCol::NvName, reading.row);
        v.type = list.cell(PrjCol::TypeReg, reading.row);
        v.unit = list.cell(PrjCol::Snvt, reading.row);
    }
    v.slave = project.modbusSettings.slaveAddress.trimmed();
    // Without a problem, the address comes from the reading's place. With a problem, it is the
    // row's Address cell as an integer, which is 0 when that cell is not a number.
    v.address =
        reading.problem.isEmpty() || !inList ? reading.place.address : list.cell(PrjCol::Address, reading.row).toInt();
    // readAtMs below 0 means the row was never read, so read stays false.
    v.read = reading.readAtMs >= 0;
    v.value = reading.value;
    v.ageMs = monitor.ageMs(reading);
    // A row problem takes precedence over the last read's error.
    v.error = reading.problem.isEmpty() ? reading.error : reading.problem;
    return v;
}

// Value fields are null until the row has been read. unit, ageMs and error are null when empty or
// unknown. slave is null when the slave text is not an integer.
QJsonObject rowJson(const RowView &v)
{
    QJsonArray registers;
    for (const quint16 r : v.value.registers)
        registers.append(int(r));
    bool slaveOk = false;
    const int slave = v.slave.toInt(&slaveOk);
    return {
        {"row", v.row},
        {"device", v.device},
        {"nv", v.nv},
        {"slave", slaveOk ? QJsonValue(slave) : QJsonValue()},
        {"type", v.type},
        {"address", v.address},
        {"registers", v.read ? QJsonValue(registers) : QJsonValue()},
        {"modbusValue", v.read ? valueJson(v.value.modbusValue) : QJsonValue()},
        {"nvValue", v.read ? valueJson(v.value.nvValue) : QJsonValue()},
        {"engineeringValue", v.read ? valueJson(v.value.engineeringValue) : QJsonValue()},
        {"unit", v.unit.isEmpty() ? QJsonValue() : QJsonValue(v.unit)},
        {"ageMs", v.ageMs < 0 ? QJsonValue() : QJsonValue(v.ageMs)},
        {"error", v.error.isEmpty() ? QJsonValue() : QJsonValue(v.error)},
    };
}

// One document on one line, "schema" first (the object keeps its keys sorted).
void printJsonLine(const QJsonObject &object)
{
    // Compact JSON starts with "{", which is replaced by "{\"schema\":1,". For example,
    // {"cycle":3,…} becomes {"schema":1,"cycle":3,…}. The objects printed here always have keys,
    // so a member follows that comma. The flush sends each cycle to a reader in a pipe as soon as
    // it ends.
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    body.replace(0, 1, "{\"schema\":1,");
    markJsonPrinted();
    std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The tab-separated line of a row in a pipe.
QString rowLine(int cycle, const RowView &v)
{
    // Thirteen fields, with the cycle number first. Value columns are empty for a row never read.
    const QStringList fields {
        QString::number(cycle),
        QString::number(v.row),
        v.device,
        v.nv,
        v.type,
        QString::number(v.address),
        v.read ? registersHex(v.value.registers) : QString(),
        v.read ? v.value.modbusValue : QString(),
        v.read ? v.value.nvValue : QString(),
        v.read ? v.value.engineeringValue : QString(),
        v.unit,
        v.ageMs < 0 ? QString() : QString::number(v.ageMs),
        v.error,
    };
    // f is a copy, so replacing tabs and newlines with spaces leaves fields untouched. It keeps
    // each row on one line with exactly thirteen tab-separated fields.
    QStringList clean;
    for (QString f : fields)
        clean << f.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return clean.join(QLatin1Char('\t'));
}

// The table a terminal shows, redrawn in place each cycle.
QString table(const QString &title, const QList<RowView> &views)
{
    // Twelve captions, in the same order as the cells appended for each row below.
    const QStringList captions {"Row",    "Device",   "NV",          "Type", "Address", "Registers",
                                "Modbus", "NV value", "Engineering", "Unit", "Age ms",  "Error"};
    QList<QStringList> lines {captions};
    for (const RowView &v : views)
        lines.append({QString::number(v.row), v.device, v.nv, v.type, QString::number(v.address),
                      v.read ? registersHex(v.value.registers) : QString(), v.read ? v.value.modbusValue : QString(),
                      v.read ? v.value.nvValue : QString(), v.read ? v.value.engineeringValue : QString(), v.unit,
                      v.ageMs < 0 ? QString() : QString::number(v.ageMs), v.error});
    // Each column's width is the longest text in that column, caption included.
    QList<qsizetype> widths(captions.size(), 0);
    for (const QStringList &l : lines)
        for (qsizetype c = 0; c < l.size(); ++c)
            widths[c] = qMax(widths[c], l[c].size());
    // Every cell but the last is padded to its column width. trimmed then removes trailing spaces
    // left when the final cells are empty.
    QString out = title + QLatin1Char('\n');
    for (const QStringList &l : lines) {
        QStringList cells;
        for (qsizetype c = 0; c < l.size(); ++c)
            cells << (c + 1 == l.size() ? l[c] : l[c].leftJustified(widths[c]));
        out += cells.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
    }
    return out;
}

// Json when --json is given; otherwise Table when standard output is a terminal, else Lines.
enum class Output { Table, Lines, Json };

// A row counts as failed when it has an error or no value. Each bool adds 0 or 1.
int failedRows(const QList<RowView> &views)
{
    int n = 0;
    for (const RowView &v : views)
        n += !v.error.isEmpty() || !v.read;
    return n;
}

} // namespace

// The order is: options, project, rows, the monitor's refusal, and only then the port. A command
// that is refused never opens the port.
int cmdMonitor(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    const QCommandLineOption period(
        QStringLiteral("period"),
        QStringLiteral("Milliseconds from the start of one poll cycle to the next (default %1, at least %2). A "
                       "cycle that takes longer delays the next; cycles never overlap.")
            .arg(kDefaultPeriodMs)
            .arg(kMinPeriodMs),
        QStringLiteral("MS"));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Read every row once and end: exit 0 when each row has a value and "
                                                 "no error, 1 when some do not."));
    const QCommandLineOption rows(
        QStringLiteral("rows"),
        QStringLiteral("The rows to watch, e.g. 1,4,7-9: Project list row numbers as the window's Problems panel "
                       "and the point list show them (1 is the first data row). Default: every row."),
        QStringLiteral("LIST"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("One JSON document per cycle, each on one line: {schema, cycle, cycleMs, rows: [{row, "
                       "device, nv, slave, type, address, registers, modbusValue, nvValue, engineeringValue, unit, "
                       "ageMs, error}]}."));
    parser.addOptions({period, once, rows, json});
    if (auto done = parseCommand(
            parser, args, QStringLiteral("PROJECT.prj --port DEV [--period MS] [--once] [--rows LIST] [--json]"),
            QStringLiteral(
                "Polls the project's mapped points on the gateway's Modbus side (Slave mode, at the project's "
                "Slave address and baud rate) and shows each row decoded: its registers, the Modbus value, the "
                "NV value (Mul/Div undone) and the engineering value (the SNVT's scaling). On a terminal a table "
                "is redrawn each cycle; in a pipe each row of each cycle is one tab-separated line: cycle, row, "
                "device, NV, type, address, registers (hex), Modbus value, NV value, engineering value, unit (the "
                "SNVT), age in ms, error. A row that fails shows its error; the others and the next cycles go "
                "on. Ctrl-C stops it and closes the port. Exit codes: 2 the port could not be used, 1 Master "
                "mode, a bad Slave address or (--once) a row not read."),
            1, 1))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    // toInt fails on anything that is not an integer. The value must also lie within the bounds
    // above, or the command ends with a usage error.
    int periodMs = kDefaultPeriodMs;
    if (parser.isSet(period)) {
        bool ok = false;
        periodMs = parser.value(period).toInt(&ok);
        if (!ok || periodMs < kMinPeriodMs || periodMs > kMaxPeriodMs)
            return commandLineError(QStringLiteral("--period '%1': expected milliseconds from %2 to %3.")
                                        .arg(parser.value(period))
                                        .arg(kMinPeriodMs)
                                        .arg(kMaxPeriodMs));
    }
    if (parser.isSet(json))
        reserveStdoutForJson();

    Project project;
    openProjectAsShown(project, parser.positionalArguments().first());
    QList<int> watched;
    // Without --rows, watched stays empty when it is passed to setRows.
    if (parser.isSet(rows)) {
        QString why;
        // Rows are checked against the last non-blank Project list row, so a trailing blank row
        // cannot be asked for.
        const auto list = parseRows(parser.value(rows), lastRow(project), why);
        if (!list)
            return commandLineError(why);
        watched = *list;
    }
    MonitorSession session(project);
    session.monitor.setRows(watched);
    // Checked before readings are inspected and before the port is opened.
    if (const QString why = session.monitor.refusal(); !why.isEmpty())
        return exitWith(Error {.message = ErrorMessage::MonitorRefused, .detail = why});
    // A monitor with no readings has nothing to poll, so the command ends without touching the
    // port.
    if (session.monitor.readings().isEmpty())
        return exitWith(
            Error {.message = ErrorMessage::MonitorRefused, .detail = QStringLiteral("The Project list has no rows.")});
    if (auto done = session.open(parser.value(kPortOption), projectBaud(project)))
        return *done;

    // The output form is fixed once, before the loop, and the cycle callback switches on it.
    const Output output = parser.isSet(json) ? Output::Json : isatty(STDOUT_FILENO) ? Output::Table : Output::Lines;
    QEventLoop loop;
    // Signal handling is in place only after the port is open. It stays in place until the
    // function returns, so Ctrl-C goes through stop and close.
    StopSignals stopSignals;
    stopSignals.onSignal([&] {
        session.monitor.stop();
        loop.quit();
    });
    // code stays Ok unless the port goes away or --once finds a failed row.
    int code = Exit::Ok;
    // When the port disappears, the error is reported with the port name and the loop ends. The
    // return value is that error's exit code.
    session.monitor.setPortGoneCallback([&](const QString &reason) {
        code = exitWith(Error {.message = ErrorMessage::PortGone, .name = parser.value(kPortOption), .detail = reason});
        loop.quit();
    });
    const QString title = QStringLiteral("%1 on %2: slave %3, %4 baud")
                              .arg(parser.positionalArguments().first(), parser.value(kPortOption),
                                   project.modbusSettings.slaveAddress.trimmed())
                              .arg(projectBaud(project));
    // Runs once per finished cycle inside loop.exec(). It builds one RowView per reading, then
    // prints them in the chosen form.
    session.monitor.setCycleCallback([&](const QList<PointReading> &readings) {
        QList<RowView> views;
        views.reserve(readings.size());
        for (const PointReading &r : readings)
            views.append(rowView(project, session.monitor, r));
        const int cycle = session.monitor.cycleCount();
        switch (output) {
        case Output::Json: {
            QJsonArray list;
            for (const RowView &v : views)
                list.append(rowJson(v));
            printJsonLine(QJsonObject {{"cycle", cycle}, {"cycleMs", session.monitor.lastCycleMs()}, {"rows", list}});
            break;
        }
        case Output::Lines: {
            QString text;
            for (const RowView &v : views)
                text += rowLine(cycle, v) + QLatin1Char('\n');
            // chopped(1) drops the newline after the last row.
            printOut(text.chopped(1));
            break;
        }
        case Output::Table:
            std::fputs("\x1b[H\x1b[J", stdout); // home, and clear what was below
            printOut(table(title
                               + QStringLiteral(", cycle %1 in %2 ms (%3 requests)")
                                     .arg(cycle)
                                     .arg(session.monitor.lastCycleMs())
                                     .arg(session.monitor.requestsLastCycle()),
                           views));
            break;
        }
        // With --once, the first cycle ends the command. The exit is 1 through PointsNotRead when
        // any row failed, with the total row count and the failed count.
        if (parser.isSet(once)) {
            session.monitor.stop();
            if (const int failed = failedRows(views))
                code = exitWith(Error {
                    .message = ErrorMessage::PointsNotRead, .value = QString::number(views.size()), .count = failed});
            loop.quit();
        }
    });
    // Callbacks only fire once exec runs the event loop. The loop returns after a quit from a
    // signal, a lost port or --once.
    session.monitor.start(periodMs);
    loop.exec();
    // stop runs here whatever ended the loop, then the port is closed before any re-raise.
    session.monitor.stop();
    session.serial.close();
    // After a caught signal, pending output is flushed and the process ends by that signal. The
    // return below is then not reached for SIGINT, SIGTERM or SIGHUP.
    if (StopSignals::caughtSignal() != 0) {
        std::fflush(stdout);
        StopSignals::endBySignal();
    }
    return code;
}

// Every check that needs no port comes first: the row, the value, the monitor's refusal,
// checkWrite and confirmation. The port is opened only after all of them pass.
int cmdWritePoint(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(kPortOption);
    const QCommandLineOption row(QStringLiteral("row"),
                                 QStringLiteral("The Project list row (1 is the first data row): a HOLDING register "
                                                "whose Access has W."),
                                 QStringLiteral("N"));
    const QCommandLineOption value(
        QStringLiteral("value"),
        QStringLiteral("The NV value (its raw number, before Mul/Div); for a RAW row the NV's bytes in hex."),
        QStringLiteral("V"));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 QStringLiteral("Write without asking (else asked on a terminal, refused in a pipe)."));
    parser.addOptions({row, value, yes});
    if (auto done = parseCommand(
            parser, args, QStringLiteral("PROJECT.prj --port DEV --row N --value V [--yes]"),
            QStringLiteral("Writes one point on the gateway's Modbus side: the value encoded by the row's MB Format "
                           "and Mul/Div, sent with function 06 (one register) or 16, then read back. Asks first, "
                           "naming the device, NV and address. Exit codes: 2 the port could not be used, 1 the row "
                           "or value refused, not confirmed, not written or read back otherwise."),
            1, 1))
        return *done;
    if (auto done = requirePort(parser, args))
        return *done;
    int rowNumberGiven = 0;
    // A missing --row also lands here, with empty quotes in the message. The value is trimmed
    // before the digits-only check.
    if (!parser.isSet(row) || !rowNumber(parser.value(row).trimmed(), rowNumberGiven))
        return commandLineError(
            QStringLiteral("--row '%1': expected a Project list row number (1 is the first data row).")
                .arg(parser.value(row)));
    if (!parser.isSet(value))
        return commandLineError(QStringLiteral("Missing --value V.\nTry 'korvexctl write-point --help'."));
    const QString valueText = parser.value(value).trimmed();

    Project project;
    openProjectAsShown(project, parser.positionalArguments().first());
    // The session exists for checkWrite, but its port stays closed until the write is confirmed.
    MonitorSession session(project);
    const ProjectTable &list = project.projectList;
    // Builds the ErrorRow for messages. Device, NV and address are filled only when the row lies
    // inside the Project list, and the address is 0 when the cell is not a number.
    const auto rowOf = [&] {
        ErrorRow r;
        r.row = rowNumberGiven;
        if (rowNumberGiven < list.rowCount()) {
            r.device = list.cell(PrjCol::DeviceName, rowNumberGiven);
            r.nvName = list.cell(PrjCol::NvName, rowNumberGiven);
            r.address = list.cell(PrjCol::Address, rowNumberGiven).toLongLong();
        }
        return r;
    };
    if (const QString why = session.monitor.refusal(); !why.isEmpty())
        return exitWith(Error {.message = ErrorMessage::MonitorRefused, .detail = why});
    // A value the row cannot take is refused before any question is asked.
    if (const QString why = session.monitor.checkWrite(rowNumberGiven, valueText); !why.isEmpty())
        return exitWith(Error {.message = ErrorMessage::PointNotWritable, .rows = {rowOf()}, .detail = why});

    const ErrorRow target = rowOf();
    const QString question =
        QStringLiteral("Write %1 to NV %2 of device %3, HOLDING register %4 at slave %5, through %6?")
            .arg(valueText, target.nvName, target.device)
            .arg(target.address)
            .arg(project.modbusSettings.slaveAddress.trimmed(), parser.value(kPortOption));
    if (!parser.isSet(yes)) {
        // Both stdin and stderr must be terminals: the question goes to stderr and the answer
        // comes from stdin. This keeps stdout for the result.
        if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
            return exitWith(Error {.message = ErrorMessage::WarningRefused,
                                   .detail = question
                                       + QStringLiteral(" A write is confirmed on a terminal; standard input is "
                                                        "not one.")});
        std::fprintf(stderr, "%s [y/N] ", qPrintable(question));
        std::fflush(stderr);
        QTextStream in(stdin);
        // Only "y" or "yes", in any case and with surrounding spaces, confirms. An empty line or
        // end of input declines.
        const QString answer = in.readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            printErr(QStringLiteral("Not written."));
            rememberError(Error {.message = ErrorMessage::WarningRefused, .detail = question});
            return Exit::Failed;
        }
    }
    if (auto done = session.open(parser.value(kPortOption), projectBaud(project)))
        return *done;
    QEventLoop loop;
    std::optional<PointWriteResult> result;
    // A lost port ends the loop without a result.
    session.monitor.setPortGoneCallback([&](const QString &) { loop.quit(); });
    QString why;
    // write returns false with why when it cannot start the write. Otherwise the callback stores
    // the outcome and ends the loop.
    if (!session.monitor.write(
            rowNumberGiven, valueText,
            [&](const PointWriteResult &r) {
                result = r;
                loop.quit();
            },
            &why))
        return exitWith(Error {.message = ErrorMessage::PointNotWritable, .rows = {target}, .detail = why});
    loop.exec();
    session.serial.close();
    // A port fault is reported before the write result, whatever that result holds.
    if (session.serial.portFault())
        return exitWith(Error {.message = ErrorMessage::PortGone,
                               .name = parser.value(kPortOption),
                               .detail = result ? result->error : QString()});
    // No result at all is reported as "no outcome".
    if (!result || !result->error.isEmpty())
        return exitWith(Error {.message = ErrorMessage::PointWriteFailed,
                               .rows = {target},
                               .detail = result ? result->error : QStringLiteral("no outcome")});
    // The read-back registers must equal the written registers exactly. A mismatch fails even when
    // no error was reported.
    if (result->readBack.registers != result->written)
        return exitWith(Error {.message = ErrorMessage::PointWriteFailed,
                               .rows = {target},
                               .detail = QStringLiteral("it reads back %1 (registers %2), not the registers %3 written")
                                             .arg(result->readBack.nvValue, registersHex(result->readBack.registers),
                                                  registersHex(result->written))});
    printOut(QStringLiteral("Row %1 (%2, %3) written: it reads back %4 (Modbus value %5, registers %6)")
                 .arg(target.row)
                 .arg(target.device, target.nvName, result->readBack.nvValue, result->readBack.modbusValue,
                      registersHex(result->readBack.registers)));
    return Exit::Ok;
}
