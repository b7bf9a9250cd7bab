// build and check: the project checks of "Compile Project", without the window.
#include "cli_common.h"
#include "commands.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QString kNothingToBuild = QStringLiteral("Nothing to build: the Project list is empty");

// The project as the window shows it: the views' rules applied to every row before any check.
void openProject(TProject &project, const QString &prjPath)
{
    TProjectFile::Open(project, prjPath);
    if (const QString fault = project.ApplyRulesToAll(); !fault.isEmpty())
        throw EConvertError(fault);
}

QString rowsText(const QList<int> &rows)
{
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    return (rows.size() == 1 ? QStringLiteral("Row ") : QStringLiteral("Rows ")) + numbers.join(QStringLiteral(", "));
}
} // namespace

int CmdBuild(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption output(QStringList {"o", "output"},
                                    "Writes the data file here instead of beside the project.", "FILE.dat");
    parser.addOption(output);
    if (auto done = ParseCommand(parser, args, "[-o FILE.dat] PROJECT.prj",
                                 "Checks the project and writes its configuration data file. The project files "
                                 "are not changed.",
                                 1, 1))
        return *done;

    const QString prjPath = parser.positionalArguments().first();
    TProject project;
    openProject(project, prjPath);
    const TBuildResult result = TProjectBuilder::Check(project);
    if (result.outcome == TBuildResult::Outcome::NothingToBuild) {
        PrintErr(kNothingToBuild);
        return Exit::Failed;
    }
    if (!result.passed()) {
        PrintErr(result.errors.constFirst().message);
        return Exit::Failed;
    }
    const QString dataPath = parser.isSet(output) ? parser.value(output) : TProjectFile::DataFileName(prjPath);
    WriteDataFile(dataPath, result.header, result.records);
    PrintOut(QStringLiteral("Build succeeded"));
    PrintOut(dataPath);
    return Exit::Ok;
}

int CmdCheck(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption all("all", "Reports every row error, not only the first, then the first settings error.");
    parser.addOption(all);
    if (auto done = ParseCommand(parser, args, "[--all] PROJECT.prj", "Runs the project checks; writes nothing.", 1, 1))
        return *done;

    TProject project;
    openProject(project, parser.positionalArguments().first());
    const auto mode =
        parser.isSet(all) ? TProjectBuilder::CheckMode::AllRowErrors : TProjectBuilder::CheckMode::FirstError;
    const TBuildResult result = TProjectBuilder::Check(project, mode);
    if (result.outcome == TBuildResult::Outcome::NothingToBuild) {
        PrintErr(kNothingToBuild);
        return Exit::Failed;
    }
    for (const TBuildError &error : result.errors)
        PrintErr(error.rows.isEmpty() ? error.message : rowsText(error.rows) + QStringLiteral(": ") + error.message);
    if (!result.passed())
        return Exit::Failed;
    PrintOut(QStringLiteral("Check passed: %1 records").arg(result.records.size()));
    return Exit::Ok;
}
