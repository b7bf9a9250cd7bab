// dump: a configuration data file as text, every line checked.
#include "cmd_dump.h"

#include "cli_common.h"
#include "commands.h"
#include "json_writer.h"

#include "build/data_file.h"
#include "model/errors.h"
#include "model/input_file.h"
#include "model/vocabularies.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace {
// An index outside the list shows as "?N" instead of failing. For example, index 7 in a five-entry
// list gives "?7", and -1 gives "?-1", so a bad byte stays visible in the dump.
QString nameAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QStringLiteral("?%1").arg(index);
}

// The words of a record's access bit and HOLDING bit.
const QString &accessWord(const DecodedRecord &r)
{
    // The bit has two cases only: true gives the Read word, false the Write word.
    return Vocab::word(r.readAccess ? Access::Read : Access::Write);
}

const QString &registerTypeWord(const DecodedRecord &r)
{
    // true gives the Holding word and false the Input word.
    return Vocab::word(r.holding ? RegisterType::Holding : RegisterType::Input);
}

QString headerText(const DecodedHeader &h)
{
    QStringList lines;
    // Each label is padded to 16 characters so the values line up. "Node:" gets 11 spaces.
    // leftJustified does not cut a longer label.
    auto field = [&lines](const char *name, const QString &value) {
        lines << QStringLiteral("%1 %2").arg(QString::fromLatin1(name).leftJustified(16), value);
    };
    // The domain ID bytes are shown as uppercase hex pairs separated by spaces. For example, bytes
    // 0x1a and 0x2b give "1A 2B".
    field("Domain ID:", QString::fromLatin1(h.domainId.toHex(' ').toUpper()));
    // Both the name and the raw index are shown, so an index out of range still reads as "?N
    // (index N)".
    field("Domain length:",
          QStringLiteral("%1 (index %2)")
              .arg(nameAt(Vocab::domainLengths(), h.domainLengthIndex))
              .arg(h.domainLengthIndex));
    field("Addressing:", h.addressingNeuronId ? QStringLiteral("Neuron ID") : QStringLiteral("Subnet/Node"));
    field("Subnet:", QString::number(h.subnet));
    field("Node:", QString::number(h.node));
    field("Mode:", h.isMaster ? QStringLiteral("Master") : QStringLiteral("Slave"));
    // The unit of the poll period depends on the mode: seconds for a master, and the LON value in
    // steps of 10 ms for a slave.
    field("Poll period:",
          h.isMaster ? QStringLiteral("%1 s").arg(h.pollPeriod)
                     : QStringLiteral("%1 (LON, x10 ms; 0 without Buffering)").arg(h.pollPeriod));
    field("Slave address:", QString::number(h.slaveAddress));
    field("Baud rate:",
          QStringLiteral("%1 (index %2)").arg(nameAt(Vocab::baudRates(), h.baudRateIndex)).arg(h.baudRateIndex));
    field("Master timeout:",
          QStringLiteral("%1 ms (index %2)")
              .arg(nameAt(Vocab::masterTimeouts(), h.masterTimeoutIndex))
              .arg(h.masterTimeoutIndex));
    field("High reg first:", h.highRegFirst ? QStringLiteral("on") : QStringLiteral("off"));
    field("Records:", QString::number(h.recordCount));
    return lines.join(QLatin1Char('\n'));
}

// One record's line, made into line (emptied first) by appending its pieces.
void recordText(QString &line, int number, const DecodedRecord &r, bool neuronId)
{
    const QLatin1StringView comma(", ");
    // resize(0) empties the string but keeps its capacity, so cmdDump's single reused QString is
    // not reallocated for every record.
    line.resize(0);
    // The record number is right-justified to width 5. For example, 42 gives "   42"; a number
    // with more than five digits simply widens the line.
    line += QString::number(number).rightJustified(5);
    line += QLatin1StringView(": device ");
    // The device is shown the way the header's addressing says: the Neuron ID as uppercase hex, or
    // subnet/node such as "1/23".
    if (neuronId) {
        line += QString::fromLatin1(r.neuronId.toHex().toUpper());
    } else {
        line += QString::number(r.subnet);
        line += QLatin1Char('/');
        line += QString::number(r.node);
    }
    line += QLatin1StringView(", NV ");
    line += QString::number(r.nvIndex);
    line += QLatin1Char(' ');
    line += nameAt(Vocab::nvFormats(), r.nvFormatIndex);
    line += QLatin1Char(' ');
    line += accessWord(r);
    line += QLatin1StringView(", SNVT ");
    line += QString::number(r.snvtId);
    line += QLatin1StringView(", size ");
    line += QString::number(r.nvSize);
    line += QLatin1StringView(", scale ");
    line += QString::number(r.scaleA);
    line += QLatin1Char(' ');
    line += QString::number(r.scaleB);
    line += QLatin1Char(' ');
    line += QString::number(r.scaleC);
    line += QLatin1StringView(", slave ");
    line += QString::number(r.slave);
    line += comma;
    line += registerTypeWord(r);
    line += QLatin1Char(' ');
    line += QString::number(r.address);
    line += comma;
    line += nameAt(Vocab::muls(), r.mulIndex);
    line += QLatin1Char(' ');
    line += nameAt(Vocab::divs(), r.divIndex);
    line += comma;
    line += nameAt(Vocab::mbFormats(), r.mbFormatIndex);
    // Each line ends in its own newline, so the caller streams the line as it is.
    line += QLatin1Char('\n');
}

// The same facts as recordText, for scripts, as headerJson gives the header's; the keys in the order QJsonObject keeps them
// (sorted), as the document has always had them.
void writeRecordJson(JsonWriter &json, int number, const DecodedRecord &r, bool neuronId)
{
    // The calls follow the keys' alphabetical order, since the output keeps the order of these
    // calls. Moving a key pair changes the document.
    json.beginObject();
    json.key(QLatin1StringView("access"));
    json.string(accessWord(r));
    json.key(QLatin1StringView("address"));
    json.integer(r.address);
    json.key(QLatin1StringView("device"));
    if (neuronId) {
        json.string(QLatin1StringView(r.neuronId.toHex().toUpper()));
    } else {
        // The subnet goes into the first 11 bytes, then "/", then the node into the rest. to_chars
        // writes no terminator, so the view runs from device to end. For example, subnet 1 and
        // node 23 give "1/23".
        char device[24];
        char *end = std::to_chars(device, device + 11, r.subnet).ptr;
        *end++ = '/';
        end = std::to_chars(end, device + sizeof device, r.node).ptr;
        json.string(QLatin1StringView(device, end));
    }
    json.key(QLatin1StringView("div"));
    json.string(nameAt(Vocab::divs(), r.divIndex));
    json.key(QLatin1StringView("mbFormat"));
    json.string(nameAt(Vocab::mbFormats(), r.mbFormatIndex));
    json.key(QLatin1StringView("mul"));
    json.string(nameAt(Vocab::muls(), r.mulIndex));
    json.key(QLatin1StringView("number"));
    json.integer(number);
    json.key(QLatin1StringView("nvFormat"));
    json.string(nameAt(Vocab::nvFormats(), r.nvFormatIndex));
    json.key(QLatin1StringView("nvIndex"));
    json.integer(r.nvIndex);
    json.key(QLatin1StringView("nvSize"));
    json.integer(r.nvSize);
    json.key(QLatin1StringView("registerType"));
    json.string(registerTypeWord(r));
    json.key(QLatin1StringView("scaleA"));
    json.integer(r.scaleA);
    json.key(QLatin1StringView("scaleB"));
    json.integer(r.scaleB);
    json.key(QLatin1StringView("scaleC"));
    json.integer(r.scaleC);
    json.key(QLatin1StringView("slave"));
    json.integer(r.slave);
    json.key(QLatin1StringView("snvtId"));
    json.integer(r.snvtId);
    json.end();
}
} // namespace

// The same fields as headerText, with both the name and the index of each vocabulary value, and
// the flags as booleans.
QJsonObject headerJson(const DecodedHeader &h)
{
    return {
        {"domainId", QString::fromLatin1(h.domainId.toHex(' ').toUpper())},
        {"domainLength", nameAt(Vocab::domainLengths(), h.domainLengthIndex)},
        {"domainLengthIndex", h.domainLengthIndex},
        {"addressing", h.addressingNeuronId ? "Neuron ID" : "Subnet/Node"},
        {"subnet", h.subnet},
        {"node", h.node},
        {"mode", h.isMaster ? "Master" : "Slave"},
        {"pollPeriod", h.pollPeriod},
        {"slaveAddress", h.slaveAddress},
        {"baudRate", nameAt(Vocab::baudRates(), h.baudRateIndex)},
        {"baudRateIndex", h.baudRateIndex},
        {"masterTimeout", nameAt(Vocab::masterTimeouts(), h.masterTimeoutIndex)},
        {"masterTimeoutIndex", h.masterTimeoutIndex},
        {"highRegFirst", h.highRegFirst},
        {"records", h.recordCount},
    };
}

void writeDumpJson(IByteSink &out, const QString &path, const DataFileContents &contents,
                   const std::optional<Error> &fault)
{
    // The members in the order of jsonText's document: "schema" first, then QJsonObject's.
    JsonWriter json(out);
    // The document is streamed: each record is decoded and written in turn, with no tree of the
    // whole file.
    json.beginObject();
    json.key(QLatin1StringView("schema"));
    json.integer(1);
    json.key(QLatin1StringView("error"));
    // With no fault the member is still present, as null, so a reader can always look up "error".
    if (fault)
        json.value(errorJson(*fault));
    else
        json.null();
    json.key(QLatin1StringView("file"));
    json.string(path);
    json.key(QLatin1StringView("header"));
    // Without a header, neuronId stays false and every record shows its device as subnet/node.
    bool neuronId = false;
    if (contents.header.isEmpty()) {
        json.null();
    } else {
        const DecodedHeader header = decodeHeader(contents.header);
        neuronId = header.addressingNeuronId;
        json.value(headerJson(header));
    }
    json.key(QLatin1StringView("records"));
    json.beginArray();
    // Record numbers start at 1, matching the text dump.
    for (qsizetype i = 0; i < contents.records.size(); ++i)
        writeRecordJson(json, int(i + 1), decodeRecord(contents.records[i]), neuronId);
    // The first end() closes the records array and the second closes the document. flush then
    // passes the writer's pending bytes to out.
    json.end();
    json.end();
    json.flush();
}

int cmdDump(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("file", "The configuration data file (.dat); - reads standard input.", "FILE.dat");
    const QCommandLineOption json("json",
                                  "Prints one JSON document: {file, header, records, error}; error is null "
                                  "when every line is sound, else {code, kind, message, file, line, row}. The "
                                  "exit codes stay the same.");
    parser.addOption(json);
    if (auto done = parseCommand(parser, args, "[--json] FILE.dat",
                                 "Shows a configuration data file: the header's fields, then one line per record "
                                 "(device address, NV index and format, access, SNVT id, NV size, scaling A B C, "
                                 "slave, register type and address, Mul Div, MB format). Every line's check byte "
                                 "and the record count are checked; the first bad line ends the dump.",
                                 1, 1))
        return *done;

    const QString path = parser.positionalArguments().first();
    QByteArray bytes;
    try {
        // "-" reads standard input (see the help). The input is bounded by kDataFileMaxBytes.
        bytes = readDataInput(path, InputFile::kDataFileMaxBytes);
    } catch (const KorvexError &e) {
        // A script reading the JSON gets a document also when the file cannot be read.
        if (parser.isSet(json))
            printJsonError(e.error(),
                           QJsonObject {{"file", path}, {"header", QJsonValue()}, {"records", QJsonArray()}});
        throw;
    }

    // contents keeps what was sound before the first bad line, together with the error that
    // stopped the parse.
    const DataFileContents contents = parseDataFile(bytes);
    std::optional<Error> fault;
    if (contents.error)
        fault = Error {.message = ErrorMessage::DataFileBad, .file = path}.because(*contents.error);
    StandardOutputSink out;
    if (parser.isSet(json)) {
        writeDumpJson(out, path, contents, fault);
        out.flush();
        // Called once the document is flushed and before exitWith handles any fault.
        markJsonPrinted();
        // A fault still fails the command even though the JSON already carries it in "error".
        if (fault)
            return exitWith(*fault);
        return Exit::Ok;
    }
    // What is sound before the first bad line is still shown: it helps to find the fault.
    Utf8Writer text(out);
    bool neuronId = false;
    if (!contents.header.isEmpty()) {
        const DecodedHeader header = decodeHeader(contents.header);
        neuronId = header.addressingNeuronId;
        text << headerText(header) << QLatin1Char('\n');
    }
    QString line;
    for (qsizetype i = 0; i < contents.records.size(); ++i) {
        recordText(line, int(i + 1), decodeRecord(contents.records[i]), neuronId);
        text << line;
    }
    // The order matters: the writer's bytes must reach out before out's own flush sends them to
    // standard output.
    text.flush();
    out.flush();
    if (fault)
        return exitWith(*fault);
    return Exit::Ok;
}
