#pragma once

#include <QString>

// What a file dialog of the tool asks for.
enum class TDialogFile {
    Project,  // Open Project, Save Project
    DataFile, // Load CFG's configuration data file
    Xif       // Import XIF
};

// Where a file dialog starts: its folder and the file name filled in.
struct TFileDialogStart
{
    QString folder;
    QString fileName;
};

// The one rule for every file dialog of the tool. lastChosen is the last file chosen in any of
// them. The project dialogs start in the folder of the last file with its name filled in when that
// file is a project file (".prj", any case), and in "Projects" under currentDir with no name
// otherwise. The data-file dialog offers what Compile wrote for that project, "<project>.dat", when
// it is there (and only the project's folder when it is not: the project file itself is no data
// file); after a data file was chosen, that file again. The XIF dialog starts in the folder of the
// last file of any kind, with no name, and in "Projects" under currentDir while no file has been
// chosen.
TFileDialogStart FileDialogStart(TDialogFile kind, const QString &lastChosen, const QString &currentDir);
