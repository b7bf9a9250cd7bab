// build and check: the project checks of "Compile Project", without the window.
#include "cli_common.h"
#include "commands.h"

#include "build/problem_list.h"
#include "build/data_file.h"
#include "build/project_builder.h"
#include "model/errors.h"
#include "model/native_file.h"
#include "model/output_file.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>

namespace {
// The one error that build and check both return when there is nothing to build or check. Keeping
// it here means both commands hand exitWith the same message and exit code.
const Error kNothingToBuild {.message = ErrorMessage::NothingToBuild};

} // namespace

// Runs the same project check as check. A data file is written only when that check passes, and
// only the first error is reported. A failure to open standard output leaves this function as a
// FileError.
int cmdBuild(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption output(QStringList {"o", "output"},
                                    "Writes the data file here instead of beside the project; - is standard "
                                    "output. A device or a FIFO is written in place. A file of the project itself "
                                    "is refused (exit 2).",
                                    "FILE.dat");
    parser.addOption(output);
    // A value from parseCommand means the command ends now with that exit code. The two 1s bound
    // the positionals to the single project file, as the open-ended bound in cmdSettings shows.
    if (auto done = parseCommand(parser, args, "[-o FILE.dat] PROJECT.prj",
                                 "Checks the project and writes its configuration data file. The project files "
                                 "are not changed; they are read under the project's lock, so a save running "
                                 "at the same time is seen whole or not at all.",
                                 1, 1))
        return *done;
    // QCommandLineParser takes "-o ''" as set with an empty value, which would give an empty path.
    // It is refused as a usage error before the project is opened.
    if (parser.isSet(output) && parser.value(output).isEmpty())
        return usageError(args, QStringLiteral("-o needs a file name; it is empty."));

    // first() has an element here, because parseCommand let exactly one positional through.
    const QString prjPath = parser.positionalArguments().first();
    Project project;
    // Read errors are not caught here and leave cmdBuild as exceptions. cmdCheck wraps the same
    // call so that it can also print a JSON document.
    openProjectAsShown(project, prjPath);
    const BuildResult result = ProjectBuilder::check(project);
    // NothingToBuild is tested before passed(), because such a result is reported with
    // kNothingToBuild rather than with an entry of result.errors.
    if (result.outcome == BuildResult::Outcome::NothingToBuild)
        return exitWith(kNothingToBuild);
    // Only the first error is reported, and exitWith turns it into the exit code. Nothing is
    // written.
    if (!result.passed())
        return exitWith(result.errors.constFirst());
    // Past 6553 records the data file is written all the same: the warning says what a download of it does.
    if (const QString warning = registerWrapWarning(result.records.size()); !warning.isEmpty())
        printErr(warning);
    // Without -o, ProjectFile::dataFileName derives the data file's path from the project path.
    const QString dataPath = parser.isSet(output) ? parser.value(output) : ProjectFile::dataFileName(prjPath);
    // The name as the shell gave it: one that is not UTF-8 text does not survive the way into a QString.
    const QByteArray rawOutput = parser.isSet(output) ? rawOptionValue("o", "output") : QByteArray();
    // The raw bytes are used whenever there are any. Otherwise NativeFile::encodeName turns the
    // QString path into the platform's file-name bytes. For example, with -o given, rawOutput is
    // used as it is; without -o, the encoded dataFileName is used.
    const QByteArray nativePath = rawOutput.isEmpty() ? NativeFile::encodeName(dataPath) : rawOutput;
    // Two routes lead to standard output: the literal "-", and any path that
    // OutputFile::isStandardOutput recognizes from its native bytes.
    if (dataPath == QLatin1String("-") || OutputFile::isStandardOutput(nativePath)) {
        // The data goes to standard output; what is said about it, to the error stream.
        QFile out;
        // Binary mode is set before anything is written, so the data's bytes reach the stream
        // without newline translation.
        NativeFile::setBinary(stdout);
        // QFile wraps the existing stdout handle. Unbuffered keeps QFile from holding bytes of its
        // own. On failure, Qt's error string becomes the error's detail.
        if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError(Error {.message = ErrorMessage::CannotWriteStandardOutput, .detail = out.errorString()});
        // "standard output" stands in the place of a path as the destination's name given to
        // writeDataFileBytes.
        writeDataFileBytes(out, QStringLiteral("standard output"), result.header, result.records);
        // The success line goes to standard error here, because standard output carries the data.
        printErr(QStringLiteral("Build succeeded"));
        return Exit::Ok;
    }
    // The stream gets the native bytes, the display path and the project's own file names. The
    // help text's refusal to write over a project file (exit 2) depends on that list.
    OutputFile::Stream out(nativePath, dataPath, ProjectFile::ownFileNames(prjPath));
    writeDataFile(out, result.header, result.records);
    // The success lines are printed only after commit has returned.
    out.commit();
    printOut(QStringLiteral("Build succeeded"));
    // The path that was written, in its display form, so a script can pick it up.
    printOut(dataPath);
    return Exit::Ok;
}

namespace {
// check --json: the outcome and the problems as one document; the exit code as without --json.
int printCheckJson(Project &project, const QString &prjPath, bool all)
{
    // Both branches below fill this one ProblemList, so a single JSON writer serves check with and
    // without --all.
    ProblemList list;
    if (all) {
        // With --all, findProblems gives every row error and then the first settings error,
        // already as a ProblemList.
        list = findProblems(project);
    } else {
        const BuildResult result = ProjectBuilder::check(project);
        // A NothingToBuild result fills nothing in, so the list keeps the values it was
        // constructed with.
        if (result.outcome != BuildResult::Outcome::NothingToBuild) {
            list.outcome = result.passed() ? ProblemList::Outcome::Passed : ProblemList::Outcome::Problems;
            // records is emitted only for Passed (see the document below), so setting it on a
            // failure has no effect on the output.
            list.records = int(result.records.size());
            // The wrap warning is looked for only after a pass, as the text mode prints it only
            // then.
            list.warning = result.passed() ? registerWrapWarning(result.records.size()) : QString();
            if (!result.passed())
                list.problems << problemOf(result.errors.constFirst());
        }
    }
    QJsonArray problems;
    for (const Problem &problem : list.problems) {
        QJsonArray rows;
        for (int row : problem.rows())
            rows.append(row);
        QString text = problemText(problem);
        // Line breaks inside a message become plain \n, so the JSON text is the same whatever line
        // ends the message had.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        problems.append(QJsonObject {
            {"rows", rows},
            {"device", problem.device()},
            {"nvName", problem.nvName()},
            {"code", problem.error.codeText().isEmpty() ? QJsonValue() : QJsonValue(problem.error.codeText().mid(1))},
            {"text", text}});
    }
    // Every outcome other than Passed or Problems is written as "nothing to check".
    const char *outcome = list.outcome == ProblemList::Outcome::Passed ? "passed"
        : list.outcome == ProblemList::Outcome::Problems               ? "problems"
                                                                       : "nothing to check";
    QJsonObject document {{"project", prjPath}, {"outcome", outcome}, {"problems", problems}};
    // records is null unless the check passed, even when list.records was set.
    document["records"] = list.outcome == ProblemList::Outcome::Passed ? QJsonValue(list.records) : QJsonValue();
    document["warning"] = list.warning.isEmpty() ? QJsonValue() : QJsonValue(list.warning);
    printJson(document);
    // Only Passed gives Exit::Ok; both problems and nothing to check give Exit::Failed.
    return list.outcome == ProblemList::Outcome::Passed ? Exit::Ok : Exit::Failed;
}
} // namespace

int cmdCheck(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption all("all", "Reports every row error, not only the first, then the first settings error.");
    parser.addOption(all);
    const QCommandLineOption json("json",
                                  "Prints one JSON document {project, outcome, records, warning, problems: [{rows, "
                                  "device, nvName, code, text}]}; text is the line the text output shows. "
                                  "When the project cannot be read, outcome is \"error\" and error the error "
                                  "{code, kind, message, file, line, row}. "
                                  "The exit codes stay the same.");
    parser.addOption(json);
    if (auto done = parseCommand(parser, args, "[--all] [--json] PROJECT.prj",
                                 "Runs the project checks; writes nothing. Prints each problem on one line of "
                                 "standard error, PROJECT.prj:ROW: #CODE message (the row of the Project list), "
                                 "or PROJECT.prj: #CODE message for a settings problem.",
                                 1, 1))
        return *done;

    const QString prjPath = parser.positionalArguments().first();
    Project project;
    // Only the opening is guarded, so that a script asking for JSON still gets a document with
    // outcome "error" when the project cannot be read.
    try {
        openProjectAsShown(project, prjPath);
    } catch (const KorvexError &e) {
        // A script reading the JSON gets a document also when the project cannot be read.
        if (parser.isSet(json))
            printJsonError(
                e.error(),
                QJsonObject {
                    {"project", prjPath}, {"outcome", "error"}, {"records", QJsonValue()}, {"problems", QJsonArray()}});
        // Rethrowing keeps the exit code and the error message those of the common handler, with
        // or without --json.
        throw;
    }
    // --json takes precedence over the text modes; --all is passed on to choose which list the
    // document describes.
    if (parser.isSet(json))
        return printCheckJson(project, prjPath, parser.isSet(all));
    if (parser.isSet(all)) {
        // The same list the window's Problems panel shows.
        const ProblemList list = findProblems(project);
        if (list.outcome == ProblemList::Outcome::NothingToCheck)
            return exitWith(kNothingToBuild);
        // Every problem is printed before the outcome decides the exit code, so a failing run
        // still lists them all.
        for (const Problem &problem : list.problems)
            printErr(problemLine(prjPath, problem));
        // Any outcome other than Passed fails here, since NothingToCheck has already returned.
        if (list.outcome != ProblemList::Outcome::Passed)
            return Exit::Failed;
        if (!list.warning.isEmpty())
            printErr(list.warning);
        printOut(QStringLiteral("Check passed: %1 records").arg(list.records));
        return Exit::Ok;
    }
    // The default mode stops at the first error, like build, but writes nothing.
    const BuildResult result = ProjectBuilder::check(project);
    if (result.outcome == BuildResult::Outcome::NothingToBuild)
        return exitWith(kNothingToBuild);
    if (!result.passed()) {
        const Error &error = result.errors.constFirst();
        // The error is printed in the same problem-line form as --all, and its own exit code is
        // returned through exitCodeOf.
        printErr(problemLine(prjPath, problemOf(error)));
        return exitCodeOf(error);
    }
    if (const QString warning = registerWrapWarning(result.records.size()); !warning.isEmpty())
        printErr(warning);
    printOut(QStringLiteral("Check passed: %1 records").arg(result.records.size()));
    return Exit::Ok;
}
