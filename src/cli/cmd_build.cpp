// build and check: the project checks of "Compile Project", without the window.
#include "cli_common.h"
#include "commands.h"

#include "build/problem_list.h"
#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QString kNothingToBuild = QStringLiteral("Nothing to build: the Project list is empty");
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
    OpenProjectAsShown(project, prjPath);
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
    OpenProjectAsShown(project, parser.positionalArguments().first());
    if (parser.isSet(all)) {
        // The same list the window's Problems panel shows.
        const TProblemList list = FindProblems(project);
        if (list.outcome == TProblemList::Outcome::NothingToCheck) {
            PrintErr(kNothingToBuild);
            return Exit::Failed;
        }
        for (const TProblem &problem : list.problems)
            PrintErr(ProblemText(problem));
        if (list.outcome != TProblemList::Outcome::Passed)
            return Exit::Failed;
        PrintOut(QStringLiteral("Check passed: %1 records").arg(list.records));
        return Exit::Ok;
    }
    const TBuildResult result = TProjectBuilder::Check(project);
    if (result.outcome == TBuildResult::Outcome::NothingToBuild) {
        PrintErr(kNothingToBuild);
        return Exit::Failed;
    }
    if (!result.passed()) {
        const TBuildError &error = result.errors.constFirst();
        PrintErr(ProblemText({error.rows, QString(), QString(), error.message}));
        return Exit::Failed;
    }
    PrintOut(QStringLiteral("Check passed: %1 records").arg(result.records.size()));
    return Exit::Ok;
}
