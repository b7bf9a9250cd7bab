// The project in the window and the project on disk: New, the question before unsaved changes are
// thrown away, and saving over a project that another program changed meanwhile.
#include "main_window.h"
#include "main_window_outlets.h"

#include "model/outlets.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "views/project_list_editing.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>

void MainWindow::createNewProjectAction()
{
    m_newAction =
        new QAction(QApplication::style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("New Project"), this);
    m_newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_newAction->setToolTip(
        QStringLiteral("New Project (%1)").arg(m_newAction->shortcut().toString(QKeySequence::NativeText)));
    m_projectToolBar->insertAction(m_openAction, m_newAction);
    m_projectToolBar->widgetForAction(m_newAction)->setObjectName(QStringLiteral("newButton"));
    m_projectToolBar->widgetForAction(m_newAction)->setFixedSize(39, 38);
    connect(m_newAction, &QAction::triggered, this, [this] { runCommand([this] { newProject(); }); });
}

bool MainWindow::askToSaveChanges()
{
    if (!hasUnsavedChanges())
        return true;
    const QString file = m_projectFile.isEmpty() ? m_saveDialogFile : m_projectFile;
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

void MainWindow::newProject()
{
    if (!askToSaveChanges())
        return;
    m_editing->endEditMode();
    m_project = Project();
    m_project.writeHeaders();
    m_projectFile.clear();
    m_projectStamp.clear();
    m_saveDialogFile.clear();
    // The dialogs start in the folder of the project left, without its name.
    if (!m_openDialogFile.isEmpty())
        m_openDialogFile = QFileInfo(m_openDialogFile).absolutePath() + QLatin1Char('/');
    showProject();
    m_outlets->setStatusText(QStringLiteral("New project"));
}

bool MainWindow::changedElsewhere(const QString &path, const QByteArray &onDisk) const
{
    return !m_projectStamp.isEmpty() && QFileInfo(path).absoluteFilePath() == m_projectFile && onDisk != m_projectStamp;
}

bool MainWindow::mayOverwrite(const QString &path)
{
    return m_boxes.askWarning(
        QStringLiteral("The project %1 was changed by another program since it was opened or saved here.\r\n"
                       "OK saves over it and those changes are lost; Cancel keeps them (save under another "
                       "name, or open the project again).")
            .arg(QFileInfo(path).fileName()));
}
