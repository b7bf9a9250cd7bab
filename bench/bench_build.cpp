// Time of Build (checks, sort, overlap check, data file) for a full Slave project and a Master
// project of 65535 rows, in key order and in reverse order.
#include "build/project_builder.h"
#include "model/project.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Stands in for the user during Build: every warning is answered yes so the build never stops to
// ask, errors go to stderr, and the other messages are dropped.
class BenchOutlets : public IBuildOutlets
{
public:
    explicit BenchOutlets(QString prjPath)
        : m_prjPath(std::move(prjPath))
    { }
    void showError(const Error &error) override { std::fprintf(stderr, "error: %s\n", qPrintable(error.text())); }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
    void endProjectListEditing() override { }
    // Hands back the path fixed at construction, a file in the benchmark's temporary folder, as
    // the project's saved path.
    QString saveProject() override { return m_prjPath; }

private:
    QString m_prjPath;
};

// rows NVs of one device, one register each, at addresses 0.. (or descending). With paired, two
// rows share each address and take no register: equal keys, the partition sort's own case.
Project makeProject(int rows, bool master, bool descending, bool paired = false)
{
    Project p;
    p.modbusSettings.isMaster = master;
    p.deviceList.setCell(DevCol::DeviceName, 1, "Dev");
    p.deviceList.setCell(DevCol::Subnet, 1, "1");
    p.deviceList.setCell(DevCol::Node, 1, "5");
    ProjectTable &t = p.projectList;
    // Data rows are 1-based (r = i + 1), so the table needs one row more than `rows`.
    t.setRowCount(rows + 1);
    for (int i = 0; i < rows; ++i) {
        const int r = i + 1;
        // The address is i, or rows - 1 - i when descending, halved when paired; the register
        // count is 0 when paired. With 65535 rows descending and paired, i = 0 gives 32767 and i =
        // 1 and 2 both give 32766.
        const QStringList cells {"",
                                 "Dev",
                                 QStringLiteral("nv%1").arg(i),
                                 QString::number(i),
                                 "R",
                                 "SNVT_temp",
                                 "105",
                                 "S16",
                                 "2",
                                 "1",
                                 "-2",
                                 "0",
                                 "1",
                                 "S16",
                                 "INPUT",
                                 QString::number((descending ? rows - 1 - i : i) / (paired ? 2 : 1)),
                                 paired ? "0" : "1",
                                 "x1",
                                 "/10",
                                 ""};
        t.setRow(r, cells);
    }
    return p;
}

// Builds a freshly made project `runs` times and prints the median, least and greatest time in
// milliseconds.
void bench(const char *name, int rows, bool master, bool descending, int runs, bool paired = false)
{
    QTemporaryDir dir;
    BenchOutlets outlets(dir.filePath("bench.prj"));
    std::vector<double> ms;
    for (int k = 0; k < runs; ++k) {
        // The project is made anew in each run, before the timer starts, so every run begins from
        // the same row order and only the build is timed.
        Project project = makeProject(rows, master, descending, paired);
        QElapsedTimer timer;
        timer.start();
        const BuildOutcome outcome = ProjectBuilder::build(project, outlets);
        // nsecsElapsed divided by 1e6 gives milliseconds with their fraction.
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // The first run that does not write the file ends this case, and its line of times is not
        // printed.
        if (outcome != BuildOutcome::Written) {
            std::fprintf(stderr, "%s: build did not write the file\n", name);
            return;
        }
    }
    // After the sort, ms[size / 2] is the middle value for the odd run counts main passes; with 7
    // runs that is index 3.
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s rows %6d  median %8.2f ms  min %8.2f ms  max %8.2f ms  (%d runs)\n", name, rows,
                ms[ms.size() / 2], ms.front(), ms.back(), runs);
}
} // namespace

int main()
{
    bench("Slave, in key order", 1400, false, false, 21);
    bench("Master, in key order", 65535, true, false, 7);
    bench("Master, reverse key order", 65535, true, true, 7);
    bench("Master, reverse order, equal pairs", 65535, true, true, 3, true);
    return 0;
}
