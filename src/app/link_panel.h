#pragma once

#include "link/link_interfaces.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class FilePlaces;
class GatewayLink;
class ICommandRunner;
class NewDeviceWizard;
class NotifyingTimer;
class Project;
class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QToolBar;
class StatusLine;
class TappedSerialPort;
class TrafficLog;
class TrafficPanel;

// The window's side of the serial link: the port list, "Load CFG" with its "Fast" box, "Reset
// KORVEX", "Discover" and "Commission", the New Device Wizard, the download progress bar and the
// "Serial traffic" panel. It owns the port, the timers and the GatewayLink over them; the link's
// rules are GatewayLink's, the panel gives it its outlets and shows what it says. The main window
// places the panel's widgets and tells it which Device list row is current.
class LinkPanel : public QObject
{
    Q_OBJECT
public:
    // boxes shows the link's messages; outlets (the window's) the traffic panel's. window hosts the
    // traffic panel as a dock. port and linkTimer, when given, replace the machine's serial port and
    // a Qt timer (a fake port on a virtual clock) and must outlive the panel.
    LinkPanel(Project &project, IMessageOutlets &boxes, IMessageOutlets &outlets, StatusLine &status, FilePlaces &files,
              ICommandRunner &commands, QMainWindow *window, ISerialPort *port = nullptr,
              IOneShotTimer *linkTimer = nullptr);
    ~LinkPanel() override;

    // Where the widgets go: the top bar (the port's label and list, the link tool bar), the Device
    // list tab (Discover, Commission), the status bar (the download progress).
    QList<QWidget *> topBarWidgets() const;
    QList<QPushButton *> deviceButtons() const;
    QProgressBar *downloadProgress() const { return m_progress; }

    // The Device list row the link writes its replies into; set by the main window.
    std::function<int()> currentDeviceRow;
    // The serial ports present on the machine, for the port list; replaceable for tests.
    void setPortLister(std::function<QList<SerialPortInfo>()> lister) { m_listPorts = std::move(lister); }
    // Device paths the port list offers besides the ports present (a pty, a /dev/serial/by-id
    // path); the first becomes the chosen port when none is chosen yet.
    void addPortPaths(const QStringList &paths);
    // The system's default beep; replaceable for tests.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // The port chosen, by the name the list shows it (empty when none); a project keeps it.
    QString portName() const;
    // A project's port: chosen when the list offers it, none chosen otherwise.
    void choosePort(const QString &port);

    const GatewayLink &link() const { return *m_link; }
    // The port as the link uses it (through the traffic tap), for another user of the line.
    ISerialPort &sharedPort() const;
    // Whether a link command is running (a reply awaited, a download, the wizard waiting).
    bool isBusy() const;
    // Runs before each link command takes the port: another user of the line lets it go.
    std::function<void(const QString &command)> portWanted;
    bool isSerialPortOpen() const;
    TrafficLog *trafficLog() const { return m_trafficLog.get(); }
    TrafficPanel *trafficPanel() const { return m_trafficPanel; }
    NewDeviceWizard *newDeviceWizard() const { return m_wizard.get(); }

    // The commands.
    void refreshPortList();
    void loadCfg();
    void resetGateway();
    void discoverDevice();
    void commissionDevice();

    // Device list rows: Discover works on a row, Commission on one marked "U" (a row selected,
    // pressed, a device added).
    void deviceRowSelected(int row);
    void deviceRowPressed(int row);
    void deviceAdded();
    // The project changed (a command, undo, redo, Open): Commission is enabled exactly when the
    // current device is marked "U".
    void followProject();
    // The program is ending: a wizard left open goes with it.
    void closeWizard();

signals:
    // A reply wrote Device list cells: the views show them.
    void deviceCellsChanged();
    // The link has handled an event of the port or its timer; what it wrote is one undo step.
    void linkEventHandled();

private:
    class Outlets;

    QToolBar *createToolBar();
    void fillPortList();
    // The list's entry for a port name as a project keeps it, or -1.
    int portIndex(const QString &port) const;
    void showTrafficPanel(bool shown);
    // The window catches up with the link: at once when a download starts or ends, else at most
    // ten times a second.
    void followLink();
    void afterLinkEvent();
    // A command is about to use the port: whoever else had it lets it go, the link takes it back.
    void claimPort(const QString &command);

    Project &m_project;
    ICommandRunner &m_commands;
    QMainWindow *m_window;
    std::function<QList<SerialPortInfo>()> m_listPorts;
    QStringList m_portPaths; // given with --port
    std::function<void()> m_beep;

    QLabel *m_portLabel = nullptr;
    QComboBox *m_portCombo = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_loadCfgAction = nullptr;
    QAction *m_fastDownloadAction = nullptr; // "Fast" beside Load CFG, remembered per user
    QAction *m_resetAction = nullptr;
    QAction *m_trafficAction = nullptr;
    QPushButton *m_discoverButton = nullptr;
    QPushButton *m_commissionButton = nullptr;
    QProgressBar *m_progress = nullptr;

    std::unique_ptr<NewDeviceWizard> m_wizard;
    // The machine's serial port and Qt timers (the port and the link's timer unless others were
    // given), the port seen through the traffic tap, the link's timer with the panel's hook, and the
    // link itself, which goes first.
    std::unique_ptr<ISerialPort> m_qtPort;
    std::unique_ptr<IOneShotTimer> m_frameSilence;
    std::unique_ptr<IOneShotTimer> m_qtTimer;
    std::unique_ptr<TappedSerialPort> m_tap;
    std::unique_ptr<NotifyingTimer> m_linkTimer;
    std::unique_ptr<Outlets> m_outlets;
    std::unique_ptr<GatewayLink> m_link;
    std::unique_ptr<TrafficLog> m_trafficLog;
    TrafficPanel *m_trafficPanel = nullptr;
};
