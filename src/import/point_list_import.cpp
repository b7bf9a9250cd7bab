/*
 * Turns a point list CSV into a Plan of cell changes and problems for the Project list, then
 * applies such a plan. plan() reads the table with readTable and passes the first record to
 * Planner::readHeader, which maps header names to fields. Each later record goes to
 * Planner::readRecord, which finds the one Project list row it names and checks each present
 * column in turn. Every reader appends Change and Problem entries to the one Plan it shares. The
 * Planner only reads the project; apply() is the step here that writes it, setting cells in plan
 * order and then deriving each touched row's register count again.
 */
#include "point_list_import.h"

#include "model/errors.h"
#include "model/marking.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "project/text_codec.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace PointImport {

// The prefix holds only the line and column that are known, so a problem with neither is just its
// message. expected carries a different thing for each kind: the message for Unreadable, the
// earlier line for DuplicateRow, and the allowed values or the conflicting value for the others.
QString Problem::text() const
{
    QString where = line > 0 ? QStringLiteral("line %1").arg(line) : QString();
    if (!column.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(", ")) + column;
    const QString quoted = QLatin1Char('"') + value + QLatin1Char('"');
    switch (kind) {
    case ProblemKind::Unreadable:
        return where.isEmpty() ? expected : where + QStringLiteral(": ") + expected;
    case ProblemKind::MissingColumn:
        return where + QStringLiteral(": no column \"%1\" in the header").arg(value);
    case ProblemKind::UnknownNv:
        return where + QStringLiteral(": no Project list row of NV %1").arg(value);
    case ProblemKind::AmbiguousNv:
        return where
            + QStringLiteral(": NV %1 is in the Project list more than once; add the \"NV index\" column").arg(value);
    case ProblemKind::DuplicateRow:
        return where + QStringLiteral(": NV %1 was already given on line %2").arg(value, expected);
    case ProblemKind::BadValue:
        return where + QStringLiteral(": %1 is not %2").arg(quoted, expected);
    case ProblemKind::NotOffered:
        return where + QStringLiteral(": %1 is not offered for this NV (%2)").arg(quoted, expected);
    case ProblemKind::Disagree:
        return where + QStringLiteral(": %1 does not name the same register as %2").arg(quoted, expected);
    case ProblemKind::FixedSlave:
        return where
            + QStringLiteral(": %1 cannot be set in Slave mode: every point answers at the gateway's "
                             "address %2")
                  .arg(quoted, expected);
    }
    // Reached only for a kind outside the enumerators, since every case above returns.
    return where;
}

namespace {

// ---- The columns ------------------------------------------------------------------------------

enum Field { Device, NvName, NvIndex, Slave, TypeReg, Address, Reference, MbFormat, Scaling, Mul, Div, Description };
// Description is the last enumerator, so this counts all twelve fields.
constexpr int kFieldCount = Description + 1;

// Header names: the point list's own, and the Project list's captions a user may have typed instead.
const QList<QStringList> &fieldNames()
{
    // The index of each entry is its Field, so the groups must stay in enum order. The names are
    // lower case because fieldOf lowers the header before it looks one up.
    static const QList<QStringList> names {
        {"device", "device name"},
        {"nv name"},
        {"nv index", "idx"},
        {"slave", "slave#"},
        {"register type", "type reg"},
        {"address (0-based)", "address"},
        {"register (1-based)"},
        {"modbus format", "mb format"},
        {"scaling"},
        {"mul"},
        {"div"},
        {"description"},
    };
    return names;
}

int fieldOf(const QString &header)
{
    // simplified() trims the header and collapses inner runs of whitespace, so " NV   Name "
    // matches "nv name". The first field whose names hold the key wins, and -1 means the column is
    // not one of ours.
    const QString key = header.simplified().toLower();
    for (int f = 0; f < kFieldCount; ++f)
        if (fieldNames().at(f).contains(key))
            return f;
    return -1;
}

// A text cell that export-points wrote with a leading ' so that a spreadsheet would not evaluate it.
QString unneutralized(const QString &field)
{
    // A lone ' or a ' before any other character is real text and is kept: "'=A1" becomes "=A1",
    // but "'abc" stays as it is.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'') && formulaStarts.contains(field.at(1)))
        return field.mid(1);
    return field;
}

// ---- One record -------------------------------------------------------------------------------

class Planner
{
public:
    // Indexes every Project list row from 1 on by its exact Device name and NV name cells, so
    // findRow looks a record up without a scan. Rows that share both names land in one list, in
    // row order.
    Planner(const Project &project, Plan &plan)
        : m_project(project)
        , m_list(project.projectList)
        , m_plan(plan)
    {
        for (int r = 1; r < m_list.rowCount(); ++r)
            m_rows[{m_list.cell(PrjCol::DeviceName, r), m_list.cell(PrjCol::NvName, r)}].append(r);
    }

    // Must run before any readRecord, because has() and every reader go by m_columns. A recognised
    // column that appears twice stops the method at once. Otherwise both required columns are
    // checked, so a header that lacks both reports two problems.
    bool readHeader(const QStringList &header, int line)
    {
        m_columns.fill(-1, kFieldCount);
        m_headers = header;
        for (int c = 0; c < header.size(); ++c) {
            const int f = fieldOf(unneutralized(header.at(c)));
            if (f < 0)
                continue; // extra columns are the spreadsheet's own
            if (m_columns[f] >= 0) {
                problem({ProblemKind::Unreadable,
                         line,
                         header.at(c).trimmed(),
                         {},
                         QStringLiteral("the column \"%1\" appears twice").arg(header.at(c).trimmed())});
                return false;
            }
            m_columns[f] = c;
        }
        bool ok = true;
        if (m_columns[Device] < 0) {
            problem({ProblemKind::MissingColumn, line, {}, QStringLiteral("Device")});
            ok = false;
        }
        if (m_columns[NvName] < 0) {
            problem({ProblemKind::MissingColumn, line, {}, QStringLiteral("NV name")});
            ok = false;
        }
        return ok;
    }

    // The order of the readers matters. The type is read before the address, because a 1-based
    // register must match the type the row will have. The format is read before deriveRegisters,
    // which works from it. A record whose row cannot be found adds only that one problem, and its
    // other cells go unchecked.
    void readRecord(const QStringList &record, int line)
    {
        m_record = record;
        m_line = line;
        const int row = findRow();
        if (row < 1)
            return;
        readSlave(row);
        const QString type = readChoice(row, TypeReg, PrjCol::TypeReg, QStringLiteral("HOLDING or INPUT"));
        readAddress(row, type);
        const QString format =
            readChoice(row, MbFormat, PrjCol::MbFormat, Vocab::mbFormats().join(QLatin1String(", ")));
        readScaling(row);
        if (has(Description)) {
            const QString text = ProjectText::oneLine(unneutralized(raw(Description)));
            change(row, PrjCol::Description, text);
        }
        // An empty format (the column absent or empty, or its value rejected) leaves Registers as
        // it stands.
        if (!format.isEmpty())
            deriveRegisters(row, format);
    }

    // Counts the rows that a record matched uniquely for the first time, whether or not any cell
    // changed; plan() subtracts this from the row count.
    int namedRows() const { return int(m_seen.size()); }

private:
    bool has(int f) const { return m_columns[f] >= 0; }
    // QStringList::value returns an empty string past the end, so a record shorter than the header
    // reads its missing trailing cells as empty.
    QString raw(int f) const { return has(f) ? m_record.value(m_columns[f]) : QString(); }
    QString value(int f) const { return unneutralized(raw(f)).trimmed(); }
    // For an absent field m_columns holds -1, and value(-1) gives an empty header.
    QString header(int f) const { return m_headers.value(m_columns[f]).trimmed(); }

    void problem(Problem p) { m_plan.problems.append(std::move(p)); }
    void bad(ProblemKind kind, int f, const QString &expected)
    {
        problem({kind, m_line, header(f), value(f), expected});
    }

    // Only real changes enter the plan: a cell that already holds text adds nothing. Importing an
    // unchanged export therefore yields no changes.
    void change(int row, int column, const QString &text)
    {
        const QString old = m_list.cell(column, row);
        if (old != text)
            m_plan.changes.append({row, column, old, text});
    }

    // The cell the plan gives a row so far: changed earlier in this record, or as it stands.
    QString planned(int row, int column) const
    {
        // Scans backwards only while the entries belong to row. This works because a record's
        // changes are appended together at the tail, and findRow lets each row be named only once.
        for (auto it = m_plan.changes.crbegin(); it != m_plan.changes.crend() && it->row == row; ++it)
            if (it->column == column)
                return it->newText;
        return m_list.cell(column, row);
    }

    int findRow()
    {
        // Both names are trimmed and then matched exactly, letter case included, against the
        // cells. name is only the "Device.NV" label that messages use.
        const QString device = value(Device);
        const QString nv = value(NvName);
        const QString name = device + QLatin1Char('.') + nv;
        QList<int> rows = m_rows.value({device, nv});
        if (has(NvIndex)) {
            const QString index = value(NvIndex);
            // The index is compared as text with the Idx cell, so "1" and "01" do not match.
            rows.removeIf([&](int r) { return m_list.cell(PrjCol::Idx, r) != index; });
        }
        if (rows.isEmpty()) {
            problem({ProblemKind::UnknownNv, m_line, header(NvName), name, {}});
            return 0;
        }
        if (rows.size() > 1) {
            problem({ProblemKind::AmbiguousNv, m_line, header(NvName), name, {}});
            return 0;
        }
        const int row = rows.first();
        // m_seen holds line numbers, which start at 1, so the default 0 from value() means the row
        // has not been seen.
        if (const int first = m_seen.value(row); first > 0) {
            problem({ProblemKind::DuplicateRow, m_line, header(NvName), name, QString::number(first)});
            return 0;
        }
        m_seen.insert(row, m_line);
        return row;
    }

    // Yields a value only for non-empty text that tryToInt reads and that lies in low..high,
    // inclusive.
    static std::optional<int> number(const QString &text, int low, int high)
    {
        int n = 0;
        if (text.isEmpty() || !tryToInt(text, n) || n < low || n > high)
            return std::nullopt;
        return n;
    }

    void readSlave(int row)
    {
        if (!has(Slave))
            return;
        const QString text = value(Slave);
        if (text.isEmpty())
            return; // an empty cell keeps the row's value
        // In Slave mode the cell is compared as text with the trimmed gateway address, so only the
        // unchanged value passes. No cell is changed either way.
        if (!m_project.modbusSettings.isMaster) {
            // The column shows the gateway's own address: it can only stay what it is.
            const QString own = m_project.modbusSettings.slaveAddress.trimmed();
            if (text != own)
                bad(ProblemKind::FixedSlave, Slave, own);
            return;
        }
        // QString::number stores the plain decimal form of the value that was read.
        if (const auto n = number(text, 1, 247))
            change(row, PrjCol::SlaveNo, QString::number(*n));
        else
            bad(ProblemKind::BadValue, Slave, QStringLiteral("a slave address from 1 to 247"));
    }

    // A pop-up column: a word of its vocabulary (any letter case) that the pop-up offers for the row;
    // the row's own value is always accepted. Returns the value the row will have, empty on a problem
    // or when the column is absent.
    QString readChoice(int row, int f, int column, const QString &expected)
    {
        if (!has(f) || value(f).isEmpty())
            return {}; // an empty cell keeps the row's value
        // Upper-casing lets "holding" match "HOLDING", and it is this upper-case text that gets
        // stored.
        const QString text = value(f).toUpper();
        const QStringList &items = choiceItems(column);
        const int index = Vocab::indexOf(items, text);
        if (index < 0) {
            bad(ProblemKind::BadValue, f, expected);
            return {};
        }
        // The per-row enabled list is indexed like the vocabulary. QList::value gives false past
        // its end, so an index that the list does not cover counts as not offered.
        if (text != m_list.cell(column, row) && !choiceEnabled(m_project, column, row).value(index)) {
            bad(ProblemKind::NotOffered, f, QStringLiteral("NV Format %1").arg(m_list.cell(PrjCol::NvFormat, row)));
            return {};
        }
        change(row, column, text);
        return text;
    }

    void readAddress(int row, const QString &newType)
    {
        std::optional<int> address;
        bool given = false;
        if (has(Address) && !value(Address).isEmpty()) {
            // Address is 0-based, from 0 to 65535. An invalid address ends the method before
            // Reference is looked at.
            address = number(value(Address), 0, 65535);
            given = true;
            if (!address) {
                bad(ProblemKind::BadValue, Address, QStringLiteral("an address from 0 to 65535"));
                return;
            }
        }
        if (has(Reference) && !value(Reference).isEmpty()) {
            // When the type column is absent, empty or rejected, the reference is checked against
            // the type the plan gives the row so far.
            const QString type = newType.isEmpty() ? planned(row, PrjCol::TypeReg) : newType;
            const QString ref = value(Reference);
            // 40001 .. 49999 and 410000 .. 465536 as export writes them; the six-digit 400001 form too.
            static const QRegularExpression form(QStringLiteral("^([34])(\\d{4,5})$"));
            const auto m = form.match(ref);
            // "40001" splits into 4 and 0001, so n is 1 and the address is 0. "465536" gives n
            // 65536 and address 65535, and "30010" is INPUT with address 9. An n of 0, as from
            // "40000", is rejected.
            const int n = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (n < 1 || n > 65536) {
                bad(ProblemKind::BadValue, Reference,
                    QStringLiteral("a register of the form 40001 (HOLDING) or 30001 (INPUT)"));
                return;
            }
            const QString refType =
                m.captured(1) == QLatin1String("4") ? QStringLiteral("HOLDING") : QStringLiteral("INPUT");
            if (refType != type) {
                bad(ProblemKind::Disagree, Reference, QStringLiteral("Register type %1").arg(type));
                return;
            }
            // When both columns are filled they must name the same register: address 9 with 40010,
            // for example.
            if (address && *address != n - 1) {
                bad(ProblemKind::Disagree, Reference, QStringLiteral("address %1").arg(*address));
                return;
            }
            address = n - 1;
            given = true;
        }
        // With neither column filled, the Address cell is cleared only if the sheet has an Address
        // column. A sheet without that column leaves the address alone.
        if (given)
            change(row, PrjCol::Address, QString::number(*address));
        else if (has(Address))
            change(row, PrjCol::Address, QString()); // emptied in the sheet: the row waits for an address
    }

    // "value = raw × 10 / 100" as export writes it (x, X or * for ×), or the Mul and Div columns.
    void readScaling(int row)
    {
        QString mul;
        QString div;
        if (has(Scaling) && !value(Scaling).isEmpty()) {
            static const QRegularExpression form(
                QStringLiteral("^value\\s*=\\s*raw\\s*(?:[×xX*]\\s*(\\d+))?\\s*(?:/\\s*(\\d+))?$"));
            // "value = raw × 10 / 100" captures 10 and 100, giving x10 and /100. "value = raw"
            // gives x1 and /1. Both values built this way must be in the Mul and Div vocabularies.
            const auto m = form.match(value(Scaling));
            mul = QLatin1Char('x') + (m.captured(1).isEmpty() ? QStringLiteral("1") : m.captured(1));
            div = QLatin1Char('/') + (m.captured(2).isEmpty() ? QStringLiteral("1") : m.captured(2));
            if (!m.hasMatch() || Vocab::indexOf(Vocab::muls(), mul) < 0 || Vocab::indexOf(Vocab::divs(), div) < 0) {
                bad(ProblemKind::BadValue, Scaling,
                    QStringLiteral("\"value = raw × M / D\" with M and D each 1, 10, 100 or 1000"));
                return;
            }
        }
        // A filled Mul or Div column overrides the factor taken from Scaling. Mul is lower-cased,
        // like the 'x' that Scaling produces.
        if (has(Mul) && !value(Mul).isEmpty())
            mul = value(Mul).toLower();
        if (has(Div) && !value(Div).isEmpty())
            div = value(Div);
        setFactor(row, Mul, PrjCol::Mul, mul, Vocab::muls());
        setFactor(row, Div, PrjCol::Div, div, Vocab::divs());
    }

    void setFactor(int row, int f, int column, const QString &text, const QStringList &items)
    {
        if (text.isEmpty())
            return;
        const int index = Vocab::indexOf(items, text);
        // The problem is reported against the Mul or Div column when the sheet has it, else
        // against Scaling.
        const int from = has(f) ? f : Scaling;
        if (index < 0) {
            bad(ProblemKind::BadValue, from, items.join(QLatin1String(", ")));
            return;
        }
        // As in readChoice, the row's current factor is accepted even when the pop-up would not
        // offer it.
        if (text != m_list.cell(column, row) && !choiceEnabled(m_project, column, row).value(index)) {
            bad(ProblemKind::NotOffered, from, QStringLiteral("NV Format %1").arg(m_list.cell(PrjCol::NvFormat, row)));
            return;
        }
        change(row, column, text);
    }

    // "Registers" follows "MB Format": shown in the plan so that --dry-run tells the whole change.
    void deriveRegisters(int row, const QString &format)
    {
        // The first MB Format takes its count from NV Size, rounded up to whole registers: size 5
        // gives 5 % 2 + 5 / 2 = 3, and size 4 gives 2. The other formats take the count at the
        // same index in registersPerFormat.
        const int index = Vocab::indexOf(Vocab::mbFormats(), format);
        int registers = Vocab::registersPerFormat().value(index);
        if (index == 0) {
            int size = 0;
            // NV Size is read from the list as it stands, since no import column changes it.
            if (!tryToInt(m_list.cell(PrjCol::NvSize, row), size))
                return; // the row keeps its count, as the grid leaves it
            registers = size % 2 + size / 2;
        }
        change(row, PrjCol::Registers, QString::number(registers));
    }

    const Project &m_project;
    const ProjectTable &m_list;
    Plan &m_plan;
    // Maps (Device name, NV name) to Project list rows; built once, in the constructor.
    QHash<QPair<QString, QString>, QList<int>> m_rows;
    QHash<int, int> m_seen; // row -> line that named it
    // The CSV column of each Field, or -1 when the header lacks that field.
    QList<int> m_columns;
    QStringList m_headers;
    // The record being read and the line it starts on; value() and every problem report use them.
    QStringList m_record;
    int m_line = 0;
};

} // namespace

// Three things stop the plan early: an unreadable table, a file with no records, or a bad header.
// In each case the plan holds only those problems. After the header, every record is read even
// when earlier ones failed, so one run lists all the problems.
Plan plan(const Project &project, const QByteArray &csv)
{
    Plan result;
    Table table;
    Problem problem;
    if (!readTable(csv, table, problem)) {
        result.problems.append(problem);
        return result;
    }
    if (table.records.isEmpty()) {
        result.problems.append({ProblemKind::Unreadable, 1, {}, {}, QStringLiteral("the file holds no header")});
        return result;
    }
    Planner planner(project, result);
    if (!planner.readHeader(table.records.first(), table.lines.first()))
        return result;
    for (qsizetype i = 1; i < table.records.size(); ++i)
        planner.readRecord(table.records.at(i), table.lines.at(i));
    // Counts the data records, not the header; blank records were already dropped by the reader.
    result.records = int(table.records.size() - 1);
    // Row 0 is left out, since every loop here starts at row 1.
    const int rows = project.projectList.isEmpty() ? 0 : project.projectList.rowCount() - 1;
    result.untouched = rows - planner.namedRows();
    return result;
}

// Does not look at plan.problems, so the caller must pass a plan without problems. A row's changes
// sit together in the plan, so comparing with the last entry collects each touched row once.
QList<int> apply(Project &project, const Plan &plan)
{
    QList<int> rows;
    ProjectTable &list = project.projectList;
    for (const Change &c : plan.changes) {
        if (c.column == PrjCol::Registers)
            continue; // follows MB Format below, by the grid's own rule
        list.setCell(c.column, c.row, c.newText);
        if (rows.isEmpty() || rows.last() != c.row)
            rows.append(c.row);
    }
    // Registers is derived only after every cell has been set, so the count is worked out from
    // each row's final cells.
    for (const int row : std::as_const(rows)) {
        try {
            project.deriveRegisters(row);
        } catch (const ConversionError &) {
            // An unreadable NV Size keeps the row's count, as in the grid; Check names the row.
        }
    }
    // Rows arrive in record order; sorting gives the ascending result that callers get, and unique
    // drops any repeat.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace PointImport
