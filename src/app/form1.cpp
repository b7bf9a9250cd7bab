// TForm1: construction and layout of the main window.
#include "form1.h"

#include "form3.h"
#include "form1_outlets.h"
#include "gui_outlets.h"
#include "icons.h"
#include "link/gateway_link.h"
#include "link_taps.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "traffic_panel.h"
#include "model/vocabularies.h"
#include "views/fault.h"
#include "views/form6.h"
#include "views/grid_view.h"
#include "views/key_filter.h"
#include "views/project_list_editing.h"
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
// The client size the layout was made for; the constructor grows it to minimumSizeHint where the
// contents need more.
constexpr QSize kClientSize(1018, 450);

// The port list fills itself from the system each time it drops down.
class TPortComboBox : public QComboBox
{
public:
    // Called just before the list pops up, so the items shown are the ones it has just filled in;
    // when empty, the popup shows the list as it is.
    std::function<void()> dropDown;
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (dropDown)
            dropDown();
        QComboBox::showPopup();
    }
};

// Sets the object name and returns the same widget, so creating, naming and storing fit in one
// expression.
template<typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The key filter limits which keys and how many characters are taken; the starting text goes in
// through TKeyFilter::SetEditText. The width fits twelve '0' digits plus 8 pixels, e.g. 12 × 7 + 8
// = 92 pixels for a 7-pixel digit.
QLineEdit *filteredEdit(QWidget *parent, const char *name, const QString &text, TKeyClass keys, int maxLength)
{
    auto *edit = named(new QLineEdit(parent), name);
    InstallKeyFilter(edit, keys, maxLength);
    TKeyFilter::SetEditText(edit, text);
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

// Order matters: the tabs create the grids, models and m_editing that the later steps use, e.g.
// openAutoEnumeration is set on the m_editing made in createProjectTab.
TForm1::TForm1(IMessageOutlets &boxes, IFileDialogs &dialogs, QWidget *parent)
    : QMainWindow(parent)
    , m_boxes(boxes)
    , m_dialogs(dialogs)
    , m_outlets(std::make_unique<TWindowOutlets>(*this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KORVEX Tool 1.2"));
    setWindowIcon(Icons::Application());
    // From here on, faults passed to the fault handler appear as error boxes; the lambda holds
    // this, so the destructor clears it first.
    SetFaultHandler([this](const QString &message) { m_boxes.showError(message); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(createToolBars());
    PageControl1 = named(new QTabWidget(central), "PageControl1");
    PageControl1->setTabPosition(QTabWidget::East);
    PageControl1->addTab(createDeviceTab(), QStringLiteral("Device list"));
    PageControl1->addTab(createNvTab(), QStringLiteral("NV list"));
    PageControl1->addTab(createProjectTab(), QStringLiteral("Project list"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);
    m_statusLabel = named(new QLabel(statusBar()), "StatusBar1Text");
    statusBar()->addWidget(m_statusLabel, 1);
    m_progress = named(new QProgressBar(statusBar()), "DownloadProgress");
    // Qt replaces %v by the bar's value and %m by its maximum, e.g. "120 of 4000 lines".
    m_progress->setFormat(QStringLiteral("%v of %m lines"));
    // Fixed to the width of five-digit counts plus 40 pixels, so the bar keeps its size as the
    // numbers grow.
    m_progress->setFixedWidth(m_progress->fontMetrics().horizontalAdvance(QStringLiteral("00000 of 00000 lines")) + 40);
    m_progress->hide();
    statusBar()->addWidget(m_progress);

    connectSettings();
    connectGrids();

    // The dialogs are created once, after the main window, and live as long as it.
    m_form3 = std::make_unique<TForm3>(this);
    // Applies to StringGrid1's current row. A successful Add enables both Import XIF and Discover;
    // the tables are refreshed whether or not apply succeeded, with false passed to refreshTables.
    m_form3->applyDevice = [this](TDeviceDialogMode mode, const TDeviceFields &fields) {
        const bool done = m_project.ApplyDevice(mode, fields, StringGrid1->currentTableRow(), *m_outlets);
        if (done && mode == TDeviceDialogMode::Add) {
            btnImportXif->setEnabled(true);
            btnDiscover->setEnabled(true);
        }
        refreshTables(false);
        return done;
    };
    // Made after the device dialog and before TForm6; the destructor tears it down before the
    // central widget goes.
    createLinkSide();
    m_form6 = std::make_unique<TForm6>(*m_outlets, this);
    connect(m_form6.get(), &TForm6::projectListChanged, this, [this] { refreshTables(false); });
    m_editing->openAutoEnumeration = [this](int top, int bottom) { m_form6->execFor(m_project, top, bottom); };

    FormShow();
    // The window opens at its client size or the size its contents need, whichever is larger.
    resize(kClientSize.expandedTo(minimumSizeHint()));
    // Centres the window on its screen's available area; with no screen it stays where the window
    // system placed it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    // The handler's lambda captures this, so it is cleared before any member is destroyed.
    SetFaultHandler({});
    destroyLinkSide();
    // The grids read the project while they are torn down; they go before the project does.
    delete takeCentralWidget();
    // Though parented to the window, the models are deleted here, after the grids that read them;
    // QObject's own teardown of children would come only after the members are gone.
    delete m_deviceModel;
    delete m_nvModel;
    delete m_projectModel;
}

QWidget *TForm1::createToolBars()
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
    // The tool tip adds the shortcut in the platform's notation when there is one, e.g. "Open
    // Project (Ctrl+O)" where Ctrl is shown so. The tool button is named and fixed at 39 by 38,
    // and triggering runs the handler through runCommand, so every toolbar command gets the same
    // fault handling and refresh.
    auto makeAction = [this](QToolBar *tools, int icon, const QString &hint, const QKeySequence &keys,
                             const char *buttonName, void (TForm1::*handler)()) {
        auto *action = new QAction(Icons::Tool(icon), hint, this);
        action->setToolTip(
            keys.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
        if (!keys.isEmpty())
            action->setShortcut(keys);
        tools->addAction(action);
        tools->widgetForAction(action)->setObjectName(QLatin1String(buttonName));
        tools->widgetForAction(action)->setFixedSize(39, 38);
        connect(action, &QAction::triggered, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
        return action;
    };

    ToolBar1 = makeBar("ToolBar1");
    actOpenPrj = makeAction(ToolBar1, Icons::OpenProject, QStringLiteral("Open Project"),
                            QKeySequence(Qt::CTRL | Qt::Key_O), "btnLoadPrj", &TForm1::btnOpenPrjClick);
    actSavePrj = makeAction(ToolBar1, Icons::SaveProject, QStringLiteral("Save Project"),
                            QKeySequence(Qt::CTRL | Qt::Key_S), "btnSavePrj", &TForm1::btnSavePrjClick);
    actBuild = makeAction(ToolBar1, Icons::CompileProject, QStringLiteral("Compile Project"), QKeySequence(Qt::Key_F9),
                          "btnBuild", &TForm1::btnBuildClick);
    ToolBar1->addSeparator();
    row->addWidget(ToolBar1);

    auto *portLabel = new QLabel(QStringLiteral("Serial Port:"), bar);
    auto *ports = named(new TPortComboBox(bar), "ComboBox4");
    ports->setMinimumContentsLength(10);
    ports->setToolTip(QStringLiteral("The serial port of the gateway"));
    // The port refill runs as a command, so a fault while listing ports is shown and the tables
    // are refreshed as for any button.
    ports->dropDown = [this] { runCommand([this] { ComboBox4DropDown(); }); };
    ComboBox4 = ports;
    portLabel->setBuddy(ComboBox4);
    row->addWidget(portLabel);
    row->addWidget(ComboBox4);

    ToolBar2 = makeBar("ToolBar2");
    actLoadCfg =
        makeAction(ToolBar2, Icons::LoadCfg, QStringLiteral("Load CFG"), {}, "ToolButton3", &TForm1::ToolButton3Click);
    actReset = makeAction(ToolBar2, Icons::ResetGateway, QStringLiteral("Reset KORVEX"), {}, "btnReset",
                          &TForm1::btnResetClick);
    // Made by hand rather than by makeAction: it is checkable, and no handler is connected here,
    // so its toggle does not go through runCommand in this function.
    actTraffic = new QAction(Icons::Tool(Icons::SerialTraffic), QStringLiteral("Serial traffic"), this);
    actTraffic->setCheckable(true);
    actTraffic->setToolTip(QStringLiteral("Show the frames sent to and received from the gateway"));
    ToolBar2->addAction(actTraffic);
    ToolBar2->widgetForAction(actTraffic)->setObjectName(QStringLiteral("btnTraffic"));
    ToolBar2->widgetForAction(actTraffic)->setFixedSize(39, 38);
    row->addWidget(ToolBar2);
    row->addStretch(1);

    Image1 = named(new QLabel(bar), "Image1");
    Image1->setPixmap(Icons::Logo());
    Image1->setFixedSize(88, 30);
    Image1->setScaledContents(true);
    row->addWidget(Image1);
    return bar;
}

// Made without a parent; the layout it joins reparents it to the tab. Clicks run the handler
// through runCommand, as the toolbar actions do.
QPushButton *TForm1::commandButton(const QString &caption, const char *name, const QString &tip,
                                   void (TForm1::*handler)())
{
    auto *button = named(new QPushButton(caption), name);
    button->setToolTip(tip);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    return button;
}

QWidget *TForm1::createModbusGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("ModBus settings")), "GroupBox1");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    // The edits' and check box's starting values come from a default-constructed TModbusSettings.
    const TModbusSettings defaults;
    ComboBox1 = dropDownList(group, "ComboBox1", Vocab::BaudRates());
    Edit1 = filteredEdit(group, "Edit1", defaults.SlaveAddress, TKeyClass::Digits, 3);
    ComboBox2 = dropDownList(group, "ComboBox2", Vocab::MasterTimeouts());
    Edit2 = filteredEdit(group, "Edit2", defaults.PollPeriod, TKeyClass::Digits, 2);
    rbSlave = named(new QRadioButton(QStringLiteral("Slave"), group), "rbSlave");
    rbMaster = named(new QRadioButton(QStringLiteral("Master"), group), "rbMaster");
    // The button group, a child of the box, makes Slave and Master exclusive and is deleted with
    // it; Slave starts checked.
    auto *pair = new QButtonGroup(group);
    pair->addButton(rbSlave);
    pair->addButton(rbMaster);
    rbSlave->setChecked(true);
    CheckBox1 = named(new QCheckBox(QStringLiteral("High reg first"), group), "CheckBox1");
    // Right to left puts the check box's box after its text.
    CheckBox1->setLayoutDirection(Qt::RightToLeft);
    CheckBox1->setChecked(defaults.HighRegFirst);
    // The timeout and poll period, labelled as Master settings, start disabled while Slave is
    // checked.
    ComboBox2->setEnabled(false);
    Edit2->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Baud Rate (8-N-1)")), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address when Slave 1..247")), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout when Master (ms)")), 2, 0);
    grid->addWidget(ComboBox2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period when Master (s) 0..60")), 3, 0);
    grid->addWidget(Edit2, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("This device is ModBus")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(rbSlave);
    radios->addWidget(rbMaster);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(CheckBox1, 5, 0, Qt::AlignLeft);
    return group;
}

QWidget *TForm1::createLonGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("LON settings")), "GroupBox2");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    const TLonSettings defaults;
    Edit3 = filteredEdit(group, "Edit3", defaults.GatewaySubnet, TKeyClass::Digits, 3);
    Edit4 = filteredEdit(group, "Edit4", defaults.GatewayNode, TKeyClass::Digits, 3);
    ComboBox3 = dropDownList(group, "ComboBox3", Vocab::DomainLengths());
    Edit5 = filteredEdit(group, "Edit5", defaults.DomainId, TKeyClass::Hex, 2);
    rbSubnetNode = named(new QRadioButton(QStringLiteral("Subnet/Node"), group), "rbSubnetNode");
    rbNeuronID = named(new QRadioButton(QStringLiteral("Neuron ID"), group), "rbNeuronID");
    auto *pair = new QButtonGroup(group);
    pair->addButton(rbSubnetNode);
    pair->addButton(rbNeuronID);
    rbSubnetNode->setChecked(true);
    chbBuffering = named(new QCheckBox(QStringLiteral("Buffering"), group), "chbBuffering");
    chbBuffering->setLayoutDirection(Qt::RightToLeft);
    Edit6 = filteredEdit(group, "Edit6", defaults.LonPollPeriod, TKeyClass::Digits, 4);
    // The LON poll period edit starts disabled, with Buffering unchecked.
    Edit6->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Subnet")), 0, 0);
    grid->addWidget(Edit3, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Node")), 1, 0);
    grid->addWidget(Edit4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Lenght")), 2, 0);
    grid->addWidget(ComboBox3, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Domain ID (HEX)")), 3, 0);
    grid->addWidget(Edit5, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Addressing:")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(rbSubnetNode);
    radios->addWidget(rbNeuronID);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(chbBuffering, 5, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period (ms) 50..2500")), 6, 0);
    grid->addWidget(Edit6, 6, 1);
    return group;
}

QWidget *TForm1::createDeviceTab()
{
    auto *tab = named(new QWidget, "TabSheet1");
    auto *settings = new QVBoxLayout;
    settings->addWidget(createModbusGroup());
    settings->addWidget(createLonGroup());
    settings->addStretch();

    m_deviceModel = new TTableModel(m_project.DeviceList, this);
    StringGrid1 = named(new TGridView(TGridKind::DeviceList, tab), "StringGrid1");
    StringGrid1->setTableModel(m_deviceModel);
    btnAdd = commandButton(QStringLiteral("Add"), "btnAdd", QStringLiteral("Add a device"), &TForm1::btnAddClick);
    btnDelete = commandButton(QStringLiteral("Delete"), "btnDelete",
                              QStringLiteral("Delete the selected device with its NVs"), &TForm1::btnDeleteClick);
    btnImportXif = commandButton(QStringLiteral("Import XIF"), "btnImportXif",
                                 QStringLiteral("Read the selected device's XIF file into the NV list"),
                                 &TForm1::btnImportXifClick);
    btnDiscover = commandButton(QStringLiteral("Discover"), "btnDiscover",
                                QStringLiteral("Read the selected device's identity through its service pin"),
                                &TForm1::btnDiscoverClick);
    btnComission = commandButton(QStringLiteral("Commission"), "btnComission",
                                 QStringLiteral("Commission the discovered device"), &TForm1::btnComissionClick);
    // Commission starts disabled; a successful Add enables Import XIF and Discover but not
    // Commission.
    btnComission->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnDelete, btnImportXif, btnDiscover, btnComission})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(StringGrid1, 1);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(settings);
    // The settings column sits left of the grid column, which takes all spare width through
    // stretch 1.
    layout->addLayout(right, 1);
    return tab;
}

QWidget *TForm1::createNvTab()
{
    auto *tab = named(new QWidget, "TabSheet2");
    m_nvModel = new TTableModel(m_project.NvList, this);
    StringGrid2 = named(new TGridView(TGridKind::NvList, tab), "StringGrid2");
    StringGrid2->setTableModel(m_nvModel);
    btnNvToPrj =
        commandButton(QStringLiteral("Accept NV"), "btnNvToPrj",
                      QStringLiteral("Copy the NVs marked blue into the Project list"), &TForm1::btnNvToPrjClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNvToPrj);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(StringGrid2, 1);
    layout->addLayout(buttons);
    return tab;
}

QWidget *TForm1::createProjectTab()
{
    auto *tab = named(new QWidget, "TabSheet3");
    m_projectModel = new TTableModel(m_project.ProjectList, this);
    StringGrid3 = named(new TGridView(TGridKind::ProjectList, tab), "StringGrid3");
    StringGrid3->setTableModel(m_projectModel);
    m_editing = new TProjectListEditing(m_project, StringGrid3, this);
    btnNvFromPrj =
        commandButton(QStringLiteral("Remove NV"), "btnNvFromPrj",
                      QStringLiteral("Remove the rows marked red from the Project list"), &TForm1::btnNvFromPrjClick);
    btnUp =
        commandButton(QStringLiteral("Up"), "btnUp", QStringLiteral("Move the selected rows up"), &TForm1::btnUpClick);
    btnDown = commandButton(QStringLiteral("Down"), "btnDown", QStringLiteral("Move the selected rows down"),
                            &TForm1::btnDownClick);
    labLonVar = named(new QLabel(QStringLiteral("0")), "labLonVar");
    labMbReg = named(new QLabel(QStringLiteral("0")), "labMbReg");
    // Each counter reserves room for six digits, so the row does not shift as the counts change.
    for (QLabel *counter : {labLonVar, labMbReg})
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("LON-variables:")));
    bottom->addWidget(labLonVar);
    bottom->addWidget(new QLabel(QStringLiteral("Modbus-registers:")));
    bottom->addWidget(labMbReg);
    bottom->addStretch();
    bottom->addWidget(btnNvFromPrj);
    bottom->addWidget(btnUp);
    bottom->addWidget(btnDown);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(StringGrid3, 1);
    layout->addLayout(bottom);
    return tab;
}

void TForm1::FormShow()
{
    // The headers are written into the project tables before the models are synced below.
    m_project.WriteHeaders();
    // The widths were laid out for a narrower font than most desktops use: a Program ID, the
    // widest text of fixed form, sets how much wider the data columns become.
    const double scale =
        qMax(1.0,
             (StringGrid1->fontMetrics().horizontalAdvance(QStringLiteral("80:00:0A:51:0C:04:04:10")) + 8)
                 / double(DeviceListColumns().at(DevCol::ProgramId).width));
    // One scale for all three grids, measured with StringGrid1's font.
    for (TGridView *grid : {StringGrid1, StringGrid2, StringGrid3})
        grid->setWidthScale(scale);
    auto widths = [](const QList<TColumnInfo> &columns) {
        QList<int> list;
        for (const TColumnInfo &c : columns)
            list.append(c.width);
        return list;
    };
    StringGrid1->setColumnWidths(widths(DeviceListColumns()));
    StringGrid2->setColumnWidths(widths(NvListColumns()));
    StringGrid3->setColumnWidths(widths(ProjectListColumns()));
    // The marker column is as wide as a row is high.
    StringGrid2->setColumnWidth(0, 18);
    StringGrid3->setColumnWidth(0, 18);
    // The SlaveNo column starts hidden; -1 is the width passed for that.
    StringGrid3->setColumnShown(PrjCol::SlaveNo, -1);
    // The flag is true only while the three starting selections are made, so code that reads
    // m_loadingSettings sees them as a load, not as user edits.
    m_loadingSettings = true;
    ComboBox1->setCurrentIndex(3);
    ComboBox2->setCurrentIndex(6);
    ComboBox3->setCurrentIndex(0);
    m_loadingSettings = false;
    // Synced after the headers, widths and settings are in place, so the first sync shows the
    // finished layout.
    m_deviceModel->sync();
    m_nvModel->sync();
    m_projectModel->sync();
    // Making the first cell current before the grids had their size may have scrolled them.
    for (TGridView *grid : {StringGrid1, StringGrid2, StringGrid3}) {
        grid->scrollToTop();
        grid->horizontalScrollBar()->setValue(0);
    }
}

QString TForm1::statusText() const
{
    return m_statusLabel->text();
}

TGridView *TForm1::grid(int tab) const
{
    // Tab index to grid, in PageControl1's tab order; any other index gives nullptr.
    switch (tab) {
    case 0:
        return StringGrid1;
    case 1:
        return StringGrid2;
    case 2:
        return StringGrid3;
    default:
        return nullptr;
    }
}

void TForm1::runCommand(const std::function<void()> &command)
{
    // RunGuarded returns whether the command finished without a fault; the refresh is guarded too,
    // so a fault while refreshing is caught, and it is told whether the command completed.
    const bool completed = RunGuarded(command);
    // What a failed command wrote before its fault stays, so the views follow in any case; a cell
    // fault was just shown and is not shown twice.
    RunGuarded([&] { refreshTables(completed); });
}
