#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

class ProjectTable;

// The table files and the Project list export, as text. File reading and writing sit on top of these.
namespace TableText {

// One cell per line, CR LF after every line, row 0 to the last row, column 0 to the last column.
// Line breaks inside a cell are written as blanks so that no later cell moves.
QString write(const ProjectTable &table);

// Fills table (whose column count is C) from the lines of text: rows = lines / C, lines left over are
// ignored. With fewer than 2 x C lines the table gets one blank data row; with fewer than C lines it
// keeps the header it had.
void read(const QString &text, ProjectTable &table);
// The same from bytes that are 8-bit text whose every byte is its Latin-1 character (no byte-order
// mark, none of 0x80..0x9F): the table is read without a text of twice the file's size in between.
void readLatin1(QByteArrayView bytes, ProjectTable &table);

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
