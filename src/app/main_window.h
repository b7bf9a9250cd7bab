#pragma once

#include "build/problem_list.h"
#include "build/project_builder.h"
#include "link/link_interfaces.h"
#include "model/project.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>

#include <functional>
#include <memory>

class FileDialogs;
class FindBar;
class ProjectHistory;
class QMenu;
class QUndoStack;
class RecentProjects;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class DevicePropertiesDialog;
class NewDeviceWizard;
class AutoEnumerationDialog;
class GatewayLink;
class GridView;
class ISerialPort;
class IOneShotTimer;
class NotifyingTimer;
class ProjectListEditing;
class QtOneShotTimer;
class QtSerialPort;
class TableModel;
class TappedSerialPort;
class TrafficLog;
class TrafficPanel;
class ProblemsPanel;
class RegisterMapPanel;

// The main window "KORVEX Tool 1.2": the project's three tables on three tabs, its settings in two
// group boxes, and every command. Handlers keep the names of the window's layout; each command runs
// one operation of the logic and shows what it reports.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // boxes shows the messages (error, warning, information) and hears every status text;
    // dialogs answers the file dialogs.
    MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent = nullptr);
    // The link's port and timer, where not the machine's serial port and a Qt timer (a fake port on
    // a virtual clock); both must outlive the window.
    struct LinkDevices
    {
        ISerialPort &port;
        IOneShotTimer &timer;
    };
    MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, LinkDevices devices);
    ~MainWindow() override;

    Project &project() { return m_project; }
    // After the project was changed from outside the window's commands: the view rules, the grids,
    // the counters and the settings panel follow it, and undo starts from it.
    void showProject();
    QString statusText() const;
    // The serial ports present on the machine, for the port list; replaceable for tests.
    void setPortLister(std::function<QList<SerialPortInfo>()> lister) { m_listPorts = std::move(lister); }
    // Device paths the port list offers besides the ports present (a pty, a /dev/serial/by-id
    // path); the first becomes the chosen port when none is chosen yet.
    void addPortPaths(const QStringList &paths);
    // The system's default beep; replaceable for tests.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // The file name the open dialog holds (the last file chosen in it) and the save dialog's.
    QString openDialogFileName() const { return m_openDialogFile; }
    QString saveDialogFileName() const { return m_saveDialogFile; }

    DevicePropertiesDialog *devicePropertiesDialog() const { return m_devicePropertiesDialog.get(); }
    NewDeviceWizard *newDeviceWizard() const { return m_newDeviceWizard.get(); }
    AutoEnumerationDialog *autoEnumerationDialog() const { return m_autoEnumerationDialog.get(); }
    const GatewayLink &link() const { return *m_link; }
    bool isSerialPortOpen() const;
    TrafficLog *trafficLog() const { return m_trafficLog.get(); }
    TrafficPanel *trafficPanel() const { return m_trafficPanel; }
    QProgressBar *downloadProgress() const { return m_progress; }
    ProjectListEditing *editing() const { return m_editing; }
    GridView *grid(int tab) const;
    ProblemsPanel *problemsPanel() const { return m_problemsPanel; }
    RegisterMapPanel *registerMapPanel() const { return m_registerMapPanel; }

    // --- Commands (Project file, Build, link) ---
    void openProject();
    void compileProject();
    // Every problem of the checks into the Problems panel, without building or saving (F7).
    void checkProject();
    // The point list for the Modbus side in the format last chosen (Ctrl+E).
    void exportPointList();
    void refreshPortList();
    void loadCfg();
    void resetGateway();
    // --- Device list, NV list, Project list ---
    void addDevice();
    void deleteDevice();
    void importXif();
    void discoverDevice();
    void commissionDevice();
    void acceptNvs();
    void removeNvs();
    void moveRowsUp();
    void moveRowsDown();
    // --- Grid events ---
    void deviceGridClicked();
    void deviceGridCellSelected(int col, int row);
    void fixedCellClicked(GridView *grid, int col, int row);
    void gridDoubleClicked(GridView *grid, int col, int row);
    // --- Settings panel ---
    void modeRadioEntered(QRadioButton *button);
    void bufferingClicked();
    void domainLengthChanged();
    void updateSettingsPanel();
    void updateCounters();

    // Open's work after its dialog: reads the project file set and shows it (a cell the view
    // rules cannot read is left to the caller to report, as showProject does).
    void openProjectFile(const QString &path);
    // The Save Project command in full; the saved path, or empty when cancelled or failed (shown).
    QString saveProject();
    // New Project: an empty project with the default settings, after the question about unsaved changes.
    void newProject();

    // --- Undo and redo, recent projects, find, dropped files ---
    QUndoStack *undoStack() const;
    // Changes since the project was opened, saved or begun; the title's change mark shows them.
    bool hasUnsavedChanges() const;
    void undo();
    void redo();
    RecentProjects &recentProjects();
    // Opens a recent project; one that is gone is taken off the list with a message.
    void openRecentProject(const QString &path);
    FindBar *findBar() const;
    // A project file dropped on the window, an XIF file dropped on Device list row deviceRow.
    void dropProjectFile(const QString &path);
    void dropXifFile(const QString &path, int deviceRow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class WindowOutlets;
    class LinkOutlets;

    MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent, const LinkDevices *devices);

    void writeCaptionsAndDefaults();
    QWidget *createToolBars();
    QWidget *createDeviceTab();
    QWidget *createNvTab();
    QWidget *createProjectTab();
    QWidget *createModbusGroup();
    QWidget *createLonGroup();
    void connectSettings();
    void connectGrids();
    QPushButton *commandButton(const QString &caption, const char *name, const QString &tip,
                               void (MainWindow::*handler)());
    void runCommand(const std::function<void()> &command);

    void loadSettingsPanel();
    void applyModbusMode(bool master);
    void applyAddressingMode(bool neuronId);
    void settingsChanged();
    void fillPortList();
    // The port list's entry for a port name as a project keeps it, or -1.
    int portIndex(const QString &port) const;
    // The serial link, the New Device Wizard, the traffic panel and the download progress bar.
    void createLinkSide(ISerialPort *port, IOneShotTimer *timer);
    void destroyLinkSide();
    void showTrafficPanel(bool shown);
    // The window follows what the link changed: Device list cells, the download progress.
    void followLink();
    // Applies the drawing rules to every row, tells the grids, refreshes the counters; a cell the
    // rules cannot read is reported when reportFaults is set.
    void refreshTables(bool reportFaults);
    void returnGridsToRowSelection();
    // Undo and redo (main_window_history.cpp): a command names its step, and what it changed
    // becomes one step when it ends.
    void setupHistory();
    void nameStep(const QString &name);
    void commitStep();
    void commitLinkResults();
    void nameMarkStep(GridView *grid, int row);
    void showReplayedProject();
    // After Open (path) or New (empty path): no steps, the project unchanged; after Save: saved.
    void projectReplaced(const QString &path);
    void projectSaved(const QString &path);
    // Whether the project in the window may be replaced: asked when it has unsaved changes.
    bool mayReplaceProject();
    void fillRecentMenu();
    // The project's files (main_window_files.cpp): the New Project button; "Save changes to <name>?"
    // when the project has unsaved changes (false: Cancel, or the save did not happen); whether a
    // save may replace the files at path (asked when another program changed them meanwhile).
    void createNewProjectAction();
    bool askToSaveChanges();
    bool mayOverwrite(const QString &path);
    // Keys that work wherever the focus is, also in a grid: switching tabs, quitting.
    void connectWindowKeys();
    // The tool tips of the row marks. A "!" mark tells the message of the check that set it: the
    // marks at the start of a command are remembered, and an error shown during the command is
    // noted on every row it newly marked.
    void connectMarkToolTips();
    void rememberErrorMarks();
    void noteErrorMarks(const QString &message);

    // The Problems panel, the register map and the point list export (main_window_map.cpp).
    void createMapSide();
    void showProblems(const ProblemList &list);

    IMessageOutlets &m_boxes;
    FileDialogs &m_dialogs;
    std::unique_ptr<WindowOutlets> m_outlets;
    Project m_project;
    std::function<QList<SerialPortInfo>()> m_listPorts;
    QStringList m_portPaths; // given with --port
    std::function<void()> m_beep;
    QString m_openDialogFile;  // the open dialog's file name: the last file chosen for Open, Import XIF, Load CFG
    QString m_saveDialogFile;  // the save dialog's file name
    QString m_projectFile;     // the project last opened or saved: Import XIF looks for SNVT.csv beside it
    QByteArray m_projectStamp; // ProjectFile::Stamp of m_projectFile when it was opened or saved here
    bool m_loadingSettings = false;

    // Tool bars and status bar
    QToolBar *m_projectToolBar = nullptr;
    QToolBar *m_linkToolBar = nullptr;
    QAction *m_newAction = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_compileAction = nullptr;
    QAction *m_loadCfgAction = nullptr;
    QCheckBox *m_fastDownloadCheck = nullptr; // "Fast" beside Load CFG, remembered per user
    QAction *m_resetAction = nullptr;
    QAction *m_trafficAction = nullptr;
    QComboBox *m_portCombo = nullptr;
    QLabel *m_logoLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QTabWidget *m_tabs = nullptr;
    // Settings panel
    QComboBox *m_baudRateCombo = nullptr;
    QLineEdit *m_slaveAddressEdit = nullptr;
    QComboBox *m_masterTimeoutCombo = nullptr;
    QLineEdit *m_pollPeriodEdit = nullptr;
    QRadioButton *m_slaveModeRadio = nullptr;
    QRadioButton *m_masterModeRadio = nullptr;
    QCheckBox *m_highRegFirstCheck = nullptr;
    QLineEdit *m_gatewaySubnetEdit = nullptr;
    QLineEdit *m_gatewayNodeEdit = nullptr;
    QComboBox *m_domainLengthCombo = nullptr;
    QLineEdit *m_domainIdEdit = nullptr;
    QRadioButton *m_subnetNodeRadio = nullptr;
    QRadioButton *m_neuronIdRadio = nullptr;
    QCheckBox *m_bufferingCheck = nullptr;
    QLineEdit *m_lonPollPeriodEdit = nullptr;
    // Grids and their buttons
    TableModel *m_deviceModel = nullptr;
    TableModel *m_nvModel = nullptr;
    TableModel *m_projectModel = nullptr;
    GridView *m_deviceGrid = nullptr;
    GridView *m_nvGrid = nullptr;
    GridView *m_projectGrid = nullptr;
    ProjectListEditing *m_editing = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_importXifButton = nullptr;
    QPushButton *m_discoverButton = nullptr;
    QPushButton *m_commissionButton = nullptr;
    QPushButton *m_acceptNvButton = nullptr;
    QPushButton *m_removeNvButton = nullptr;
    QPushButton *m_upButton = nullptr;
    QPushButton *m_downButton = nullptr;
    QLabel *m_lonVariableCount = nullptr;
    QLabel *m_modbusRegisterCount = nullptr;
    // Dialogs, created once after the main window
    std::unique_ptr<DevicePropertiesDialog> m_devicePropertiesDialog;
    std::unique_ptr<NewDeviceWizard> m_newDeviceWizard;
    std::unique_ptr<AutoEnumerationDialog> m_autoEnumerationDialog;
    // The serial link: the Qt port seen through the traffic tap, the link's one-shot timer with the
    // window's hook, and the link itself (which goes first at shutdown).
    std::unique_ptr<QtSerialPort> m_serial;
    std::unique_ptr<QtOneShotTimer> m_frameSilence;
    std::unique_ptr<TappedSerialPort> m_tap;
    std::unique_ptr<QtOneShotTimer> m_timer1;
    std::unique_ptr<NotifyingTimer> m_linkTimer;
    std::unique_ptr<LinkOutlets> m_linkOutlets;
    std::unique_ptr<GatewayLink> m_link;
    std::unique_ptr<TrafficLog> m_trafficLog;
    TrafficPanel *m_trafficPanel = nullptr;
    // Declared after the project, which it records: it goes first.
    std::unique_ptr<ProjectHistory> m_history;
    QString m_stepName; // the name of the step the running command makes
    std::unique_ptr<RecentProjects> m_recent;
    QMenu *m_recentMenu = nullptr;
    FindBar *m_findBar = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_findAction = nullptr;
    int m_heightBeforeTraffic = 0; // the window's height before the traffic panel opened
    ProblemsPanel *m_problemsPanel = nullptr;
    RegisterMapPanel *m_registerMapPanel = nullptr;
    QAction *m_checkAction = nullptr;
    QAction *m_exportPointsAction = nullptr;
    int m_pointListChoice = 0; // the export format last chosen from the button's menu
    // Project list rows, by device name and "Idx": the message that marked them "!".
    QHash<QString, QString> m_errorMarkNotes;
    QSet<QString> m_errorMarksBefore; // rows marked "!" when the running command started
};
