// MainWindow: the serial link - the port list, Load CFG, Reset KORVEX, Discover and Commission, the New
// Device Wizard, the download progress bar and the serial traffic panel. The link's rules are
// GatewayLink's; the window gives it the port, the timer and its outlets, and shows what it says.
#include "main_window.h"

#include "main_window_outlets.h"
#include "dialogs/new_device_wizard.h"
#include "gui_outlets.h"
#include "link/gateway_link.h"
#include "link_taps.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "traffic_panel.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/table_model.h"
#include "views/traffic_log.h"

#include <QCloseEvent>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

void MainWindow::createLinkSide(ISerialPort *port, IOneShotTimer *timer)
{
    m_newDeviceWizard = std::make_unique<NewDeviceWizard>(this);
    m_serial = std::make_unique<QtSerialPort>();
    m_frameSilence = std::make_unique<QtOneShotTimer>();
    m_tap = std::make_unique<TappedSerialPort>(port ? *port : *m_serial, *m_frameSilence);
    m_timer1 = std::make_unique<QtOneShotTimer>();
    m_linkTimer = std::make_unique<NotifyingTimer>(timer ? *timer : *m_timer1);
    m_linkOutlets = std::make_unique<LinkOutlets>(*this);
    m_link = std::make_unique<GatewayLink>(m_project, *m_tap, *m_linkTimer, *m_linkOutlets);
    m_listPorts = [this] { return m_serial->availablePorts(); };
    m_beep = [] { QApplication::beep(); };

    m_tap->setAfterEvent([this] { followLink(); });
    m_linkTimer->setAfterTick([this] { followLink(); });
    m_newDeviceWizard->onUserClose = [this] {
        runGuarded([this] { m_link->cancelDiscovery(); });
        followLink();
    };

    m_trafficLog = std::make_unique<TrafficLog>();
    m_tap->setFrameSink([this](TrafficFrame frame) { m_trafficLog->append(std::move(frame)); });
    m_trafficPanel = new TrafficPanel(*m_trafficLog, *m_outlets, m_dialogs, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_trafficPanel);
    m_trafficPanel->hide();
    connect(m_trafficAction, &QAction::toggled, this, &MainWindow::showTrafficPanel);
    // Closed by its own close box: the tool button follows.
    connect(m_trafficPanel->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
        if (!shown)
            m_trafficAction->setChecked(false);
    });
}

void MainWindow::destroyLinkSide()
{
    if (m_newDeviceWizard)
        m_newDeviceWizard->onUserClose = {};
    m_link.reset();
    // The panel shows the log: it goes first.
    delete m_trafficPanel;
    m_trafficPanel = nullptr;
    m_linkOutlets.reset();
    m_linkTimer.reset();
    m_timer1.reset();
    m_tap.reset();
    m_frameSilence.reset();
    m_serial.reset();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Unsaved changes are asked about; Cancel (or a save that did not happen) keeps the window.
    if (!askToSaveChanges()) {
        event->ignore();
        return;
    }
    // The program ends with its main window; a wizard left open does not keep it running.
    m_newDeviceWizard->closeQuietly();
    QMainWindow::closeEvent(event);
}

bool MainWindow::isSerialPortOpen() const
{
    return m_tap->isOpen();
}

void MainWindow::showTrafficPanel(bool shown)
{
    // The panel gets room of its own below the tabs rather than squeezing the grids; the window
    // gives the room back when the panel closes.
    const int panelHeight = 200;
    const bool resizable = !isMaximized() && !isFullScreen();
    if (shown && m_trafficPanel->isHidden()) {
        const int before = height();
        m_trafficPanel->show();
        resizeDocks({m_trafficPanel}, {panelHeight}, Qt::Vertical);
        if (resizable && !m_trafficPanel->isFloating()) {
            const QRect room = screen() ? screen()->availableGeometry() : QRect();
            const int wanted = room.isValid() ? qMin(before + panelHeight, room.height()) : before + panelHeight;
            m_heightBeforeTraffic = before;
            resize(width(), qMax(height(), wanted));
        }
    } else if (!shown) {
        if (!m_trafficPanel->isHidden())
            m_trafficPanel->hide();
        if (m_heightBeforeTraffic > 0 && resizable) {
            // Once the panel is out of the layout; while it is being hidden the window's minimum
            // still counts it.
            QTimer::singleShot(0, this, [this, before = m_heightBeforeTraffic] {
                if (m_trafficPanel->isHidden())
                    resize(width(), before);
            });
        }
        m_heightBeforeTraffic = 0;
    }
}

void MainWindow::followLink()
{
    // At once when a download starts or ends, else at most ten times a second (LinkOutlets).
    if (m_linkOutlets)
        m_linkOutlets->followSoon();
}

void MainWindow::LinkOutlets::showLinkState()
{
    MainWindow &w = m_form;
    if (!w.m_link)
        return;
    w.m_deviceModel->sync();
    // Lines acknowledged of lines to send, for as long as the data file is open.
    const bool downloading = w.m_link->dataFileOpen();
    w.m_progress->setVisible(downloading);
    if (downloading) {
        const int total = w.m_link->lineCount();
        w.m_progress->setRange(0, total);
        w.m_progress->setValue(std::min<int>(w.m_link->lineIndex(), total));
    }
}

// --- The port list ---

void MainWindow::refreshPortList()
{
    fillPortList();
}

namespace {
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

int MainWindow::portIndex(const QString &port) const
{
    if (port.isEmpty())
        return -1;
    const int index = m_portCombo->findText(port, Qt::MatchExactly);
    // A project saved with the port's short name ("ttyUSB0") finds it under its path.
    return index >= 0 ? index : m_portCombo->findData(port, Qt::UserRole, Qt::MatchExactly);
}

void MainWindow::fillPortList()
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

void MainWindow::addPortPaths(const QStringList &paths)
{
    for (const QString &path : paths)
        if (!path.isEmpty() && !m_portPaths.contains(path))
            m_portPaths.append(path);
    fillPortList();
    if (m_portCombo->currentIndex() < 0 && !paths.isEmpty())
        m_portCombo->setCurrentIndex(m_portCombo->findText(paths.first(), Qt::MatchExactly));
}

// --- Commands ---

void MainWindow::loadCfg()
{
    m_link->startDownload(m_fastDownloadCheck && m_fastDownloadCheck->isChecked() ? DownloadPace::Fast
                                                                                  : DownloadPace::Standard);
    followLink();
}

void MainWindow::resetGateway()
{
    m_link->restartGateway();
    followLink();
}

void MainWindow::discoverDevice()
{
    m_link->startDiscovery();
    followLink();
}

void MainWindow::commissionDevice()
{
    m_link->startCommissioning();
    followLink();
}
