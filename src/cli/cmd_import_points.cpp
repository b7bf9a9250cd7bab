// import-points: the point list CSV, edited in a spreadsheet, applied back to the Project list.
#include "cli_common.h"
#include "commands.h"

#include "import/point_list_import.h"
#include "model/columns.h"
#include "model/input_file.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {
// Turns a change's column index into that Project list column's caption, for the dry-run lines and
// the JSON report.
QString columnName(int column)
{
    return projectListColumns().at(column).caption;
}

// Builds the --json document from the plan. "applied" is true only on the path that has saved the
// project; the problem, dry-run and no-change paths pass false.
QJsonObject report(const QString &prjPath, const QString &csvPath, const PointImport::Plan &plan, bool applied)
{
    QJsonArray changes;
    for (const PointImport::Change &c : plan.changes)
        changes.append(
            QJsonObject {{"row", c.row}, {"column", columnName(c.column)}, {"old", c.oldText}, {"new", c.newText}});
    QJsonArray problems;
    for (const PointImport::Problem &p : plan.problems)
        problems.append(
            QJsonObject {{"line", p.line}, {"column", p.column}, {"value", p.value}, {"message", p.text()}});
    return {{"project", prjPath}, {"file", csvPath},    {"records", plan.records}, {"untouched", plan.untouched},
            {"applied", applied}, {"changes", changes}, {"problems", problems}};
}

// Counts distinct rows, not changes: changes at rows 3, 3 and 7 give 2, while plan.changes.size()
// is 3.
int changedRows(const PointImport::Plan &plan)
{
    QSet<int> rows;
    for (const PointImport::Change &c : plan.changes)
        rows.insert(c.row);
    return int(rows.size());
}
} // namespace

int cmdImportPoints(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved after the import.", "PROJECT.prj");
    parser.addPositionalArgument("csv", "The point list, as export-points wrote it and a spreadsheet saved it.",
                                 "FILE.csv");
    const QCommandLineOption dryRun("dry-run", "Lists what would change and saves nothing.");
    const QCommandLineOption json("json", "Prints the changes and problems as one JSON document.");
    parser.addOption(dryRun);
    parser.addOption(json);
    if (auto done = parseCommand(
            parser, args, "PROJECT.prj FILE.csv [--dry-run] [--json]",
            "Applies the mapping columns of a point list CSV (Slave, Register type, Address or Register, Modbus "
            "format, Scaling, Description) to the Project list rows named by Device, NV name and NV index, and "
            "saves the project. Comma, semicolon or TAB separated; UTF-8 (with or without a byte-order mark), "
            "UTF-16 with one, or windows-1252; columns in any order, others ignored. All or nothing: every "
            "problem is listed with its line and column (exit 1) and nothing is changed while one remains. Rows "
            "not in the file stay as they are; the file never adds devices or NVs.",
            2, 2))
        return *done;
    if (parser.isSet(json))
        reserveStdoutForJson();

    const QString prjPath = parser.positionalArguments().at(0);
    const QString csvPath = parser.positionalArguments().at(1);
    // The CSV is read, within PointImport::kMaxBytes, before the project lock is taken; the lock
    // then lives until the function returns, so it covers the project's reading, the plan and the
    // save.
    const QByteArray csv = InputFile::read(csvPath, PointImport::kMaxBytes);
    const ProjectLock lock(prjPath);
    Project project;
    // The serial port name returned here is passed back unchanged to ProjectFile::save.
    const QString serialPort = ProjectFile::open(project, prjPath);
    // Planning only compares the CSV with the project; nothing is changed until
    // PointImport::apply, which the problem, dry-run and no-change paths never reach.
    const PointImport::Plan plan = PointImport::plan(project, csv);

    const QString shownCsv = QDir::toNativeSeparators(csvPath);
    // All or nothing: any problem ends the command with Exit::Failed before apply or save. Each
    // problem goes to standard error after the CSV path in native separators.
    if (!plan.problems.isEmpty()) {
        for (const PointImport::Problem &p : plan.problems)
            printErr(shownCsv + QStringLiteral(": ") + p.text());
        reportError(Error {.message = ErrorMessage::PointsNotImported, .count = plan.problems.size()});
        if (parser.isSet(json))
            printJson(report(prjPath, csvPath, plan, false));
        return Exit::Failed;
    }
    // With the changes above and 40 untouched rows this reads "3 changes in 2 rows; 40 Project
    // list rows not in the file left as they are".
    const QString summary =
        QStringLiteral("%1 changes in %2 rows; %3 Project list rows not in the file left as they are")
            .arg(plan.changes.size())
            .arg(changedRows(plan))
            .arg(plan.untouched);
    // Dry run is tested before the empty-plan case, so it always prints the summary, even with no
    // changes. With --json the per-change lines are left out, but the summary line is still
    // printed.
    if (parser.isSet(dryRun)) {
        if (!parser.isSet(json)) {
            for (const PointImport::Change &c : plan.changes)
                printOut(QStringLiteral("row %1 %2: \"%3\" -> \"%4\"")
                             .arg(c.row)
                             .arg(columnName(c.column), c.oldText, c.newText));
        }
        printOut(summary + QStringLiteral("; nothing saved (--dry-run)"));
        if (parser.isSet(json))
            printJson(report(prjPath, csvPath, plan, false));
        return Exit::Ok;
    }
    // Nothing to apply: the project file is not saved at all.
    if (plan.changes.isEmpty()) {
        printOut(QStringLiteral("The point list matches the Project list; the project is unchanged"));
        if (parser.isSet(json))
            printJson(report(prjPath, csvPath, plan, false));
        return Exit::Ok;
    }
    PointImport::apply(project, plan);
    DeferredConsoleOutlets outlets;
    // The summary is held and printed by flush only after save has returned.
    outlets.hold(QStringLiteral("Imported ") + summary);
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    if (parser.isSet(json))
        printJson(report(prjPath, csvPath, plan, true));
    return Exit::Ok;
}
