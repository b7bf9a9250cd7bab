#pragma once

#include <QString>

class IMessageOutlets;
class TProject;

// Filter and default suffix of the project dialogs (a name typed without extension gets ".prj").
inline const QString kProjectDialogFilter = QStringLiteral("Project file (*prj)");
inline const QString kProjectDefaultSuffix = QStringLiteral("prj");

// The project file set of a path P ending in "prj": P itself (settings, INI), and beside it, with
// base B = P minus its last three characters, B+"sg1" (Device list), B+"sg2" (NV list),
// B+"sg3" (Project list) and B+"csv" (export of the Project list, never read back).
class TProjectFile
{
public:
    // Writes the whole set: the settings with serialPort, B+"sg1", B+"sg2", B+"csv", B+"sg3". The edit
    // mark "E" in column 0 of the NV list and the Project list is cleared in the model and written empty.
    // A failure at any point leaves the whole set as it was. On success the status text is
    // "File <name of P> saved successfully". Throws EFileError naming the file that failed.
    static void Save(TProject &project, const QString &prjPath, const QString &serialPort, IMessageOutlets &outlets);

    // Reads the whole set and, only when all of it was read, replaces the project's settings and
    // tables in one step. Returns the stored "Serial port" text: the caller chooses that port when it
    // is present and then refreshes its settings panel. Throws EFileError naming the file; the project
    // is then unchanged.
    static QString Open(TProject &project, const QString &prjPath);

    // B + "dat": the configuration data file beside the project.
    static QString DataFileName(const QString &prjPath);

    // B + suffix, e.g. TableFileName(p, 3) = B + "sg3".
    static QString TableFileName(const QString &prjPath, int tableNumber);
    static QString ExportFileName(const QString &prjPath);
};
