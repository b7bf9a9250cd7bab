#pragma once

#include "settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TProject;
class TProjectTable;

// Texts of many cells in one string: text i runs from ends[i-1] (0 for the first) to ends[i].
class TPackedTexts
{
public:
    void Append(const QString &text);
    QString At(qsizetype i) const;
    qsizetype Size() const { return m_ends.size(); }
    qsizetype MemoryBytes() const { return m_chars.capacity() * 2 + m_ends.capacity() * 4; }
    // Gives back the room kept for growing.
    void Squeeze()
    {
        m_chars.squeeze();
        m_ends.squeeze();
    }

private:
    QString m_chars;
    QList<quint32> m_ends;
};

// What one undoable step changed in a project, as primitive changes: cells with their old and new
// texts, rows replaced, removed or inserted with their contents and positions, blocks of rows moved,
// and the settings before and after. It holds only what changed, never a copy of a table. Changes
// of different tables are independent of each other and are kept per table, in the order they
// happened; consecutive changes of one kind are kept together (many cells in one packed batch, rows
// removed from top to bottom in one list), so undoing or redoing a step costs one pass over a table.
class TChangeList
{
public:
    enum class TKind : quint8 { Cells, RowsReplaced, RowsRemoved, RowsInserted, BlockMoved };

    // One primitive change, or a run of primitive changes of the same kind, of one table.
    struct TEntry
    {
        TKind kind;
        // Cells: row << 8 | column of each cell, its old and its new text.
        QList<quint32> cells;
        TPackedTexts oldTexts;
        TPackedTexts newTexts;
        // RowsReplaced: row numbers with the old and new contents of each.
        // RowsRemoved: the removed rows' numbers before the change, ascending, with their contents.
        // RowsInserted: the inserted rows' numbers after the change, ascending, with their contents
        // (an empty list stands for a blank row). While the entry is its table's latest change and
        // rowsInTable is set, the rows' contents are those in the table (read when the entry stops
        // being the latest): cells written into new rows need no copy of each row here.
        QList<int> rows;
        QList<QStringList> oldRows;
        QList<QStringList> newRows;
        // BlockMoved: rows top..bottom moved one place up (or down).
        int top = 0;
        int bottom = 0;
        bool up = false;
        bool rowsInTable = false;
    };

    static constexpr int kTables = 3; // 0 Device list, 1 NV list, 2 Project list

    bool IsEmpty() const;
    bool HasSettingsChange() const { return m_settings != nullptr; }
    // Number of primitive cell changes per table and column, rows removed, inserted, moved: for names.
    int CellChangeCount(int table) const;
    // The only cell a list changed, as (table, column, row); table -1 when it changed none or more.
    void SingleCell(int &table, int &col, int &row) const;
    // The settings before and after (only when HasSettingsChange).
    const TModbusSettings &OldModbus() const { return m_settings->oldModbus; }
    const TModbusSettings &NewModbus() const { return m_settings->newModbus; }
    const TLonSettings &OldLon() const { return m_settings->oldLon; }
    const TLonSettings &NewLon() const { return m_settings->newLon; }

    // Appends the changes of later, which happened after these (merging two steps into one).
    void Append(TChangeList &&later);

    // Bytes held by the list (its own storage and every text it keeps alive, counted fully).
    qint64 MemoryBytes() const;

    const std::vector<TEntry> &Entries(int table) const { return m_tables[table]; }

private:
    friend class TChangeRecorder;
    struct TSettingsChange
    {
        TModbusSettings oldModbus, newModbus;
        TLonSettings oldLon, newLon;
    };

    TEntry &lastOf(int table, TKind kind, bool &fresh);

    std::vector<TEntry> m_tables[kTables];
    std::shared_ptr<TSettingsChange> m_settings;
};

// Records every change made to a project's tables while attached, and the settings as they stand
// at the end of each step; replays a recorded list backwards (undo) or forwards (redo). Attach one
// recorder to a project at a time; it detaches when destroyed.
class TChangeRecorder
{
public:
    explicit TChangeRecorder(TProject &project);
    ~TChangeRecorder();
    TChangeRecorder(const TChangeRecorder &) = delete;
    TChangeRecorder &operator=(const TChangeRecorder &) = delete;

    // The changes since the last Take, Discard or replay, the settings included; afterwards
    // nothing is pending.
    TChangeList Take();
    // Whether anything is pending, the settings included.
    bool HasPending() const;
    // The table changes pending (the settings are compared only at Take).
    const TChangeList &Pending() const { return m_pending; }
    // Forgets what is pending and takes the project as it stands as the new starting point
    // (after Open, New).
    void Discard();
    // Undoes what is pending, so that the project is again as at the last Take.
    void RevertPending();

    // Replays a list: Undo restores the project as it was before the list's changes, Redo as it
    // was after them. Nothing of the replay is recorded.
    void Undo(const TChangeList &changes);
    void Redo(const TChangeList &changes);

    // While a silent scope is open, changes of cells are not recorded: values that follow from the
    // rest of the project (the drawing rules) or that are no data (the edit mark). Undo and redo
    // leave them to be worked out again. Rows inserted or removed are recorded all the same.
    class TSilentScope
    {
    public:
        explicit TSilentScope(TChangeRecorder *recorder);
        // The recorder attached to table, if any.
        explicit TSilentScope(const TProjectTable &table);
        ~TSilentScope();
        TSilentScope(const TSilentScope &) = delete;
        TSilentScope &operator=(const TSilentScope &) = delete;

    private:
        TChangeRecorder *m_recorder;
    };

    // --- Called by the tables ---
    void CellChanged(int table, int col, int row, const QString &oldText, const QString &newText);
    void RowReplaced(int table, int row, const QStringList &oldRow, const QStringList &newRow);
    // rows ascending, numbered as before the removal.
    void RowsRemoved(int table, const QList<int> &rows, const QList<QStringList> &contents);
    // rows ascending, numbered as after the insertion; an empty content is a blank row.
    void RowsInserted(int table, const QList<int> &rows, const QList<QStringList> &contents);
    void BlockMoved(int table, int top, int bottom, bool up);

private:
    void replay(const TChangeList &changes, bool undo);
    TProjectTable &table(int id) const;
    // Reads the contents of rows the table's latest insertion left in the table (see rowsInTable).
    void settleInserted(int table);
    TChangeList::TEntry *latestInsertion(int table);
    static qsizetype insertedIndex(const TChangeList::TEntry &insertion, int row);

    TProject &m_project;
    TChangeList m_pending;
    TModbusSettings m_modbus; // the settings at the last Take
    TLonSettings m_lon;
    int m_silent = 0;
};
