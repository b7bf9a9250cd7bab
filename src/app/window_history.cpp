/*
 * Ties a ProjectHistory's undo stack to the window's Undo and Redo actions and to the commands
 * that make steps. The actions follow the stack: they are enabled and renamed as it changes, and
 * when triggered they run undo or redo through the command runner. A command names its step with
 * nameStep; commitStep turns what changed into a step and clears the name. Undo and redo emit
 * aboutToReplay, commit any pending edit, then replay; ProjectHistory's replayed callback then
 * emits replayed and changed. Replies written by the link are committed apart from commands as a
 * LinkResults step.
 */
#include "window_history.h"

#include "command_runner.h"
#include "model/project.h"
#include "project_history.h"
#include "views/icons.h"

#include <QAction>
#include <QUndoStack>

namespace {
// The theme's curved arrows, else our own: the style's straight arrows read as Back and Forward.
QIcon themeIcon(const char *theme, const QIcon &fallback)
{
    // QIcon::fromTheme gives the fallback when the current theme has no icon of that name.
    return QIcon::fromTheme(QLatin1String(theme), fallback);
}

// "Undo Delete device Pump (Ctrl+Z)": the step it would take back, and its key.
void nameAction(QAction *action, const QString &verb, const QString &step)
{
    // An empty step leaves the bare verb, "Undo"; with the step "Delete device Pump" it becomes
    // "Undo Delete device Pump".
    const QString what = step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
    action->setText(what);
    // Reads the action's shortcut, so the shortcuts must be set before the first call; for Redo,
    // shortcut() gives the first of its two keys.
    action->setToolTip(QStringLiteral("%1 (%2)").arg(what, action->shortcut().toString(QKeySequence::NativeText)));
}
} // namespace

WindowHistory::WindowHistory(Project &project, ICommandRunner &commands)
    : m_project(project)
    , m_history(std::make_unique<ProjectHistory>(project))
{
    // Runs after ProjectHistory has replayed a step: replayed comes first, then changed for
    // whatever was worked out from the project.
    m_history->replayed = [this] {
        emit replayed();
        emit changed();
    };
    connect(m_history.get(), &ProjectHistory::cleanChanged, this, &WindowHistory::cleanChanged);

    QUndoStack *stack = m_history->stack();
    m_undoAction = new QAction(themeIcon("edit-undo", Icons::undo()), QStringLiteral("Undo"), this);
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = new QAction(themeIcon("edit-redo", Icons::redo()), QStringLiteral("Redo"), this);
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The bare command, for the list of keys: the text names the step it would take back.
    m_undoAction->setIconText(QStringLiteral("Undo"));
    m_redoAction->setIconText(QStringLiteral("Redo"));
    // Both start disabled: the stack's canUndoChanged and canRedoChanged only fire on a change, so
    // an empty stack would otherwise leave them enabled.
    for (QAction *a : {m_undoAction, m_redoAction})
        a->setEnabled(false);
    // The stack's text signals also fire only on change, so the first names are set here.
    nameAction(m_undoAction, QStringLiteral("Undo"), {});
    nameAction(m_redoAction, QStringLiteral("Redo"), {});
    connect(stack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::undoTextChanged, this,
            [this](const QString &step) { nameAction(m_undoAction, QStringLiteral("Undo"), step); });
    connect(stack, &QUndoStack::redoTextChanged, this,
            [this](const QString &step) { nameAction(m_redoAction, QStringLiteral("Redo"), step); });
    // Undo and Redo go through runCommand like any other command, not straight to undo() and
    // redo().
    connect(m_undoAction, &QAction::triggered, this, [this, &commands] { commands.runCommand([this] { undo(); }); });
    connect(m_redoAction, &QAction::triggered, this, [this, &commands] { commands.runCommand([this] { redo(); }); });
}

WindowHistory::~WindowHistory() = default;

QUndoStack *WindowHistory::stack() const
{
    return m_history->stack();
}

bool WindowHistory::hasUnsavedChanges() const
{
    // The stack being at its clean index is not enough: changes the recorder holds that are not
    // yet a step also count as unsaved.
    return !m_history->isClean() || m_history->recorder().hasPending();
}

void WindowHistory::nameStep(const QString &name)
{
    m_stepName = name;
}

void WindowHistory::commitStep()
{
    // commit reports whether a step was made; with no changes recorded no step is added.
    const bool made = m_history->commit(m_stepName);
    m_stepName.clear();
    // changed only when there is a new step, but committed always, so listeners learn that the
    // command ended even when it changed nothing.
    if (made)
        emit changed();
    emit committed();
}

void WindowHistory::closeStep()
{
    m_history->closeStep();
}

void WindowHistory::markChanged()
{
    m_history->markChanged();
}

std::pair<int, int> WindowHistory::movedRows() const
{
    return m_history->movedRows();
}

void WindowHistory::commitLinkResults()
{
    // No pending changes: no step and no signal.
    if (!m_history->recorder().hasPending())
        return;
    // The row the replies were written into names the step.
    QString device;
    const ChangeList &pending = m_history->recorder().pending();
    for (const ChangeList::Entry &e : pending.entries(0))
        if (e.kind == ChangeList::Kind::Cells && !e.cells.isEmpty()) {
            // The first cell entry's key shifted right by 8 gives the row whose device name is
            // read.
            device = m_project.deviceList.cell(DevCol::DeviceName, int(e.cells.first() >> 8));
            break;
        }
    // When no cell entry is found, the step's name is left empty.
    if (m_history->commit(device.isEmpty() ? QString() : QStringLiteral("Link results for %1").arg(device),
                          ProjectHistory::LinkResults))
        emit changed();
}

void WindowHistory::undo()
{
    // An edit in progress ends first: its mark is no step, and the rows under it may change.
    emit aboutToReplay();
    commitStep();
    // The commit above comes first, so an edit in progress becomes a step and this undo takes that
    // step back.
    m_history->undo();
}

void WindowHistory::redo()
{
    emit aboutToReplay();
    commitStep();
    m_history->redo();
}

void WindowHistory::projectReplaced()
{
    // Drops every step, so undo cannot reach into a project that was replaced.
    m_history->clear();
}

void WindowHistory::projectSaved()
{
    m_history->setClean();
}
