#pragma once

#include <QString>

// What a file dialog of the tool asks for.
enum class DialogFile {
    Project,     // Open Project
    ProjectSave, // Save Project
    DataFile,    // Load CFG's configuration data file
    Xif          // Import XIF
};

// Where a file dialog starts: its folder and the file name filled in.
struct FileDialogStart
{
    QString folder;
    QString fileName;
};

// The one rule for every file dialog of the tool. lastChosen is the last file chosen in any of
// them. The save dialog starts at the project in the window, projectFile (opened, dropped, recent or
// saved last), with its name filled in, so that a save lands where the project came from whatever
// was chosen since; without one it starts as the open dialog does. The project dialogs start in the folder of the last file with its name filled in when that
// file is a project file (".prj", any case), and in "Projects" under currentDir with no name
// otherwise. The data-file dialog offers what Compile wrote for the project in the window,
// projectFile (last opened or saved), "<project>.dat", when it is there; otherwise it goes by the
// last file: a data file is offered again, a project file gives its folder with its ".dat" when that
// is there (the project file itself is no data file). The XIF dialog starts in the folder of the
// last file of any kind, with no name, and in "Projects" under currentDir while no file has been
// chosen.
FileDialogStart fileDialogStart(DialogFile kind, const QString &lastChosen, const QString &currentDir,
                                const QString &projectFile = {});
