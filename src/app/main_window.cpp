#include "main_window.h"

#include "device_list_tab.h"
#include "file_drops.h"
#include "help_menu.h"
#include "link_panel.h"
#include "linkqt/qt_one_shot_timer.h"
#include "map_side.h"
#include "monitor_side.h"
#include "model/change_log.h"
#include "model/errors.h"
#include "nv_list_tab.h"
#include "project_files.h"
#include "project_list_tab.h"
#include "settings_panel.h"
#include "status_line.h"
#include "traffic_panel.h"
#include "user_settings.h"
#include "views/fault.h"
#include "views/find_bar.h"
#include "views/grid_view.h"
#include "views/icons.h"
#include "views/monitor_panel.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"
#include "views/table_model.h"
#include "widget_helpers.h"
#include "window_fit.h"
#include "window_history.h"
#include "window_outlets.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QSize kClientSize(1018, 450);
} // namespace

MainWindow::MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, LinkDevices devices)
    : MainWindow(boxes, dialogs, nullptr, &devices)
{ }

MainWindow::MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent)
    : MainWindow(boxes, dialogs, parent, nullptr)
{ }

MainWindow::MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent, const LinkDevices *devices)
    : QMainWindow(parent)
    , m_boxes(boxes)
    , m_files(dialogs)
{
    setObjectName(QStringLiteral("mainWindow"));
    showProjectName();
    setWindowIcon(Icons::application());
    setFaultHandler([this](const Error &fault) { m_boxes.showError(fault); });
    // The captions are no change of the project: written before the history records.
    m_project.writeHeaders();

    ICommandRunner &commands = *this;
    m_status = std::make_unique<StatusLine>(boxes, statusBar());
    m_outlets = std::make_unique<WindowOutlets>(boxes, *m_status, m_notes);
    m_history = std::make_unique<WindowHistory>(m_project, commands);
    m_settings = new SettingsPanel(m_project, commands);
    m_deviceTab = new DeviceListTab(m_project, *m_outlets, m_files, commands);
    m_nvTab = new NvListTab(m_project, commands);
    m_projectTab = new ProjectListTab(m_project, *m_outlets, m_notes, commands);
    m_link = std::make_unique<LinkPanel>(m_project, boxes, *m_outlets, *m_status, m_files, commands, this,
                                         devices ? &devices->port : nullptr, devices ? &devices->timer : nullptr);
    m_mapSide = std::make_unique<MapSide>(m_project, *m_outlets, boxes, m_files, m_notes, commands, this);
    MonitorSide::TimerMaker newTimer = devices && devices->newTimer
        ? devices->newTimer
        : MonitorSide::TimerMaker([] { return std::make_unique<QtOneShotTimer>(); });
    m_monitor = std::make_unique<MonitorSide>(m_project, *m_link, boxes, *m_status, std::move(newTimer), this);
    m_projectFiles = std::make_unique<ProjectFiles>(m_project, m_files, *m_history, boxes, *m_outlets, commands, this);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(createTopBar());
    // The find box stands over the tabs and searches the grid of the current tab.
    m_findBar = new FindBar(central);
    layout->addWidget(m_findBar);
    m_tabs = named(new QTabWidget(central), "tabs");
    m_tabs->setTabPosition(QTabWidget::East);
    // The settings scroll where the window is too low or narrow for them.
    m_deviceTab->placeBeside(scrolling(m_settings), m_link->deviceButtons());
    m_tabs->addTab(m_deviceTab, QStringLiteral("Device list"));
    m_tabs->addTab(m_nvTab, QStringLiteral("NV list"));
    m_tabs->addTab(m_projectTab, QStringLiteral("Project list"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);
    createStatusBar();
    arrangePanels();

    connectParts();
    connectWindowKeys();
    layOutGrids();
    m_history->projectReplaced();
    // The window opens at its client size or the size its contents need, whichever is larger, in
    // the middle of its screen and no larger than the screen.
    resize(kClientSize.expandedTo(minimumSizeHint()));
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    fitWindowToScreen(*this);
}

void MainWindow::restoreLayout()
{
    restoreWindowLayout(*this, *userSettings());
}

MainWindow::~MainWindow()
{
    setFaultHandler({});
    m_monitor.reset();
    m_link.reset();
    // The grids read the project while they are torn down; they go before the project does.
    delete takeCentralWidget();
}

QWidget *MainWindow::createTopBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);

    QToolBar *tools = toolBar(bar, "projectToolBar");
    addToolButton(tools, m_projectFiles->newAction(), "newButton");
    QToolButton *open = addToolButton(tools, m_projectFiles->openAction(), "openButton");
    open->setMenu(m_projectFiles->recentMenu());
    open->setPopupMode(QToolButton::MenuButtonPopup);
    open->setFixedSize(39 + 14, 38);
    addToolButton(tools, m_projectFiles->saveAction(), "saveButton");
    addToolButton(tools, m_mapSide->compileAction(), "compileButton");
    addToolButton(tools, m_mapSide->checkAction(), "checkButton");
    QToolButton *exportPoints = addToolButton(tools, m_mapSide->exportAction(), "exportPointsButton");
    exportPoints->setPopupMode(QToolButton::MenuButtonPopup);
    exportPoints->setFixedSize(51, 38);
    addToolButton(tools, m_mapSide->mapAction(), "registerMapButton");
    addToolButton(tools, m_monitor->panelAction(), "monitorButton");
    addToolButton(tools, m_history->undoAction(), "undoButton");
    addToolButton(tools, m_history->redoAction(), "redoButton");
    tools->addSeparator();
    row->addWidget(tools);
    for (QWidget *widget : m_link->topBarWidgets())
        row->addWidget(widget);
    row->addStretch(1);
    m_help = new HelpMenu(this);
    row->addWidget(m_help->button());

    m_logoLabel = named(new QLabel(bar), "logoLabel");
    m_logoLabel->setPixmap(Icons::logo(palette().color(QPalette::Window)));
    m_logoLabel->setFixedSize(88, 30);
    m_logoLabel->setScaledContents(true);
    row->addWidget(m_logoLabel);
    return bar;
}

void MainWindow::arrangePanels()
{
    // The panels below the tabs are tabs of one place, as small as their titles and a few lines:
    // however many are open, the window fits a small screen. Each can be dragged out beside the
    // others.
    const struct
    {
        QDockWidget *panel;
        int height; // opened the first, the room it is given
    } panels[] = {
        {m_mapSide->problemsPanel(), 180},
        {m_mapSide->registerMapPanel(), 220},
        {m_monitor->panel(), 260},
        {m_link->trafficPanel(), 200},
    };
    auto *room = new PanelRoom(this);
    QDockWidget *previous = nullptr;
    for (const auto &[panel, height] : panels) {
        scrollBody(panel);
        room->addPanel(panel, height);
        if (previous)
            tabifyDockWidget(previous, panel);
        previous = panel;
    }
}

void MainWindow::createStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(m_status->label(), 1);
    statusBar()->addWidget(m_link->downloadProgress());
}

void MainWindow::layOutGrids()
{
    // The widths were laid out for a narrower font than most desktops use: a Program ID, the
    // widest text of fixed form, sets how much wider the data columns become.
    const double scale =
        qMax(1.0,
             (m_deviceTab->grid()->fontMetrics().horizontalAdvance(QStringLiteral("80:00:0A:51:0C:04:04:10")) + 8)
                 / double(deviceListColumns().at(DevCol::ProgramId).width));
    m_deviceTab->layOutColumns(scale);
    m_nvTab->layOutColumns(scale);
    m_projectTab->layOutColumns(scale);
    m_deviceTab->sync();
    m_nvTab->sync();
    m_projectTab->sync();
    // Making the first cell current before the grids had their size may have scrolled them.
    for (int tab = 0; tab < 3; ++tab) {
        grid(tab)->scrollToTop();
        grid(tab)->horizontalScrollBar()->setValue(0);
    }
}

void MainWindow::connectParts()
{
    // The settings panel: the columns its modes show, the views' rules, the map's blocks.
    connect(m_settings, &SettingsPanel::slaveColumnShown, m_projectTab, &ProjectListTab::showSlaveColumn);
    connect(m_settings, &SettingsPanel::domainIdColumnShown, m_deviceTab, &DeviceListTab::showDomainIdColumn);
    connect(m_settings, &SettingsPanel::modeChanged, this, [this] { runGuarded([this] { refreshTables(true); }); });
    connect(m_settings, &SettingsPanel::mapSettingsChanged, m_mapSide.get(), &MapSide::followProjectList);

    // The Device list and the link: the row the replies go to, the buttons its rows enable.
    m_link->currentDeviceRow = [this] { return m_deviceTab->currentRow(); };
    connect(m_deviceTab, &DeviceListTab::currentDeviceChanged, m_link.get(), &LinkPanel::deviceRowSelected);
    connect(m_deviceTab, &DeviceListTab::devicePressed, m_link.get(), &LinkPanel::deviceRowPressed);
    connect(m_deviceTab, &DeviceListTab::deviceAdded, m_link.get(), &LinkPanel::deviceAdded);
    connect(m_deviceTab, &DeviceListTab::removingRows, m_projectTab, &ProjectListTab::endEditMode);
    connect(m_deviceTab, &DeviceListTab::tablesChanged, this, [this] { refreshTables(false); });
    connect(m_link.get(), &LinkPanel::deviceCellsChanged, m_deviceTab, &DeviceListTab::sync);
    connect(m_link.get(), &LinkPanel::linkEventHandled, m_history.get(), &WindowHistory::commitLinkResults);

    // The Project list: the views follow its edits at once; the map follows the list.
    connect(m_projectTab, &ProjectListTab::cellsEdited, this, [this] { runGuarded([this] { refreshTables(true); }); });
    connect(m_projectTab, &ProjectListTab::tablesChanged, this, [this] { refreshTables(false); });
    connect(m_projectTab, &ProjectListTab::listChanged, m_mapSide.get(), &MapSide::followProjectList);
    connect(m_projectTab, &ProjectListTab::currentRowChanged, m_mapSide.get(), &MapSide::selectRow);
    connect(m_mapSide.get(), &MapSide::rowWanted, this, [this](int row, bool focusGrid) {
        m_tabs->setCurrentIndex(2);
        m_projectTab->showRow(row, focusGrid);
    });
    // Showing a tab shows its rows as the rules want them; the find box searches its grid.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { runGuarded([this] { refreshTables(true); }); });
    m_findBar->setGrid(grid(m_tabs->currentIndex()));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { m_findBar->setGrid(grid(tab)); });
    connect(m_nvTab, &NvListTab::wholeListWanted, m_findBar, &FindBar::clearAndClose);
    connect(m_projectTab, &ProjectListTab::wholeListWanted, m_findBar, &FindBar::clearAndClose);
    auto *find = new QAction(QStringLiteral("Find"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, m_findBar, &FindBar::activate);

    // The monitor: the rows it watches, the row a line shows, the project it reads.
    m_monitor->selectedRows = [this] {
        QList<int> rows;
        GridView *list = grid(2);
        for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
            rows.append(index.row() + 1);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        if (rows.isEmpty() && list->currentTableRow() >= 1)
            rows.append(list->currentTableRow());
        return rows;
    };
    m_monitor->foundRows = [this] {
        QList<int> rows;
        GridView *list = grid(2);
        if (m_findBar->text().isEmpty() || m_tabs->currentIndex() != 2)
            return rows;
        for (int i = 0; i < list->tableModel()->rowCount(); ++i)
            if (!list->isRowHidden(i))
                rows.append(i + 1);
        return rows;
    };
    connect(m_monitor.get(), &MonitorSide::rowWanted, this, [this](int row) {
        m_tabs->setCurrentIndex(2);
        m_projectTab->showRow(row, false);
    });
    connect(m_projectFiles.get(), &ProjectFiles::aboutToReplace, m_monitor.get(), &MonitorSide::projectReplaced);

    // The project's files.
    m_outlets->endEditing = [this] { m_projectTab->returnToRowSelection(); };
    m_outlets->save = [this] { return m_projectFiles->saveProject(); };
    m_projectFiles->portName = [this] { return m_link->portName(); };
    connect(m_projectFiles.get(), &ProjectFiles::aboutToReplace, m_projectTab, &ProjectListTab::endEditMode);
    connect(m_projectFiles.get(), &ProjectFiles::aboutToSave, m_projectTab, &ProjectListTab::returnToRowSelection);
    connect(m_projectFiles.get(), &ProjectFiles::opened, this, [this](const QString &port) {
        m_link->choosePort(port);
        m_settings->showSettings();
        refreshTables(false);
        m_findBar->refilter();
    });
    connect(m_projectFiles.get(), &ProjectFiles::created, this, &MainWindow::showProject);
    connect(m_projectFiles.get(), &ProjectFiles::projectFileChanged, this, &MainWindow::showProjectName);
    // The problems listed were found in the project before it changed, or in another project.
    connect(m_history.get(), &WindowHistory::changed, m_mapSide.get(), &MapSide::projectChanged);
    connect(m_projectFiles.get(), &ProjectFiles::opened, m_mapSide.get(), &MapSide::projectReplaced);
    connect(m_projectFiles.get(), &ProjectFiles::created, m_mapSide.get(), &MapSide::projectReplaced);
    auto *drops = new FileDrops(this, m_deviceTab->grid());
    connect(drops, &FileDrops::projectDropped, this,
            [this](const QString &path) { runCommand([this, path] { m_projectFiles->openDroppedProject(path); }); });
    connect(drops, &FileDrops::statusWanted, this, [this](const QString &text) { m_outlets->setStatusText(text); });
    connect(drops, &FileDrops::xifDropped, this, [this](const QString &path, int row) {
        runCommand([this, path, row] { m_deviceTab->importDroppedXif(path, row); });
    });

    // Undo and redo.
    connect(m_history.get(), &WindowHistory::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
    connect(m_history.get(), &WindowHistory::aboutToReplay, m_projectTab, &ProjectListTab::endEditMode);
    connect(m_history.get(), &WindowHistory::replayed, this, &MainWindow::showReplayedProject);
    // Rows added, removed or changed: the find box filters them too.
    connect(m_history.get(), &WindowHistory::committed, this, [this] {
        if (!m_findBar->text().isEmpty())
            m_findBar->refilter();
    });
}

void MainWindow::connectWindowKeys()
{
    // Window shortcuts come before the focused widget: a grid would take Ctrl+PageDown for paging.
    // The description is what the list of keys (Help) shows.
    auto windowKey = [this](const char *description, QKeyCombination keys, const std::function<void()> &action) {
        auto *shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setWhatsThis(QLatin1String(description));
        connect(shortcut, &QShortcut::activated, this, action);
    };
    auto step = [this](int by) {
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + by + m_tabs->count()) % m_tabs->count());
    };
    windowKey("Next tab", Qt::CTRL | Qt::Key_Tab, [step] { step(1); });
    windowKey("Next tab", Qt::CTRL | Qt::Key_PageDown, [step] { step(1); });
    windowKey("Previous tab", Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, [step] { step(-1); });
    windowKey("Previous tab", Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, [step] { step(-1); });
    windowKey("Previous tab", Qt::CTRL | Qt::Key_PageUp, [step] { step(-1); });
    // As the close box: closeEvent has the last word.
    windowKey("Quit", Qt::CTRL | Qt::Key_Q, [this] { close(); });
}

void MainWindow::runCommand(const std::function<void()> &command)
{
    m_notes.rememberMarks();
    const bool completed = runGuarded(command);
    // What a failed command wrote before its fault stays, so the views follow in any case; a cell
    // fault was just shown and is not shown twice.
    runGuarded([&] { refreshTables(completed); });
    // What the command changed is one undoable step.
    m_history->commitStep();
}

void MainWindow::nameStep(const QString &name)
{
    m_history->nameStep(name);
}

void MainWindow::commitStep()
{
    m_history->commitStep();
}

void MainWindow::closeStep()
{
    m_history->closeStep();
}

void MainWindow::refreshTables(bool reportFaults)
{
    std::optional<Error> fault;
    {
        // "Access" and "Registers" follow the rest of the project: undo works them out again.
        ChangeRecorder::SilentScope derived(m_project.projectList);
        fault = m_project.applyRulesToAll();
    }
    m_deviceTab->sync();
    m_nvTab->sync();
    m_projectTab->sync();
    // What the grids and buttons show of the project follows it, whatever changed it.
    m_projectTab->showSlaveColumn(m_project.modbusSettings.isMaster);
    m_deviceTab->showDomainIdColumn(m_project.lonSettings.addressingNeuronId);
    m_link->followProject();
    try {
        m_projectTab->updateCounters();
    } catch (const ConversionError &e) {
        if (!fault)
            fault = e.error();
    }
    if (reportFaults && fault)
        showFault(*fault);
}

void MainWindow::showProject()
{
    m_settings->showSettings();
    runGuarded([this] { refreshTables(true); });
    m_history->projectReplaced();
    m_findBar->refilter();
}

void MainWindow::showReplayedProject()
{
    m_settings->showSettings();
    refreshTables(false);
    for (int tab = 0; tab < 3; ++tab) {
        GridView *g = grid(tab);
        const int rows = g->tableModel()->rowCount();
        if (g->currentTableRow() > rows)
            g->setCurrentCell(qMax(g->currentTableColumn(), 1), rows);
    }
    m_findBar->refilter();
    // Up and Down undone or redone: the rows moved are the ones selected, as after the move.
    if (const auto [top, bottom] = m_history->movedRows(); top >= 1) {
        m_tabs->setCurrentIndex(2);
        m_projectTab->showBlock(top, bottom);
    }
}

void MainWindow::showProjectName()
{
    // The project file in the window, as desktop editors name their document; "[*]" stands for the
    // change mark, shown while the project has unsaved changes.
    const QString file = m_files.projectFile();
    setWindowTitle(QStringLiteral("%1[*] - KORVEX Tool 1.2")
                       .arg(file.isEmpty() ? QStringLiteral("untitled") : QFileInfo(file).fileName()));
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

GridView *MainWindow::grid(int tab) const
{
    switch (tab) {
    case 0:
        return m_deviceTab->grid();
    case 1:
        return m_nvTab->grid();
    case 2:
        return m_projectTab->grid();
    default:
        return nullptr;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Unsaved changes are asked about; Cancel (or a save that did not happen) keeps the window.
    if (!m_projectFiles->askToSaveChanges()) {
        event->ignore();
        return;
    }
    // The program ends with its main window; a wizard left open does not keep it running.
    m_link->closeWizard();
    saveWindowLayout(*this, *userSettings());
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The logo's name stays readable on a dark palette.
    if (event->type() == QEvent::PaletteChange && m_logoLabel)
        m_logoLabel->setPixmap(Icons::logo(palette().color(QPalette::Window)));
}
