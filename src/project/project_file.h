#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class IMessageOutlets;
class Project;

// Filter and default suffix of the project dialogs (a name typed without extension gets ".prj").
inline const QString kProjectDialogFilter = QStringLiteral("Project file (*prj)");
inline const QString kProjectDefaultSuffix = QStringLiteral("prj");

// The project file set of a path P ending in "prj": P itself (settings, INI), and beside it, with
// base B = P minus its last three characters, B+"sg1" (Device list), B+"sg2" (NV list),
// B+"sg3" (Project list) and B+"csv" (export of the Project list, never read back).
class ProjectFile
{
public:
    // Writes the whole set: the settings with serialPort, B+"sg1", B+"sg2", B+"csv", B+"sg3". The edit
    // mark "E" in column 0 of the NV list and the Project list is cleared in the model and written empty.
    // Holds the project's lock (ProjectLock) while it writes, and first finishes a save that a crash
    // interrupted. A failure or a crash at any point leaves the whole set wholly old or wholly new
    // (FileSet). On success the status text is "File <name of P> saved successfully". Throws
    // FileError naming the file or folder that failed, LockError naming the program that holds
    // the project.
    static void save(Project &project, const QString &prjPath, const QString &serialPort, IMessageOutlets &outlets);

    // Reads the whole set under the project's lock, after finishing a save that a crash interrupted,
    // and, only when all of it was read, replaces the project's settings and tables in one step.
    // Returns the stored "Serial port" text: the caller chooses that port when it is present and then
    // refreshes its settings panel. Throws FileError naming the file (a file that is not a regular
    // file, or larger than any real one, is refused unread); the project is then unchanged.
    // note, when given, gets what the user should know about how it was read (read without the lock
    // in a folder where nothing can be written), or an empty text.
    static QString open(Project &project, const QString &prjPath, QString *note = nullptr);

    // A fingerprint of what Open reads (the settings and the three table files), from the file system's
    // data of each file (file id, size, modification and change times to the nanosecond) without
    // reading them: it changes whenever another program saves the project.
    static QByteArray stamp(const QString &prjPath);

    // B + "dat": the configuration data file beside the project.
    static QString dataFileName(const QString &prjPath);

    // B + suffix, e.g. tableFileName(p, 3) = B + "sg3".
    static QString tableFileName(const QString &prjPath, int tableNumber);
    static QString exportFileName(const QString &prjPath);
    // B + "save-journal": present only while a save puts its files in place.
    static QString journalFileName(const QString &prjPath);
    // The files Save writes, in its order: P, B+"sg1", B+"sg2", B+"csv", B+"sg3".
    static QStringList setFileNames(const QString &prjPath);
    // The set's files with its journal and its lock: what no export may overwrite.
    static QStringList ownFileNames(const QString &prjPath);
};
