#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Project;

// Reads a point list CSV back into the Project list's mapping columns: the file export-points writes,
// as a spreadsheet saves it again (comma, semicolon or TAB; UTF-8 with or without its byte-order
// mark, UTF-16 with one, else windows-1252; quoted fields; CR LF, LF or CR; columns found by their
// header names in any order). Rows are found by Device + NV name (+ NV index). An empty cell keeps
// the row's value, except an empty address, which clears it (export writes a row without an address
// so). All or nothing: the plan lists every problem, and a plan with problems is never applied.
namespace PointImport {

// A point list of 65535 rows is some 10 MB; a bound far above it, as for the other input files.
constexpr qint64 kMaxBytes = 64LL << 20;

enum class ProblemKind {
    Unreadable,    // the text is not a CSV table (an unclosed quote, no header)
    MissingColumn, // a column the import needs is not in the header
    UnknownNv,     // no Project list row of that device and NV
    AmbiguousNv,   // several rows match and the file has no NV index to tell them apart
    DuplicateRow,  // a row the file already named on an earlier line
    BadValue,      // not a value of the column
    NotOffered,    // a value the grid's pop-up does not offer for this row
    Disagree,      // the 0-based address and the 1-based register name different registers
    FixedSlave,    // in Slave mode every point's slave is the gateway's own address
};

struct Problem
{
    ProblemKind kind = ProblemKind::BadValue;
    int line = 0;      // 1-based line of the CSV where the record starts
    QString column {}; // the CSV column's header
    QString value {};  // the value as it stands in the file
    QString expected {};

    // "line 12, Modbus format: "S64" is not one of RAW, S16, U16, S32, U32, F32"
    QString text() const;
};

// One cell the import changes.
struct Change
{
    int row = 0;    // Project list row
    int column = 0; // PrjCol
    QString oldText {};
    QString newText {};
};

struct Plan
{
    QList<Change> changes;
    QList<Problem> problems;
    int records = 0;   // data records in the file
    int untouched = 0; // Project list rows that no record names
};

// What importing csv into project would change; the project is not touched.
Plan plan(const Project &project, const QByteArray &csv);
// Applies a plan without problems, in order; "Registers" follows each row's "MB Format" as the grid
// derives it. Returns the rows changed, ascending.
QList<int> apply(Project &project, const Plan &plan);

// The CSV as records of fields, each with the line it starts on. Exposed for the tests of the reader.
struct Table
{
    QList<QStringList> records;
    QList<int> lines;
    QChar separator;
};
// Decodes and splits; on a malformed text sets problem and returns false.
bool readTable(const QByteArray &bytes, Table &table, Problem &problem);

} // namespace PointImport
