#pragma once

#include <QString>

#include <functional>

class FileDialogs;

// The window's file dialogs and what they remember between commands: the last file chosen in
// an open dialog (Open Project, Import XIF, Load CFG: where the next dialog starts), the file the
// save dialog was given last, and the project file the window holds (last opened or saved here).
class FilePlaces
{
public:
    explicit FilePlaces(FileDialogs &dialogs);

    FileDialogs &dialogs() const { return m_dialogs; }
    QString openDialogFile() const { return m_openDialogFile; }
    QString saveDialogFile() const { return m_saveDialogFile; }
    // Absolute; empty while the project in the window was never opened or saved.
    QString projectFile() const { return m_projectFile; }
    QString projectFolder() const;

    // The dialogs: each returns the chosen path, or an empty text when the user cancelled.
    QString chooseProjectToOpen();
    // The save dialog starts at the project in the window. mayUse is asked about each file chosen;
    // false returns to the dialog, at that file.
    QString chooseProjectToSave(const std::function<bool(const QString &path)> &mayUse = {});
    QString chooseXif();
    QString chooseDataFile();
    // A point list CSV to import, from the project's folder.
    QString choosePointListToImport();
    // An export of the project: in the project's folder (no folder for a project never saved),
    // fileName filled in.
    QString chooseExportFile(const QString &title, const QString &fileName, const QString &filter,
                             const QString &suffix);

    // A file chosen without a dialog (dropped, from the recent projects): the next dialog starts there.
    void fileChosen(const QString &path) { m_openDialogFile = path; }
    // The window now holds the project at path, opened or saved.
    void setProjectFile(const QString &path);
    // A new project: none on disk; the dialogs start in the folder of the one left, without its name.
    void projectClosed();

private:
    FileDialogs &m_dialogs;
    QString m_openDialogFile;
    QString m_saveDialogFile;
    QString m_projectFile;
};
