#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A plain RFC 4180 reader, written apart from the writer so that the tests do not read the export
// with its own rules: records end in CR LF, a field in double quotes may hold the separator, CR, LF
// and doubled double quotes. Returns false on a malformed text (a quote inside an unquoted field,
// text after a closing quote, an unterminated quote, a lone CR).
inline bool readCsv(const QString &text, QChar separator, QList<QStringList> &records)
{
    records.clear();
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (true) {
                if (i >= n)
                    return false;
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            while (i < n && text.at(i) != separator && text.at(i) != QLatin1Char('\r')) {
                if (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\n'))
                    return false;
                field += text.at(i++);
            }
        }
        record.append(field);
        field.clear();
        if (i < n && text.at(i) == separator) {
            ++i;
            continue;
        }
        if (i + 1 < n && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n')) {
            i += 2;
            records.append(record);
            record.clear();
            continue;
        }
        return false; // the last record, too, ends in CR LF
    }
    return record.isEmpty();
}
