#pragma once

#include <QByteArray>
#include <QList>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <functional>
#include <unordered_set>

class ProjectTable;

// The table files and the Project list export, as text. File reading and writing sit on top of these.
namespace TableText {

// One cell per line, CR LF after every line, row 0 to the last row, column 0 to the last column.
// Line breaks inside a cell are written as blanks so that no later cell moves.
QString write(const ProjectTable &table);

// Hands out one shared string for every occurrence of the same cell text: a project's cells repeat
// (device names, formats, register types, numbers), and a string per cell would cost most of its memory.
// A decimal number of one to five digits without a leading zero (or "0" itself): an index, an
// address, a register count.
inline bool isShortNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 5 || (text.size() > 1 && text.front() == u'0'))
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

class CellPool
{
public:
    QString get(QStringView text);
    // The same for a text isShortNumber() accepts, found by its value instead of a hash.
    QString number(QStringView text);

private:
    QString lookUp(QStringView text);

    static constexpr int kNumbers = 65536;
    QList<QString> m_numbers; // by value (below kNumbers); made at the first number
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };
    std::unordered_set<QString, Hash, Equal> m_texts;
};

// Fills table (whose column count is C) from the lines of text: rows = lines / C, lines left over are
// ignored. With fewer than 2 x C lines the table gets one blank data row; with fewer than C lines it
// keeps the header it had. Cells of equal text share one string (from pool, when given).
void read(const QString &text, ProjectTable &table);
void read(const QString &text, ProjectTable &table, CellPool &pool);
// The same from bytes that are 8-bit text whose every byte is its Latin-1 character (no byte-order
// mark, none of 0x80..0x9F): the table is read without a text of twice the file's size in between.
void readLatin1(QByteArrayView bytes, ProjectTable &table, CellPool &pool);

// One line per row, the header included, the cells separated by ";". A cell holding ";" or a double
// quote is enclosed in double quotes with its own double quotes doubled.
QString writeExport(const ProjectTable &table);

// The file bytes of Write and writeExport, exactly as ProjectText::Encode gives them. When every
// character is the same byte in windows-1252 and Latin-1 (the usual case) the bytes are made directly,
// without a text twice their size in between.
QByteArray writeBytes(const ProjectTable &table);
QByteArray writeExportBytes(const ProjectTable &table);

// The same bytes handed to sink a piece at a time (a few hundred kilobytes, whole rows), so that a
// save writes a large table without holding its file in memory. A table with characters beyond the
// one-byte range goes as one piece, since its encoding depends on the whole text.
using ChunkSink = std::function<void(QByteArrayView)>;
void writeChunks(const ProjectTable &table, const ChunkSink &sink);
void writeExportChunks(const ProjectTable &table, const ChunkSink &sink);

} // namespace TableText
