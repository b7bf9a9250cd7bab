// dump --json's document is written as it is made, by a writer of its own; its bytes must stay those
// QJsonDocument gives for the whole tree, as the document was first made: every record any data file
// can hold, hostile file names, damaged files. The writer is also held to QJsonDocument on values the
// dump does not make (doubles, nesting, every character).
#include "cli/cli_common.h"
#include "cli/cmd_dump.h"
#include "cli/json_writer.h"
#include "model/vocabularies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace {
// The document as it was made before the writer: one QJsonObject tree, laid out by jsonText.
QString nameAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QStringLiteral("?%1").arg(index);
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
        {"access", Vocab::word(r.readAccess ? Access::Read : Access::Write)},
        {"snvtId", r.snvtId},
        {"nvSize", r.nvSize},
        {"scaleA", r.scaleA},
        {"scaleB", r.scaleB},
        {"scaleC", r.scaleC},
        {"slave", r.slave},
        {"registerType", Vocab::word(r.holding ? RegisterType::Holding : RegisterType::Input)},
        {"address", r.address},
        {"mul", nameAt(Vocab::muls(), r.mulIndex)},
        {"div", nameAt(Vocab::divs(), r.divIndex)},
        {"mbFormat", nameAt(Vocab::mbFormats(), r.mbFormatIndex)},
    };
}

QByteArray treeDocument(const QString &path, const DataFileContents &contents, const std::optional<Error> &fault)
{
    QJsonObject document {{"file", path}, {"header", QJsonValue::Null}, {"error", QJsonValue::Null}};
    bool neuronId = false;
    if (!contents.header.isEmpty()) {
        const DecodedHeader header = decodeHeader(contents.header);
        neuronId = header.addressingNeuronId;
        document["header"] = headerJson(header);
    }
    QJsonArray records;
    for (qsizetype i = 0; i < contents.records.size(); ++i)
        records.append(recordJson(int(i + 1), decodeRecord(contents.records[i]), neuronId));
    document["records"] = records;
    if (fault)
        document["error"] = errorJson(*fault);
    return jsonText(document);
}

DataLineBytes sealed(DataLineBytes line)
{
    sealDataLine(line);
    return line;
}

QByteArray lineBytes(const DataLineBytes &line)
{
    return QByteArray(reinterpret_cast<const char *>(line.data()), kDataLineSize);
}

// A header announcing `records` records; fill sets bytes 0..10 (domain, gateway address, modes).
DataLineBytes headerLine(int records, quint8 fill)
{
    DataLineBytes line {};
    line.fill(fill);
    line[DataLine::RecordCount] = quint8(records >> 8);
    line[DataLine::RecordCount + 1] = quint8(records);
    return sealed(line);
}

// Every value of every byte of a record, one byte at a time over a background of `base`: all the
// decoder's fields take all their values (formats and Mul/Div past their vocabularies, negative
// scales, the HOLDING bit and the access bit each way).
QList<DataLineBytes> everyRecordByte(quint8 base)
{
    QList<DataLineBytes> records;
    for (int at = 0; at < kDataLineSize - 1; ++at) {
        for (int value = 0; value < 256; ++value) {
            DataLineBytes line {};
            line.fill(base);
            line[size_t(at)] = quint8(value);
            records.append(sealed(line));
        }
    }
    return records;
}

QByteArray fileBytes(const DataLineBytes &header, const QList<DataLineBytes> &records)
{
    QByteArray bytes = lineBytes(header);
    for (const DataLineBytes &line : records)
        bytes += lineBytes(line);
    return bytes;
}

// A fully sound small file: the header in subnet/node addressing, three records.
QByteArray smallFile()
{
    QList<DataLineBytes> records;
    for (int i = 0; i < 3; ++i) {
        DataLineBytes line {};
        line[DataLine::DeviceSubnet] = quint8(i + 1);
        line[DataLine::Slave] = quint8(i);
        records.append(sealed(line));
    }
    return fileBytes(headerLine(3, 0x00), records);
}

// The document of a data file's bytes as the writer makes it, and as the tree of before made it.
std::pair<QByteArray, QByteArray> bothDocuments(const QString &path, const QByteArray &bytes)
{
    const DataFileContents contents = parseDataFile(bytes);
    std::optional<Error> fault;
    if (contents.error)
        fault = Error {.message = ErrorMessage::DataFileBad, .file = path}.because(*contents.error);
    ByteArraySink sink;
    writeDumpJson(sink, path, contents, fault);
    return {sink.bytes(), treeDocument(path, contents, fault)};
}

QByteArray writerBytes(const std::function<void(JsonWriter &)> &write)
{
    ByteArraySink sink;
    JsonWriter writer(sink);
    write(writer);
    writer.flush();
    return sink.bytes();
}

// Texts a file name or a string value can hold that JSON must escape or carry as UTF-8.
void addHostileTexts()
{
    QTest::newRow("plain") << QStringLiteral("plain");
    QTest::newRow("empty") << QString();
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(a "quoted" \name\ \" \\)");
    QTest::newRow("slashes kept") << QStringLiteral("dir/sub/file.dat");
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(0x7F);
    QTest::newRow("every control character and DEL") << controls;
    QTest::newRow("Latin-1 and 2-byte UTF-8") << QStringLiteral("Stra\u00dfe \u00e9t\u00e9 \u00ff\u0100\u07ff");
    QTest::newRow("3-byte UTF-8, separators, BOM, non-characters")
        << QString::fromUtf16(u"\u0800\u4e2d\u6587 \u2028\u2029 \ufeff \ufffd\ufffe\uffff");
    QTest::newRow("surrogate pairs") << QString::fromUtf16(u"\U0001F600 \U00010000 \U0010FFFF");
    QTest::newRow("high surrogate alone") << QString::fromUtf16(u"a\xD800z");
    QTest::newRow("high surrogate at the end") << QString::fromUtf16(u"a\xDBFF");
    QTest::newRow("low surrogate alone") << QString::fromUtf16(u"\xDC00x");
    QTest::newRow("surrogates reversed") << QString::fromUtf16(u"\xDC00\xD800");
    QTest::newRow("two high surrogates then a pair") << QString::fromUtf16(u"\xD800\xD800\xDC00");
    QTest::newRow("long, crossing a piece")
        << QString(JsonWriter::kPiece + 3, QChar(0x00e9)) + QString::fromUtf16(u"\U0001F600\"\n");
}
} // namespace

class TstDumpJson : public QObject
{
    Q_OBJECT

private slots:
    void documentIsTheTreeOfBefore_data();
    void documentIsTheTreeOfBefore();
    void fileNamesAsTheTreeWritesThem_data();
    void fileNamesAsTheTreeWritesThem();
    void stringsAsQJsonDocument_data();
    void stringsAsQJsonDocument();
    void numbersAsQJsonDocument_data();
    void numbersAsQJsonDocument();
    void valuesAsQJsonDocument_data();
    void valuesAsQJsonDocument();
};

void TstDumpJson::documentIsTheTreeOfBefore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QList<DataLineBytes> sweep = everyRecordByte(0x00);
    const QList<DataLineBytes> sweepOnOnes = everyRecordByte(0xFF);
    QTest::newRow("every record byte's every value, subnet/node")
        << fileBytes(headerLine(int(sweep.size()), 0x00), sweep);
    // Node byte's low bit: addressing by Neuron ID; the other header fields at their highest.
    QTest::newRow("every record byte's every value, Neuron ID")
        << fileBytes(headerLine(int(sweepOnOnes.size()), 0xFF), sweepOnOnes);
    QTest::newRow("header only") << fileBytes(headerLine(0, 0x5A), {});
    QTest::newRow("header of mixed fields") << fileBytes(headerLine(0, 0xA5), {});
    QTest::newRow("empty file: no header") << QByteArray();
    QTest::newRow("shorter than a line") << QByteArray("\x01\x02\x03", 3);
    QTest::newRow("ends early") << smallFile().chopped(kDataLineSize);
    QTest::newRow("a line cut short") << smallFile().chopped(7);
    QTest::newRow("one line too many") << smallFile() + lineBytes(sealed(DataLineBytes {}));
    QByteArray badSum = smallFile();
    badSum[kDataLineSize * 2 + 3] = char(badSum[kDataLineSize * 2 + 3] ^ 0x10);
    QTest::newRow("check byte of record 2 wrong") << badSum;
    QByteArray badHeader = smallFile();
    badHeader[0] = char(badHeader[0] ^ 0x01);
    QTest::newRow("check byte of the header wrong") << badHeader;
    QTest::newRow("sound") << smallFile();
}

// Every field of every record, the header and the error: the same bytes, in pieces or not.
void TstDumpJson::documentIsTheTreeOfBefore()
{
    QFETCH(QByteArray, bytes);
    const auto [written, tree] = bothDocuments(QStringLiteral("hall.dat"), bytes);
    QCOMPARE(written, tree);
}

void TstDumpJson::fileNamesAsTheTreeWritesThem_data()
{
    QTest::addColumn<QString>("path");
    addHostileTexts();
}

// The file's name stands in "file" and, for a damaged file, in the error's file and message.
void TstDumpJson::fileNamesAsTheTreeWritesThem()
{
    QFETCH(QString, path);
    for (const QByteArray &bytes : {smallFile(), smallFile().chopped(3)}) {
        const auto [written, tree] = bothDocuments(path, bytes);
        QCOMPARE(written, tree);
    }
}

void TstDumpJson::stringsAsQJsonDocument_data()
{
    QTest::addColumn<QString>("text");
    addHostileTexts();
    QString latin1;
    for (char16_t c = 0; c < 0x100; ++c)
        latin1 += QChar(c);
    QTest::newRow("every Latin-1 character") << latin1;
}

// As a value and as a key, from UTF-16 and (where it can be) from Latin-1.
void TstDumpJson::stringsAsQJsonDocument()
{
    QFETCH(QString, text);
    const QByteArray asValue = QJsonDocument(QJsonArray {text, text}).toJson(QJsonDocument::Indented);
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginArray();
                 w.string(text);
                 w.string(text);
                 w.end();
             }),
             asValue);
    const QByteArray asKey =
        QJsonDocument(QJsonObject {{text, 1}, {text + QLatin1Char('~'), 2}}).toJson(QJsonDocument::Indented);
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginObject();
                 w.key(text);
                 w.integer(1);
                 w.key(text + QLatin1Char('~'));
                 w.integer(2);
                 w.end();
             }),
             asKey);

    const bool inLatin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
    if (!inLatin1)
        return;
    const QByteArray latin1 = text.toLatin1();
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginArray();
                 w.string(QLatin1StringView(latin1));
                 w.string(QLatin1StringView(latin1));
                 w.end();
             }),
             asValue);
    const QByteArray latin1Tilde = latin1 + '~';
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginObject();
                 w.key(QLatin1StringView(latin1));
                 w.integer(1);
                 w.key(QLatin1StringView(latin1Tilde));
                 w.integer(2);
                 w.end();
             }),
             asKey);
}

void TstDumpJson::numbersAsQJsonDocument_data()
{
    QTest::addColumn<double>("number");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("integral") << 42.0;
    QTest::newRow("negative integral") << -65535.0;
    QTest::newRow("a tenth") << 0.1;
    QTest::newRow("a third") << 1.0 / 3.0;
    QTest::newRow("negative fraction") << -2.5;
    QTest::newRow("small") << 1.5e-7;
    QTest::newRow("smallest normal") << std::numeric_limits<double>::min();
    QTest::newRow("denormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("9e15: integral, written whole") << 9e15;
    QTest::newRow("-9e15") << -9e15;
    QTest::newRow("2^53") << 9007199254740992.0;
    QTest::newRow("2^53 + 2, integral beyond exact doubles") << 9007199254740994.0;
    QTest::newRow("1e16: integral, written as a double") << 1e16;
    QTest::newRow("integral, 17 digits") << 123456789012345678.0;
    QTest::newRow("-2^63: the lowest 64-bit integer") << -9223372036854775808.0;
    QTest::newRow("2^63: one past the highest") << 9223372036854775808.0;
    QTest::newRow("1e20") << 1e20;
    QTest::newRow("-1e21") << -1e21;
    QTest::newRow("largest") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
}

// number() as QJsonValue(double) keeps and QJsonDocument writes it; integer() for the integral ones.
void TstDumpJson::numbersAsQJsonDocument()
{
    QFETCH(double, number);
    const QByteArray expected = QJsonDocument(QJsonArray {number}).toJson(QJsonDocument::Indented);
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginArray();
                 w.number(number);
                 w.end();
             }),
             expected);
    QCOMPARE(writerBytes([&](JsonWriter &w) {
                 w.beginArray();
                 w.value(QJsonValue(number));
                 w.end();
             }),
             expected);
}

void TstDumpJson::valuesAsQJsonDocument_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("null") << QJsonValue();
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("int") << QJsonValue(-2147483647 - 1);
    QTest::newRow("64-bit integer beyond exact doubles") << QJsonValue(qint64(9007199254740993LL));
    QTest::newRow("highest 64-bit integer") << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("lowest 64-bit integer") << QJsonValue(std::numeric_limits<qint64>::min());
    QTest::newRow("fraction") << QJsonValue(2.75);
    QTest::newRow("empty array") << QJsonValue(QJsonArray());
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
    QTest::newRow("arrays in arrays") << QJsonValue(
        QJsonArray {QJsonArray {}, QJsonArray {QJsonArray {1, QJsonArray {}}}, QJsonObject {}});
    QTest::newRow("object, keys inserted unsorted")
        << QJsonValue(QJsonObject {{"zeta", 1},
                                   {"Alpha", QJsonObject {{"b", QJsonArray {}}, {"a", QJsonObject {}}}},
                                   {QString::fromUtf16(u"\u00e9"), QJsonValue()},
                                   {"", "empty key"},
                                   {"aa", QJsonArray {true, false, 0.5}}});
    // Deeper than the writer's run of spaces for one indent.
    QJsonValue deep = QJsonArray {QStringLiteral("bottom")};
    for (int level = 0; level < 40; ++level)
        deep = level % 2 ? QJsonValue(QJsonArray {deep, level}) : QJsonValue(QJsonObject {{"in", deep}});
    QTest::newRow("forty levels deep") << deep;
}

// Any value in an object and in an array, beside another member: the layout of every level.
void TstDumpJson::valuesAsQJsonDocument()
{
    QFETCH(QJsonValue, value);
    const QJsonObject object {{"a", value}, {"b", 1}};
    QCOMPARE(writerBytes([&](JsonWriter &w) { w.value(object); }),
             QJsonDocument(object).toJson(QJsonDocument::Indented));
    const QJsonArray array {value, value};
    QCOMPARE(writerBytes([&](JsonWriter &w) { w.value(array); }), QJsonDocument(array).toJson(QJsonDocument::Indented));
}

QTEST_GUILESS_MAIN(TstDumpJson)
#include "tst_dump_json.moc"
