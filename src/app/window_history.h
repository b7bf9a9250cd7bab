#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ICommandRunner;
class Project;
class ProjectHistory;
class QAction;
class QUndoStack;

// Undo and redo in the window: the Undo and Redo buttons with the step they would take back or
// make again, the name of the step the running command makes, and its commit when the command
// ends. What a step holds and how it is replayed is ProjectHistory's. The replies the link writes
// between commands are steps of their own, named after the device they were written for.
class WindowHistory : public QObject
{
    Q_OBJECT
public:
    WindowHistory(Project &project, ICommandRunner &commands);
    ~WindowHistory() override;

    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    QUndoStack *stack() const;
    // Changes since the project was opened, saved or begun; the title's change mark shows them.
    bool hasUnsavedChanges() const;

    void nameStep(const QString &name);
    // What changed since the last step becomes a step, with the name given (or one made from the changes).
    void commitStep();
    // What the link wrote since the last step, as a step of its own.
    void commitLinkResults();
    // The typing of a cell's editor or a field ended: the next change is another step.
    void closeStep();
    // The project differs from its file in what no step holds (the port chosen for it).
    void markChanged();
    // The Project list rows the last undo or redo moved back or again, as (top, bottom); -1 when none.
    std::pair<int, int> movedRows() const;
    void undo();
    void redo();
    // Open, New: no steps, the project as it stands unchanged. Save: the project as it stands is saved.
    void projectReplaced();
    void projectSaved();

signals:
    // Undo or redo is about to change the project (an edit in progress ends first), and has changed it.
    void aboutToReplay();
    void replayed();
    // A command ended and its step, if any, was made.
    void committed();
    // The project changed: a step was made, undone or redone. What was worked out from it is old.
    void changed();
    void cleanChanged(bool clean);

private:
    Project &m_project;
    std::unique_ptr<ProjectHistory> m_history;
    QAction *m_undoAction;
    QAction *m_redoAction;
    QString m_stepName; // the name of the step the running command makes
};
