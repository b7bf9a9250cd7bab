#pragma once

#include <QString>

class TProjectTable;

// The table files and the Project list export, as text. File reading and writing sit on top of these.
namespace TableText {

// One cell per line, CR LF after every line, row 0 to the last row, column 0 to the last column.
// Line breaks inside a cell are written as blanks so that no later cell moves.
QString Write(const TProjectTable &table);

// Fills table (whose column count is C) from the lines of text: rows = lines / C, lines left over are
// ignored. With fewer than 2 x C lines the table gets one blank data row; with fewer than C lines it
// keeps the header it had.
void Read(const QString &text, TProjectTable &table);

// One line per row, the header included, the cells separated by ";". A cell holding ";" or a double
// quote is enclosed in double quotes with its own double quotes doubled.
QString WriteExport(const TProjectTable &table);

} // namespace TableText
