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
#include <QSettings>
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
    tabs = named(new QTabWidget(central), "tabs");
    tabs->setTabPosition(QTabWidget::East);
    tabs->addTab(createDeviceTab(), QStringLiteral("Device list"));
    tabs->addTab(createNvTab(), QStringLiteral("NV list"));
    tabs->addTab(createProjectTab(), QStringLiteral("Project list"));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs, 1);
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
        const bool done = m_project.applyDevice(mode, fields, deviceGrid->currentTableRow(), *m_outlets);
        if (done && mode == DeviceDialogMode::Add) {
            importXifButton->setEnabled(true);
            discoverButton->setEnabled(true);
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

    projectToolBar = makeBar("projectToolBar");
    openAction = makeAction(projectToolBar, Icons::OpenProject, QStringLiteral("Open Project"),
                            QKeySequence(Qt::CTRL | Qt::Key_O), "openButton", [this] { openProject(); });
    saveAction = makeAction(projectToolBar, Icons::SaveProject, QStringLiteral("Save Project"),
                            QKeySequence(Qt::CTRL | Qt::Key_S), "saveButton", [this] { saveProject(); });
    compileAction = makeAction(projectToolBar, Icons::CompileProject, QStringLiteral("Compile Project"),
                               QKeySequence(Qt::Key_F9), "compileButton", [this] { compileProject(); });
    createNewProjectAction();
    projectToolBar->addSeparator();
    row->addWidget(projectToolBar);

    auto *portLabel = new QLabel(QStringLiteral("Serial Port:"), bar);
    auto *ports = named(new PortComboBox(bar), "portCombo");
    ports->setMinimumContentsLength(10);
    ports->setToolTip(QStringLiteral("The serial port of the gateway"));
    ports->dropDown = [this] { runCommand([this] { refreshPortList(); }); };
    portCombo = ports;
    portLabel->setBuddy(portCombo);
    row->addWidget(portLabel);
    row->addWidget(portCombo);

    linkToolBar = makeBar("linkToolBar");
    loadCfgAction =
        makeAction(linkToolBar, Icons::LoadCfg, QStringLiteral("Load CFG"), {}, "loadCfgButton", [this] { loadCfg(); });
    // The download pace is the user's choice, kept in the user's settings, not in the project.
    fastDownloadCheck = named(new QCheckBox(QStringLiteral("Fast"), bar), "fastDownloadCheck");
    fastDownloadCheck->setToolTip(QStringLiteral("Fast download: take each acknowledgement as soon as it is whole "
                                                 "instead of after 20 ms of silence (back to the standard pace if "
                                                 "the gateway misses a line)"));
    fastDownloadCheck->setChecked(
        QSettings(QSettings::UserScope, QStringLiteral("korvex-tool"), QStringLiteral("korvex-tool"))
            .value(kFastDownloadKey, false)
            .toBool());
    connect(fastDownloadCheck, &QCheckBox::toggled, this, [](bool on) {
        QSettings(QSettings::UserScope, QStringLiteral("korvex-tool"), QStringLiteral("korvex-tool"))
            .setValue(kFastDownloadKey, on);
    });
    linkToolBar->addWidget(fastDownloadCheck);
    resetAction = makeAction(linkToolBar, Icons::ResetGateway, QStringLiteral("Reset KORVEX"), {}, "resetButton",
                             [this] { resetGateway(); });
    trafficAction = new QAction(Icons::tool(Icons::SerialTraffic), QStringLiteral("Serial traffic"), this);
    trafficAction->setCheckable(true);
    trafficAction->setToolTip(QStringLiteral("Show the frames sent to and received from the gateway"));
    linkToolBar->addAction(trafficAction);
    linkToolBar->widgetForAction(trafficAction)->setObjectName(QStringLiteral("trafficButton"));
    linkToolBar->widgetForAction(trafficAction)->setFixedSize(39, 38);
    row->addWidget(linkToolBar);
    row->addStretch(1);

    logoLabel = named(new QLabel(bar), "logoLabel");
    logoLabel->setPixmap(Icons::logo(palette().color(QPalette::Window)));
    logoLabel->setFixedSize(88, 30);
    logoLabel->setScaledContents(true);
    row->addWidget(logoLabel);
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
    baudRateCombo = dropDownList(group, "baudRateCombo", Vocab::baudRates());
    slaveAddressEdit = filteredEdit(group, "slaveAddressEdit", defaults.slaveAddress, KeyClass::Digits, 3);
    masterTimeoutCombo = dropDownList(group, "masterTimeoutCombo", Vocab::masterTimeouts());
    pollPeriodEdit = filteredEdit(group, "pollPeriodEdit", defaults.pollPeriod, KeyClass::Digits, 2);
    slaveModeRadio = named(new QRadioButton(QStringLiteral("Slave"), group), "slaveModeRadio");
    masterModeRadio = named(new QRadioButton(QStringLiteral("Master"), group), "masterModeRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(slaveModeRadio);
    pair->addButton(masterModeRadio);
    slaveModeRadio->setChecked(true);
    highRegFirstCheck = named(new QCheckBox(QStringLiteral("High reg first"), group), "highRegFirstCheck");
    highRegFirstCheck->setLayoutDirection(Qt::RightToLeft);
    highRegFirstCheck->setChecked(defaults.highRegFirst);
    masterTimeoutCombo->setEnabled(false);
    pollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Baud Rate (8-N-1)")), 0, 0);
    grid->addWidget(baudRateCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address when Slave 1..247")), 1, 0);
    grid->addWidget(slaveAddressEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout when Master (ms)")), 2, 0);
    grid->addWidget(masterTimeoutCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period when Master (s) 0..60")), 3, 0);
    grid->addWidget(pollPeriodEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("This device is ModBus")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(slaveModeRadio);
    radios->addWidget(masterModeRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(highRegFirstCheck, 5, 0, Qt::AlignLeft);
    return group;
}

QWidget *MainWindow::createLonGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("LON settings")), "lonSettingsGroup");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    const LonSettings defaults;
    gatewaySubnetEdit = filteredEdit(group, "gatewaySubnetEdit", defaults.gatewaySubnet, KeyClass::Digits, 3);
    gatewayNodeEdit = filteredEdit(group, "gatewayNodeEdit", defaults.gatewayNode, KeyClass::Digits, 3);
    domainLengthCombo = dropDownList(group, "domainLengthCombo", Vocab::domainLengths());
    domainIdEdit = filteredEdit(group, "domainIdEdit", defaults.DomainId, KeyClass::Hex, 2);
    subnetNodeRadio = named(new QRadioButton(QStringLiteral("Subnet/Node"), group), "subnetNodeRadio");
    neuronIdRadio = named(new QRadioButton(QStringLiteral("Neuron ID"), group), "neuronIdRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(subnetNodeRadio);
    pair->addButton(neuronIdRadio);
    subnetNodeRadio->setChecked(true);
    bufferingCheck = named(new QCheckBox(QStringLiteral("Buffering"), group), "bufferingCheck");
    bufferingCheck->setLayoutDirection(Qt::RightToLeft);
    lonPollPeriodEdit = filteredEdit(group, "lonPollPeriodEdit", defaults.lonPollPeriod, KeyClass::Digits, 4);
    lonPollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Subnet")), 0, 0);
    grid->addWidget(gatewaySubnetEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Node")), 1, 0);
    grid->addWidget(gatewayNodeEdit, 1, 1);
    // "Lenght" is the caption engineers know from the gateway's documentation; kept as it is spelled.
    grid->addWidget(new QLabel(QStringLiteral("Lenght")), 2, 0);
    grid->addWidget(domainLengthCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Domain ID (HEX)")), 3, 0);
    grid->addWidget(domainIdEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Addressing:")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(subnetNodeRadio);
    radios->addWidget(neuronIdRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(bufferingCheck, 5, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period (ms) 50..2500")), 6, 0);
    grid->addWidget(lonPollPeriodEdit, 6, 1);
    return group;
}

QWidget *MainWindow::createDeviceTab()
{
    auto *tab = named(new QWidget, "deviceTab");
    auto *settings = new QVBoxLayout;
    settings->addWidget(createModbusGroup());
    settings->addWidget(createLonGroup());
    settings->addStretch();

    m_deviceModel = new TableModel(m_project.DeviceList, this);
    deviceGrid = named(new GridView(GridKind::DeviceList, tab), "deviceGrid");
    deviceGrid->setTableModel(m_deviceModel);
    addButton =
        commandButton(QStringLiteral("Add"), "addButton", QStringLiteral("Add a device"), &MainWindow::addDevice);
    deleteButton = commandButton(QStringLiteral("Delete"), "deleteButton",
                                 QStringLiteral("Delete the selected device with its NVs"), &MainWindow::deleteDevice);
    importXifButton =
        commandButton(QStringLiteral("Import XIF"), "importXifButton",
                      QStringLiteral("Read the selected device's XIF file into the NV list"), &MainWindow::importXif);
    discoverButton = commandButton(QStringLiteral("Discover"), "discoverButton",
                                   QStringLiteral("Read the selected device's identity through its service pin"),
                                   &MainWindow::discoverDevice);
    commissionButton = commandButton(QStringLiteral("Commission"), "commissionButton",
                                     QStringLiteral("Commission the discovered device"), &MainWindow::commissionDevice);
    commissionButton->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {addButton, deleteButton, importXifButton, discoverButton, commissionButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(deviceGrid, 1);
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
    m_nvModel = new TableModel(m_project.NvList, this);
    nvGrid = named(new GridView(GridKind::NvList, tab), "nvGrid");
    nvGrid->setTableModel(m_nvModel);
    acceptNvButton =
        commandButton(QStringLiteral("Accept NV"), "acceptNvButton",
                      QStringLiteral("Copy the NVs marked blue into the Project list"), &MainWindow::acceptNvs);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(acceptNvButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(nvGrid, 1);
    layout->addLayout(buttons);
    return tab;
}

QWidget *MainWindow::createProjectTab()
{
    auto *tab = named(new QWidget, "projectTab");
    m_projectModel = new TableModel(m_project.ProjectList, this);
    projectGrid = named(new GridView(GridKind::ProjectList, tab), "projectGrid");
    projectGrid->setTableModel(m_projectModel);
    m_editing = new ProjectListEditing(m_project, projectGrid, this);
    removeNvButton =
        commandButton(QStringLiteral("Remove NV"), "removeNvButton",
                      QStringLiteral("Remove the rows marked red from the Project list"), &MainWindow::removeNvs);
    upButton = commandButton(QStringLiteral("Up"), "upButton", QStringLiteral("Move the selected rows up"),
                             &MainWindow::moveRowsUp);
    downButton = commandButton(QStringLiteral("Down"), "downButton", QStringLiteral("Move the selected rows down"),
                               &MainWindow::moveRowsDown);
    lonVariableCount = named(new QLabel(QStringLiteral("0")), "lonVariableCount");
    modbusRegisterCount = named(new QLabel(QStringLiteral("0")), "modbusRegisterCount");
    for (QLabel *counter : {lonVariableCount, modbusRegisterCount})
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("LON-variables:")));
    bottom->addWidget(lonVariableCount);
    bottom->addWidget(new QLabel(QStringLiteral("Modbus-registers:")));
    bottom->addWidget(modbusRegisterCount);
    bottom->addStretch();
    bottom->addWidget(removeNvButton);
    bottom->addWidget(upButton);
    bottom->addWidget(downButton);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(projectGrid, 1);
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
             (deviceGrid->fontMetrics().horizontalAdvance(QStringLiteral("80:00:0A:51:0C:04:04:10")) + 8)
                 / double(deviceListColumns().at(DevCol::ProgramId).width));
    for (GridView *grid : {deviceGrid, nvGrid, projectGrid})
        grid->setWidthScale(scale);
    auto widths = [](const QList<ColumnInfo> &columns) {
        QList<int> list;
        for (const ColumnInfo &c : columns)
            list.append(c.width);
        return list;
    };
    deviceGrid->setColumnWidths(widths(deviceListColumns()));
    nvGrid->setColumnWidths(widths(nvListColumns()));
    projectGrid->setColumnWidths(widths(projectListColumns()));
    // The marker column is as wide as a row is high.
    nvGrid->setColumnWidth(0, 18);
    projectGrid->setColumnWidth(0, 18);
    projectGrid->setColumnShown(PrjCol::SlaveNo, -1);
    m_loadingSettings = true;
    baudRateCombo->setCurrentIndex(3);
    masterTimeoutCombo->setCurrentIndex(6);
    domainLengthCombo->setCurrentIndex(0);
    m_loadingSettings = false;
    m_deviceModel->sync();
    m_nvModel->sync();
    m_projectModel->sync();
    // Making the first cell current before the grids had their size may have scrolled them.
    for (GridView *grid : {deviceGrid, nvGrid, projectGrid}) {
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
        return deviceGrid;
    case 1:
        return nvGrid;
    case 2:
        return projectGrid;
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
