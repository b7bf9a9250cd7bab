#pragma once

#include "error.h"

#include <QString>
#include <QStringList>

#include <optional>

class ProjectTable;

// The words of the coded columns, as values. The order is the vocabulary's: a value's number is
// its index, which the data file encodes.
enum class NvFormat : quint8 {
    Init,
    Schar,
    Uchar,
    S8,
    U8,
    S16,
    U16,
    Enum,
    Array,
    Struct,
    Union,
    Bit,
    F32,
    S32,
    Ref,
    U32
};
enum class MbFormat : quint8 { Raw, S16, U16, S32, U32, F32 };
enum class RegisterType : quint8 { Input, Holding };   // "Type Reg"
enum class Access : quint8 { Read, Write, WriteRead }; // "R": the gateway reads the NV; "W", "WR": it writes it
enum class Multiplier : quint8 { X1, X10, X100, X1000 };
enum class Divisor : quint8 { By1, By10, By100, By1000 };

// Fixed value lists. The position of a name matters: the data file encodes the index.
namespace Vocab {
const QStringList &nvFormats();         // 16: "INIT" .. "U32"
const QStringList &mbFormats();         // 6: "RAW", "S16", "U16", "S32", "U32", "F32"
const QList<int> &registersPerFormat(); // 6, same order; 0 for RAW (derived from NV Size)
const QStringList &typeRegs();          // "INPUT", "HOLDING"
const QStringList &accesses();          // "R", "W", "WR"
const QStringList &muls();              // "x1", "x10", "x100", "x1000"
const QStringList &divs();              // "/1", "/10", "/100", "/1000"
const QStringList &baudRates();         // "1200" .. "115200", slowest first
const QStringList &masterTimeouts();    // milliseconds "10" .. "1000"
const QStringList &domainLengths();     // bytes "1", "3", "6"

// Index of name in list, or -1.
int indexOf(const QStringList &list, QStringView name);

// The readers of the coded cells, the one way the logic reads them: the value a cell's text names,
// or nullopt when the text is none of the words (compared exactly, case included; an empty cell is
// none of them either).
std::optional<NvFormat> nvFormat(QStringView text);    // "NV Format", the NV list's "Format"
std::optional<MbFormat> mbFormat(QStringView text);    // "MB Format"
std::optional<RegisterType> typeReg(QStringView text); // "Type Reg"
std::optional<Access> access(QStringView text);        // "Access"
std::optional<Multiplier> mul(QStringView text);       // "Mul"
std::optional<Divisor> div(QStringView text);          // "Div"

// The word of a value, as a cell holds it.
const QString &word(NvFormat value);
const QString &word(MbFormat value);
const QString &word(RegisterType value);
const QString &word(Access value);
const QString &word(Multiplier value);
const QString &word(Divisor value);

// What Mul multiplies by and Div divides by: 1, 10, 100 or 1000.
int factor(Multiplier value);
int factor(Divisor value);
} // namespace Vocab

// The Project list's coded columns, in column order: "Access", "NV Format", "MB Format", "Type Reg",
// "Mul", "Div".
const QList<int> &codedProjectListColumns();
// Whether the cell of a coded column holds one of its words; true for any other column.
bool isKnownCell(const ProjectTable &list, int column, int row);
// The row problem of a coded cell that holds none of its words: "#E02 Type Reg must be HOLDING or
// INPUT", naming the row by its device and NV and quoting the value.
Error unknownCellError(const ProjectTable &list, int column, int row);
// The first coded cell of row that holds none of its words, in column order; nullopt when all do.
std::optional<Error> firstUnknownCell(const ProjectTable &list, int row);
