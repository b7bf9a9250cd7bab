#include "point_list_import.h"

#include "project/text_codec.h"

#include <QStringDecoder>

// The CSV reader of the point list import: what spreadsheets save, split into records.
namespace PointImport {
namespace {

std::optional<Error> decodeText(const QByteArray &bytes, QString &text)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF") || view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF"))
        return ProjectText::decode(bytes, text);
    // A spreadsheet saves UTF-8 without the mark, or its own 8-bit code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(view);
    if (!utf8.hasError())
        return std::nullopt;
    return ProjectText::decode(bytes, text);
}

// The separator is the one of comma, semicolon and TAB that the header line holds most often.
QChar detectSeparator(const QString &text)
{
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted)
            for (int k = 0; k < 3; ++k)
                counts[k] += c == candidates[k] ? 1 : 0;
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

bool isBlankRecord(const QStringList &record)
{
    for (const QString &field : record)
        if (!field.trimmed().isEmpty())
            return false;
    return true;
}

// RFC 4180 as spreadsheets write it, leniently: any line break ends a record, a quote only opens a
// quoted field at the field's start. Blank records (trailing empty lines, ";;;;") are skipped.
bool splitRecords(const QString &text, Table &table, Problem &problem)
{
    const QChar sep = table.separator;
    QStringList record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int recordLine = 1;
    const auto endRecord = [&] {
        record.append(field);
        field.clear();
        if (!isBlankRecord(record)) {
            table.records.append(record);
            table.lines.append(recordLine);
        }
        record.clear();
        recordLine = line;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const bool crlf = c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n');
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !crlf))
                ++line;
            field += c;
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            record.append(field);
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (crlf)
                ++i;
            ++line;
            endRecord();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted) {
        problem = {ProblemKind::Unreadable, recordLine, {}, {}, QStringLiteral("a quoted field is not closed")};
        return false;
    }
    if (!field.isEmpty() || !record.isEmpty())
        endRecord();
    return true;
}

} // namespace

bool readTable(const QByteArray &bytes, Table &table, Problem &problem)
{
    QString text;
    if (const std::optional<Error> error = decodeText(bytes, text)) {
        problem = {ProblemKind::Unreadable, error->line, {}, {}, error->text()};
        return false;
    }
    table = {};
    table.separator = detectSeparator(text);
    return splitRecords(text, table, problem);
}

} // namespace PointImport
