// The main window on a project of 65,535 NV list rows and 65,535 Project list rows (eight devices on
// four slaves): each command clicked through the window's own buttons, timed until the window has
// painted again, median of a few runs; and the process's peak memory. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise. Not a test: it judges nothing, it prints figures.
// Usage: bench_window [runs] [rows]
//        bench_window --session [rows]   the whole session of sessionRun, once
#include "bench_projects.h"

#include "app/gui_outlets.h"
#include "app/link_panel.h"
#include "app/main_window.h"
#include "app/project_list_tab.h"
#include "app/window_history.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "report/point_list_report.h"
#include "views/project_list_editing.h"
#include "project/project_file.h"
#include "views/grid_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {
class BenchBoxes : public IMessageOutlets
{
public:
    void showError(const Error &error) override { lastError = error.text(); }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
    QString lastError;
};

class BenchDialogs : public FileDialogs
{
public:
    BenchDialogs(const QString &open, const QString &save)
        : openPath(open)
        , savePath(save)
    { }
    QString openFileName(const FileDialogRequest &) override { return openPath; }
    QString saveFileName(const FileDialogRequest &) override { return savePath; }
    QString openPath;
    QString savePath;
};

// Resident memory now, in kB (0 where /proc is missing).
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The figures of every run, by name, in the order first met.
class Figures
{
public:
    void add(const QString &name, double ms)
    {
        if (!m_figures.count(name))
            m_order.append(name);
        m_figures[name].push_back(ms);
        m_peaks[name] = std::max(m_peaks[name], peakKb());
        m_resident[name] = std::max(m_resident[name], residentKb());
    }
    long peakOverSteps() const
    {
        long peak = 0;
        for (const auto &step : m_peaks)
            peak = std::max(peak, step.second);
        return peak;
    }
    void print() const
    {
        std::printf("%-52s %10s %10s %10s %14s %12s\n", "step (until the window has painted again)", "median ms",
                    "min ms", "max ms", "peak MB after", "resident MB");
        for (const QString &name : m_order) {
            std::vector<double> ms = m_figures.at(name);
            std::sort(ms.begin(), ms.end());
            std::printf("%-52s %10.1f %10.1f %10.1f %14.1f %12.1f\n", qPrintable(name), ms[ms.size() / 2], ms.front(),
                        ms.back(), m_peaks.at(name) / 1024.0, m_resident.at(name) / 1024.0);
        }
    }

private:
    QStringList m_order;
    std::map<QString, std::vector<double>> m_figures;
    std::map<QString, long> m_peaks;
    std::map<QString, long> m_resident; // the most over the runs
};

// Lets the window handle what the action queued and paints it; the window then answers again.
void settle(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

double timed(QWidget &window, const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    settle(window);
    return timer.nsecsElapsed() / 1e6;
}

template<typename T> T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget) {
        std::fprintf(stderr, "the window has no widget named %s\n", name);
        std::exit(1);
    }
    return widget;
}

// The main window on the benchmark's message boxes and file dialogs (Open gives prjPath, Save
// savePath), shown at a working size, with no serial ports.
struct BenchWindow
{
    BenchWindow(const QString &prjPath, const QString &savePath)
        : dialogs(prjPath, savePath)
        , window(boxes, dialogs)
    {
        window.linkPanel()->setPortLister([] { return QList<SerialPortInfo>(); });
        window.resize(1280, 860);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "the window was not exposed\n");
        settle(window);
    }
    BenchBoxes boxes;
    BenchDialogs dialogs;
    MainWindow window;
};

void oneRun(const QString &prjPath, const QString &savePath, Figures &figures)
{
    BenchWindow bench(prjPath, savePath);
    BenchBoxes &boxes = bench.boxes;
    MainWindow &window = bench.window;

    auto *tabs = child<QTabWidget>(window, "tabs");
    GridView *projectGrid = window.grid(2);
    Project &project = window.project();
    const auto click = [&](const char *name) { child<QAbstractButton>(window, name)->click(); };

    figures.add("Open project (to first paint)", timed(window, [&] { click("openButton"); }));
    figures.add("Tab switch to NV list", timed(window, [&] { tabs->setCurrentIndex(1); }));
    figures.add("Tab switch to Project list", timed(window, [&] { tabs->setCurrentIndex(2); }));
    figures.add("Scroll from first to last row", timed(window, [&] { projectGrid->scrollToBottom(); }));
    figures.add("Select all (Project list)", timed(window, [&] { projectGrid->selectAll(); }));
    projectGrid->clearSelection();
    projectGrid->scrollToTop();
    settle(window);

    boxes.lastError.clear();
    figures.add("Compile, distinct keys (with its Save)", timed(window, [&] { click("compileButton"); }));
    if (!boxes.lastError.isEmpty())
        std::fprintf(stderr, "Compile failed: %s\n", qPrintable(boxes.lastError));
    figures.add("Save", timed(window, [&] { click("saveButton"); }));

    BenchProject::appendRepeatedKey(project);
    window.showProject();
    settle(window);
    boxes.lastError.clear();
    figures.add("Compile, one repeated register key", timed(window, [&] { click("compileButton"); }));
    if (!boxes.lastError.startsWith(QLatin1String("#E05")))
        std::fprintf(stderr, "the repeated key was not reported: %s\n", qPrintable(boxes.lastError));

    // Every second row marked for removal, as the user's clicks on the marker column would leave it.
    for (int r = 1; r < project.projectList.rowCount(); ++r)
        project.projectList.setCell(PrjCol::Mark, r, r % 2 ? Mark::Remove : QString());
    window.showProject();
    settle(window);
    const QString removeName =
        QStringLiteral("Remove NV (every second row of %1)").arg(project.projectList.rowCount() - 1);
    figures.add(removeName, timed(window, [&] { click("removeNvButton"); }));

    // The freed NVs marked again and accepted back behind the rows that stayed.
    tabs->setCurrentIndex(1);
    int marked = 0;
    for (int r = 1; r < project.nvList.rowCount(); ++r) {
        if (project.nvList.cell(NvCol::Mark, r).isEmpty()) {
            project.nvList.setCell(NvCol::Mark, r, Mark::Chosen);
            ++marked;
        }
    }
    window.showProject();
    settle(window);
    const QString acceptName =
        QStringLiteral("Accept NV (%1 NVs behind %2 rows)").arg(marked).arg(project.projectList.rowCount() - 1);
    figures.add(acceptName, timed(window, [&] { click("acceptNvButton"); }));

    tabs->setCurrentIndex(0);
    window.grid(0)->setCurrentCell(1, 2);
    settle(window);
    figures.add("Delete device (1/8 of the NV and Project list rows)", timed(window, [&] { click("deleteButton"); }));
    window.close();
}

// A whole session in one window, each step's time and the process's peak memory after it: open a
// project of NVs alone, accept every NV, remove every row, accept them all again, Auto Enumeration
// of the whole list ten times, compile (with its save), export the point list as CSV, then undo
// every step. The peak over the session is what the window needs for a day's work on the project.
void sessionRun(const QString &prjPath, const QString &savePath, const QString &csvPath)
{
    BenchWindow bench(prjPath, savePath);
    BenchBoxes &boxes = bench.boxes;
    MainWindow &window = bench.window;
    Project &project = window.project();
    auto *tabs = child<QTabWidget>(window, "tabs");
    const auto click = [&](const char *name) { child<QAbstractButton>(window, name)->click(); };
    std::printf("%-44s %10s %14s %12s\n", "session step", "ms", "peak MB after", "resident MB");
    const auto step = [&](const QString &name, const std::function<void()> &action) {
        const double ms = timed(window, action);
        std::printf("%-44s %10.1f %14.1f %12.1f\n", qPrintable(name), ms, peakKb() / 1024.0, residentKb() / 1024.0);
        std::fflush(stdout);
    };
    const auto acceptAll = [&] {
        tabs->setCurrentIndex(1);
        for (int r = 1; r < project.nvList.rowCount(); ++r)
            project.nvList.setCell(NvCol::Mark, r, Mark::Chosen);
        window.showProject();
        settle(window);
    };

    step(QStringLiteral("Open (NVs only)"), [&] { click("openButton"); });
    acceptAll();
    step(QStringLiteral("Accept NV, every NV"), [&] { click("acceptNvButton"); });
    tabs->setCurrentIndex(2);
    for (int r = 1; r < project.projectList.rowCount(); ++r)
        project.projectList.setCell(PrjCol::Mark, r, Mark::Remove);
    window.showProject();
    settle(window);
    step(QStringLiteral("Remove NV, every row"), [&] { click("removeNvButton"); });
    acceptAll();
    step(QStringLiteral("Accept NV, every NV again"), [&] { click("acceptNvButton"); });
    tabs->setCurrentIndex(2);
    settle(window);
    AutoEnumerationDialog *dialog = window.projectTab()->autoEnumerationDialog();
    for (int k = 0; k < 10; ++k) {
        dialog->setChoice({QString::number(k * 3), k % 2 == 1});
        step(QStringLiteral("Auto Enumeration of every row, %1 of 10").arg(k + 1), [&] {
            // The dialog is modal: Apply is pressed once it is up.
            QTimer::singleShot(0, dialog, [dialog] { dialog->apply(); });
            window.projectTab()->editing()->openAutoEnumeration(1, project.projectList.rowCount() - 1);
        });
        if (!boxes.lastError.isEmpty())
            std::fprintf(stderr, "Auto Enumeration reported: %s\n", qPrintable(boxes.lastError.left(200)));
        boxes.lastError.clear();
    }
    boxes.lastError.clear();
    step(QStringLiteral("Compile (with its Save)"), [&] { click("compileButton"); });
    if (!boxes.lastError.isEmpty())
        std::fprintf(stderr, "Compile failed: %s\n", qPrintable(boxes.lastError));
    step(QStringLiteral("Export point list (CSV)"), [&] {
        writePointList(project, csvPath, PointListFormat::Csv, QLatin1Char(','), QStringLiteral("bench.prj"));
    });
    int undone = 0;
    step(QStringLiteral("Undo every step"), [&] {
        QUndoStack *stack = window.history()->stack();
        while (stack->canUndo()) {
            window.history()->undo();
            ++undone;
        }
    });
    std::printf("%d steps undone; session peak %.1f MB\n", undone, peakKb() / 1024.0);
    window.close();
}

int writeProject(const QString &prjPath, int rows, bool nvsOnly)
{
    Project p = nvsOnly ? BenchProject::make(rows, QString(), 0) : BenchProject::make(rows, Mark::Accepted, rows);
    BenchBoxes boxes;
    ProjectFile::save(p, prjPath, QString(), boxes);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--write") {
        QCoreApplication app(argc, argv);
        return writeProject(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                            argc == 5 && QByteArray(argv[4]) == "--nvs-only");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "--session") {
        const int rows = argc > 2 ? qMax(16, QByteArray(argv[2]).toInt()) : 65535;
        QTemporaryDir dir;
        const QString prjPath = dir.filePath(QStringLiteral("session.prj"));
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--write"), prjPath, QString::number(rows), QStringLiteral("--nvs-only")})
            != 0) {
            std::fprintf(stderr, "could not write the benchmark project\n");
            return 1;
        }
        std::printf("Main window, a session on %d NVs, platform %s\n", rows,
                    qPrintable(QGuiApplication::platformName()));
        sessionRun(prjPath, dir.filePath(QStringLiteral("saved.prj")), dir.filePath(QStringLiteral("points.csv")));
        return 0;
    }
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    const int rows = argc > 2 ? qMax(16, QByteArray(argv[2]).toInt()) : 65535;

    // The project is written by a process of its own, so that this one's peak memory is the window's.
    QTemporaryDir dir;
    const QString prjPath = dir.filePath(QStringLiteral("bench.prj"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write"), prjPath, QString::number(rows)})
        != 0) {
        std::fprintf(stderr, "could not write the benchmark project\n");
        return 1;
    }
    std::printf("Main window, %d NV list rows and %d Project list rows, %d runs, platform %s\n", rows, rows, runs,
                qPrintable(QGuiApplication::platformName()));
    Figures figures;
    for (int k = 0; k < runs; ++k)
        oneRun(prjPath, dir.filePath(QStringLiteral("saved.prj")), figures);
    figures.print();
    std::printf("Peak memory (resident) over the steps above: %.1f MB\n", figures.peakOverSteps() / 1024.0);
    return 0;
}
