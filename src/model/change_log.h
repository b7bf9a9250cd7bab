#pragma once

#include "settings.h"
#include "table_row.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Project;
class ProjectTable;

// Texts of many cells in one string: text i runs from ends[i-1] (0 for the first) to ends[i].
class PackedTexts
{
public:
    void append(const QString &text);
    QString at(qsizetype i) const;
    qsizetype size() const { return m_ends.size(); }
    qsizetype memoryBytes() const { return m_chars.capacity() * 2 + m_ends.capacity() * 4; }
    // Gives back the room kept for growing.
    void squeeze()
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
class ChangeList
{
public:
    enum class Kind : quint8 { Cells, RowsReplaced, RowsRemoved, RowsInserted, BlockMoved };

    // One primitive change, or a run of primitive changes of the same kind, of one table.
    struct Entry
    {
        Kind kind;
        // Cells: row << 8 | column of each cell, its old and its new text.
        QList<quint32> cells;
        PackedTexts oldTexts;
        PackedTexts newTexts;
        // RowsReplaced: row numbers with the old and new contents of each.
        // RowsRemoved: the removed rows' numbers before the change, ascending, with their contents.
        // RowsInserted: the inserted rows' numbers after the change, ascending. Their contents are
        // in the table while rowsInTable is set, and are read from it only when the entry is undone
        // (the table then stands as right after the insertion): a step holds no second reference to
        // the rows, so a later edit of a cell in them copies nothing, and cells written into the new
        // rows while the insertion is the table's latest change are simply part of it. Undo fills
        // newRows for the redo that may follow; the redo gives them back to the table.
        QList<int> rows;
        QList<TableRow> oldRows;
        mutable QList<TableRow> newRows;
        // BlockMoved: rows top..bottom moved one place up (or down).
        int top = 0;
        int bottom = 0;
        bool up = false;
        mutable bool rowsInTable = false;
    };

    static constexpr int kTables = 3; // 0 Device list, 1 NV list, 2 Project list

    bool isEmpty() const;
    // Whether the project is after these changes as it was before them: only cells changed, each
    // back to its first text, and the settings ended where they began (typing undone by hand).
    bool leavesUnchanged() const;
    bool hasSettingsChange() const { return m_settings != nullptr; }
    // Number of primitive cell changes per table and column, rows removed, inserted, moved: for names.
    int cellChangeCount(int table) const;
    // The only cell a list changed, as (table, column, row); table -1 when it changed none or more.
    void singleCell(int &table, int &col, int &row) const;
    // The settings before and after (only when hasSettingsChange).
    const ModbusSettings &oldModbus() const { return m_settings->oldModbus; }
    const ModbusSettings &newModbus() const { return m_settings->newModbus; }
    const LonSettings &oldLon() const { return m_settings->oldLon; }
    const LonSettings &newLon() const { return m_settings->newLon; }

    // Appends the changes of later, which happened after these (merging two steps into one).
    void append(ChangeList &&later);

    // Bytes held by the list (its own storage and every text it keeps alive, counted fully).
    qint64 memoryBytes() const;

    const std::vector<Entry> &entries(int table) const { return m_tables[table]; }

private:
    friend class ChangeRecorder;
    struct SettingsChange
    {
        ModbusSettings oldModbus, newModbus;
        LonSettings oldLon, newLon;
    };

    Entry &lastOf(int table, Kind kind, bool &fresh);

    std::vector<Entry> m_tables[kTables];
    std::shared_ptr<SettingsChange> m_settings;
};

// Records every change made to a project's tables while attached, and the settings as they stand
// at the end of each step; replays a recorded list backwards (undo) or forwards (redo). Attach one
// recorder to a project at a time; it detaches when destroyed.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(Project &project);
    ~ChangeRecorder();
    ChangeRecorder(const ChangeRecorder &) = delete;
    ChangeRecorder &operator=(const ChangeRecorder &) = delete;

    // The changes since the last Take, Discard or replay, the settings included; afterwards
    // nothing is pending.
    ChangeList take();
    // Whether anything is pending, the settings included.
    bool hasPending() const;
    // The table changes pending (the settings are compared only at Take).
    const ChangeList &pending() const { return m_pending; }
    // Forgets what is pending and takes the project as it stands as the new starting point
    // (after Open, New).
    void discard();
    // Undoes what is pending, so that the project is again as at the last Take.
    void revertPending();

    // Replays a list: Undo restores the project as it was before the list's changes, Redo as it
    // was after them. Nothing of the replay is recorded.
    void undo(const ChangeList &changes);
    void redo(const ChangeList &changes);

    // While a silent scope is open, changes of cells are not recorded: values that follow from the
    // rest of the project (the drawing rules) or that are no data (the edit mark). Undo and redo
    // leave them to be worked out again. Rows inserted or removed are recorded all the same.
    class SilentScope
    {
    public:
        explicit SilentScope(ChangeRecorder *recorder);
        // The recorder attached to table, if any.
        explicit SilentScope(const ProjectTable &table);
        ~SilentScope();
        SilentScope(const SilentScope &) = delete;
        SilentScope &operator=(const SilentScope &) = delete;

    private:
        ChangeRecorder *m_recorder;
    };

    // --- Called by the tables ---
    void cellChanged(int table, int col, int row, const QString &oldText, const QString &newText);
    void rowReplaced(int table, int row, const TableRow &oldRow, const TableRow &newRow);
    // rows ascending, numbered as before the removal.
    void rowsRemoved(int table, const QList<int> &rows, const QList<TableRow> &contents);
    // rows ascending, numbered as after the insertion; their contents are in the table.
    void rowsInserted(int table, const QList<int> &rows);
    void blockMoved(int table, int top, int bottom, bool up);

private:
    void replay(const ChangeList &changes, bool undo);
    ProjectTable &table(int id) const;
    ChangeList::Entry *latestInsertion(int table);
    static qsizetype insertedIndex(const ChangeList::Entry &insertion, int row);

    Project &m_project;
    ChangeList m_pending;
    ModbusSettings m_modbus; // the settings at the last Take
    LonSettings m_lon;
    int m_silent = 0;
};
