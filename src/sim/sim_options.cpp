/*
 * Turns the simulator's command line into SimOptions. parseSimOptions declares the gateway's
 * options and settles help and version before anything else. It then checks each value into a
 * SimGatewaySetup and stops at the first bad one, leaving its message in error. Numeric fault
 * counts go through positiveOption, the firmware text becomes one version byte, --map reads and
 * decodes a data file, and each --device spec adds a device. The help text gets its first line
 * replaced by a usage line built from the same option list.
 */
#include "sim_options.h"

#include "model/input_file.h"
#include "model/command_line.h"

#include <QCommandLineParser>

namespace {

// Used as the help text's description. The wrap it describes follows from register = i × 10 mod
// 65536: 6554 × 10 = 65540, which is 4 and no multiple of 10, while 32768 × 10 = 327680 wraps to 0
// and 39321 × 10 wraps to 65530.
const QString kDescription =
    QStringLiteral("Plays the KORVEX gateway on a pseudo-terminal. Prints the path of its serial side on the first\n"
                   "line of standard output; a tool opens that path as its serial port.\n"
                   "The version probe is answered only at --baud; every other request only at --service-baud.\n"
                   "Type \"service-pin\" (optionally followed by a Neuron ID) on standard input to press a device's\n"
                   "service pin, \"quit\" to stop.\n"
                   "Without --device the gateway has one unconfigured device: 04A1B2C3D4E5,9FFFFF0500040401,2C,1,5,2.\n"
                   "A configuration line is kept as line R / 10 of its start register R, which must be a multiple of\n"
                   "10 (else ILLEGAL_DATA_ADDRESS). The tool sends line i to register i x 10 modulo 65536, so a data\n"
                   "file of more than 6553 records wraps: line 6554 goes to register 4 and is refused, which ends\n"
                   "the download; lines 32768 to 39321 would land on registers 0 to 65530 and replace lines 0 on.");

// An option that isn't given leaves out untouched, so the setup's default stands. A given value
// must parse as an int of at least 1, so "--drop 0" is refused rather than read as "off".
bool positiveOption(const QCommandLineParser &parser, const QString &name, int &out, QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 1) {
        error = QStringLiteral("--%1 '%2': expected a whole number of at least 1").arg(name, parser.value(name));
        return false;
    }
    out = value;
    return true;
}

// "Usage: korvex-sim [-h] [-V] [--baud RATE] ...": every option, on one line (help2man makes the
// man page's synopsis of it).
QString usageLine(const QList<QCommandLineOption> &gatewayOptions)
{
    // Help, the all-help form and version lead, then every gateway option as [--name VALUE], or
    // [--name] for a flag without a value name: --baud gives "[--baud RATE]".
    QStringList words {QStringLiteral("[-h]"), QStringLiteral("[--help-all]"), QStringLiteral("[-V]")};
    for (const QCommandLineOption &option : gatewayOptions) {
        // The last of the option's names is used, which for these single-name options is the only
        // one.
        const QString name = QStringLiteral("--") + option.names().constLast();
        words << (option.valueName().isEmpty() ? QStringLiteral("[%1]").arg(name)
                                               : QStringLiteral("[%1 %2]").arg(name, option.valueName()));
    }
    return QStringLiteral("Usage: korvex-sim ") + words.join(QLatin1Char(' '));
}

bool versionByte(const QString &text, quint8 &out)
{
    // Needs exactly one dot: "1.2" gives major 1, minor 2 and byte 0x12. "1.2.3" and "12" are
    // refused, as is any part above 15, since each part must fit a nibble.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return false;
    bool okMajor = false, okMinor = false;
    const int major = parts[0].toInt(&okMajor);
    const int minor = parts[1].toInt(&okMinor);
    if (!okMajor || !okMinor || major < 0 || major > 15 || minor < 0 || minor > 15)
        return false;
    out = quint8(major << 4 | minor);
    return true;
}

} // namespace

bool parseSimOptions(const QStringList &arguments, SimOptions &options, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    // Kept so the help option can be tested by object once parsing is done.
    const auto help = parser.addHelpOption();
    const QCommandLineOption version(QStringList {QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show korvex-sim's version and end."));
    parser.addOption(version);
    // Help text and usage line both list the options in this order.
    const QList<QCommandLineOption> gatewayOptions {
        {QStringLiteral("baud"), QStringLiteral("Rate the gateway answers the version probe at (default 9600)."),
         QStringLiteral("RATE")},
        {QStringLiteral("service-baud"),
         QStringLiteral("Rate of every request but the probe (default 115200, where the tool talks after a probe)."),
         QStringLiteral("RATE")},
        {QStringLiteral("firmware"), QStringLiteral("Firmware version reported, MAJOR.MINOR (default 1.2)."),
         QStringLiteral("VERSION")},
        {QStringLiteral("save-config"), QStringLiteral("Write the configuration lines received to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("device"),
         QStringLiteral("A LON device behind the gateway: NEURONID,PROGRAMID,DOMAIN,SUBNET,NODE,STATE. Repeatable."),
         QStringLiteral("SPEC")},
        {QStringLiteral("service-pin-after"),
         QStringLiteral("Send the first device's service-pin message MS after answering a version probe."),
         QStringLiteral("MS")},
        {QStringLiteral("link"), QStringLiteral("Also make a symlink PATH to the serial side."),
         QStringLiteral("PATH")},
        {QStringLiteral("drop"), QStringLiteral("Ignore every N-th request."), QStringLiteral("N")},
        {QStringLiteral("corrupt"), QStringLiteral("Break the CRC of every N-th reply."), QStringLiteral("N")},
        {QStringLiteral("exception"), QStringLiteral("Answer every request but the probe with exception CODE."),
         QStringLiteral("CODE")},
        {QStringLiteral("split"), QStringLiteral("Send replies in pieces, with pauses shorter than 20 ms.")},
        {QStringLiteral("late"), QStringLiteral("Answer every N-th request only after its reply timeout."),
         QStringLiteral("N")},
        {QStringLiteral("noise"), QStringLiteral("Send garbage bytes while idle.")},
        {QStringLiteral("unplug-after"),
         QStringLiteral("Close the pseudo-terminal after N requests, as an unplugged adapter."), QStringLiteral("N")},
        {QStringLiteral("ack"),
         QStringLiteral("How configuration lines are acknowledged: echo (register and quantity, the default) or short "
                        "(function byte only)."),
         QStringLiteral("MODE")},
        {QStringLiteral("double-ack"), QStringLiteral("Acknowledge every N-th configuration line twice."),
         QStringLiteral("N")},
        {QStringLiteral("chatter"),
         QStringLiteral("Another device on the line: a few stray bytes every MS milliseconds (kept clear of the "
                        "gateway's own replies)."),
         QStringLiteral("MS")},
        {QStringLiteral("map"),
         QStringLiteral("Answer Modbus requests from the start, in Slave mode, as configured by DATAFILE (otherwise "
                        "from the restart after a download)."),
         QStringLiteral("DATAFILE")},
        {QStringLiteral("quiet"), QStringLiteral("Log nothing on standard error.")},
    };
    parser.addOptions(gatewayOptions);
    // Unknown options and options missing their value fail here; the message is built from the
    // parser and the raw arguments.
    if (!parser.parse(arguments)) {
        error = unknownOptionsText(parser, arguments);
        return false;
    }
    // The simulator takes no positional arguments; the message names the first one found.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }
    SimOptions parsed;
    // Help wins over everything, and version over everything but help, so neither checks any other
    // value: "--help --baud x" still succeeds.
    if (parser.isSet(help)) {
        parsed.help = true;
        // The parser's usage line names the program by its full path and no option.
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        lines[0] = usageLine(gatewayOptions);
        parsed.helpText = lines.join(QLatin1Char('\n'));
        options = parsed;
        return true;
    }
    if (parser.isSet(version)) {
        parsed.version = true;
        options = parsed;
        return true;
    }
    SimGatewaySetup &gateway = parsed.gateway;
    // The checks run in this order, and || stops at the first failure, whose message
    // positiveOption has already put in error; values accepted before it are dropped with parsed.
    if (!positiveOption(parser, QStringLiteral("baud"), gateway.baud, error)
        || !positiveOption(parser, QStringLiteral("service-baud"), gateway.serviceBaud, error)
        || !positiveOption(parser, QStringLiteral("drop"), gateway.faults.drop, error)
        || !positiveOption(parser, QStringLiteral("corrupt"), gateway.faults.corrupt, error)
        || !positiveOption(parser, QStringLiteral("late"), gateway.faults.late, error)
        || !positiveOption(parser, QStringLiteral("unplug-after"), gateway.faults.unplugAfter, error)
        || !positiveOption(parser, QStringLiteral("double-ack"), gateway.faults.doubleAck, error)
        || !positiveOption(parser, QStringLiteral("chatter"), gateway.faults.chatterMs, error))
        return false;
    if (parser.isSet(QStringLiteral("map"))) {
        const QString path = parser.value(QStringLiteral("map"));
        // A file that can't be read throws, and the catch below turns that into an error; a file
        // that reads but doesn't parse comes back empty with why saying which line.
        try {
            QString why;
            // InputFile::kDataFileMaxBytes caps how much of the file is read.
            gateway.map = SimModbusMap::fromDataFile(InputFile::read(path, InputFile::kDataFileMaxBytes), &why);
            if (!gateway.map) {
                error = QStringLiteral("--map '%1': %2").arg(path, why);
                return false;
            }
        } catch (const KorvexError &e) {
            error = QStringLiteral("--map: %1").arg(e.message());
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("ack"))) {
        const QString mode = parser.value(QStringLiteral("ack"));
        // Only the two spellings are accepted; echo keeps the default acknowledgement, and only
        // short sets shortAck.
        if (mode != QLatin1String("echo") && mode != QLatin1String("short")) {
            error = QStringLiteral("--ack '%1': expected echo or short").arg(mode);
            return false;
        }
        gateway.faults.shortAck = mode == QLatin1String("short");
    }
    // The setup's version byte is overwritten only when the text parses.
    if (parser.isSet(QStringLiteral("firmware"))
        && !versionByte(parser.value(QStringLiteral("firmware")), gateway.version)) {
        error = QStringLiteral("--firmware '%1': expected MAJOR.MINOR, each 0 to 15")
                    .arg(parser.value(QStringLiteral("firmware")));
        return false;
    }
    // Any byte value, 0 included, is a real code here, because -1 is what marks the exception
    // fault as off.
    if (parser.isSet(QStringLiteral("exception"))) {
        bool ok = false;
        const int code = parser.value(QStringLiteral("exception")).toInt(&ok);
        if (!ok || code < 0 || code > 255) {
            error = QStringLiteral("--exception '%1': expected a code from 0 to 255")
                        .arg(parser.value(QStringLiteral("exception")));
            return false;
        }
        gateway.faults.exception = code;
    }
    // Zero is allowed here, unlike the fault counts: the service-pin message may then follow the
    // probe's answer at once.
    if (parser.isSet(QStringLiteral("service-pin-after"))) {
        bool ok = false;
        parsed.servicePinAfterMs = parser.value(QStringLiteral("service-pin-after")).toInt(&ok);
        if (!ok || parsed.servicePinAfterMs < 0) {
            error = QStringLiteral("--service-pin-after '%1': expected milliseconds")
                        .arg(parser.value(QStringLiteral("service-pin-after")));
            return false;
        }
    }
    // Each --device adds one device in the order given, and the first bad spec ends parsing with
    // parseSimDevice's message. With no --device, the list keeps the setup's default.
    for (const QString &spec : parser.values(QStringLiteral("device"))) {
        SimDevice device;
        if (!parseSimDevice(spec, device, error))
            return false;
        gateway.devices.append(device);
    }
    // Flags count by presence alone. An unset path option gives an empty string, as
    // QCommandLineParser::value does for an option that isn't set.
    gateway.faults.split = parser.isSet(QStringLiteral("split"));
    gateway.faults.noise = parser.isSet(QStringLiteral("noise"));
    parsed.saveConfigPath = parser.value(QStringLiteral("save-config"));
    parsed.linkPath = parser.value(QStringLiteral("link"));
    parsed.quiet = parser.isSet(QStringLiteral("quiet"));
    // options is assigned only on success, so a failing call leaves the caller's SimOptions as it
    // was.
    options = parsed;
    return true;
}
