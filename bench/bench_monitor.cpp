// Benchmark (not a test): poll cycles of the point monitor over a 1,000-row map at 115200 baud,
// against korvex-sim playing the gateway's Modbus side (it sends each reply byte at the line's byte
// time, 10 bits a byte). For each cycle: its time against the wire time of the requests and replies
// the block plan needs, and the requests per cycle against one request per row.
//
// The map mixes the register tables and formats a real project has: rows of eight NV kinds in
// turn (S16, U16, U32 and F32 points, holding and input), numbered on in each table, with a gap of
// two unmapped registers after every 50 rows (read across) and of twenty after every 200 (a new
// read).
//
// Usage: bench_monitor [ROWS [CYCLES]]   (korvex-sim is taken from this program's folder)

#include "bench_projects.h"
#include "build/data_file.h"
#include "build/project_builder.h"
#include "link/point_monitor.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "model/columns.h"
#include "model/vocabularies.h"
#include "support/sim_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBaud = 115200;

double wireMs(qint64 bytes)
{
    return double(bytes) * 10 * 1000.0 / kBaud;
}

// The benchmark's project: BenchProject's devices and rows, in Slave mode at slave 1, 115200 baud,
// with the mapping described above.
Project monitorProject(int rows)
{
    Project p = BenchProject::make(rows, QStringLiteral("G"), rows);
    p.modbusSettings.isMaster = false;
    p.modbusSettings.slaveAddress = QStringLiteral("1");
    p.modbusSettings.baudRateIndex = int(Vocab::baudRates().indexOf(QString::number(kBaud)));
    struct Kind
    {
        const char *mb, *type;
        int registers;
    };
    static const Kind kinds[] = {{"S16", "INPUT", 1}, {"S16", "HOLDING", 1}, {"U16", "INPUT", 1},
                                 {"S32", "INPUT", 2}, {"U16", "HOLDING", 1}, {"U16", "INPUT", 1},
                                 {"F32", "INPUT", 2}, {"S16", "HOLDING", 1}};
    int next[2] = {0, 0}; // input, holding
    int placed[2] = {0, 0};
    ProjectTable &t = p.projectList;
    for (int r = 1; r <= rows; ++r) {
        const Kind &k = kinds[(r - 1) % 8];
        const int table = QLatin1String(k.type) == QLatin1String("HOLDING") ? 1 : 0;
        t.setCell(PrjCol::SlaveNo, r, QString());
        t.setCell(PrjCol::MbFormat, r, QString::fromLatin1(k.mb));
        t.setCell(PrjCol::TypeReg, r, QString::fromLatin1(k.type));
        t.setCell(PrjCol::Address, r, QString::number(next[table]));
        t.setCell(PrjCol::Registers, r, QString::number(k.registers));
        t.setCell(PrjCol::Div, r, QStringLiteral("/1"));
        next[table] += k.registers;
        ++placed[table];
        if (placed[table] % 200 == 0)
            next[table] += 20;
        else if (placed[table] % 50 == 0)
            next[table] += 2;
    }
    p.applyRulesToAll();
    return p;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int cycles = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    if (rows < 8 || rows > 20000 || cycles < 1) {
        std::fprintf(stderr, "bench_monitor: ROWS must be 8 to 20000, CYCLES at least 1\n");
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("KORVEX_BIN_DIR"))
        qputenv("KORVEX_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());

    Project project = monitorProject(rows);
    const BuildResult built = ProjectBuilder::check(project);
    if (!built.passed()) {
        std::fprintf(stderr, "bench_monitor: the project does not build: %s\n",
                     qPrintable(built.errors.value(0).text()));
        return 1;
    }
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("monitor.dat"));
    {
        QFile file(data);
        if (!file.open(QIODevice::WriteOnly) || file.write(dataFileBytes(built.header, built.records)) < 0) {
            std::fprintf(stderr, "bench_monitor: cannot write %s\n", qPrintable(data));
            return 1;
        }
    }
    SimProcess sim(dir.path());
    const QString portPath = sim.start({"--map", data, "--quiet"});
    if (portPath.isEmpty()) {
        std::fprintf(stderr, "bench_monitor: cannot start %s\n", qPrintable(SimProcess::binary()));
        return 1;
    }

    // The reads the block plan makes, and their bytes on the line: 8 for a request, 5 + 2 a
    // register for its reply.
    QList<PointPlace> places;
    for (int r = 1; r <= rows; ++r)
        places.append(pointReading(project, r).place);
    // The simulator answers exception 2 for an unmapped register, so after the first cycle the
    // monitor reads the rows next to each other without the gaps between: that plan is the one
    // measured; the plan that reads across the gaps is shown beside it.
    const auto planBytes = [](const QList<ReadBlock> &blocks) {
        qint64 total = 0;
        for (const ReadBlock &b : blocks)
            total += 8 + 5 + 2 * b.count;
        return total;
    };
    const QList<ReadBlock> blocks = planReads(places, 0);
    const QList<ReadBlock> bridged = planReads(places);
    const qint64 bytes = planBytes(blocks);
    qint64 bytesOnePerRow = 0;
    for (const PointPlace &p : places)
        bytesOnePerRow += 8 + 5 + 2 * p.registers;
    const double wire = wireMs(bytes);

    QtSerialPort port;
    QtOneShotTimer lineTimer, cycleTimer;
    PointMonitor monitor(project, port, lineTimer, cycleTimer);
    QString error;
    port.setPortName(portPath);
    if (!port.setBaudRate(kBaud, error) || !port.open(error)) {
        std::fprintf(stderr, "bench_monitor: %s\n", qPrintable(error));
        return 2;
    }
    QList<qint64> times;
    int failedRows = 0, requests = 0;
    QEventLoop loop;
    monitor.setCycleCallback([&](const QList<PointReading> &readings) {
        for (const PointReading &r : readings) {
            // The first few rows not read, with why.
            if ((!r.error.isEmpty() || !r.problem.isEmpty()) && failedRows < 5)
                std::fprintf(stderr, "bench_monitor: row %d (%s %d): %s%s\n", r.row,
                             r.place.holding ? "holding" : "input", r.place.address, qPrintable(r.problem),
                             qPrintable(r.error));
            failedRows += !r.error.isEmpty() || !r.problem.isEmpty();
        }
        requests = monitor.requestsLastCycle();
        times.append(monitor.lastCycleMs());
        if (times.size() > cycles) { // the first cycle learns the gaps and is left out
            monitor.stop();
            loop.quit();
        }
    });
    monitor.start(0); // back to back: each cycle starts when the one before ends
    loop.exec();
    port.close();
    sim.stop();

    times.removeFirst();
    std::sort(times.begin(), times.end());
    const double median = double(times.at(times.size() / 2));
    std::printf("Monitor poll cycle: %d rows at %d baud, against korvex-sim (wire-time pacing)\n", rows, kBaud);
    std::printf("  requests per cycle:   %d (one per row: %d, %.1fx fewer)\n", requests, rows,
                double(rows) / qMax(1, requests));
    std::printf("  wire time of plan:    %.1f ms (%d reads, %lld bytes of requests and replies)\n", wire,
                int(blocks.size()), bytes);
    std::printf("  across the gaps:      %d reads, %.1f ms (a gateway that reads unmapped registers)\n",
                int(bridged.size()), wireMs(planBytes(bridged)));
    std::printf("  cycle time:           median %.0f ms, best %lld ms, worst %lld ms over %d cycles\n", median,
                times.first(), times.last(), int(times.size()));
    std::printf("  cycle / wire time:    %.2f (goal <= 1.5)\n", median / wire);
    std::printf("  one request per row would need %.1f ms of wire time alone\n", wireMs(bytesOnePerRow));
    if (failedRows > 0)
        std::printf("  rows not read:        %d (over all cycles)\n", failedRows);
    return failedRows > 0 ? 1 : 0;
}
