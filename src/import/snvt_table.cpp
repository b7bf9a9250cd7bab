/*
 * Loads a SNVT table file and finds it on disk. SnvtTable::load reads the bytes and picks UTF-8 or
 * UTF-16 from the byte-order mark. parse then evens out the line breaks, and splitFields cuts the
 * text into one flat list of fields. entry(k) reads six fields starting at k times
 * kFieldsPerRecord, so a line break only separates fields. SnvtLocation either names one file or
 * holds an ordered list of folders. find returns that file or the first SNVT.csv in the folders,
 * and notFoundError reports whichever of the two was searched.
 */
#include "snvt_table.h"

#include "model/errors.h"
#include "model/input_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

// Set by the build from the install folders; programs built without it (the fuzz targets) use the
// usual layout.
#ifndef KORVEX_DATA_FROM_BIN
#define KORVEX_DATA_FROM_BIN "../share/korvex-tool"
#endif

namespace {

// Code units 1 to 32 cover space, tab, the line breaks and the other control characters. NUL is
// not whitespace, so it stays inside a field.
bool isWhitespace(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

bool SnvtTable::load(const QString &fileName)
{
    // A missing file is the only false result; any other file is parsed, whatever it holds.
    if (!QFileInfo::exists(fileName))
        return false;
    const QByteArray bytes = InputFile::read(fileName, InputFile::kSnvtMaxBytes);
    // The content is plain ASCII; UTF-8 reads it and drops a byte-order mark. A spreadsheet or editor
    // that saves "Unicode" text writes UTF-16 with a byte-order mark.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // FF FE selects little-endian and FE FF big-endian. The two mark bytes are sliced off before
    // decoding.
    QStringDecoder decoder(!utf16                         ? QStringDecoder::Utf8
                               : bytes.startsWith("\xFF") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
    parse(decoder(utf16 ? bytes.sliced(2) : bytes), fileName);
    return true;
}

void SnvtTable::parse(const QString &text, const QString &sourceName)
{
    m_sourceName = sourceName;
    // Lines are rejoined each with a line break of its own, so the last field always has a
    // terminator and a ";" ending the file's last line is a separator, not an empty field.
    QString joined;
    joined.reserve(text.size() + 1);
    // A U+FEFF still at the start after decoding is skipped as well.
    const qsizetype begin = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    for (qsizetype i = begin; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR LF and a lone CR each become one LF, so every line ends the same way.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            joined += QLatin1Char('\n');
        } else {
            joined += c;
        }
    }
    if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('\n')))
        joined += QLatin1Char('\n');
    m_fields = splitFields(joined);
}

QStringList SnvtTable::splitFields(const QString &text)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipWhitespace = [&] {
        while (i < n && isWhitespace(text[i]))
            ++i;
    };

    skipWhitespace();
    // Whitespace of any kind and ';' both separate fields, and one ';' after a field is consumed
    // together with the whitespace around it. For example, a ; "b ""c""";;d gives a, then b "c",
    // then an empty field, then d. The empty field appears because the second ';' starts an
    // unquoted field that ends at once.
    while (i < n) {
        QString field;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            // An unclosed quote takes the rest of the text.
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isWhitespace(text[i]) && text[i] != QLatin1Char(';'))
                ++i;
            field = text.mid(start, i - start);
        }
        fields.append(field);
        skipWhitespace();
        if (i < n && text[i] == QLatin1Char(';')) {
            ++i;
            skipWhitespace();
        }
    }
    return fields;
}

SnvtEntry SnvtTable::entry(int k) const
{
    // An index outside 0..recordCount()-1 throws with the file name, the index and the count.
    if (k < 0 || k >= recordCount())
        throw KorvexError(Error {.message = ErrorMessage::SnvtIndexMissing,
                                 .file = m_sourceName,
                                 .value = QString::number(k),
                                 .count = recordCount()});
    // Computed in qsizetype so that k times the record width cannot overflow int.
    const qsizetype f = qsizetype(k) * kFieldsPerRecord;
    return {m_fields.at(f),     m_fields.at(f + 1), m_fields.at(f + 2),
            m_fields.at(f + 3), m_fields.at(f + 4), m_fields.at(f + 5)};
}

SnvtLocation::SnvtLocation(const QString &file)
    : m_file(file)
{ }

SnvtLocation SnvtLocation::search(const QStringList &folders)
{
    // The location built here has an empty file name. Its folders are made absolute and cleaned
    // and keep their given order; empty entries and repeats are dropped.
    SnvtLocation location {QString()};
    for (const QString &folder : folders) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (!folder.isEmpty() && !location.m_folders.contains(clean))
            location.m_folders.append(clean);
    }
    return location;
}

SnvtLocation SnvtLocation::standard(const QString &projectFolder)
{
    // The working folder is searched first, then the project folder, then the installed data
    // folder. An empty project folder, or no application object, drops that entry.
    return search({QDir::currentPath(), projectFolder, installedDataFolder()});
}

QString SnvtLocation::find() const
{
    // A location built from one file (search leaves m_file empty) checks only that file.
    if (m_folders.isEmpty())
        return QFileInfo::exists(m_file) ? m_file : QString();
    for (const QString &folder : m_folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("SNVT.csv"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

Error SnvtLocation::notFoundError() const
{
    if (m_folders.isEmpty())
        return Error {.message = ErrorMessage::SnvtFileMissing, .file = QDir::toNativeSeparators(m_file)};
    Error error {.message = ErrorMessage::SnvtNotFound};
    for (const QString &folder : m_folders)
        error.list.append(QDir::toNativeSeparators(folder));
    return error;
}

QString installedDataFolder()
{
    if (!QCoreApplication::instance())
        return QString();
    // cleanPath folds the "..", so the default relative path above turns an executable folder such
    // as /usr/bin into a folder under /usr/share.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KORVEX_DATA_FROM_BIN));
}
