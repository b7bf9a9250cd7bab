#pragma once

#include "build/project_builder.h"
#include "link/link_interfaces.h"
#include "model/project.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class IFileDialogs;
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
class TForm3;
class TForm5;
class TForm6;
class TGatewayLink;
class TGridView;
class TNotifyingTimer;
class TProjectListEditing;
class TQtOneShotTimer;
class TQtSerialPort;
class TTableModel;
class TTappedSerialPort;
class TTrafficLog;
class TTrafficPanel;

// The main window "KORVEX Tool 1.2": the project's three tables on three tabs, its settings in two
// group boxes, and every command. Handlers keep the names of the window's layout; each command runs
// one operation of the logic and shows what it reports.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // boxes shows the messages (error, warning, information) and hears every status text;
    // dialogs answers the file dialogs.
    TForm1(IMessageOutlets &boxes, IFileDialogs &dialogs, QWidget *parent = nullptr);
    ~TForm1() override;

    TProject &project() { return m_project; }
    // After the project was changed from outside the window's commands: the view rules, the grids,
    // the counters and the settings panel follow it.
    void showProject();
    QString statusText() const;
    // The serial ports present on the machine, for the port list; replaceable for tests.
    void setPortLister(std::function<QList<TSerialPortInfo>()> lister) { m_listPorts = std::move(lister); }
    // Device paths the port list offers besides the ports present (a pty, a /dev/serial/by-id
    // path); the first becomes the chosen port when none is chosen yet.
    void addPortPaths(const QStringList &paths);
    // The system's default beep; replaceable for tests.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // The file name the open dialog holds (the last file chosen in it) and the save dialog's.
    QString openDialogFileName() const { return m_openDialogFile; }
    QString saveDialogFileName() const { return m_saveDialogFile; }

    TForm3 *form3() const { return m_form3.get(); }
    TForm5 *form5() const { return m_form5.get(); }
    TForm6 *form6() const { return m_form6.get(); }
    const TGatewayLink &link() const { return *m_link; }
    bool isSerialPortOpen() const;
    TTrafficLog *trafficLog() const { return m_trafficLog.get(); }
    TTrafficPanel *trafficPanel() const { return m_trafficPanel; }
    QProgressBar *downloadProgress() const { return m_progress; }
    TProjectListEditing *editing() const { return m_editing; }
    TGridView *grid(int tab) const;

    // --- Commands (Project file, Build, link) ---
    void btnOpenPrjClick();
    void btnSavePrjClick();
    void btnBuildClick();
    void ComboBox4DropDown();
    void ToolButton3Click();
    void btnResetClick();
    // --- Device list, NV list, Project list ---
    void btnAddClick();
    void btnDeleteClick();
    void btnImportXifClick();
    void btnDiscoverClick();
    void btnComissionClick();
    void btnNvToPrjClick();
    void btnNvFromPrjClick();
    void btnUpClick();
    void btnDownClick();
    // --- Grid events ---
    void StringGrid1Click();
    void StringGrid1SelectCell(int col, int row);
    void StringGridFixedCellClick(TGridView *grid, int col, int row);
    void StringGridDblClick(TGridView *grid, int col, int row);
    // --- Settings panel ---
    void rbEnter(QRadioButton *button);
    void chbBufferingClick();
    void ComboBox3Change();
    void UpdateSettingsPanel();
    void UpdateCounters();

    // Open's work after its dialog: reads the project file set and shows it (a cell the view
    // rules cannot read is left to the caller to report, as showProject does).
    void openProjectFile(const QString &path);
    // The Save Project command in full; the saved path, or empty when cancelled or failed (shown).
    QString saveProject();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class TWindowOutlets;
    class TLinkOutlets;

    void FormShow();
    QWidget *createToolBars();
    QWidget *createDeviceTab();
    QWidget *createNvTab();
    QWidget *createProjectTab();
    QWidget *createModbusGroup();
    QWidget *createLonGroup();
    void connectSettings();
    void connectGrids();
    QPushButton *commandButton(const QString &caption, const char *name, const QString &tip, void (TForm1::*handler)());
    void runCommand(const std::function<void()> &command);

    void loadSettingsPanel();
    void applyModbusMode(bool master);
    void applyAddressingMode(bool neuronId);
    void settingsChanged();
    void fillPortList();
    // The serial link, the New Device Wizard, the traffic panel and the download progress bar.
    void createLinkSide();
    void destroyLinkSide();
    void showTrafficPanel(bool shown);
    // The window follows what the link changed: Device list cells, the download progress.
    void followLink();
    // Applies the drawing rules to every row, tells the grids, refreshes the counters; a cell the
    // rules cannot read is reported when reportFaults is set.
    void refreshTables(bool reportFaults);
    void returnGridsToRowSelection();

    IMessageOutlets &m_boxes;
    IFileDialogs &m_dialogs;
    std::unique_ptr<TWindowOutlets> m_outlets;
    TProject m_project;
    std::function<QList<TSerialPortInfo>()> m_listPorts;
    QStringList m_portPaths; // given with --port
    std::function<void()> m_beep;
    QString m_openDialogFile; // OpenDialog1's file name: the last file chosen for Open, Import XIF, Load CFG
    QString m_saveDialogFile; // SaveDialog1's file name
    bool m_loadingSettings = false;

    // Tool bars and status bar
    QToolBar *ToolBar1 = nullptr;
    QToolBar *ToolBar2 = nullptr;
    QAction *actOpenPrj = nullptr;
    QAction *actSavePrj = nullptr;
    QAction *actBuild = nullptr;
    QAction *actLoadCfg = nullptr;
    QAction *actReset = nullptr;
    QAction *actTraffic = nullptr;
    QComboBox *ComboBox4 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QTabWidget *PageControl1 = nullptr;
    // Settings panel
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QRadioButton *rbSlave = nullptr;
    QRadioButton *rbMaster = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QComboBox *ComboBox3 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QRadioButton *rbSubnetNode = nullptr;
    QRadioButton *rbNeuronID = nullptr;
    QCheckBox *chbBuffering = nullptr;
    QLineEdit *Edit6 = nullptr;
    // Grids and their buttons
    TTableModel *m_deviceModel = nullptr;
    TTableModel *m_nvModel = nullptr;
    TTableModel *m_projectModel = nullptr;
    TGridView *StringGrid1 = nullptr;
    TGridView *StringGrid2 = nullptr;
    TGridView *StringGrid3 = nullptr;
    TProjectListEditing *m_editing = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnImportXif = nullptr;
    QPushButton *btnDiscover = nullptr;
    QPushButton *btnComission = nullptr;
    QPushButton *btnNvToPrj = nullptr;
    QPushButton *btnNvFromPrj = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QLabel *labLonVar = nullptr;
    QLabel *labMbReg = nullptr;
    // Dialogs, created once after the main window
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm5> m_form5;
    std::unique_ptr<TForm6> m_form6;
    // The serial link: the Qt port seen through the traffic tap, the link's timer Timer1 with the
    // window's hook, and the link itself (which goes first at shutdown).
    std::unique_ptr<TQtSerialPort> m_serial;
    std::unique_ptr<TQtOneShotTimer> m_frameSilence;
    std::unique_ptr<TTappedSerialPort> m_tap;
    std::unique_ptr<TQtOneShotTimer> m_timer1;
    std::unique_ptr<TNotifyingTimer> m_linkTimer;
    std::unique_ptr<TLinkOutlets> m_linkOutlets;
    std::unique_ptr<TGatewayLink> m_link;
    std::unique_ptr<TTrafficLog> m_trafficLog;
    TTrafficPanel *m_trafficPanel = nullptr;
    int m_heightBeforeTraffic = 0; // the window's height before the traffic panel opened
};
