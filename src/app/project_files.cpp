#include "project_files.h"

#include "command_runner.h"
#include "file_places.h"
#include "model/change_log.h"
#include "model/outlets.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "recent_projects.h"
#include "views/fault.h"
#include "views/icons.h"
#include "widget_helpers.h"
#include "window_history.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <optional>

ProjectFiles::ProjectFiles(Project &project, FilePlaces &files, WindowHistory &history, IMessageOutlets &boxes,
                           IMessageOutlets &outlets, ICommandRunner &commands, QWidget *window)
    : m_project(project)
    , m_files(files)
    , m_history(history)
    , m_boxes(boxes)
    , m_outlets(outlets)
    , m_commands(commands)
    , m_recent(std::make_unique<RecentProjects>())
{
    auto command = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { m_commands.runCommand(handler); });
    };
    m_newAction = toolAction(QApplication::style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("New Project"),
                             QKeySequence(Qt::CTRL | Qt::Key_N), this);
    command(m_newAction, [this] { newProject(); });
    m_openAction = toolAction(Icons::tool(Icons::OpenProject), QStringLiteral("Open Project"),
                              QKeySequence(Qt::CTRL | Qt::Key_O), this);
    command(m_openAction, [this] { openProject(); });
    m_saveAction = toolAction(Icons::tool(Icons::SaveProject), QStringLiteral("Save Project"),
                              QKeySequence(Qt::CTRL | Qt::Key_S), this);
    command(m_saveAction, [this] { saveProject(); });

    m_recentMenu = new QMenu(window);
    m_recentMenu->setObjectName(QStringLiteral("recentProjectsMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &ProjectFiles::fillRecentMenu);
}

ProjectFiles::~ProjectFiles() = default;

void ProjectFiles::newProject()
{
    if (!askToSaveChanges())
        return;
    emit aboutToReplace();
    m_project = Project();
    m_project.writeHeaders();
    m_stamp.clear();
    m_filePort.clear();
    m_files.projectClosed();
    emit created();
    emit projectFileChanged();
    m_outlets.setStatusText(QStringLiteral("New project"));
}

void ProjectFiles::openProject()
{
    if (!askToSaveChanges())
        return;
    const QString path = m_files.chooseProjectToOpen();
    if (path.isEmpty())
        return;
    openProjectFile(path);
}

void ProjectFiles::openProjectFile(const QString &path)
{
    // A project opened from the command line starts the dialogs where one chosen in Open does.
    m_files.fileChosen(QFileInfo(path).absoluteFilePath());
    // The opened tables replace the rows under the edit mark: edit mode ends before they come in.
    emit aboutToReplace();
    QString port;
    {
        // Read and fingerprinted under one lock, so the fingerprint is of what was read.
        const ProjectLock lock = ProjectLock::forReading(path);
        port = ProjectFile::open(m_project, path);
        m_stamp = ProjectFile::stamp(path);
    }
    m_files.setProjectFile(path);
    m_filePort = port;
    emit opened(port);
    m_history.projectReplaced();
    emit projectFileChanged();
    m_recent->add(path);
}

void ProjectFiles::openRecentProject(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        m_recent->remove(path);
        m_boxes.showInformation(
            QStringLiteral("The project %1 is no longer there; it was taken off the recent projects.").arg(path));
        return;
    }
    if (!askToSaveChanges())
        return;
    m_files.fileChosen(path);
    openProjectFile(path);
}

void ProjectFiles::openDroppedProject(const QString &path)
{
    if (!askToSaveChanges())
        return;
    m_files.fileChosen(path);
    openProjectFile(path);
}

QString ProjectFiles::saveProject()
{
    const QString path = m_files.chooseProjectToSave([this](const QString &chosen) { return mayReplace(chosen); });
    if (path.isEmpty())
        return {};
    emit aboutToSave();
    // What the command changed before the save (Build's marks) is its step; the saved state follows.
    m_commands.commitStep();
    bool saved = false;
    runGuarded([&] {
        // The files on disk as the user agreed to save over them.
        QByteArray agreed;
        // Held from the look at the files on disk to the end of the save, but never while a question
        // waits for the user: other programs read and write the project meanwhile, and what they
        // changed after the question is asked about again.
        std::optional<ProjectLock> lock;
        for (;;) {
            lock.emplace(path);
            const QByteArray onDisk = ProjectFile::stamp(path);
            if (!changedElsewhere(path, onDisk) || onDisk == agreed)
                break;
            lock.reset();
            if (!mayOverwrite(path))
                return;
            agreed = onDisk;
        }
        ChangeRecorder::SilentScope editMarks(m_project.projectList); // Save clears the edit mark
        const QString port = portName ? portName() : QString();
        ProjectFile::save(m_project, path, port, m_outlets);
        m_files.setProjectFile(path);
        m_stamp = ProjectFile::stamp(path);
        m_filePort = port;
        saved = true;
    });
    if (!saved)
        return {};
    m_history.projectSaved();
    emit projectFileChanged();
    m_recent->add(path);
    return path;
}

bool ProjectFiles::askToSaveChanges()
{
    if (!m_history.hasUnsavedChanges())
        return true;
    const QString file = m_files.projectFile().isEmpty() ? m_files.saveDialogFile() : m_files.projectFile();
    const QString name = file.isEmpty() ? QStringLiteral("the new project") : QFileInfo(file).fileName();
    switch (m_boxes.askSaveChanges(name)) {
    case SaveChoice::Save:
        // The normal save, its dialog included; cancelled or failed, the window stays as it is.
        return !saveProject().isEmpty();
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

void ProjectFiles::portChosen()
{
    if (!m_files.projectFile().isEmpty() && portName && portName() != m_filePort)
        m_history.markChanged();
}

bool ProjectFiles::mayReplace(const QString &path)
{
    const QFileInfo chosen(path);
    const QFileInfo own(m_files.projectFile());
    if (!m_files.projectFile().isEmpty()
        && (chosen.absoluteFilePath() == own.absoluteFilePath()
            || (!chosen.canonicalFilePath().isEmpty() && chosen.canonicalFilePath() == own.canonicalFilePath())))
        return true;
    // A project there is its settings file or any of the tables Open reads.
    QStringList files {path};
    for (int table = 1; table <= 3; ++table)
        files.append(ProjectFile::tableFileName(path, table));
    const bool there = std::any_of(files.cbegin(), files.cend(), [](const QString &file) {
        const QFileInfo info(file);
        return info.exists() || info.isSymLink();
    });
    return !there || m_boxes.askReplace(chosen.fileName());
}

bool ProjectFiles::changedElsewhere(const QString &path, const QByteArray &onDisk) const
{
    return !m_stamp.isEmpty() && QFileInfo(path).absoluteFilePath() == m_files.projectFile() && onDisk != m_stamp;
}

bool ProjectFiles::mayOverwrite(const QString &path)
{
    return m_boxes.askWarning(
        QStringLiteral("The project %1 was changed by another program since it was opened or saved here.\r\n"
                       "OK saves over it and those changes are lost; Cancel keeps them (save under another "
                       "name, or open the project again).")
            .arg(QFileInfo(path).fileName()));
}

void ProjectFiles::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = m_recent->paths();
    if (paths.isEmpty())
        m_recentMenu->addAction(QStringLiteral("No recent projects"))->setEnabled(false);
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo file(paths.at(i));
        QAction *a = m_recentMenu->addAction(
            QStringLiteral("&%1 %2   %3").arg(i + 1).arg(file.fileName(), QDir::toNativeSeparators(file.path())));
        a->setToolTip(paths.at(i));
        connect(a, &QAction::triggered, this,
                [this, path = paths.at(i)] { m_commands.runCommand([this, path] { openRecentProject(path); }); });
    }
}
