// MainWindow: construction and layout of the main window.
#include "main_window.h"

#include "dialogs/device_properties_dialog.h"
#include "main_window_outlets.h"
#include "gui_outlets.h"
#include "views/icons.h"
#include "link/gateway_link.h"
#include "link_taps.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "traffic_panel.h"
#include "model/vocabularies.h"
#include "views/fault.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "views/grid_view.h"
#include "views/key_filter.h"
#include "views/project_list_editing.h"
#include "project_history.h"
#include "recent_projects.h"
#include "user_settings.h"
#include "views/find_bar.h"
#include "views/table_model.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {
constexpr QSize kClientSize(1018, 450);

// The port list fills itself from the system each time it drops down.
class PortComboBox : public QComboBox
{
public:
    std::function<void()> dropDown;
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (dropDown)
            dropDown();
        QComboBox::showPopup();
    }
};

const QString kFastDownloadKey = QStringLiteral("Link/FastDownload");

template<typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit *filteredEdit(QWidget *parent, const char *name, const QString &text, KeyClass keys, int maxLength)
{
    auto *edit = named(new QLineEdit(parent), name);
    installKeyFilter(edit, keys, maxLength);
    KeyFilter::setEditText(edit, text);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 8);
    return edit;
}

QComboBox *dropDownList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}
} // namespace

MainWindow::MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent)
    : QMainWindow(parent)
    , m_boxes(boxes)
    , m_dialogs(dialogs)
    , m_outlets(std::make_unique<WindowOutlets>(*this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("KORVEX Tool 1.2"));
    setWindowIcon(Icons::application());
    setFaultHandler([this](const QString &message) { m_boxes.showError(message); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(createToolBars());
    m_tabs = named(new QTabWidget(central), "tabs");
    m_tabs->setTabPosition(QTabWidget::East);
    m_tabs->addTab(createDeviceTab(), QStringLiteral("Device list"));
    m_tabs->addTab(createNvTab(), QStringLiteral("NV list"));
    m_tabs->addTab(createProjectTab(), QStringLiteral("Project list"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(true);
    m_statusLabel = named(new QLabel(statusBar()), "statusText");
    statusBar()->addWidget(m_statusLabel, 1);
    m_progress = named(new QProgressBar(statusBar()), "DownloadProgress");
    m_progress->setFormat(QStringLiteral("%v of %m lines"));
    m_progress->setFixedWidth(m_progress->fontMetrics().horizontalAdvance(QStringLiteral("00000 of 00000 lines")) + 40);
    m_progress->hide();
    statusBar()->addWidget(m_progress);

    connectSettings();
    connectGrids();
    connectWindowKeys();
    connectMarkToolTips();

    // The dialogs are created once, after the main window, and live as long as it.
    m_devicePropertiesDialog = std::make_unique<DevicePropertiesDialog>(this);
    m_devicePropertiesDialog->applyDevice = [this](DeviceDialogMode mode, const DeviceFields &fields) {
        const bool done = m_project.applyDevice(mode, fields, m_deviceGrid->currentTableRow(), *m_outlets);
        if (done && mode == DeviceDialogMode::Add) {
            m_importXifButton->setEnabled(true);
            m_discoverButton->setEnabled(true);
        }
        refreshTables(false);
        return done;
    };
    createLinkSide();
    createMapSide();
    m_autoEnumerationDialog = std::make_unique<AutoEnumerationDialog>(*m_outlets, this);
    connect(m_autoEnumerationDialog.get(), &AutoEnumerationDialog::projectListChanged, this,
            [this] { refreshTables(false); });
    m_editing->openAutoEnumeration = [this](int top, int bottom) {
        rememberErrorMarks();
        m_autoEnumerationDialog->execFor(m_project, top, bottom);
    };

    writeCaptionsAndDefaults();
    setupHistory();
    // The window opens at its client size or the size its contents need, whichever is larger.
    resize(kClientSize.expandedTo(minimumSizeHint()));
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    setFaultHandler({});
    destroyLinkSide();
    // The grids read the project while they are torn down; they go before the project does.
    delete takeCentralWidget();
    delete m_deviceModel;
    delete m_nvModel;
    delete m_projectModel;
}

QWidget *MainWindow::createToolBars()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);

    auto makeBar = [bar](const char *name) {
        auto *tools = named(new QToolBar(bar), name);
        tools->setIconSize(QSize(32, 32));
        tools->setMovable(false);
        tools->setFloatable(false);
        tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return tools;
    };
    auto makeAction = [this](QToolBar *tools, int icon, const QString &hint, const QKeySequence &keys,
                             const char *buttonName, std::function<void()> handler) {
        auto *action = new QAction(Icons::tool(icon), hint, this);
        action->setToolTip(
            keys.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
        if (!keys.isEmpty())
            action->setShortcut(keys);
        tools->addAction(action);
        tools->widgetForAction(action)->setObjectName(QLatin1String(buttonName));
        tools->widgetForAction(action)->setFixedSize(39, 38);
        connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        return action;
    };

    m_projectToolBar = makeBar("projectToolBar");
    m_openAction = makeAction(m_projectToolBar, Icons::OpenProject, QStringLiteral("Open Project"),
                              QKeySequence(Qt::CTRL | Qt::Key_O), "openButton", [this] { openProject(); });
    m_saveAction = makeAction(m_projectToolBar, Icons::SaveProject, QStringLiteral("Save Project"),
                              QKeySequence(Qt::CTRL | Qt::Key_S), "saveButton", [this] { saveProject(); });
    m_compileAction = makeAction(m_projectToolBar, Icons::CompileProject, QStringLiteral("Compile Project"),
                                 QKeySequence(Qt::Key_F9), "compileButton", [this] { compileProject(); });
    createNewProjectAction();
    m_projectToolBar->addSeparator();
    row->addWidget(m_projectToolBar);

    auto *portLabel = new QLabel(QStringLiteral("Serial Port:"), bar);
    auto *ports = named(new PortComboBox(bar), "portCombo");
    ports->setMinimumContentsLength(10);
    ports->setToolTip(QStringLiteral("The serial port of the gateway"));
    ports->dropDown = [this] { runCommand([this] { refreshPortList(); }); };
    m_portCombo = ports;
    portLabel->setBuddy(m_portCombo);
    row->addWidget(portLabel);
    row->addWidget(m_portCombo);

    m_linkToolBar = makeBar("linkToolBar");
    m_loadCfgAction = makeAction(m_linkToolBar, Icons::LoadCfg, QStringLiteral("Load CFG"), {}, "loadCfgButton",
                                 [this] { loadCfg(); });
    // The download pace is the user's choice, kept in the user's settings, not in the project.
    m_fastDownloadCheck = named(new QCheckBox(QStringLiteral("Fast"), bar), "fastDownloadCheck");
    m_fastDownloadCheck->setToolTip(QStringLiteral("Fast download: take each acknowledgement as soon as it is whole "
                                                   "instead of after 20 ms of silence (back to the standard pace if "
                                                   "the gateway misses a line)"));
    m_fastDownloadCheck->setChecked(userSettings()->value(kFastDownloadKey, false).toBool());
    connect(m_fastDownloadCheck, &QCheckBox::toggled, this,
            [](bool on) { userSettings()->setValue(kFastDownloadKey, on); });
    m_linkToolBar->addWidget(m_fastDownloadCheck);
    m_resetAction = makeAction(m_linkToolBar, Icons::ResetGateway, QStringLiteral("Reset KORVEX"), {}, "resetButton",
                               [this] { resetGateway(); });
    m_trafficAction = new QAction(Icons::tool(Icons::SerialTraffic), QStringLiteral("Serial traffic"), this);
    m_trafficAction->setCheckable(true);
    m_trafficAction->setToolTip(QStringLiteral("Show the frames sent to and received from the gateway"));
    m_linkToolBar->addAction(m_trafficAction);
    m_linkToolBar->widgetForAction(m_trafficAction)->setObjectName(QStringLiteral("trafficButton"));
    m_linkToolBar->widgetForAction(m_trafficAction)->setFixedSize(39, 38);
    row->addWidget(m_linkToolBar);
    row->addStretch(1);

    m_logoLabel = named(new QLabel(bar), "logoLabel");
    m_logoLabel->setPixmap(Icons::logo(palette().color(QPalette::Window)));
    m_logoLabel->setFixedSize(88, 30);
    m_logoLabel->setScaledContents(true);
    row->addWidget(m_logoLabel);
    return bar;
}

QPushButton *MainWindow::commandButton(const QString &caption, const char *name, const QString &tip,
                                       void (MainWindow::*handler)())
{
    auto *button = named(new QPushButton(caption), name);
    button->setToolTip(tip);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    return button;
}

QWidget *MainWindow::createModbusGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("ModBus settings")), "modbusSettingsGroup");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    const ModbusSettings defaults;
    m_baudRateCombo = dropDownList(group, "baudRateCombo", Vocab::baudRates());
    m_slaveAddressEdit = filteredEdit(group, "slaveAddressEdit", defaults.slaveAddress, KeyClass::Digits, 3);
    m_masterTimeoutCombo = dropDownList(group, "masterTimeoutCombo", Vocab::masterTimeouts());
    m_pollPeriodEdit = filteredEdit(group, "pollPeriodEdit", defaults.pollPeriod, KeyClass::Digits, 2);
    m_slaveModeRadio = named(new QRadioButton(QStringLiteral("Slave"), group), "slaveModeRadio");
    m_masterModeRadio = named(new QRadioButton(QStringLiteral("Master"), group), "masterModeRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(m_slaveModeRadio);
    pair->addButton(m_masterModeRadio);
    m_slaveModeRadio->setChecked(true);
    m_highRegFirstCheck = named(new QCheckBox(QStringLiteral("High reg first"), group), "highRegFirstCheck");
    m_highRegFirstCheck->setLayoutDirection(Qt::RightToLeft);
    m_highRegFirstCheck->setChecked(defaults.highRegFirst);
    m_masterTimeoutCombo->setEnabled(false);
    m_pollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Baud Rate (8-N-1)")), 0, 0);
    grid->addWidget(m_baudRateCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address when Slave 1..247")), 1, 0);
    grid->addWidget(m_slaveAddressEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout when Master (ms)")), 2, 0);
    grid->addWidget(m_masterTimeoutCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period when Master (s) 0..60")), 3, 0);
    grid->addWidget(m_pollPeriodEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("This device is ModBus")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_slaveModeRadio);
    radios->addWidget(m_masterModeRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(m_highRegFirstCheck, 5, 0, Qt::AlignLeft);
    return group;
}

QWidget *MainWindow::createLonGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("LON settings")), "lonSettingsGroup");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    const LonSettings defaults;
    m_gatewaySubnetEdit = filteredEdit(group, "gatewaySubnetEdit", defaults.gatewaySubnet, KeyClass::Digits, 3);
    m_gatewayNodeEdit = filteredEdit(group, "gatewayNodeEdit", defaults.gatewayNode, KeyClass::Digits, 3);
    m_domainLengthCombo = dropDownList(group, "domainLengthCombo", Vocab::domainLengths());
    m_domainIdEdit = filteredEdit(group, "domainIdEdit", defaults.domainId, KeyClass::Hex, 2);
    m_subnetNodeRadio = named(new QRadioButton(QStringLiteral("Subnet/Node"), group), "subnetNodeRadio");
    m_neuronIdRadio = named(new QRadioButton(QStringLiteral("Neuron ID"), group), "neuronIdRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(m_subnetNodeRadio);
    pair->addButton(m_neuronIdRadio);
    m_subnetNodeRadio->setChecked(true);
    m_bufferingCheck = named(new QCheckBox(QStringLiteral("Buffering"), group), "bufferingCheck");
    m_bufferingCheck->setLayoutDirection(Qt::RightToLeft);
    m_lonPollPeriodEdit = filteredEdit(group, "lonPollPeriodEdit", defaults.lonPollPeriod, KeyClass::Digits, 4);
    m_lonPollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Subnet")), 0, 0);
    grid->addWidget(m_gatewaySubnetEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Node")), 1, 0);
    grid->addWidget(m_gatewayNodeEdit, 1, 1);
    // "Lenght" is the caption engineers know from the gateway's documentation; kept as it is spelled.
    grid->addWidget(new QLabel(QStringLiteral("Lenght")), 2, 0);
    grid->addWidget(m_domainLengthCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Domain ID (HEX)")), 3, 0);
    grid->addWidget(m_domainIdEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Addressing:")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_subnetNodeRadio);
    radios->addWidget(m_neuronIdRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(m_bufferingCheck, 5, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period (ms) 50..2500")), 6, 0);
    grid->addWidget(m_lonPollPeriodEdit, 6, 1);
    return group;
}

QWidget *MainWindow::createDeviceTab()
{
    auto *tab = named(new QWidget, "deviceTab");
    auto *settings = new QVBoxLayout;
    settings->addWidget(createModbusGroup());
    settings->addWidget(createLonGroup());
    settings->addStretch();

    m_deviceModel = new TableModel(m_project.deviceList, this);
    m_deviceGrid = named(new GridView(GridKind::DeviceList, tab), "deviceGrid");
    m_deviceGrid->setTableModel(m_deviceModel);
    m_addButton =
        commandButton(QStringLiteral("Add"), "addButton", QStringLiteral("Add a device"), &MainWindow::addDevice);
    m_deleteButton =
        commandButton(QStringLiteral("Delete"), "deleteButton",
                      QStringLiteral("Delete the selected device with its NVs"), &MainWindow::deleteDevice);
    m_importXifButton =
        commandButton(QStringLiteral("Import XIF"), "importXifButton",
                      QStringLiteral("Read the selected device's XIF file into the NV list"), &MainWindow::importXif);
    m_discoverButton = commandButton(QStringLiteral("Discover"), "discoverButton",
                                     QStringLiteral("Read the selected device's identity through its service pin"),
                                     &MainWindow::discoverDevice);
    m_commissionButton =
        commandButton(QStringLiteral("Commission"), "commissionButton",
                      QStringLiteral("Commission the discovered device"), &MainWindow::commissionDevice);
    m_commissionButton->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_addButton, m_deleteButton, m_importXifButton, m_discoverButton, m_commissionButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(m_deviceGrid, 1);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(settings);
    layout->addLayout(right, 1);
    return tab;
}

QWidget *MainWindow::createNvTab()
{
    auto *tab = named(new QWidget, "nvTab");
    m_nvModel = new TableModel(m_project.nvList, this);
    m_nvGrid = named(new GridView(GridKind::NvList, tab), "nvGrid");
    m_nvGrid->setTableModel(m_nvModel);
    m_acceptNvButton =
        commandButton(QStringLiteral("Accept NV"), "acceptNvButton",
                      QStringLiteral("Copy the NVs marked blue into the Project list"), &MainWindow::acceptNvs);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_acceptNvButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_nvGrid, 1);
    layout->addLayout(buttons);
    return tab;
}

QWidget *MainWindow::createProjectTab()
{
    auto *tab = named(new QWidget, "projectTab");
    m_projectModel = new TableModel(m_project.projectList, this);
    m_projectGrid = named(new GridView(GridKind::ProjectList, tab), "projectGrid");
    m_projectGrid->setTableModel(m_projectModel);
    m_editing = new ProjectListEditing(m_project, m_projectGrid, this);
    m_removeNvButton =
        commandButton(QStringLiteral("Remove NV"), "removeNvButton",
                      QStringLiteral("Remove the rows marked red from the Project list"), &MainWindow::removeNvs);
    m_upButton = commandButton(QStringLiteral("Up"), "upButton", QStringLiteral("Move the selected rows up"),
                               &MainWindow::moveRowsUp);
    m_downButton = commandButton(QStringLiteral("Down"), "downButton", QStringLiteral("Move the selected rows down"),
                                 &MainWindow::moveRowsDown);
    m_lonVariableCount = named(new QLabel(QStringLiteral("0")), "lonVariableCount");
    m_modbusRegisterCount = named(new QLabel(QStringLiteral("0")), "modbusRegisterCount");
    for (QLabel *counter : {m_lonVariableCount, m_modbusRegisterCount})
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("LON-variables:")));
    bottom->addWidget(m_lonVariableCount);
    bottom->addWidget(new QLabel(QStringLiteral("Modbus-registers:")));
    bottom->addWidget(m_modbusRegisterCount);
    bottom->addStretch();
    bottom->addWidget(m_removeNvButton);
    bottom->addWidget(m_upButton);
    bottom->addWidget(m_downButton);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_projectGrid, 1);
    layout->addLayout(bottom);
    return tab;
}

void MainWindow::writeCaptionsAndDefaults()
{
    m_project.writeHeaders();
    // The widths were laid out for a narrower font than most desktops use: a Program ID, the
    // widest text of fixed form, sets how much wider the data columns become.
    const double scale =
        qMax(1.0,
             (m_deviceGrid->fontMetrics().horizontalAdvance(QStringLiteral("80:00:0A:51:0C:04:04:10")) + 8)
                 / double(deviceListColumns().at(DevCol::ProgramId).width));
    for (GridView *grid : {m_deviceGrid, m_nvGrid, m_projectGrid})
        grid->setWidthScale(scale);
    auto widths = [](const QList<ColumnInfo> &columns) {
        QList<int> list;
        for (const ColumnInfo &c : columns)
            list.append(c.width);
        return list;
    };
    m_deviceGrid->setColumnWidths(widths(deviceListColumns()));
    m_nvGrid->setColumnWidths(widths(nvListColumns()));
    m_projectGrid->setColumnWidths(widths(projectListColumns()));
    // The marker column is as wide as a row is high.
    m_nvGrid->setColumnWidth(0, 18);
    m_projectGrid->setColumnWidth(0, 18);
    m_projectGrid->setColumnShown(PrjCol::SlaveNo, -1);
    m_loadingSettings = true;
    m_baudRateCombo->setCurrentIndex(3);
    m_masterTimeoutCombo->setCurrentIndex(6);
    m_domainLengthCombo->setCurrentIndex(0);
    m_loadingSettings = false;
    m_deviceModel->sync();
    m_nvModel->sync();
    m_projectModel->sync();
    // Making the first cell current before the grids had their size may have scrolled them.
    for (GridView *grid : {m_deviceGrid, m_nvGrid, m_projectGrid}) {
        grid->scrollToTop();
        grid->horizontalScrollBar()->setValue(0);
    }
}

QString MainWindow::statusText() const
{
    QString text;
    if (m_linkOutlets && m_linkOutlets->pendingStatus(text))
        return text; // shown within the repaint interval
    return m_statusLabel->text();
}

GridView *MainWindow::grid(int tab) const
{
    switch (tab) {
    case 0:
        return m_deviceGrid;
    case 1:
        return m_nvGrid;
    case 2:
        return m_projectGrid;
    default:
        return nullptr;
    }
}

void MainWindow::runCommand(const std::function<void()> &command)
{
    rememberErrorMarks();
    const bool completed = runGuarded(command);
    // What a failed command wrote before its fault stays, so the views follow in any case; a cell
    // fault was just shown and is not shown twice.
    runGuarded([&] { refreshTables(completed); });
    // What the command changed is one undoable step.
    commitStep();
}
