/*
 * Records a project's edits as compact per-table runs and replays them for undo and redo. Each
 * table attached to a ChangeRecorder reports its cell writes, row replacements, removals,
 * insertions and block moves. The recorder folds them into m_pending, joining a change to the
 * table's last entry when the kind and the positions allow. take() adds any settings difference
 * from the snapshot of the last Take, trims the lists and hands them out as one step. replay()
 * first undoes anything pending, then detaches all three tables so that its own writes go
 * unrecorded, applies the entries backwards or forwards, and attaches the tables again.
 */
#include "change_log.h"

#include "project.h"

#include <QHash>

#include <algorithm>

namespace {
// The column sits in the low 8 bits and the row above it: column 5 of row 300 gives 300 << 8 | 5 =
// 76805, which keyRow and keyCol split back into 300 and 5. A column past 255 would not come back
// out; the widest table has 20 columns.
constexpr quint32 cellKey(int col, int row)
{
    return quint32(row) << 8 | quint32(col);
}
constexpr int keyRow(quint32 key)
{
    return int(key >> 8);
}
constexpr int keyCol(quint32 key)
{
    return int(key & 0xFF);
}

qint64 rowsBytes(const QList<TableRow> &rows)
{
    qint64 bytes = rows.capacity() * qint64(sizeof(TableRow));
    for (const TableRow &row : rows)
        bytes += row.memoryBytes();
    return bytes;
}
} // namespace

// --- PackedTexts ---

void PackedTexts::append(const QString &text)
{
    // m_ends keeps the running length after each text, so text i ends there and starts where text
    // i-1 ended. Appending "ab", "" and "xyz" gives chars "abxyz" and ends 2, 2, 5; at(1) is
    // mid(2, 0), an empty text, and at(2) is mid(2, 3), "xyz".
    m_chars.append(text);
    m_ends.append(quint32(m_chars.size()));
}

QString PackedTexts::at(qsizetype i) const
{
    const quint32 begin = i == 0 ? 0 : m_ends.at(i - 1);
    return m_chars.mid(begin, m_ends.at(i) - begin);
}

// --- ChangeList ---

bool ChangeList::isEmpty() const
{
    for (const auto &entries : m_tables)
        if (!entries.empty())
            return false;
    return !m_settings;
}

bool ChangeList::leavesUnchanged() const
{
    if (m_settings && (m_settings->oldModbus != m_settings->newModbus || m_settings->oldLon != m_settings->newLon))
        return false;
    for (const auto &entries : m_tables) {
        // Each cell's text before its first change and after its last one.
        QHash<quint32, std::pair<QString, QString>> ends;
        for (const Entry &e : entries) {
            if (e.kind != Kind::Cells)
                return false;
            for (qsizetype i = 0; i < e.cells.size(); ++i) {
                // The first write of a cell fixes its start text, and each later write only moves
                // the end. A cell set from "a" to "b" and back to "a" leaves ("a", "a"), which
                // counts as unchanged.
                auto found = ends.find(e.cells.at(i));
                if (found == ends.end())
                    ends.insert(e.cells.at(i), {e.oldTexts.at(i), e.newTexts.at(i)});
                else
                    found->second = e.newTexts.at(i);
            }
        }
        for (const auto &[first, last] : std::as_const(ends))
            if (first != last)
                return false;
    }
    return true;
}

int ChangeList::cellChangeCount(int table) const
{
    int count = 0;
    for (const Entry &e : m_tables[table])
        if (e.kind == Kind::Cells)
            count += int(e.cells.size());
    return count;
}

void ChangeList::singleCell(int &table, int &col, int &row) const
{
    table = col = row = -1;
    for (int t = 0; t < kTables; ++t) {
        for (const Entry &e : m_tables[t]) {
            // Any entry that is not a run of exactly one cell, or any second entry in any table,
            // clears the result. With no entries at all, the result stays -1.
            if (e.kind != Kind::Cells || e.cells.size() != 1 || table >= 0) {
                table = col = row = -1;
                return;
            }
            table = t;
            col = keyCol(e.cells.first());
            row = keyRow(e.cells.first());
        }
    }
}

void ChangeList::append(ChangeList &&later)
{
    // Later entries go after this list's own in each table, so a replay keeps the order they
    // happened in; runs at the seam are not merged. The merged settings change runs from this
    // list's old settings to later's new ones.
    for (int t = 0; t < kTables; ++t)
        for (Entry &e : later.m_tables[t])
            m_tables[t].push_back(std::move(e));
    if (later.m_settings) {
        if (m_settings) {
            m_settings->newModbus = later.m_settings->newModbus;
            m_settings->newLon = later.m_settings->newLon;
        } else {
            m_settings = later.m_settings;
        }
    }
}

qint64 ChangeList::memoryBytes() const
{
    qint64 bytes = sizeof(*this);
    if (m_settings)
        bytes += sizeof(SettingsChange);
    for (const auto &entries : m_tables) {
        bytes += entries.capacity() * qint64(sizeof(Entry));
        for (const Entry &e : entries) {
            bytes += e.cells.capacity() * 4 + e.oldTexts.memoryBytes() + e.newTexts.memoryBytes();
            bytes += e.rows.capacity() * 4 + rowsBytes(e.oldRows) + rowsBytes(e.newRows);
        }
    }
    return bytes;
}

ChangeList::Entry &ChangeList::lastOf(int table, Kind kind, bool &fresh)
{
    std::vector<Entry> &entries = m_tables[table];
    // The table's last entry is reused only when it is of the same kind; otherwise a new one is
    // pushed and fresh is set. The reference points into the vector, so any later push to that
    // table invalidates it.
    fresh = entries.empty() || entries.back().kind != kind;
    if (fresh) {
        entries.push_back(Entry {});
        entries.back().kind = kind;
    }
    return entries.back();
}

// --- ChangeRecorder ---

ChangeRecorder::ChangeRecorder(Project &project)
    : m_project(project)
    , m_modbus(project.modbusSettings)
    , m_lon(project.lonSettings)
{
    for (int t = 0; t < ChangeList::kTables; ++t)
        table(t).setRecorder(this, t);
}

ChangeRecorder::~ChangeRecorder()
{
    for (int t = 0; t < ChangeList::kTables; ++t)
        if (table(t).recorder() == this)
            table(t).setRecorder(nullptr, t);
}

ProjectTable &ChangeRecorder::table(int id) const
{
    switch (id) {
    case 0:
        return m_project.deviceList;
    case 1:
        return m_project.nvList;
    default:
        return m_project.projectList;
    }
}

ChangeList ChangeRecorder::take()
{
    // The tables do not report settings, so the settings are compared with the snapshot here. A
    // difference is appended as a settings-only list after the table changes, and the snapshot
    // moves on to the current settings.
    if (!(m_project.modbusSettings == m_modbus) || !(m_project.lonSettings == m_lon)) {
        auto change = std::make_shared<ChangeList::SettingsChange>();
        change->oldModbus = m_modbus;
        change->oldLon = m_lon;
        change->newModbus = m_project.modbusSettings;
        change->newLon = m_project.lonSettings;
        ChangeList settings;
        settings.m_settings = change;
        m_pending.append(std::move(settings));
        m_modbus = m_project.modbusSettings;
        m_lon = m_project.lonSettings;
    }
    ChangeList taken = std::move(m_pending);
    m_pending = ChangeList();
    // A step is kept for a long time: without the room its lists kept for growing.
    for (auto &entries : taken.m_tables) {
        entries.shrink_to_fit();
        for (ChangeList::Entry &e : entries) {
            e.cells.squeeze();
            e.oldTexts.squeeze();
            e.newTexts.squeeze();
            e.rows.squeeze();
            e.oldRows.squeeze();
            e.newRows.squeeze();
        }
    }
    return taken;
}

bool ChangeRecorder::hasPending() const
{
    return !m_pending.isEmpty() || !(m_project.modbusSettings == m_modbus) || !(m_project.lonSettings == m_lon);
}

void ChangeRecorder::discard()
{
    m_pending = ChangeList();
    m_modbus = m_project.modbusSettings;
    m_lon = m_project.lonSettings;
}

void ChangeRecorder::revertPending()
{
    // take() turns a pending settings difference into part of the list, so the replay restores the
    // settings as well.
    undo(take());
}

void ChangeRecorder::undo(const ChangeList &changes)
{
    replay(changes, true);
}

void ChangeRecorder::redo(const ChangeList &changes)
{
    replay(changes, false);
}

// The inner replay gets a list that was just taken, so it finds nothing pending and the recursion
// goes no deeper than one level.
void ChangeRecorder::replay(const ChangeList &changes, bool undo)
{
    // Whatever is pending happened after the list's changes: it is undone first (and so never
    // left half-replayed), and nothing of the replay itself is recorded.
    if (hasPending())
        replay(take(), true);
    // While every table is detached, the writes below reach no recorder. The tables are attached
    // again only after the settings are restored.
    for (int t = 0; t < ChangeList::kTables; ++t)
        table(t).setRecorder(nullptr, t);
    for (int t = 0; t < ChangeList::kTables; ++t) {
        ProjectTable &target = table(t);
        const std::vector<ChangeList::Entry> &entries = changes.entries(t);
        auto apply = [&](const ChangeList::Entry &e) {
            using Kind = ChangeList::Kind;
            switch (e.kind) {
            case Kind::Cells:
                if (undo) {
                    // Undo walks a run from its last write back to its first, so a cell written
                    // twice ends at its first old text. For "1" to "2" and then "2" to "3", undo
                    // writes "2" and then "1".
                    for (qsizetype i = e.cells.size() - 1; i >= 0; --i)
                        target.setCell(keyCol(e.cells.at(i)), keyRow(e.cells.at(i)), e.oldTexts.at(i));
                } else {
                    for (qsizetype i = 0; i < e.cells.size(); ++i)
                        target.setCell(keyCol(e.cells.at(i)), keyRow(e.cells.at(i)), e.newTexts.at(i));
                }
                break;
            case Kind::RowsReplaced:
                if (undo) {
                    for (qsizetype i = e.rows.size() - 1; i >= 0; --i)
                        target.setRow(e.rows.at(i), e.oldRows.at(i));
                } else {
                    for (qsizetype i = 0; i < e.rows.size(); ++i)
                        target.setRow(e.rows.at(i), e.newRows.at(i));
                }
                break;
            case Kind::RowsRemoved:
                // The recorded numbers are the rows' positions before the removal, in ascending
                // order. Inserting the old rows at those numbers restores the table, and removing
                // the same numbers again redoes the change.
                if (undo)
                    target.insertRows(e.rows, e.oldRows);
                else
                    target.removeRows(e.rows);
                break;
            case Kind::RowsInserted:
                if (undo) {
                    // The first undo after the insertion, or after a redo, reads the rows out of
                    // the table as the step left them. It keeps them in newRows, through the
                    // mutable fields of the const list, and the redo inserts them and hands them
                    // back to the table.
                    if (e.rowsInTable) {
                        e.newRows.clear();
                        e.newRows.reserve(e.rows.size());
                        for (int r : e.rows)
                            e.newRows.append(target.tableRow(r));
                        e.rowsInTable = false;
                    }
                    target.removeRows(e.rows);
                } else {
                    target.insertRows(e.rows, e.newRows);
                    e.newRows = {};
                    e.rowsInTable = true;
                }
                break;
            case Kind::BlockMoved:
                // An Up of rows 5..7 leaves them at 4..6, so undoing it moves 4..6 down. A Down of
                // 5..7 leaves them at 6..8, so undoing it moves 6..8 up. A redo repeats the
                // recorded move on the recorded rows.
                if (e.up == undo) // undoing an Up is a Down of the moved block, and so on
                    target.moveBlockDown(e.top - (e.up ? 1 : 0), e.bottom - (e.up ? 1 : 0));
                else
                    target.moveBlockUp(e.top + (e.up ? 0 : 1), e.bottom + (e.up ? 0 : 1));
                break;
            }
        };
        // Each entry expects the table as the entries before it left it, so undo runs the entries
        // last first.
        if (undo)
            std::for_each(entries.rbegin(), entries.rend(), apply);
        else
            std::for_each(entries.begin(), entries.end(), apply);
    }
    if (changes.hasSettingsChange()) {
        m_project.modbusSettings = undo ? changes.oldModbus() : changes.newModbus();
        m_project.lonSettings = undo ? changes.oldLon() : changes.newLon();
    }
    m_modbus = m_project.modbusSettings;
    m_lon = m_project.lonSettings;
    for (int t = 0; t < ChangeList::kTables; ++t)
        table(t).setRecorder(this, t);
}

// The table's latest change when it inserted rows, else null.
ChangeList::Entry *ChangeRecorder::latestInsertion(int t)
{
    std::vector<ChangeList::Entry> &entries = m_pending.m_tables[t];
    if (entries.empty() || entries.back().kind != ChangeList::Kind::RowsInserted)
        return nullptr;
    return &entries.back();
}

// Where row stands among the rows an insertion added, or -1.
qsizetype ChangeRecorder::insertedIndex(const ChangeList::Entry &insertion, int row)
{
    // The binary search relies on the insertion's rows being ascending. With rows 3, 4 and 7, row
    // 4 gives 1 and row 5 gives -1.
    const auto at = std::lower_bound(insertion.rows.cbegin(), insertion.rows.cend(), row);
    return at != insertion.rows.cend() && *at == row ? at - insertion.rows.cbegin() : -1;
}

void ChangeRecorder::cellChanged(int t, int col, int row, const QString &oldText, const QString &newText)
{
    if (m_silent > 0)
        return;
    // A cell of a row inserted by the table's latest change: the row is simply inserted with it.
    if (ChangeList::Entry *e = latestInsertion(t); e && insertedIndex(*e, row) >= 0)
        return;
    bool fresh = false;
    // Consecutive cell writes of a table share one Cells entry; a write that follows any other
    // kind of entry starts a new one.
    ChangeList::Entry &e = m_pending.lastOf(t, ChangeList::Kind::Cells, fresh);
    e.cells.append(cellKey(col, row));
    e.oldTexts.append(oldText);
    e.newTexts.append(newText);
}

void ChangeRecorder::rowReplaced(int t, int row, const TableRow &oldRow, const TableRow &newRow)
{
    if (m_silent > 0)
        return;
    // A row inserted by the table's latest change: it is simply inserted as it is now.
    if (ChangeList::Entry *e = latestInsertion(t); e && insertedIndex(*e, row) >= 0)
        return;
    bool fresh = false;
    ChangeList::Entry &e = m_pending.lastOf(t, ChangeList::Kind::RowsReplaced, fresh);
    e.rows.append(row);
    e.oldRows.append(oldRow);
    e.newRows.append(newRow);
}

void ChangeRecorder::rowsRemoved(int t, const QList<int> &rows, const QList<TableRow> &contents)
{
    std::vector<ChangeList::Entry> &entries = m_pending.m_tables[t];
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Removing the rows one by one: the i-th stands at rows[i] - i by then.
        const int position = rows.at(i) - int(i);
        // Removing rows 2 and 5 in one call: row 2 goes at position 2, and by the time row 5 goes
        // it has moved up to 4.
        TableRow content = contents.at(i);
        // A row cleared just before it is removed: it is removed with its contents from before.
        if (!entries.empty() && entries.back().kind == ChangeList::Kind::RowsReplaced
            && entries.back().rows.last() == position) {
            // The replacement's old contents stand in for the cleared row, and the replacement
            // leaves its run, taking the whole entry with it when it was the run's only row. Undo
            // then brings back the row as it was before both changes.
            ChangeList::Entry &replaced = entries.back();
            content = replaced.oldRows.takeLast();
            replaced.rows.removeLast();
            replaced.newRows.removeLast();
            if (replaced.rows.isEmpty())
                entries.pop_back();
        }
        // Rows removed from top to bottom join the latest removal: their numbers before it are
        // their numbers now plus the number of rows it removed.
        if (!entries.empty() && entries.back().kind == ChangeList::Kind::RowsRemoved) {
            ChangeList::Entry &e = entries.back();
            // With rows 3 and 4 removed, old row 5 now stands at 3. Position 3 passes the test (3
            // >= 4 - 1) and is recorded as 5, while position 2 lies above the removal and fails
            // it.
            const int count = int(e.rows.size());
            if (position >= e.rows.last() - (count - 1)) {
                e.rows.append(position + count);
                e.oldRows.append(content);
                continue;
            }
        }
        bool fresh = false;
        // Either way the table's last entry is then an empty RowsRemoved entry: lastOf pushes one
        // when the last entry is of another kind, and otherwise one is pushed here.
        m_pending.lastOf(t, ChangeList::Kind::RowsRemoved, fresh);
        if (!fresh) { // a removal above the latest one starts a run of its own
            entries.push_back(ChangeList::Entry {});
            entries.back().kind = ChangeList::Kind::RowsRemoved;
        }
        entries.back().rows.append(position);
        entries.back().oldRows.append(content);
    }
}

void ChangeRecorder::rowsInserted(int t, const QList<int> &rows)
{
    std::vector<ChangeList::Entry> &entries = m_pending.m_tables[t];
    // Rows inserted below every row of the latest insertion join it (appending row by row).
    const bool joins = !entries.empty() && entries.back().kind == ChangeList::Kind::RowsInserted && !rows.isEmpty()
        && rows.first() > entries.back().rows.last();
    // A run {3, 4} takes a later insertion at 5 and becomes {3, 4, 5}. An insertion at 2 would
    // shift rows 3 and 4, so it starts an entry of its own.
    if (!joins) {
        entries.push_back(ChangeList::Entry {});
        entries.back().kind = ChangeList::Kind::RowsInserted;
        entries.back().rowsInTable = true;
    }
    entries.back().rows.append(rows);
}

void ChangeRecorder::blockMoved(int t, int top, int bottom, bool up)
{
    // Each move is an entry of its own and is never merged. Moves are recorded even inside a
    // SilentScope.
    ChangeList::Entry e;
    e.kind = ChangeList::Kind::BlockMoved;
    e.top = top;
    e.bottom = bottom;
    e.up = up;
    m_pending.m_tables[t].push_back(std::move(e));
}

// --- SilentScope ---

ChangeRecorder::SilentScope::SilentScope(ChangeRecorder *recorder)
    : m_recorder(recorder)
{
    // The counter lets scopes nest, so recording resumes only when the last open scope closes. A
    // null recorder, as from a detached table, makes the scope do nothing.
    if (m_recorder)
        ++m_recorder->m_silent;
}

ChangeRecorder::SilentScope::SilentScope(const ProjectTable &table)
    : SilentScope(table.recorder())
{ }

ChangeRecorder::SilentScope::~SilentScope()
{
    if (m_recorder)
        --m_recorder->m_silent;
}
