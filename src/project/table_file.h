#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <functional>
#include <unordered_set>

class TProjectTable;

// The table files and the Project list export, as text. File reading and writing sit on top of these.
namespace TableText {

// One cell per line, CR LF after every line, row 0 to the last row, column 0 to the last column.
// Line breaks inside a cell are written as blanks so that no later cell moves.
QString Write(const TProjectTable &table);

// Hands out one shared string for every occurrence of the same cell text: a project's cells repeat
// (device names, formats, register types, numbers), and a string per cell would cost most of its memory.
class TCellPool
{
public:
    QString Get(QStringView text);

private:
    struct THash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    struct TEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };
    std::unordered_set<QString, THash, TEqual> m_texts;
};

// Fills table (whose column count is C) from the lines of text: rows = lines / C, lines left over are
// ignored. With fewer than 2 x C lines the table gets one blank data row; with fewer than C lines it
// keeps the header it had. Cells of equal text share one string (from pool, when given).
void Read(const QString &text, TProjectTable &table);
void Read(const QString &text, TProjectTable &table, TCellPool &pool);
// The same from bytes that are 8-bit text whose every byte is its Latin-1 character (no byte-order
// mark, none of 0x80..0x9F): the table is read without a text of twice the file's size in between.
void ReadLatin1(QByteArrayView bytes, TProjectTable &table, TCellPool &pool);

// One line per row, the header included, the cells separated by ";". A cell holding ";" or a double
// quote is enclosed in double quotes with its own double quotes doubled.
QString WriteExport(const TProjectTable &table);

// The file bytes of Write and WriteExport, exactly as ProjectText::Encode gives them. When every
// character is the same byte in windows-1252 and Latin-1 (the usual case) the bytes are made directly,
// without a text twice their size in between.
QByteArray WriteBytes(const TProjectTable &table);
QByteArray WriteExportBytes(const TProjectTable &table);

// The same bytes handed to sink a piece at a time (a few hundred kilobytes, whole rows), so that a
// save writes a large table without holding its file in memory. A table with characters beyond the
// one-byte range goes as one piece, since its encoding depends on the whole text.
using TChunkSink = std::function<void(QByteArrayView)>;
void WriteChunks(const TProjectTable &table, const TChunkSink &sink);
void WriteExportChunks(const TProjectTable &table, const TChunkSink &sink);

} // namespace TableText
