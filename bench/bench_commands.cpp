// Time of the commands that walk whole lists (Accept NV, Remove NV, Delete device, Build with a
// repeated register key) at 16,000 and 64,000 rows side by side: a linear command takes about four
// times as long on four times the rows, a quadratic one sixteen times.
// Usage: bench_commands [runs]            the table (median of runs, default 5)
//        bench_commands --write DIR ROWS [--nvs-only]
//            writes the benchmark project as DIR/bench.prj for korvexctl (--nvs-only: an NV list of
//            ROWS rows, nothing accepted yet)
#include "bench_projects.h"

#include "build/project_builder.h"
#include "import/point_list_import.h"
#include "model/errors.h"
#include "model/outlets.h"
#include "project/project_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
class QuietOutlets : public IBuildOutlets
{
public:
    void showError(const Error &error) override { lastError = error.text(); }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
    void endProjectListEditing() override { }
    QString saveProject() override { return QString(); }
    QString lastError;
};

// A folder for the files of Save and Open, removed at the end.
QString benchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

// The point list the import benchmark reads, made with its project.
QByteArray &pointCsv()
{
    static QByteArray csv;
    return csv;
}

struct Command
{
    const char *name;
    // Makes the project for `rows` rows (not timed), then runs the command on it (timed).
    std::function<Project(int rows)> prepare;
    std::function<void(Project &)> run;
};

double medianMs(const Command &command, int rows, int runs)
{
    std::vector<double> ms;
    QElapsedTimer budget;
    budget.start();
    for (int k = 0; k < runs; ++k) {
        Project project = command.prepare(rows);
        QElapsedTimer timer;
        timer.start();
        command.run(project);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // A quadratic command at 64,000 rows takes minutes; one run then has to do.
        if (budget.elapsed() > 30000)
            break;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

const std::vector<Command> &commands()
{
    static const std::vector<Command> list {
        {"Accept NV (all rows marked)", [](int rows) { return BenchProject::make(rows, Mark::Chosen, 0); },
         [](Project &p) { p.acceptMarkedNvs(); }},
        {"Remove NV (every second row)",
         [](int rows) {
             Project p = BenchProject::make(rows, Mark::Accepted, rows);
             for (int r = 1; r <= rows; r += 2)
                 p.projectList.setCell(PrjCol::Mark, r, Mark::Remove);
             return p;
         },
         [](Project &p) {
             int current = 1;
             p.removeMarkedRows(current);
         }},
        {"Delete device (1/8 of the rows)", [](int rows) { return BenchProject::make(rows, Mark::Accepted, rows); },
         [](Project &p) { p.deleteDevice(3); }},
        {"Build, one repeated register key",
         [](int rows) {
             Project p = BenchProject::make(rows, Mark::Accepted, rows);
             BenchProject::appendRepeatedKey(p);
             return p;
         },
         [](Project &p) {
             QuietOutlets outlets;
             if (ProjectBuilder::build(p, outlets) != BuildOutcome::Failed || !outlets.lastError.startsWith("#E05"))
                 std::fprintf(stderr, "the repeated key was not reported\n");
         }},
        {"Build, distinct keys (check only)", [](int rows) { return BenchProject::make(rows, Mark::Accepted, rows); },
         [](Project &p) {
             const BuildResult result = ProjectBuilder::check(p);
             if (!result.passed())
                 std::fprintf(stderr, "the project did not pass the checks: %s\n",
                              result.errors.isEmpty() ? "" : qPrintable(result.errors.first().text()));
         }},
        {"Save (the project file set)", [](int rows) { return BenchProject::make(rows, Mark::Accepted, rows); },
         [](Project &p) {
             QuietOutlets outlets;
             ProjectFile::save(p, benchDir() + QStringLiteral("/save.prj"), QString(), outlets);
         }},
        {"Import point list (every address)",
         [](int rows) {
             // The CSV as a spreadsheet gives it back: every address moved, semicolons, no byte-order mark.
             Project p = BenchProject::make(rows, Mark::Accepted, rows);
             const ProjectTable &table = p.projectList;
             QString text = QStringLiteral("Device;NV name;NV index;Register type;Address (0-based);Description\r\n");
             for (int r = 1; r < table.rowCount(); ++r)
                 text +=
                     QStringList {
                         table.cell(PrjCol::DeviceName, r), table.cell(PrjCol::NvName, r), table.cell(PrjCol::Idx, r),
                         table.cell(PrjCol::TypeReg, r),    QString::number(r - 1),        QStringLiteral("moved")}
                         .join(QLatin1Char(';'))
                     + QStringLiteral("\r\n");
             pointCsv() = text.toUtf8();
             return p;
         },
         [](Project &p) {
             const PointImport::Plan plan = PointImport::plan(p, pointCsv());
             if (!plan.problems.isEmpty() || plan.changes.isEmpty())
                 std::fprintf(stderr, "the import did not apply: %s\n",
                              plan.problems.isEmpty() ? "no change" : qPrintable(plan.problems.first().text()));
             PointImport::apply(p, plan);
         }},
        {"Open (the project file set)",
         [](int rows) {
             Project p = BenchProject::make(rows, Mark::Accepted, rows);
             QuietOutlets outlets;
             ProjectFile::save(p, benchDir() + QStringLiteral("/open.prj"), QString(), outlets);
             return Project();
         },
         [](Project &p) { ProjectFile::open(p, benchDir() + QStringLiteral("/open.prj")); }},
    };
    return list;
}

int writeProject(const QString &dir, int rows, bool nvsOnly)
{
    Project p = nvsOnly ? BenchProject::make(rows, QString(), 0) : BenchProject::make(rows, Mark::Accepted, rows);
    QuietOutlets outlets;
    // The folder is made when missing; a project that cannot be saved is said, not thrown out of main.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "bench_commands: cannot make the folder %s\n", qPrintable(dir));
        return 2;
    }
    const QString path = dir + QStringLiteral("/bench.prj");
    try {
        ProjectFile::save(p, path, QString(), outlets);
    } catch (const FileError &e) {
        std::fprintf(stderr, "bench_commands: %s\n", qPrintable(e.message()));
        return 2;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() == 3 || args.size() == 4) && args.at(0) == QLatin1String("--write"))
        return writeProject(args.at(1), args.at(2).toInt(), args.value(3) == QLatin1String("--nvs-only"));
    const int runs = args.isEmpty() ? 5 : qMax(1, args.at(0).toInt());

    constexpr int kSmall = 16000;
    constexpr int kLarge = 64000;
    std::printf("%-36s %12s %12s %8s   (median of %d runs, ms)\n", "command", "16,000 rows", "64,000 rows", "ratio",
                runs);
    for (const Command &command : commands()) {
        const double small = medianMs(command, kSmall, runs);
        const double large = medianMs(command, kLarge, runs);
        std::printf("%-36s %12.1f %12.1f %8.1f\n", command.name, small, large, small > 0 ? large / small : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
