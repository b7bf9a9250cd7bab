// MainWindow: undo and redo, the recent projects, the find box and files dropped on the window.
#include "main_window.h"

#include "dialogs/auto_enumeration_dialog.h"
#include "dialogs/device_properties_dialog.h"
#include "import/xif_importer.h"
#include "link/gateway_link.h"
#include "link_taps.h"
#include "main_window_outlets.h"
#include "project_history.h"
#include "recent_projects.h"
#include "views/fault.h"
#include "views/find_bar.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {
// Returns a path only when the drag carries exactly one URL and it is a local file; two dragged
// files, or a web link, give an empty string, which wanted() turns down.
QString localFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return data->urls().first().toLocalFile();
}

// Compares only the part after the last dot, ignoring case: "PLANT.PRJ" matches "prj", but
// "plant.prj.bak" gives "bak" and does not.
bool hasSuffix(const QString &path, const char *suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Files dragged over the window: a project file anywhere, an XIF file on a Device list row.
class DropFilter : public QObject
{
public:
    // The window is the filter's parent, so the window deletes it. setupHistory installs the one
    // filter on both the window and the Device grid's viewport, and eventFilter tells the two
    // apart by the watched object.
    DropFilter(MainWindow *window, GridView *devices)
        : QObject(window)
        , m_window(window)
        , m_devices(devices)
    { }

protected:
    // Drag and drop events are consumed here (true is returned) whether accepted or not, so the
    // watched widget's own drag handling never sees them; all other events go on to the base
    // class.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only drag events ask where they are: the filter also sees the events of widgets being
        // destroyed, when the grid is no longer a scroll area to ask for its viewport.
        const auto onDevices = [&] { return watched == m_devices->viewport(); };
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            // DragMove is judged again at each position, so an XIF file is shown as accepted only
            // while the cursor is over a device row, and turned down again over row 0 or outside
            // the Device grid.
            if (wanted(localFile(drag->mimeData()), onDevices(), drag->position().toPoint())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = localFile(drop->mimeData());
            const QPoint at = drop->position().toPoint();
            // The drop is checked again with the same rule as the drag, since the cursor may end
            // over a place the last DragMove did not cover.
            if (!wanted(path, onDevices(), at)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The import asks its questions in message boxes: after the drop has ended.
            if (hasSuffix(path, "prj"))
                QMetaObject::invokeMethod(
                    m_window, [w = m_window, path] { w->dropProjectFile(path); }, Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(
                    m_window, [w = m_window, path, row = m_devices->cellAt(at).y()] { w->dropXifFile(path, row); },
                    Qt::QueuedConnection);
            // The drop is reported as handled at once; the queued call runs after the drop event
            // has returned.
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // Example: "pump.xif" over row 0 of the Device grid is turned down, over row 3 it is accepted,
    // and over the window elsewhere it is turned down; "plant.prj" is accepted anywhere the filter
    // is installed.
    bool wanted(const QString &path, bool onDevices, const QPoint &at) const
    {
        if (path.isEmpty())
            return false;
        if (hasSuffix(path, "prj"))
            return true;
        // Row 0 is never a target, which matches the row check in dropXifFile.
        return onDevices && hasSuffix(path, "xif") && m_devices->cellAt(at).y() >= 1;
    }

    // Neither pointer is owned by the filter.
    MainWindow *m_window;
    GridView *m_devices;
};

// A theme icon is used where the platform has one; otherwise the style's built-in pixmap is used.
QIcon standardIcon(const char *theme, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(theme), QApplication::style()->standardIcon(fallback));
}
} // namespace

// Uses m_tap, m_linkTimer, the dialogs, the grids and the project tool bar, so all of them must
// exist before this runs; until m_history is set, commitStep does nothing.
void MainWindow::setupHistory()
{
    m_history = std::make_unique<ProjectHistory>(m_project);
    m_recent = std::make_unique<RecentProjects>();
    // Runs after an undo or redo has put older project data back, so the panels and tables show
    // it.
    m_history->replayed = [this] { showReplayedProject(); };
    // Qt shows the modified marker only where the title has "[*]"; the check keeps the placeholder
    // from being added twice.
    if (!windowTitle().contains(QLatin1String("[*]")))
        setWindowTitle(windowTitle() + QStringLiteral("[*]"));
    connect(m_history.get(), &ProjectHistory::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });

    // Undo and Redo stand on the project tool bar, after Compile.
    QUndoStack *stack = m_history->stack();
    m_undoAction = new QAction(standardIcon("edit-undo", QStyle::SP_ArrowBack), QStringLiteral("Undo"), this);
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = new QAction(standardIcon("edit-redo", QStyle::SP_ArrowForward), QStringLiteral("Redo"), this);
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The inserts go before the last separator on the tool bar; with no separator, before stays
    // null and insertAction appends them at the end.
    QAction *before = nullptr;
    for (QAction *a : m_projectToolBar->actions())
        if (a->isSeparator())
            before = a;
    for (QAction *a : {m_undoAction, m_redoAction}) {
        m_projectToolBar->insertAction(before, a);
        // Disabled until the stack's canUndoChanged or canRedoChanged signal enables them.
        a->setEnabled(false);
        // widgetForAction has a widget only because the action was inserted into the tool bar just
        // above.
        m_projectToolBar->widgetForAction(a)->setFixedSize(39, 38);
    }
    m_projectToolBar->widgetForAction(m_undoAction)->setObjectName(QStringLiteral("undoButton"));
    m_projectToolBar->widgetForAction(m_redoAction)->setObjectName(QStringLiteral("redoButton"));
    // Example: step "Add device P1" on Undo gives the text "Undo Add device P1" and the tool tip
    // "Undo Add device P1 (Ctrl+Z)"; shortcut() is the first shortcut, so Redo's tip names
    // Ctrl+Shift+Z.
    auto tip = [](QAction *action, const QString &verb, const QString &step) {
        const QString what = step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
        action->setText(what);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(what, action->shortcut().toString(QKeySequence::NativeText)));
    };
    tip(m_undoAction, QStringLiteral("Undo"), {});
    tip(m_redoAction, QStringLiteral("Redo"), {});
    connect(stack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::undoTextChanged, this,
            [this, tip](const QString &step) { tip(m_undoAction, QStringLiteral("Undo"), step); });
    connect(stack, &QUndoStack::redoTextChanged, this,
            [this, tip](const QString &step) { tip(m_redoAction, QStringLiteral("Redo"), step); });
    connect(m_undoAction, &QAction::triggered, this, [this] { runCommand([this] { undo(); }); });
    connect(m_redoAction, &QAction::triggered, this, [this] { runCommand([this] { redo(); }); });

    // Steps made outside the commands: typed cells, pop-up choices, Auto Enumeration, link results.
    connect(m_projectGrid->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] { commitStep(); });
    connect(m_editing, &ProjectListEditing::cellsChanged, this, [this] { commitStep(); });
    // The step is named before commitStep, because commitStep hands m_stepName to the history and
    // clears it. Example: top 3, bottom 7 gives "Auto Enumeration of 5 rows".
    m_editing->openAutoEnumeration = [this](int top, int bottom) {
        // It numbers every row of the block, the hidden ones too: they are shown first.
        m_findBar->clearAndClose();
        m_autoEnumerationDialog->execFor(m_project, top, bottom);
        nameStep(QStringLiteral("Auto Enumeration of %1 rows").arg(bottom - top + 1));
        commitStep();
    };
    // The dialog's existing callback is kept and called first; a name is set only when it reports
    // success, and that name waits in m_stepName for the next commitStep.
    auto applyDevice = m_devicePropertiesDialog->applyDevice;
    m_devicePropertiesDialog->applyDevice = [this, applyDevice](DeviceDialogMode mode, const DeviceFields &fields) {
        const bool done = applyDevice(mode, fields);
        if (done)
            nameStep(
                (mode == DeviceDialogMode::Add ? QStringLiteral("Add device %1") : QStringLiteral("Edit device %1"))
                    .arg(fields.name));
        return done;
    };
    // After each serial event and each link timer tick, the window is refreshed and any changes
    // the link wrote into the project are recorded as one step.
    auto afterLinkEvent = [this] {
        followLink();
        commitLinkResults();
    };
    m_tap->setAfterEvent(afterLinkEvent);
    m_linkTimer->setAfterTick(afterLinkEvent);

    // The find box stands over the tabs and searches the grid of the current tab.
    m_findBar = new FindBar(centralWidget());
    // If the central layout is not a QVBoxLayout, the find bar is still created but is not put
    // into the layout.
    if (auto *layout = qobject_cast<QVBoxLayout *>(centralWidget()->layout()))
        layout->insertWidget(layout->indexOf(m_tabs), m_findBar);
    // The bar starts on the current tab's grid; the connection below moves it along when the tab
    // changes.
    m_findBar->setGrid(grid(m_tabs->currentIndex()));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { m_findBar->setGrid(grid(tab)); });
    m_findAction = new QAction(QStringLiteral("Find"), this);
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // A window-wide shortcut, so Ctrl+F works while any widget in the window has focus.
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, m_findBar, &FindBar::activate);

    // The Open button's drop-down: the recent projects.
    m_recentMenu = new QMenu(this);
    m_recentMenu->setObjectName(QStringLiteral("recentProjectsMenu"));
    // The menu is rebuilt each time it opens, so it shows the list as it is at that moment.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    // The menu is attached only when the Open action's widget is a QToolButton.
    if (auto *open = qobject_cast<QToolButton *>(m_projectToolBar->widgetForAction(m_openAction))) {
        open->setMenu(m_recentMenu);
        open->setPopupMode(QToolButton::MenuButtonPopup);
        // 14 pixels wider than the other buttons, to make room for the drop-down arrow.
        open->setFixedSize(39 + 14, 38);
    }

    // Files dropped on the window.
    setAcceptDrops(true);
    // Item views take drag events on their viewport rather than on the view itself.
    m_deviceGrid->viewport()->setAcceptDrops(true);
    auto *drops = new DropFilter(this, m_deviceGrid);
    installEventFilter(drops);
    m_deviceGrid->viewport()->installEventFilter(drops);
}

// Changes already recorded but not yet committed count as unsaved, even while the history still
// reports itself clean.
bool MainWindow::hasUnsavedChanges() const
{
    return !m_history->isClean() || m_history->recorder().hasPending();
}

// Only the last name set before a commit is used; an earlier name is overwritten.
void MainWindow::nameStep(const QString &name)
{
    m_stepName = name;
}

// Clearing the name after each commit makes the next step unnamed unless nameStep is called again.
void MainWindow::commitStep()
{
    if (!m_history)
        return; // still building the window
    m_history->commit(m_stepName);
    m_stepName.clear();
    // Rows added, removed or changed: the find box filters them too.
    if (m_findBar && !m_findBar->text().isEmpty())
        m_findBar->refilter();
}

// Does nothing when the link changed nothing, so quiet ticks add no steps.
void MainWindow::commitLinkResults()
{
    if (!m_history->recorder().hasPending())
        return;
    // The row the replies were written into names the step.
    QString device;
    const ChangeList &pending = m_history->recorder().pending();
    for (const ChangeList::Entry &e : pending.entries(0))
        if (e.kind == ChangeList::Kind::Cells && !e.cells.isEmpty()) {
            // The row number is the first cell key shifted right by eight bits: for example, key
            // 773 gives row 3. That row's device name names the step.
            device = m_project.deviceList.cell(DevCol::DeviceName, int(e.cells.first() >> 8));
            break;
        }
    // With no cell change found, the step is committed without a name.
    m_history->commit(device.isEmpty() ? QString() : QStringLiteral("Link results for %1").arg(device),
                      ProjectHistory::LinkResults);
}

// Any changes still pending are committed as their own step first, so undo takes back the latest
// change rather than an older step beneath it.
void MainWindow::undo()
{
    // Edit mode ends first: its mark is no step, and the rows under it may change.
    m_editing->endEditMode();
    commitStep();
    m_history->undo();
}

void MainWindow::redo()
{
    m_editing->endEditMode();
    commitStep();
    m_history->redo();
}

// Rebuilds the settings panel and the tables from the project data the history has just restored.
void MainWindow::showReplayedProject()
{
    loadSettingsPanel();
    updateSettingsPanel();
    refreshTables(false);
    // A current row past the new end is moved to the last row, keeping the column at least 1. For
    // example, current row 12 with a model now counting 8 rows moves to row 8.
    for (GridView *g : {m_deviceGrid, m_nvGrid, m_projectGrid}) {
        const int rows = g->tableModel()->rowCount();
        if (g->currentTableRow() > rows)
            g->setCurrentCell(qMax(g->currentTableColumn(), 1), rows);
    }
    m_findBar->refilter();
}

// The undo history is cleared, so undo cannot step back into the previous project. An empty path,
// as for a new project, is not added to the recent list.
void MainWindow::projectReplaced(const QString &path)
{
    m_history->clear();
    if (!path.isEmpty())
        m_recent->add(path);
    m_findBar->refilter();
}

void MainWindow::projectSaved(const QString &path)
{
    // Marks the present state as saved, which clears the modified marker through cleanChanged.
    m_history->setClean();
    m_recent->add(path);
}

RecentProjects &MainWindow::recentProjects()
{
    return *m_recent;
}

// Each entry gets the mnemonic of its position (the first is "&1"), followed by the file name and
// its folder in native separators.
void MainWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = m_recent->paths();
    if (paths.isEmpty())
        m_recentMenu->addAction(QStringLiteral("No recent projects"))->setEnabled(false);
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo file(paths.at(i));
        QAction *a = m_recentMenu->addAction(
            QStringLiteral("&%1 %2   %3").arg(i + 1).arg(file.fileName(), QDir::toNativeSeparators(file.path())));
        a->setToolTip(paths.at(i));
        // The path is captured by value, so each menu entry opens its own project.
        connect(a, &QAction::triggered, this,
                [this, path = paths.at(i)] { runCommand([this, path] { openRecentProject(path); }); });
    }
}

// A file no longer present is taken off the list and reported, without asking about unsaved
// changes.
void MainWindow::openRecentProject(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        m_recent->remove(path);
        m_boxes.showInformation(
            QStringLiteral("The project %1 is no longer there; it was taken off the recent projects.").arg(path));
        return;
    }
    // Stops if the user cancels the save question or the save does not happen.
    if (!mayReplaceProject())
        return;
    m_openDialogFile = path;
    openProjectFile(path);
}

bool MainWindow::mayReplaceProject()
{
    return askToSaveChanges();
}

// Called through a queued call from DropFilter, after the drop has ended, so any message boxes
// open outside the drag.
void MainWindow::dropProjectFile(const QString &path)
{
    runCommand([this, path] {
        if (!mayReplaceProject())
            return;
        m_openDialogFile = path;
        openProjectFile(path);
    });
}

void MainWindow::dropXifFile(const QString &path, int deviceRow)
{
    runCommand([this, path, deviceRow] {
        // The row is checked again because the Device list may have changed between the drop and
        // this queued call.
        if (deviceRow < 1 || deviceRow >= m_project.deviceList.rowCount())
            return;
        // The dropped-on row becomes current before the import, with the column kept at least 1.
        m_deviceGrid->setCurrentCell(qMax(m_deviceGrid->currentTableColumn(), 1), deviceRow);
        XifImporter importer(m_project, *m_outlets);
        if (!importer.canImport(deviceRow))
            return;
        m_openDialogFile = path;
        // The name is set before importFile, so the step it records carries the device's name.
        nameStep(QStringLiteral("Import XIF for %1").arg(m_project.deviceList.cell(DevCol::DeviceName, deviceRow)));
        importer.importFile(path, deviceRow);
    });
}

FindBar *MainWindow::findBar() const
{
    return m_findBar;
}

QUndoStack *MainWindow::undoStack() const
{
    return m_history->stack();
}

// Any grid other than the NV grid is named the Project list. For example, row 0 on the NV grid
// gives "Mark or unmark all rows of the NV list", and row 4 gives "...row 4 of the NV list".
void MainWindow::nameMarkStep(GridView *grid, int row)
{
    const QString list = grid == m_nvGrid ? QStringLiteral("NV list") : QStringLiteral("Project list");
    if (row == 0)
        nameStep(QStringLiteral("Mark or unmark all rows of the %1").arg(list));
    else
        nameStep(QStringLiteral("Mark or unmark row %1 of the %2").arg(row).arg(list));
}
