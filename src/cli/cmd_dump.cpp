// dump: a configuration data file as text, every line checked.
#include "cli_common.h"
#include "commands.h"

#include "build/data_file.h"
#include "model/errors.h"
#include "model/input_file.h"
#include "model/vocabularies.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

namespace {
QString nameAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QStringLiteral("?%1").arg(index);
}

// The words of a record's access bit and HOLDING bit.
const QString &accessWord(const DecodedRecord &r)
{
    return Vocab::word(r.readAccess ? Access::Read : Access::Write);
}

const QString &registerTypeWord(const DecodedRecord &r)
{
    return Vocab::word(r.holding ? RegisterType::Holding : RegisterType::Input);
}

QString headerText(const DecodedHeader &h)
{
    QStringList lines;
    auto field = [&lines](const char *name, const QString &value) {
        lines << QStringLiteral("%1 %2").arg(QString::fromLatin1(name).leftJustified(16), value);
    };
    field("Domain ID:", QString::fromLatin1(h.domainId.toHex(' ').toUpper()));
    field("Domain length:",
          QStringLiteral("%1 (index %2)")
              .arg(nameAt(Vocab::domainLengths(), h.domainLengthIndex))
              .arg(h.domainLengthIndex));
    field("Addressing:", h.addressingNeuronId ? QStringLiteral("Neuron ID") : QStringLiteral("Subnet/Node"));
    field("Subnet:", QString::number(h.subnet));
    field("Node:", QString::number(h.node));
    field("Mode:", h.isMaster ? QStringLiteral("Master") : QStringLiteral("Slave"));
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

QString recordText(int number, const DecodedRecord &r, bool neuronId)
{
    const QString device = neuronId ? QString::fromLatin1(r.neuronId.toHex().toUpper())
                                    : QStringLiteral("%1/%2").arg(r.subnet).arg(r.node);
    return QStringLiteral("%1: device %2, NV %3 %4 %5, SNVT %6, size %7, scale %8 %9 %10, slave %11, %12 %13, "
                          "%14 %15, %16")
        .arg(number, 5)
        .arg(device)
        .arg(r.nvIndex)
        .arg(nameAt(Vocab::nvFormats(), r.nvFormatIndex), accessWord(r))
        .arg(r.snvtId)
        .arg(r.nvSize)
        .arg(r.scaleA)
        .arg(r.scaleB)
        .arg(r.scaleC)
        .arg(r.slave)
        .arg(registerTypeWord(r))
        .arg(r.address)
        .arg(nameAt(Vocab::muls(), r.mulIndex), nameAt(Vocab::divs(), r.divIndex),
             nameAt(Vocab::mbFormats(), r.mbFormatIndex));
}
// The same facts as headerText and recordText, for scripts: numbers as numbers, names as the text
// shows them, with the vocabulary index where the text gives one.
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

QJsonObject recordJson(int number, const DecodedRecord &r, bool neuronId)
{
    return {
        {"number", number},
        {"device",
         neuronId ? QString::fromLatin1(r.neuronId.toHex().toUpper())
                  : QStringLiteral("%1/%2").arg(r.subnet).arg(r.node)},
        {"nvIndex", r.nvIndex},
        {"nvFormat", nameAt(Vocab::nvFormats(), r.nvFormatIndex)},
        {"access", accessWord(r)},
        {"snvtId", r.snvtId},
        {"nvSize", r.nvSize},
        {"scaleA", r.scaleA},
        {"scaleB", r.scaleB},
        {"scaleC", r.scaleC},
        {"slave", r.slave},
        {"registerType", registerTypeWord(r)},
        {"address", r.address},
        {"mul", nameAt(Vocab::muls(), r.mulIndex)},
        {"div", nameAt(Vocab::divs(), r.divIndex)},
        {"mbFormat", nameAt(Vocab::mbFormats(), r.mbFormatIndex)},
    };
}
} // namespace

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
        bytes = readDataInput(path, InputFile::kDataFileMaxBytes);
    } catch (const KorvexError &e) {
        // A script reading the JSON gets a document also when the file cannot be read.
        if (parser.isSet(json))
            printJsonError(e.error(),
                           QJsonObject {{"file", path}, {"header", QJsonValue()}, {"records", QJsonArray()}});
        throw;
    }

    const DataFileContents contents = parseDataFile(bytes);
    std::optional<Error> fault;
    if (contents.error)
        fault = Error {.message = ErrorMessage::DataFileBad, .file = path}.because(*contents.error);
    if (parser.isSet(json)) {
        QJsonObject document {{"file", path}, {"header", QJsonValue::Null}, {"error", QJsonValue::Null}};
        QJsonArray records;
        bool neuronId = false;
        if (!contents.header.isEmpty()) {
            const DecodedHeader header = decodeHeader(contents.header);
            neuronId = header.addressingNeuronId;
            document["header"] = headerJson(header);
        }
        for (qsizetype i = 0; i < contents.records.size(); ++i)
            records.append(recordJson(int(i + 1), decodeRecord(contents.records[i]), neuronId));
        document["records"] = records;
        if (fault)
            document["error"] = errorJson(*fault);
        printJson(document);
        if (fault)
            return exitWith(*fault);
        return Exit::Ok;
    }
    // What is sound before the first bad line is still shown: it helps to find the fault.
    bool neuronId = false;
    if (!contents.header.isEmpty()) {
        const DecodedHeader header = decodeHeader(contents.header);
        neuronId = header.addressingNeuronId;
        printOut(headerText(header));
    }
    for (qsizetype i = 0; i < contents.records.size(); ++i)
        printOut(recordText(int(i + 1), decodeRecord(contents.records[i]), neuronId));
    if (fault)
        return exitWith(*fault);
    return Exit::Ok;
}
