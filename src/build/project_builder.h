#pragma once

#include "build/data_file.h"
#include "model/outlets.h"

#include <QList>
#include <QString>

#include <functional>

class Project;

// What Build needs from the main window besides its message boxes.
class IBuildOutlets : public IMessageOutlets
{
public:
    // Puts the Project list view into whole-row selection, current column 0 (ends in-cell editing).
    virtual void endProjectListEditing() = 0;
    // Runs the Save Project command in full (its dialog, its files, its status text). Returns the saved .prj
    // path, or an empty string when the user cancelled or the save failed (its error already shown).
    virtual QString saveProject() = 0;
};

// The status text of a Build whose save step was cancelled or failed.
inline const QString kBuildNotSavedStatus =
    QStringLiteral("Build succeeded; data file not written because the project was not saved");

// The outcome of the checks.
struct BuildResult
{
    enum class Outcome { NothingToBuild, Failed, Passed };
    Outcome outcome = Outcome::NothingToBuild;
    // Failed: the first error (all of them with CheckMode::AllRowErrors). Each names in rows the
    // Project list rows it is about: the row being checked for device errors, which mark none; none
    // for settings errors.
    QList<Error> errors;
    ConfigHeader header;           // Passed: the complete header line
    QList<RegisterRecord> records; // Passed: the records in their final (file) order

    bool passed() const { return outcome == Outcome::Passed; }
};

// How Build ended, for the caller's tests and the command-line tool.
enum class BuildOutcome { NothingToBuild, Failed, NotSaved, Written };

class ProjectBuilder
{
public:
    enum class CheckMode {
        FirstError, // as the "Compile Project" command: the first failed check ends the pass
        // The size limit, every row error (device, slave, address, every overlapping pair), then the first
        // settings error. An empty slave address setting still ends the pass: every row would report it.
        AllRowErrors,
    };

    // The checks in their fixed order, no save, no file. Changes the project only as Build does: the
    // Project list's marker column and "0" in empty "Slave#" cells (Master mode). A cell or setting that
    // must be a number and is not throws ConversionError. A coded cell ("Access", "NV Format", "MB Format",
    // "Type Reg", "Mul", "Div") that holds none of its words is a row error that marks the row, checked
    // where the pass reads the cell. beforeRowPass runs once, just before the row pass.
    static BuildResult check(Project &project, CheckMode mode = CheckMode::FirstError,
                             const std::function<void()> &beforeRowPass = {});

    // Every error of a pass, handed over as it is found (AllRowErrors: one per row at fault, and a
    // list of 65,535 rows can have as many). The result then keeps only the first error.
    using ErrorSink = std::function<void(Error &&)>;

    // check() with every error handed to eachError rather than kept in the result, whose errors then
    // hold the first one alone (what build() and finish() show), so that a caller building its own
    // list of them never holds the errors twice.
    static BuildResult check(Project &project, CheckMode mode, const std::function<void()> &beforeRowPass,
                             const ErrorSink &eachError);

    // "Compile Project": Check; the first error goes to showError. When every check passed: status
    // "Build succeeded", saveProject(), then the data file beside the saved project. A cancelled or failed
    // save writes no data file and says so in the status bar. Throws ConversionError as Check, and
    // FileError naming the data file when it cannot be written.
    static BuildOutcome build(Project &project, IBuildOutlets &outlets);
    // The rest of build() after its checks, from result (of check() in either mode on the project as
    // it stands; its first error is the one the first-error pass stops at).
    static BuildOutcome finish(const BuildResult &result, IBuildOutlets &outlets);
};
