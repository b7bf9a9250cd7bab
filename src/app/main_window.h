#pragma once

#include "command_runner.h"
#include "error_mark_notes.h"
#include "file_places.h"
#include "model/project.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class DeviceListTab;
class FileDialogs;
class FindBar;
class GridView;
class HelpMenu;
class IMessageOutlets;
class IOneShotTimer;
class ISerialPort;
class LinkPanel;
class MapSide;
class MonitorSide;
class NvListTab;
class ProjectFiles;
class ProjectListTab;
class QLabel;
class QTabWidget;
class SettingsPanel;
class StatusLine;
class WindowHistory;
class WindowOutlets;

// The main window "KORVEX Tool 1.2": the project's three tables on three tabs, its settings in two
// group boxes beside the Device list, the tool bars and the status bar. The window builds itself
// from its parts and wires them to each other and to the project it owns; the parts hold the
// commands and their rules. Every command runs through runCommand: its fault shown once, the
// views following what it changed, its changes one undo step.
class MainWindow : public QMainWindow, private ICommandRunner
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
        // The monitor's timers, when not Qt timers.
        std::function<std::unique_ptr<IOneShotTimer>()> newTimer = {};
    };
    MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, LinkDevices devices);
    ~MainWindow() override;

    Project &project() { return m_project; }
    // After the project was changed from outside the window's commands: the views, the counters and
    // the settings panel follow it, and undo starts from it.
    void showProject();
    // The size, place and panels the window was closed with, on the screens there are now (before
    // the window is first shown).
    void restoreLayout();
    // The status bar's text, or the one the link is about to show there.
    QString statusText() const;

    // The parts.
    SettingsPanel *settingsPanel() const { return m_settings; }
    DeviceListTab *deviceTab() const { return m_deviceTab; }
    NvListTab *nvTab() const { return m_nvTab; }
    ProjectListTab *projectTab() const { return m_projectTab; }
    LinkPanel *linkPanel() const { return m_link.get(); }
    MapSide *mapSide() const { return m_mapSide.get(); }
    MonitorSide *monitorSide() const { return m_monitor.get(); }
    ProjectFiles *projectFiles() const { return m_projectFiles.get(); }
    WindowHistory *history() const { return m_history.get(); }
    FindBar *findBar() const { return m_findBar; }
    const FilePlaces &filePlaces() const { return m_files; }
    // The grid of tab 0 (Device list), 1 (NV list) or 2 (Project list).
    GridView *grid(int tab) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    MainWindow(IMessageOutlets &boxes, FileDialogs &dialogs, QWidget *parent, const LinkDevices *devices);

    void runCommand(const std::function<void()> &command) override;
    void nameStep(const QString &name) override;
    void commitStep() override;
    void closeStep() override;

    QWidget *createTopBar();
    void createStatusBar();
    // The docked panels: their place below the tabs, the room they take.
    void arrangePanels();
    void layOutGrids();
    void connectParts();
    // Keys that work wherever the focus is, also in a grid: switching tabs, quitting.
    void connectWindowKeys();
    // Applies the drawing rules to every row, tells the grids, refreshes the counters; a cell the
    // rules cannot read is reported when reportFaults is set.
    void refreshTables(bool reportFaults);
    void showReplayedProject();
    // The title names the project file ("untitled" before its first save).
    void showProjectName();

    IMessageOutlets &m_boxes;
    Project m_project;
    ErrorMarkNotes m_notes {m_project};
    FilePlaces m_files;
    std::unique_ptr<StatusLine> m_status;
    std::unique_ptr<WindowOutlets> m_outlets;
    // The parts that are no widgets; declared after the project, which they refer to: they go first.
    std::unique_ptr<WindowHistory> m_history;
    std::unique_ptr<LinkPanel> m_link;
    std::unique_ptr<MapSide> m_mapSide;
    std::unique_ptr<MonitorSide> m_monitor; // on the link's port: goes before the link
    std::unique_ptr<ProjectFiles> m_projectFiles;
    // The widgets.
    SettingsPanel *m_settings = nullptr;
    DeviceListTab *m_deviceTab = nullptr;
    NvListTab *m_nvTab = nullptr;
    ProjectListTab *m_projectTab = nullptr;
    QTabWidget *m_tabs = nullptr;
    FindBar *m_findBar = nullptr;
    QLabel *m_logoLabel = nullptr;
    HelpMenu *m_help = nullptr;
};
