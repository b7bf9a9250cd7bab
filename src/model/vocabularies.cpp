/*
 * Holds the fixed word lists of the coded columns as function-local statics, built on first use,
 * and converts between a cell's text and its enum value by position alone: the template read turns
 * a word into the value whose number is its index, and word turns a value back into the list entry
 * at that index. The Project list checks go through codedColumn, which pairs each coded column
 * with its list and with the error for a cell holding none of its words.
 */
#include "vocabularies.h"

#include "columns.h"
#include "project_table.h"

namespace Vocab {

const QStringList &nvFormats()
{
    // The order must match the NvFormat enumerators one for one, since read and word convert by
    // index alone: reordering either side changes what every stored cell means.
    static const QStringList list {"INIT",  "SCHAR",  "UCHAR", "S8",  "U8",  "S16", "U16", "ENUM",
                                   "ARRAY", "STRUCT", "UNION", "BIT", "F32", "S32", "REF", "U32"};
    return list;
}

const QStringList &mbFormats()
{
    static const QStringList list {"RAW", "S16", "U16", "S32", "U32", "F32"};
    return list;
}

const QList<int> &registersPerFormat()
{
    // Index-aligned with mbFormats: RAW 0, S16 and U16 one register each, S32, U32 and F32 two
    // each.
    static const QList<int> list {0, 1, 1, 2, 2, 2};
    return list;
}

const QStringList &typeRegs()
{
    static const QStringList list {"INPUT", "HOLDING"};
    return list;
}

const QStringList &accesses()
{
    static const QStringList list {"R", "W", "WR"};
    return list;
}

const QStringList &muls()
{
    static const QStringList list {"x1", "x10", "x100", "x1000"};
    return list;
}

const QStringList &divs()
{
    static const QStringList list {"/1", "/10", "/100", "/1000"};
    return list;
}

const QStringList &baudRates()
{
    static const QStringList list {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return list;
}

const QStringList &masterTimeouts()
{
    static const QStringList list {"10", "25", "50", "100", "250", "500", "1000"};
    return list;
}

const QStringList &domainLengths()
{
    static const QStringList list {"1", "3", "6"};
    return list;
}

int indexOf(const QStringList &list, QStringView name)
{
    // QStringList::indexOf compares exactly, case included, and gives -1 when the name is absent.
    return int(list.indexOf(name));
}

namespace {
// The index becomes the enum value: "W" is at index 1 of accesses, so it reads as Access::Write.
// Text not in the list, an empty text included, gives nullopt.
template<typename Value> std::optional<Value> read(const QStringList &list, QStringView text)
{
    const int index = indexOf(list, text);
    if (index < 0)
        return std::nullopt;
    return Value(index);
}
} // namespace

std::optional<NvFormat> nvFormat(QStringView text)
{
    return read<NvFormat>(nvFormats(), text);
}

std::optional<MbFormat> mbFormat(QStringView text)
{
    return read<MbFormat>(mbFormats(), text);
}

std::optional<RegisterType> typeReg(QStringView text)
{
    return read<RegisterType>(typeRegs(), text);
}

std::optional<Access> access(QStringView text)
{
    return read<Access>(accesses(), text);
}

std::optional<Multiplier> mul(QStringView text)
{
    return read<Multiplier>(muls(), text);
}

std::optional<Divisor> div(QStringView text)
{
    return read<Divisor>(divs(), text);
}

const QString &word(NvFormat value)
{
    // The value's number is its index in the list, so word(*nvFormat(t)) gives back t for every
    // word t of the list.
    return nvFormats().at(int(value));
}

const QString &word(MbFormat value)
{
    return mbFormats().at(int(value));
}

const QString &word(RegisterType value)
{
    return typeRegs().at(int(value));
}

const QString &word(Access value)
{
    return accesses().at(int(value));
}

const QString &word(Multiplier value)
{
    return muls().at(int(value));
}

const QString &word(Divisor value)
{
    return divs().at(int(value));
}

namespace {
// Shared by both factor overloads: Multiplier and Divisor list their steps in the same order, so
// Divisor::By100 is index 2 and gives 100.
constexpr int kFactors[] = {1, 10, 100, 1000};
}

int factor(Multiplier value)
{
    return kFactors[int(value)];
}

int factor(Divisor value)
{
    return kFactors[int(value)];
}

} // namespace Vocab

const QList<int> &codedProjectListColumns()
{
    // firstUnknownCell dereferences codedColumn's result for each of these columns without a
    // check, so each one needs a case there.
    static const QList<int> columns {PrjCol::Access,  PrjCol::NvFormat, PrjCol::MbFormat,
                                     PrjCol::TypeReg, PrjCol::Mul,      PrjCol::Div};
    return columns;
}

namespace {
// The words of a coded column of the Project list and the message for a cell holding none of them.
struct CodedColumn
{
    const QStringList &words;
    ErrorMessage unknown;
};

// nullopt for a column without a word list, which isKnownCell then counts as known.
std::optional<CodedColumn> codedColumn(int column)
{
    switch (column) {
    case PrjCol::Access:
        return CodedColumn {Vocab::accesses(), ErrorMessage::UnknownAccess};
    case PrjCol::NvFormat:
        return CodedColumn {Vocab::nvFormats(), ErrorMessage::UnknownNvFormat};
    case PrjCol::MbFormat:
        return CodedColumn {Vocab::mbFormats(), ErrorMessage::UnknownMbFormat};
    case PrjCol::TypeReg:
        return CodedColumn {Vocab::typeRegs(), ErrorMessage::UnknownTypeReg};
    case PrjCol::Mul:
        return CodedColumn {Vocab::muls(), ErrorMessage::UnknownMul};
    case PrjCol::Div:
        return CodedColumn {Vocab::divs(), ErrorMessage::UnknownDiv};
    default:
        return std::nullopt;
    }
}
} // namespace

bool isKnownCell(const ProjectTable &list, int column, int row)
{
    const std::optional<CodedColumn> coded = codedColumn(column);
    // A column without a word list always passes; a coded cell passes only when its text is
    // exactly one of that column's words.
    return !coded || Vocab::indexOf(coded->words, list.cellView(column, row)) >= 0;
}

Error unknownCellError(const ProjectTable &list, int column, int row)
{
    const std::optional<CodedColumn> coded = codedColumn(column);
    // Callers must pass a coded column; with the assert compiled out, any other column reports
    // LibraryFault rather than reading an empty optional.
    Q_ASSERT(coded);
    // The column is named by its caption; QList::value gives a default-constructed entry for a
    // column outside projectListColumns.
    return Error {.message = coded ? coded->unknown : ErrorMessage::LibraryFault,
                  .rows = {{row, list.cell(PrjCol::DeviceName, row), list.cell(PrjCol::NvName, row)}},
                  .column = projectListColumns().value(column).caption,
                  .value = list.cell(column, row)};
}

std::optional<Error> firstUnknownCell(const ProjectTable &list, int row)
{
    // The cells read where they are, not copied: an export and a check go through every row.
    for (int column : codedProjectListColumns()) {
        if (Vocab::indexOf(codedColumn(column)->words, list.cellView(column, row)) < 0)
            return unknownCellError(list, column, row);
    }
    return std::nullopt;
}
