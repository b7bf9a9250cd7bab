// Undo and redo of large steps, and the memory that recorded steps hold.
// Usage: bench_undo [runs]   (median of runs, default 5)
//
// - Delete of a device that has 10,000 of the 65,535 rows of the NV list and of the Project list,
//   its rows spread over the lists (every sixth row);
// - Auto Enumeration over all 65,535 Project list rows (every address changes);
// - memory: 100 Auto Enumeration steps over 65,535 rows, and 100 Delete steps of devices with
//   655 rows each, kept as an undo stack keeps them.
#include "bench_projects.h"
#include "model/auto_enumeration.h"
#include "model/change_log.h"
#include "model/outlets.h"

#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRows = 65535;
const QString kRoom = QStringLiteral("Room 1.12");

class SilentOutlets : public IMessageOutlets
{
public:
    void showError(const Error &) override { }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
};

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

double megabytes(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The benchmark project with device "Room 1.12" in every sixth row of both lists (10,000 rows each).
Project projectWithLargeDevice()
{
    Project p = BenchProject::make(kRows, QString(), kRows);
    const int r = p.deviceList.appendRow();
    p.deviceList.setCell(DevCol::DeviceName, r, kRoom);
    int given = 0;
    for (int row = 6; row <= kRows && given < 10000; row += 6, ++given) {
        p.nvList.setCell(NvCol::DeviceName, row, kRoom);
        p.projectList.setCell(PrjCol::DeviceName, row, kRoom);
    }
    return p;
}

// The benchmark project with "Registers" 1 in every fifth Project list row and 0 in the others, so
// that Auto Enumeration numbers all 65,535 rows within the 16,384 addresses.
Project projectToNumber()
{
    Project p = BenchProject::make(kRows, QString(), kRows);
    for (int row = 1; row <= kRows; ++row)
        p.projectList.setCell(PrjCol::Registers, row, row % 5 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    return p;
}

struct Times
{
    double doMs, undoMs, redoMs;
    qint64 heldBytes;
};

// Runs change once under the recorder, then undoes and redoes its step `runs` times.
template<typename F> Times measure(Project &p, int runs, F change)
{
    ChangeRecorder recorder(p);
    QElapsedTimer timer;
    timer.start();
    change(p);
    const ChangeList step = recorder.take();
    const double doMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> undo, redo;
    for (int i = 0; i < runs; ++i) {
        timer.restart();
        recorder.undo(step);
        undo.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        recorder.redo(step);
        redo.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {doMs, median(undo), median(redo), step.memoryBytes()};
}
} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    SilentOutlets outlets;
    std::printf("%-52s %9s %9s %9s %12s   (ms, median of %d runs)\n", "step", "do", "undo", "redo", "step holds", runs);

    {
        Project p = projectWithLargeDevice();
        const int row = p.deviceList.rowCount() - 1;
        const Times t = measure(p, runs, [row](Project &q) { q.deleteDevice(row); });
        std::printf("%-52s %9.1f %9.1f %9.1f %9.1f MB\n", "Delete device with 10,000 of 65,535 rows (both lists)",
                    t.doMs, t.undoMs, t.redoMs, megabytes(t.heldBytes));
    }
    {
        Project p = projectToNumber();
        const Times t = measure(
            p, runs, [&outlets](Project &q) { autoEnumerate(q, 1, kRows, QStringLiteral("0"), false, outlets); });
        std::printf("%-52s %9.1f %9.1f %9.1f %9.1f MB\n", "Auto Enumeration of 65,535 rows", t.doMs, t.undoMs, t.redoMs,
                    megabytes(t.heldBytes));
    }

    std::printf("\nmemory of 100 steps kept for undo (heap growth while they are kept; held: what the steps keep "
                "alive, removed rows included)\n");
    {
        Project p = projectToNumber();
        ChangeRecorder recorder(p);
        std::vector<ChangeList> steps;
        const qint64 before = heapBytes();
        qint64 held = 0;
        for (int i = 0; i < 100; ++i) {
            // Every step moves every address: start 1 and 2 in turn, gap on and off.
            autoEnumerate(p, 1, kRows, QString::number(1 + i % 2), i % 4 >= 2, outlets);
            steps.push_back(recorder.take());
            held += steps.back().memoryBytes();
        }
        std::printf("%-52s %9.1f MB heap, %9.1f MB held\n", "100 x Auto Enumeration of 65,535 rows",
                    megabytes(heapBytes() - before), megabytes(held));
    }
    {
        // 100 devices of 655 rows each in both lists (65,500 rows).
        Project p = BenchProject::make(65500, QString(), 65500);
        p.deviceList.setRowCount(101);
        for (int d = 0; d < 100; ++d)
            p.deviceList.setCell(DevCol::DeviceName, d + 1, QStringLiteral("D%1").arg(d));
        for (int r = 1; r <= 65500; ++r) {
            const QString name = QStringLiteral("D%1").arg((r - 1) % 100);
            p.nvList.setCell(NvCol::DeviceName, r, name);
            p.projectList.setCell(PrjCol::DeviceName, r, name);
        }
        ChangeRecorder recorder(p);
        std::vector<ChangeList> steps;
        const qint64 before = heapBytes();
        qint64 held = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i) {
            p.deleteDevice(1);
            steps.push_back(recorder.take());
            held += steps.back().memoryBytes();
        }
        const double doMs = timer.nsecsElapsed() / 1e6;
        std::printf("%-52s %9.1f MB heap, %9.1f MB held\n", "100 x Delete device with 655 rows in each list",
                    megabytes(heapBytes() - before), megabytes(held));
        timer.restart();
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            recorder.undo(*step);
        std::printf("%-52s %9.1f ms to delete all, %9.1f ms to undo all\n", "", doMs, timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
