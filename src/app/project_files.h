#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class FilePlaces;
class ICommandRunner;
class IMessageOutlets;
class Project;
class QAction;
class QMenu;
class QWidget;
class RecentProjects;
class WindowHistory;

// The project in the window and the project on disk: "New Project", "Open Project" with the recent
// projects in its button's menu, "Save Project", and a project file dropped on the window. Unsaved
// changes are not thrown away without the question "Save changes to <name>?"; a save over a project
// that another program changed since it was opened or saved here asks first.
class ProjectFiles : public QObject
{
    Q_OBJECT
public:
    // boxes ask the questions; outlets (the window's) show what a save reports.
    ProjectFiles(Project &project, FilePlaces &files, WindowHistory &history, IMessageOutlets &boxes,
                 IMessageOutlets &outlets, ICommandRunner &commands, QWidget *window);
    ~ProjectFiles() override;

    QAction *newAction() const { return m_newAction; }
    QAction *openAction() const { return m_openAction; }
    QAction *saveAction() const { return m_saveAction; }
    // The Open button's drop-down.
    QMenu *recentMenu() const { return m_recentMenu; }
    RecentProjects &recentProjects() { return *m_recent; }

    // The port a project names, and the one the window has chosen for it when it is saved.
    std::function<QString()> portName;

    // The commands.
    void newProject();
    void openProject();
    // Open's work after its dialog: reads the project file set and shows it (a cell the view rules
    // cannot read is left to the caller to report).
    void openProjectFile(const QString &path);
    // A recent project; one that is gone is taken off the list with a message.
    void openRecentProject(const QString &path);
    void openDroppedProject(const QString &path);
    // The Save Project command in full; the saved path, or empty when cancelled or failed (shown).
    QString saveProject();
    // Whether the project in the window may be replaced: asked when it has unsaved changes
    // (false: Cancel, or the save did not happen).
    bool askToSaveChanges();
    // A port was chosen for the project from outside it (the command line): the project counts as
    // changed when Save would write another port than its file names.
    void portChosen();

signals:
    // The project's tables are about to be replaced: an edit in progress ends.
    void aboutToReplace();
    // A save is about to begin: the Project list's cell editor closes.
    void aboutToSave();
    // A project was read from disk (its port, as it names it) or begun empty: the window shows it.
    void opened(const QString &port);
    void created();
    // The window holds another project file, or none (opened, saved under a name, New).
    void projectFileChanged();

private:
    void fillRecentMenu();
    // Whether the project at path is no longer what was opened or saved here (onDisk: its stamp now).
    bool changedElsewhere(const QString &path, const QByteArray &onDisk) const;
    // Asks whether to save over the changes another program made to the project at path.
    bool mayOverwrite(const QString &path);
    // Whether a save to path may go ahead: the project in the window's own files, no project there,
    // or the user agreed to replace the project there.
    bool mayReplace(const QString &path);

    Project &m_project;
    FilePlaces &m_files;
    WindowHistory &m_history;
    IMessageOutlets &m_boxes;
    IMessageOutlets &m_outlets;
    ICommandRunner &m_commands;
    QAction *m_newAction;
    QAction *m_openAction;
    QAction *m_saveAction;
    QMenu *m_recentMenu;
    std::unique_ptr<RecentProjects> m_recent;
    QByteArray m_stamp; // ProjectFile::stamp of the project file when it was opened or saved here
    QString m_filePort; // the port the project file names, as opened or saved here
};
