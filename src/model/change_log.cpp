#include "change_log.h"

#include "project.h"

#include <algorithm>

namespace {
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

qint64 textBytes(const QString &text)
{
    return text.isEmpty() ? 0 : 32 + text.size() * 2;
}

qint64 rowsBytes(const QList<QStringList> &rows)
{
    qint64 bytes = rows.capacity() * qint64(sizeof(QStringList));
    for (const QStringList &row : rows) {
        bytes += row.capacity() * qint64(sizeof(QString));
        for (const QString &cell : row)
            bytes += textBytes(cell);
    }
    return bytes;
}
} // namespace

// --- TPackedTexts ---

void TPackedTexts::Append(const QString &text)
{
    m_chars.append(text);
    m_ends.append(quint32(m_chars.size()));
}

QString TPackedTexts::At(qsizetype i) const
{
    const quint32 begin = i == 0 ? 0 : m_ends.at(i - 1);
    return m_chars.mid(begin, m_ends.at(i) - begin);
}

// --- TChangeList ---

bool TChangeList::IsEmpty() const
{
    for (const auto &entries : m_tables)
        if (!entries.empty())
            return false;
    return !m_settings;
}

int TChangeList::CellChangeCount(int table) const
{
    int count = 0;
    for (const TEntry &e : m_tables[table])
        if (e.kind == TKind::Cells)
            count += int(e.cells.size());
    return count;
}

void TChangeList::SingleCell(int &table, int &col, int &row) const
{
    table = col = row = -1;
    for (int t = 0; t < kTables; ++t) {
        for (const TEntry &e : m_tables[t]) {
            if (e.kind != TKind::Cells || e.cells.size() != 1 || table >= 0) {
                table = col = row = -1;
                return;
            }
            table = t;
            col = keyCol(e.cells.first());
            row = keyRow(e.cells.first());
        }
    }
}

void TChangeList::Append(TChangeList &&later)
{
    for (int t = 0; t < kTables; ++t)
        for (TEntry &e : later.m_tables[t])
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

qint64 TChangeList::MemoryBytes() const
{
    qint64 bytes = sizeof(*this);
    if (m_settings)
        bytes += sizeof(TSettingsChange);
    for (const auto &entries : m_tables) {
        bytes += entries.capacity() * qint64(sizeof(TEntry));
        for (const TEntry &e : entries) {
            bytes += e.cells.capacity() * 4 + e.oldTexts.MemoryBytes() + e.newTexts.MemoryBytes();
            bytes += e.rows.capacity() * 4 + rowsBytes(e.oldRows) + rowsBytes(e.newRows);
        }
    }
    return bytes;
}

TChangeList::TEntry &TChangeList::lastOf(int table, TKind kind, bool &fresh)
{
    std::vector<TEntry> &entries = m_tables[table];
    fresh = entries.empty() || entries.back().kind != kind;
    if (fresh) {
        entries.push_back(TEntry {});
        entries.back().kind = kind;
    }
    return entries.back();
}

// --- TChangeRecorder ---

TChangeRecorder::TChangeRecorder(TProject &project)
    : m_project(project)
    , m_modbus(project.ModbusSettings)
    , m_lon(project.LonSettings)
{
    for (int t = 0; t < TChangeList::kTables; ++t)
        table(t).SetRecorder(this, t);
}

TChangeRecorder::~TChangeRecorder()
{
    for (int t = 0; t < TChangeList::kTables; ++t)
        if (table(t).Recorder() == this)
            table(t).SetRecorder(nullptr, t);
}

TProjectTable &TChangeRecorder::table(int id) const
{
    switch (id) {
    case 0:
        return m_project.DeviceList;
    case 1:
        return m_project.NvList;
    default:
        return m_project.ProjectList;
    }
}

TChangeList TChangeRecorder::Take()
{
    if (!(m_project.ModbusSettings == m_modbus) || !(m_project.LonSettings == m_lon)) {
        auto change = std::make_shared<TChangeList::TSettingsChange>();
        change->oldModbus = m_modbus;
        change->oldLon = m_lon;
        change->newModbus = m_project.ModbusSettings;
        change->newLon = m_project.LonSettings;
        TChangeList settings;
        settings.m_settings = change;
        m_pending.Append(std::move(settings));
        m_modbus = m_project.ModbusSettings;
        m_lon = m_project.LonSettings;
    }
    for (int t = 0; t < TChangeList::kTables; ++t)
        settleInserted(t);
    TChangeList taken = std::move(m_pending);
    m_pending = TChangeList();
    // A step is kept for a long time: without the room its lists kept for growing.
    for (auto &entries : taken.m_tables) {
        entries.shrink_to_fit();
        for (TChangeList::TEntry &e : entries) {
            e.cells.squeeze();
            e.oldTexts.Squeeze();
            e.newTexts.Squeeze();
            e.rows.squeeze();
            e.oldRows.squeeze();
            e.newRows.squeeze();
        }
    }
    return taken;
}

bool TChangeRecorder::HasPending() const
{
    return !m_pending.IsEmpty() || !(m_project.ModbusSettings == m_modbus) || !(m_project.LonSettings == m_lon);
}

void TChangeRecorder::Discard()
{
    m_pending = TChangeList();
    m_modbus = m_project.ModbusSettings;
    m_lon = m_project.LonSettings;
}

void TChangeRecorder::RevertPending()
{
    Undo(Take());
}

void TChangeRecorder::Undo(const TChangeList &changes)
{
    replay(changes, true);
}

void TChangeRecorder::Redo(const TChangeList &changes)
{
    replay(changes, false);
}

void TChangeRecorder::replay(const TChangeList &changes, bool undo)
{
    // Whatever is pending happened after the list's changes: it is undone first (and so never
    // left half-replayed), and nothing of the replay itself is recorded.
    if (HasPending())
        replay(Take(), true);
    for (int t = 0; t < TChangeList::kTables; ++t)
        table(t).SetRecorder(nullptr, t);
    for (int t = 0; t < TChangeList::kTables; ++t) {
        TProjectTable &target = table(t);
        const std::vector<TChangeList::TEntry> &entries = changes.Entries(t);
        auto apply = [&](const TChangeList::TEntry &e) {
            using TKind = TChangeList::TKind;
            switch (e.kind) {
            case TKind::Cells:
                if (undo) {
                    for (qsizetype i = e.cells.size() - 1; i >= 0; --i)
                        target.SetCell(keyCol(e.cells.at(i)), keyRow(e.cells.at(i)), e.oldTexts.At(i));
                } else {
                    for (qsizetype i = 0; i < e.cells.size(); ++i)
                        target.SetCell(keyCol(e.cells.at(i)), keyRow(e.cells.at(i)), e.newTexts.At(i));
                }
                break;
            case TKind::RowsReplaced:
                if (undo) {
                    for (qsizetype i = e.rows.size() - 1; i >= 0; --i)
                        target.SetRow(e.rows.at(i), e.oldRows.at(i));
                } else {
                    for (qsizetype i = 0; i < e.rows.size(); ++i)
                        target.SetRow(e.rows.at(i), e.newRows.at(i));
                }
                break;
            case TKind::RowsRemoved:
                if (undo)
                    target.InsertRows(e.rows, e.oldRows);
                else
                    target.RemoveRows(e.rows);
                break;
            case TKind::RowsInserted:
                if (undo)
                    target.RemoveRows(e.rows);
                else
                    target.InsertRows(e.rows, e.newRows);
                break;
            case TKind::BlockMoved:
                if (e.up == undo) // undoing an Up is a Down of the moved block, and so on
                    target.MoveBlockDown(e.top - (e.up ? 1 : 0), e.bottom - (e.up ? 1 : 0));
                else
                    target.MoveBlockUp(e.top + (e.up ? 0 : 1), e.bottom + (e.up ? 0 : 1));
                break;
            }
        };
        if (undo)
            std::for_each(entries.rbegin(), entries.rend(), apply);
        else
            std::for_each(entries.begin(), entries.end(), apply);
    }
    if (changes.HasSettingsChange()) {
        m_project.ModbusSettings = undo ? changes.OldModbus() : changes.NewModbus();
        m_project.LonSettings = undo ? changes.OldLon() : changes.NewLon();
    }
    m_modbus = m_project.ModbusSettings;
    m_lon = m_project.LonSettings;
    for (int t = 0; t < TChangeList::kTables; ++t)
        table(t).SetRecorder(this, t);
}

// The table's latest change when it inserted rows, else null.
TChangeList::TEntry *TChangeRecorder::latestInsertion(int t)
{
    std::vector<TChangeList::TEntry> &entries = m_pending.m_tables[t];
    if (entries.empty() || entries.back().kind != TChangeList::TKind::RowsInserted)
        return nullptr;
    return &entries.back();
}

// Where row stands among the rows an insertion added, or -1.
qsizetype TChangeRecorder::insertedIndex(const TChangeList::TEntry &insertion, int row)
{
    const auto at = std::lower_bound(insertion.rows.cbegin(), insertion.rows.cend(), row);
    return at != insertion.rows.cend() && *at == row ? at - insertion.rows.cbegin() : -1;
}

void TChangeRecorder::CellChanged(int t, int col, int row, const QString &oldText, const QString &newText)
{
    if (m_silent > 0)
        return;
    // A cell of a row inserted by the table's latest change: the row is simply inserted with it.
    if (TChangeList::TEntry *e = latestInsertion(t); e && insertedIndex(*e, row) >= 0) {
        e->rowsInTable = true;
        return;
    }
    settleInserted(t);
    bool fresh = false;
    TChangeList::TEntry &e = m_pending.lastOf(t, TChangeList::TKind::Cells, fresh);
    e.cells.append(cellKey(col, row));
    e.oldTexts.Append(oldText);
    e.newTexts.Append(newText);
}

void TChangeRecorder::RowReplaced(int t, int row, const QStringList &oldRow, const QStringList &newRow)
{
    if (m_silent > 0)
        return;
    if (TChangeList::TEntry *e = latestInsertion(t)) {
        if (const qsizetype i = insertedIndex(*e, row); i >= 0) {
            e->newRows[i] = newRow;
            return;
        }
    }
    settleInserted(t);
    bool fresh = false;
    TChangeList::TEntry &e = m_pending.lastOf(t, TChangeList::TKind::RowsReplaced, fresh);
    e.rows.append(row);
    e.oldRows.append(oldRow);
    e.newRows.append(newRow);
}

void TChangeRecorder::RowsRemoved(int t, const QList<int> &rows, const QList<QStringList> &contents)
{
    settleInserted(t);
    std::vector<TChangeList::TEntry> &entries = m_pending.m_tables[t];
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Removing the rows one by one: the i-th stands at rows[i] - i by then.
        const int position = rows.at(i) - int(i);
        QStringList content = contents.at(i);
        // A row cleared just before it is removed: it is removed with its contents from before.
        if (!entries.empty() && entries.back().kind == TChangeList::TKind::RowsReplaced
            && entries.back().rows.last() == position) {
            TChangeList::TEntry &replaced = entries.back();
            content = replaced.oldRows.takeLast();
            replaced.rows.removeLast();
            replaced.newRows.removeLast();
            if (replaced.rows.isEmpty())
                entries.pop_back();
        }
        // Rows removed from top to bottom join the latest removal: their numbers before it are
        // their numbers now plus the number of rows it removed.
        if (!entries.empty() && entries.back().kind == TChangeList::TKind::RowsRemoved) {
            TChangeList::TEntry &e = entries.back();
            const int count = int(e.rows.size());
            if (position >= e.rows.last() - (count - 1)) {
                e.rows.append(position + count);
                e.oldRows.append(content);
                continue;
            }
        }
        bool fresh = false;
        m_pending.lastOf(t, TChangeList::TKind::RowsRemoved, fresh);
        if (!fresh) { // a removal above the latest one starts a run of its own
            entries.push_back(TChangeList::TEntry {});
            entries.back().kind = TChangeList::TKind::RowsRemoved;
        }
        entries.back().rows.append(position);
        entries.back().oldRows.append(content);
    }
}

void TChangeRecorder::RowsInserted(int t, const QList<int> &rows, const QList<QStringList> &contents)
{
    std::vector<TChangeList::TEntry> &entries = m_pending.m_tables[t];
    // Rows inserted below every row of the latest insertion join it (appending row by row).
    const bool joins = !entries.empty() && entries.back().kind == TChangeList::TKind::RowsInserted && !rows.isEmpty()
        && rows.first() > entries.back().rows.last();
    if (!joins) {
        settleInserted(t);
        entries.push_back(TChangeList::TEntry {});
        entries.back().kind = TChangeList::TKind::RowsInserted;
    }
    entries.back().rows.append(rows);
    entries.back().newRows.append(contents);
}

void TChangeRecorder::BlockMoved(int t, int top, int bottom, bool up)
{
    settleInserted(t);
    TChangeList::TEntry e;
    e.kind = TChangeList::TKind::BlockMoved;
    e.top = top;
    e.bottom = bottom;
    e.up = up;
    m_pending.m_tables[t].push_back(std::move(e));
}

void TChangeRecorder::settleInserted(int t)
{
    std::vector<TChangeList::TEntry> &entries = m_pending.m_tables[t];
    if (entries.empty() || entries.back().kind != TChangeList::TKind::RowsInserted || !entries.back().rowsInTable)
        return;
    TChangeList::TEntry &e = entries.back();
    const TProjectTable &current = table(t);
    for (qsizetype i = 0; i < e.rows.size(); ++i)
        e.newRows[i] = current.Row(e.rows.at(i)); // shared with the table until either changes
    e.rowsInTable = false;
}

// --- TSilentScope ---

TChangeRecorder::TSilentScope::TSilentScope(TChangeRecorder *recorder)
    : m_recorder(recorder)
{
    if (m_recorder)
        ++m_recorder->m_silent;
}

TChangeRecorder::TSilentScope::TSilentScope(const TProjectTable &table)
    : TSilentScope(table.Recorder())
{ }

TChangeRecorder::TSilentScope::~TSilentScope()
{
    if (m_recorder)
        --m_recorder->m_silent;
}
