/*
 * Parses one NV record at a time from the lines of an XIF file. read takes the record's first
 * line, its direction line, its documentation and its type line, and for a type index of "0" also
 * the field lines after it. Every lookup goes through needLine, word and number, which turn a
 * missing line, a missing word or a non-integer into fail's XifFault error, with a role text
 * naming what was sought. The reader holds only references to the lines and the SNVT table, so
 * both must outlive it.
 */
#include "xif_record_reader.h"

#include "xif_importer.h"

#include "model/errors.h"
#include "model/vocabularies.h"

namespace {

constexpr QChar kQuote = QLatin1Char('"');

// Size in whole bytes of a bit count, rounded up.
qint64 bytesForBits(qint64 bits)
{
    // Example: 9 bits give (9 + 7) / 8 = 2 bytes and 16 bits give 2. For negative counts integer
    // division truncates toward zero, which also rounds up.
    return bits >= 0 ? (bits + 7) / 8 : bits / 8;
}

} // namespace

XifRecordReader::XifRecordReader(const QStringList &lines, const QString &fileName, const SnvtTable &snvt)
    : m_lines(lines)
    , m_fileName(fileName)
    , m_snvt(snvt)
{ }

bool XifRecordReader::startsRecord(const QString &line)
{
    return line.startsWith(QLatin1String("VAR "));
}

void XifRecordReader::fail(int line, Error what) const
{
    // Converts the 0-based index to the 1-based line in the message and nests what as the cause.
    throw KorvexError(
        Error {.message = ErrorMessage::XifFault, .file = m_fileName, .line = line + 1}.because(std::move(what)));
}

const QString &XifRecordReader::needLine(int i, int recordLine, const char *role) const
{
    // The count in the error is the record's first line, 1-based, so the message names both where
    // the file ran out and which record was open.
    if (i >= m_lines.size())
        fail(i,
             Error {.message = ErrorMessage::XifEndsInRecord,
                    .name = QLatin1String(role),
                    .count = qint64(recordLine) + 1});
    return m_lines.at(i);
}

QString XifRecordReader::word(int i, int n, const char *role) const
{
    const std::optional<QString> w = xifWord(m_lines.at(i), n);
    if (!w)
        fail(i, Error {.message = ErrorMessage::XifWordMissing, .name = QLatin1String(role), .count = n});
    return *w;
}

int XifRecordReader::number(int i, int n, const char *role) const
{
    // Going through word means a missing word reports XifWordMissing before any integer check.
    const QString w = word(i, n, role);
    int value = 0;
    if (!tryToInt(w, value))
        fail(i,
             Error {.message = ErrorMessage::XifWordNotInteger, .value = w, .name = QLatin1String(role), .count = n});
    return value;
}

XifNvRecord XifRecordReader::read(int v) const
{
    XifNvRecord record;
    record.name = word(v, 2, "NV name");
    record.idxText = word(v, 3, "NV index");
    // Word 3 is both kept as written for the list and parsed as a number.
    record.index = number(v, 3, "NV index");
    record.elementCount = number(v, 6, "array element count");

    needLine(v + 1, v, "direction line");
    // Word 4 of the line after the record's first: "1" means read access, and any other text means
    // write.
    record.access = Vocab::word(word(v + 1, 4, "direction") == QLatin1String("1") ? Access::Read : Access::Write);

    const QString &third = needLine(v + 2, v, "documentation line");
    if (third.isEmpty())
        fail(v + 2, Error {.message = ErrorMessage::XifDocumentationEmpty, .count = qint64(v) + 1});

    // Without a quoted documentation line, the third line is passed over and the type line is the
    // fourth.
    int t = v + 3;
    if (third.startsWith(kQuote)) {
        // Documentation may run over several lines; each one holding a quote continues it.
        QString doc;
        // With quotes, scanning restarts at the third line. Every line containing a quote anywhere
        // adds its text minus its first character, and the first line without a quote is the type
        // line.
        t = v + 2;
        for (;;) {
            const QString &line = needLine(t, v, "type line");
            if (!line.contains(kQuote))
                break;
            doc += line.mid(1);
            ++t;
        }
        // A ";" as the very last character does not start the description.
        const qsizetype semicolon = doc.size() >= 2 ? doc.lastIndexOf(QLatin1Char(';'), doc.size() - 2) : -1;
        if (semicolon >= 0)
            record.description = doc.mid(semicolon + 1);
    }

    needLine(t, v, "type line");
    record.snvtIdText = word(t, 1, "SNVT index");
    const int snvtIndex = number(t, 1, "SNVT index");
    try {
        // A missing SNVT index is rethrown as a fault of this type line.
        record.type = m_snvt.entry(snvtIndex);
    } catch (const KorvexError &e) {
        fail(t, e.error());
    }

    record.lastLine = t;
    // A type of the device's own: format and size come from its field lines.
    if (record.snvtIdText == QLatin1String("0"))
        readFieldLines(v, t, record);
    return record;
}

void XifRecordReader::readFieldLines(int v, int t, XifNvRecord &record) const
{
    // Word 3 of the type line gives the number of field lines that follow it. Each of those lines
    // must hold five integers, even where a word is not used.
    const int fieldCount = number(t, 3, "number of field lines");
    qint64 bits = 0;
    for (int k = 1; k <= fieldCount; ++k) {
        const int i = t + k;
        needLine(i, v, "field line");
        int w[6] = {};
        static const char *const roles[6] = {"",           "field kind",  "field word 2",
                                             "field size", "signed flag", "field count"};
        for (int n = 1; n <= 5; ++n)
            w[n] = number(i, n, roles[n]);
        // A count word of 0 means one item. Kinds 0–2 add 8, 8 or 16 bits per item and set the
        // format from the signed flag; kind 3 adds word 3 as bits and kind 4 adds word 3 as bytes;
        // other kinds add nothing.
        const qint64 count = w[5] == 0 ? 1 : w[5];
        const bool isSigned = w[4] != 0;
        switch (w[1]) {
        case 0:
            bits += 8 * count;
            record.type.format = Vocab::word(isSigned ? NvFormat::Schar : NvFormat::Uchar);
            break;
        case 1:
            bits += 8 * count;
            record.type.format = Vocab::word(isSigned ? NvFormat::S8 : NvFormat::U8);
            break;
        case 2:
            bits += 16 * count;
            record.type.format = Vocab::word(isSigned ? NvFormat::S16 : NvFormat::U16);
            break;
        case 3:
            bits += w[3];
            break;
        case 4:
            bits += 8 * qint64(w[3]);
            break;
        default:
            break;
        }
    }
    // Example: a kind 2 field with count 0 plus a kind 3 field of 3 bits gives 19 bits, so size 3,
    // and format Struct because there are two field lines. A field count of zero or below gives
    // size 0.
    record.type.size = QString::number(fieldCount > 0 ? bytesForBits(bits) : 0);
    if (fieldCount > 1)
        record.type.format = Vocab::word(NvFormat::Struct);
    // A negative field count consumes no lines.
    record.lastLine = t + qMax(fieldCount, 0);
}
