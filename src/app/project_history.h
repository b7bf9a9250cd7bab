#pragma once

#include "model/change_log.h"

#include <QObject>

#include <functional>

class QUndoStack;
class Project;

// Undo and redo of the project: every change to the project becomes one named step on an undo
// stack. The change recorder collects what a command changes; the window closes each command with
// commit(), which turns what was recorded into a step. A step holds only what it changed. The
// stack's clean state is the saved project.
class ProjectHistory : public QObject
{
    Q_OBJECT
public:
    // Merge ids: consecutive steps with the same id (typing into one settings field or one cell,
    // the replies of one discovery with no command between them) become one step.
    enum MergeId { NoMerge = -1, SettingsField = 100, LinkResults = 0x20000000, CellEdit = 0x40000000 };

    explicit ProjectHistory(Project &project, QObject *parent = nullptr);
    ~ProjectHistory() override;

    QUndoStack *stack() const { return m_stack; }
    ChangeRecorder &recorder() { return m_recorder; }

    // Makes what changed since the last step one step named name (a name made from the changes
    // when empty); nothing when nothing changed. Returns whether a step was made.
    bool commit(const QString &name = {}, int mergeId = NoMerge);
    // The step being typed (a cell's edit, a settings field) is complete: what changes next, even in
    // the same cell, is a step of its own.
    void closeStep();
    // The project differs from the saved one in what the steps do not hold (the port chosen for it):
    // it counts as changed until the next save.
    void markChanged();
    void undo();
    void redo();
    // Open, New: no steps; the project as it stands is the saved state.
    void clear();
    // Save: the project as it stands is the saved state.
    void setClean();
    bool isClean() const;

    // A name for a list of changes that names no command: "Edit Address of row 17", ...
    static QString describe(const ChangeList &changes);

    // Where the last undo or redo put a block of Project list rows it moved (top, bottom); {-1, -1}
    // when it moved none.
    std::pair<int, int> movedRows() const { return m_movedRows; }

    // Called after each undo and redo, to let the window show the project again.
    std::function<void()> replayed;

signals:
    void cleanChanged(bool clean);

private:
    class Step;
    void replay(const ChangeList &changes, bool undo);

    Project &m_project;
    ChangeRecorder m_recorder;
    QUndoStack *m_stack;
    quint32 m_commands = 0; // commits other than link results so far
    std::pair<int, int> m_movedRows {-1, -1};
};
