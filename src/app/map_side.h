#pragma once

#include <QObject>

class ErrorMarkNotes;
class FilePlaces;
class IBuildOutlets;
class ICommandRunner;
class IMessageOutlets;
class ProblemsPanel;
class Project;
class QAction;
class QMainWindow;
class RegisterMapPanel;
struct ProblemList;

// What the checks and the Modbus side are shown of the project: "Compile Project" (F9) and
// "Check Project" (F7) with the "Problems" panel listing every problem, the "Register map" panel,
// "Export point list" (Ctrl+E) in the format last chosen from its button's menu, and "Import point
// list..." (Ctrl+Shift+E, in the same menu). The panels
// are docks of the main window; a problem or a map block asks for its Project list row.
class MapSide : public QObject
{
    Q_OBJECT
public:
    // outlets are the window's (Build saves through them); boxes show the map's picture errors.
    MapSide(Project &project, IBuildOutlets &outlets, IMessageOutlets &boxes, FilePlaces &files, ErrorMarkNotes &notes,
            ICommandRunner &commands, QMainWindow *window);

    // The project tool bar's buttons, in their order: Compile, Check, Export, Register map.
    QAction *compileAction() const { return m_compileAction; }
    QAction *checkAction() const { return m_checkAction; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *importAction() const { return m_importAction; }
    QAction *mapAction() const;
    ProblemsPanel *problemsPanel() const { return m_problemsPanel; }
    RegisterMapPanel *registerMapPanel() const { return m_mapPanel; }

    void compileProject();
    // Every problem of the checks into the Problems panel, without building or saving.
    void checkProject();
    void exportPointList();
    // A point list CSV edited in a spreadsheet back into the Project list: all or nothing, one
    // undoable step; the problems that stop it go to the Problems panel.
    void importPointList();

    // The Project list or a setting that places its blocks changed: the map follows while shown.
    void followProjectList();
    // The Project list's current row: its block is outlined while the map is shown.
    void selectRow(int row);
    // The project changed: the problems listed are out of date.
    void projectChanged();
    // Another project is in the window (Open, New): no problems listed.
    void projectReplaced();

signals:
    // A Project list row to show: a problem's (the grid then takes the focus) or a map block's.
    void rowWanted(int row, bool focusGrid);

private:
    void showProblems(const ProblemList &list);

    Project &m_project;
    IBuildOutlets &m_outlets;
    FilePlaces &m_files;
    ErrorMarkNotes &m_notes;
    ICommandRunner &m_commands;
    QMainWindow *m_window;
    QAction *m_compileAction;
    QAction *m_checkAction;
    QAction *m_exportAction;
    QAction *m_importAction;
    ProblemsPanel *m_problemsPanel;
    RegisterMapPanel *m_mapPanel;
    int m_pointListChoice = 0; // the export format last chosen from the button's menu
};
