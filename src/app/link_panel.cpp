#include "link_panel.h"

#include "command_runner.h"
#include "dialogs/new_device_wizard.h"
#include "file_places.h"
#include "link/gateway_link.h"
#include "link_taps.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "model/marking.h"
#include "status_line.h"
#include "traffic_panel.h"
#include "user_settings.h"
#include "views/fault.h"
#include "views/icons.h"
#include "views/traffic_log.h"
#include "widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace {
const QString kFastDownloadKey = QStringLiteral("Link/FastDownload");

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

// A check box for a checkable action wherever the action is shown: on the tool bar, and in the
// tool bar's menu of the actions it has no room for.
class CheckBoxAction : public QWidgetAction
{
public:
    CheckBoxAction(const QString &text, const char *boxName, QObject *parent)
        : QWidgetAction(parent)
        , m_boxName(boxName)
    {
        setText(text);
        setCheckable(true);
    }

protected:
    QWidget *createWidget(QWidget *parent) override
    {
        auto *box = named(new QCheckBox(text(), parent), m_boxName);
        box->setToolTip(toolTip());
        box->setChecked(isChecked());
        connect(box, &QCheckBox::toggled, this, &QAction::setChecked);
        connect(this, &QAction::toggled, box, &QCheckBox::setChecked);
        return box;
    }

private:
    const char *m_boxName;
};

// The list names every port in one form: by its device path, as the paths given with --port are
// ("/dev/ttyUSB0", where the system names the port "ttyUSB0"), and on Windows by name ("COM3").
QString shownPortName(const SerialPortInfo &port)
{
#ifdef Q_OS_WIN
    return port.name;
#else
    return port.name.startsWith(QLatin1Char('/')) ? port.name : QStringLiteral("/dev/") + port.name;
#endif
}
} // namespace

// The link panel as the link sees it. Before anything is shown the window catches up with the
// link, so a box never stands over a progress bar of a download that has already ended. A download
// reports every line (dozens a second); the status text and the progress bar follow at most ten
// times a second, and the last state always shows. A download starting or ending shows at once.
class LinkPanel::Outlets : public ILinkOutlets
{
public:
    static constexpr int kRepaintIntervalMs = 100;

    Outlets(LinkPanel &panel, IMessageOutlets &boxes, StatusLine &status, FilePlaces &files)
        : m_panel(panel)
        , m_boxes(boxes)
        , m_status(status)
        , m_files(files)
    {
        m_later.setSingleShot(true);
        QObject::connect(&m_later, &QTimer::timeout, [this] { showNow(); });
    }

    // The window catches up with the link now, or within the repaint interval.
    void followSoon()
    {
        const bool startsOrEnds = m_panel.m_link && m_panel.m_link->dataFileOpen() == m_panel.m_progress->isHidden();
        const qint64 since = m_shown.isValid() ? m_shown.elapsed() : kRepaintIntervalMs;
        if (startsOrEnds || since >= kRepaintIntervalMs)
            showNow();
        else if (!m_later.isActive())
            m_later.start(int(kRepaintIntervalMs - since));
    }
    void showNow()
    {
        m_later.stop();
        m_shown.start();
        m_status.flush();
        showLinkState();
    }
    // The Device list cells the link wrote and the download progress bar, as the link has them now.
    void showLinkState()
    {
        if (!m_panel.m_link)
            return;
        emit m_panel.deviceCellsChanged();
        // Lines acknowledged of lines to send, for as long as the data file is open.
        QProgressBar *progress = m_panel.m_progress;
        const bool downloading = m_panel.m_link->dataFileOpen();
        progress->setVisible(downloading);
        if (downloading) {
            const int total = m_panel.m_link->lineCount();
            progress->setRange(0, total);
            progress->setValue(std::min<int>(m_panel.m_link->lineIndex(), total));
        }
    }

    void showError(const Error &error) override
    {
        showNow();
        m_boxes.showError(error);
    }
    bool askWarning(const QString &text) override
    {
        showNow();
        return m_boxes.askWarning(text);
    }
    void showInformation(const QString &text) override
    {
        showNow();
        m_boxes.showInformation(text);
    }
    void setStatusText(const QString &text) override
    {
        m_status.showSoon(text);
        followSoon();
    }
    QString statusText() const override { return m_status.text(); }
    QString selectedPortName() const override
    {
        return m_panel.m_portCombo->currentIndex() >= 0 ? m_panel.m_portCombo->currentText() : QString();
    }

    void setLoadCfgEnabled(bool enabled) override { m_panel.m_loadCfgAction->setEnabled(enabled); }
    void setDiscoverEnabled(bool enabled) override { m_panel.m_discoverButton->setEnabled(enabled); }
    void setCommissionEnabled(bool enabled) override { m_panel.m_commissionButton->setEnabled(enabled); }

    QString chooseDataFile() override
    {
        showNow();
        // The open dialog is shared with Open Project and Import XIF and keeps the last file picked.
        return m_files.chooseDataFile();
    }

    void showWizard(const QString &deviceLabel) override { m_panel.m_wizard->showFor(deviceLabel); }
    void closeWizard() override { m_panel.m_wizard->closeQuietly(); }
    bool isWizardShown() const override { return m_panel.m_wizard->isVisible(); }

    int currentDeviceRow() const override { return m_panel.currentDeviceRow ? m_panel.currentDeviceRow() : -1; }
    void beep() override
    {
        if (m_panel.m_beep)
            m_panel.m_beep();
    }

private:
    LinkPanel &m_panel;
    IMessageOutlets &m_boxes;
    StatusLine &m_status;
    FilePlaces &m_files;
    QTimer m_later;        // the next catch-up, when the last was less than the interval ago
    QElapsedTimer m_shown; // since the last catch-up
};

LinkPanel::LinkPanel(Project &project, IMessageOutlets &boxes, IMessageOutlets &outlets, StatusLine &status,
                     FilePlaces &files, ICommandRunner &commands, QMainWindow *window, ISerialPort *port,
                     IOneShotTimer *linkTimer)
    : QObject(nullptr)
    , m_project(project)
    , m_commands(commands)
    , m_window(window)
    , m_qtPort(std::make_unique<QtSerialPort>())
    , m_frameSilence(std::make_unique<QtOneShotTimer>())
    , m_qtTimer(std::make_unique<QtOneShotTimer>())
{
    m_portLabel = new QLabel(QStringLiteral("Serial Port:"));
    auto *ports = named(new PortComboBox, "portCombo");
    ports->setMinimumContentsLength(10);
    ports->setToolTip(QStringLiteral("The serial port of the gateway"));
    ports->dropDown = [this] { m_commands.runCommand([this] { refreshPortList(); }); };
    m_portCombo = ports;
    m_portLabel->setBuddy(m_portCombo);
    m_toolBar = createToolBar();

    m_discoverButton = commandButton(commands, QStringLiteral("Discover"), "discoverButton",
                                     QStringLiteral("Read the selected device's identity through its service pin"),
                                     [this] { discoverDevice(); });
    m_commissionButton =
        commandButton(commands, QStringLiteral("Commission"), "commissionButton",
                      QStringLiteral("Commission the discovered device"), [this] { commissionDevice(); });
    m_commissionButton->setEnabled(false);

    m_progress = named(new QProgressBar, "DownloadProgress");
    m_progress->setFormat(QStringLiteral("%v of %m lines"));
    m_progress->setFixedWidth(m_progress->fontMetrics().horizontalAdvance(QStringLiteral("00000 of 00000 lines")) + 40);
    m_progress->hide();

    m_wizard = std::make_unique<NewDeviceWizard>(window);
    m_tap = std::make_unique<TappedSerialPort>(port ? *port : *m_qtPort, *m_frameSilence);
    m_linkTimer = std::make_unique<NotifyingTimer>(linkTimer ? *linkTimer : *m_qtTimer);
    m_outlets = std::make_unique<Outlets>(*this, boxes, status, files);
    m_link = std::make_unique<GatewayLink>(m_project, *m_tap, *m_linkTimer, *m_outlets);
    m_listPorts = [this] { return m_qtPort->availablePorts(); };
    m_beep = [] { QApplication::beep(); };

    m_tap->setAfterEvent([this] { afterLinkEvent(); });
    m_linkTimer->setAfterTick([this] { afterLinkEvent(); });
    m_wizard->onUserClose = [this] {
        runGuarded([this] { m_link->cancelDiscovery(); });
        followLink();
    };

    m_trafficLog = std::make_unique<TrafficLog>();
    m_tap->setFrameSink([this](TrafficFrame frame) { m_trafficLog->append(std::move(frame)); });
    m_trafficPanel = new TrafficPanel(*m_trafficLog, outlets, files.dialogs(), window);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_trafficPanel);
    m_trafficPanel->hide();
    connect(m_trafficAction, &QAction::toggled, this, &LinkPanel::showTrafficPanel);
    // Closed by its own close box, or opened with the window's remembered layout: the tool button
    // follows.
    connect(m_trafficPanel->toggleViewAction(), &QAction::toggled, m_trafficAction, &QAction::setChecked);
}

LinkPanel::~LinkPanel()
{
    m_wizard->onUserClose = {};
    m_link.reset();
    // The panel shows the log: it goes first.
    delete m_trafficPanel;
    m_trafficPanel = nullptr;
    m_outlets.reset();
    m_linkTimer.reset();
    m_qtTimer.reset();
    m_tap.reset();
    m_frameSilence.reset();
    m_qtPort.reset();
}

QToolBar *LinkPanel::createToolBar()
{
    QToolBar *tools = toolBar(nullptr, "linkToolBar");
    auto command = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { m_commands.runCommand(handler); });
    };
    m_loadCfgAction = toolAction(Icons::tool(Icons::LoadCfg), QStringLiteral("Load CFG"), {}, this);
    addToolButton(tools, m_loadCfgAction, "loadCfgButton");
    command(m_loadCfgAction, [this] { loadCfg(); });
    // The download pace is the user's choice, kept in the user's settings, not in the project.
    m_fastDownloadAction = new CheckBoxAction(QStringLiteral("Fast"), "fastDownloadCheck", this);
    m_fastDownloadAction->setToolTip(QStringLiteral("Fast download: take each acknowledgement as soon as it is whole "
                                                    "instead of after 20 ms of silence (back to the standard pace if "
                                                    "the gateway misses a line)"));
    m_fastDownloadAction->setChecked(userSettings()->value(kFastDownloadKey, false).toBool());
    connect(m_fastDownloadAction, &QAction::toggled, this,
            [](bool on) { userSettings()->setValue(kFastDownloadKey, on); });
    tools->addAction(m_fastDownloadAction);
    m_resetAction = toolAction(Icons::tool(Icons::ResetGateway), QStringLiteral("Reset KORVEX"), {}, this);
    addToolButton(tools, m_resetAction, "resetButton");
    command(m_resetAction, [this] { resetGateway(); });
    m_trafficAction = new QAction(Icons::tool(Icons::SerialTraffic), QStringLiteral("Serial traffic"), this);
    m_trafficAction->setCheckable(true);
    m_trafficAction->setToolTip(QStringLiteral("Show the frames sent to and received from the gateway"));
    addToolButton(tools, m_trafficAction, "trafficButton");
    return tools;
}

QList<QWidget *> LinkPanel::topBarWidgets() const
{
    return {m_portLabel, m_portCombo, m_toolBar};
}

QList<QPushButton *> LinkPanel::deviceButtons() const
{
    return {m_discoverButton, m_commissionButton};
}

ISerialPort &LinkPanel::sharedPort() const
{
    return *m_tap;
}

bool LinkPanel::isBusy() const
{
    return !m_link->isIdle() || m_link->dataFileOpen();
}

void LinkPanel::claimPort(const QString &command)
{
    if (portWanted)
        portWanted(command);
    m_link->takePort();
}

bool LinkPanel::isSerialPortOpen() const
{
    return m_tap->isOpen();
}

void LinkPanel::closeWizard()
{
    m_wizard->closeQuietly();
}

void LinkPanel::showTrafficPanel(bool shown)
{
    // The window gives the panel its room below the tabs (PanelRoom).
    if (shown && m_trafficPanel->isHidden())
        m_trafficPanel->show();
    else if (!shown && !m_trafficPanel->isHidden())
        m_trafficPanel->hide();
}

void LinkPanel::followLink()
{
    if (m_outlets)
        m_outlets->followSoon();
}

void LinkPanel::afterLinkEvent()
{
    followLink();
    emit linkEventHandled();
}

// --- The port list ---

void LinkPanel::refreshPortList()
{
    fillPortList();
}

int LinkPanel::portIndex(const QString &port) const
{
    if (port.isEmpty())
        return -1;
    const int index = m_portCombo->findText(port, Qt::MatchExactly);
    // A project saved with the port's short name ("ttyUSB0") finds it under its path.
    return index >= 0 ? index : m_portCombo->findData(port, Qt::UserRole, Qt::MatchExactly);
}

void LinkPanel::fillPortList()
{
    const QString chosen = m_portCombo->currentIndex() >= 0 ? m_portCombo->currentText() : QString();
    QList<SerialPortInfo> ports = m_listPorts ? m_listPorts() : QList<SerialPortInfo>();
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo &a, const SerialPortInfo &b) { return shownPortName(a) < shownPortName(b); });
    const QSignalBlocker block(m_portCombo);
    m_portCombo->clear();
    for (const SerialPortInfo &port : ports) {
        m_portCombo->addItem(shownPortName(port), port.name);
        if (!port.description.isEmpty())
            m_portCombo->setItemData(m_portCombo->count() - 1, port.description, Qt::ToolTipRole);
    }
    for (const QString &path : m_portPaths) {
        if (m_portCombo->findText(path, Qt::MatchExactly) >= 0)
            continue;
        m_portCombo->addItem(path);
        m_portCombo->setItemData(m_portCombo->count() - 1, QStringLiteral("Given on the command line (--port)"),
                                 Qt::ToolTipRole);
    }
    m_portCombo->setCurrentIndex(portIndex(chosen));
}

void LinkPanel::addPortPaths(const QStringList &paths)
{
    for (const QString &path : paths)
        if (!path.isEmpty() && !m_portPaths.contains(path))
            m_portPaths.append(path);
    fillPortList();
    if (m_portCombo->currentIndex() < 0 && !paths.isEmpty())
        m_portCombo->setCurrentIndex(m_portCombo->findText(paths.first(), Qt::MatchExactly));
}

QString LinkPanel::portName() const
{
    return m_portCombo->currentText();
}

void LinkPanel::choosePort(const QString &port)
{
    fillPortList();
    m_portCombo->setCurrentIndex(portIndex(port));
}

// --- Device list rows ---

void LinkPanel::deviceRowSelected(int row)
{
    m_commissionButton->setEnabled(canCommission(m_project, row));
    deviceRowPressed(row);
}

void LinkPanel::followProject()
{
    m_commissionButton->setEnabled(canCommission(m_project, currentDeviceRow ? currentDeviceRow() : -1));
}

void LinkPanel::deviceRowPressed(int row)
{
    if (row >= 1)
        m_discoverButton->setEnabled(true);
}

void LinkPanel::deviceAdded()
{
    m_discoverButton->setEnabled(true);
}

// --- Commands ---

void LinkPanel::loadCfg()
{
    claimPort(QStringLiteral("Load CFG"));
    m_link->startDownload(m_fastDownloadAction->isChecked() ? DownloadPace::Fast : DownloadPace::Standard);
    followLink();
}

void LinkPanel::resetGateway()
{
    claimPort(QStringLiteral("Reset KORVEX"));
    m_link->restartGateway();
    followLink();
}

void LinkPanel::discoverDevice()
{
    claimPort(QStringLiteral("Discover"));
    m_link->startDiscovery();
    followLink();
}

void LinkPanel::commissionDevice()
{
    claimPort(QStringLiteral("Commission"));
    m_link->startCommissioning();
    followLink();
}
