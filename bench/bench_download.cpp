// Benchmark (not a test): a 1401-line configuration download through korvexctl to korvex-sim at
// 115200 baud, at the standard pace and at the fast one (korvexctl download --fast), side by side.
// For each: the time per line and its ratio to the wire time of a line (the 29-byte request and
// the 8-byte acknowledgement); the standard pace also waits 20 ms of silence after every reply.
//
// Usage: bench_download [LINES]   (korvex-sim and korvexctl are taken from this program's folder)

#include "support/data_file_maker.h"
#include "support/korvexctl_run.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>

namespace {

constexpr int kBaud = 115200;
constexpr int kRequestBytes = 29; // a configuration line with its header and CRC
constexpr int kReplyBytes = 8;    // the acknowledgement echoing register and quantity

double wireMs(int bytes)
{
    return bytes * 10 * 1000.0 / kBaud;
}

// The simulator's timestamp (ms) of the line it logged for configuration line `line`.
double loggedAt(const QString &log, int line)
{
    const QRegularExpression pattern(QStringLiteral("korvex-sim +([0-9.]+) ms: configuration line %1\\n").arg(line));
    const QRegularExpressionMatch match = pattern.match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1401;
    // Line i goes to register i x 10: past line 6553 the register wraps and the gateway refuses it.
    if (lines < 2 || lines > 6554) {
        std::fprintf(stderr, "bench_download: LINES must be 2 to 6554 (past line 6553 the registers wrap)\n");
        return 64;
    }
    // The programs beside this one, as the tests find theirs.
    if (qEnvironmentVariableIsEmpty("KORVEX_BIN_DIR"))
        qputenv("KORVEX_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    const double wire = wireMs(kRequestBytes) + wireMs(kReplyBytes);

    struct Result
    {
        bool intact = false;
        double totalMs = 0;
        double perLine = 0;
    };
    const auto measure = [lines](bool fast) {
        Result result;
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("bench.dat"));
        const QByteArray bytes = makeDataFile(data, lines - 1);
        SimProcess sim(dir.path());
        const QString port = sim.start({"--baud", QString::number(kBaud)});
        if (port.isEmpty()) {
            std::fprintf(stderr, "bench_download: cannot start %s\n", qPrintable(SimProcess::binary()));
            return result;
        }
        QStringList arguments {"download", "--port", port, data};
        if (fast)
            arguments << "--fast";
        const ToolRun run = runKorvexctl(arguments, 3600 * 1000);
        sim.stop();
        const QString simLog = sim.log();
        result.intact = run.exitCode == 0 && sim.received() == bytes;
        result.totalMs = double(run.ms);
        result.perLine = (loggedAt(simLog, lines - 1) - loggedAt(simLog, 0)) / (lines - 1);
        return result;
    };
    const Result standard = measure(false);
    const Result fast = measure(true);

    std::printf("download of %d lines at %d baud; wire time per line %.2f ms (%.2f ms request + %.2f ms reply)\n",
                lines, kBaud, wire, wireMs(kRequestBytes), wireMs(kReplyBytes));
    std::printf("%-9s %-16s %12s %14s %16s\n", "pace", "result", "in all (ms)", "per line (ms)", "x wire time");
    for (const auto &[name, r] : {std::pair {"standard", standard}, std::pair {"fast", fast}})
        std::printf("%-9s %-16s %12.0f %14.2f %16.2f\n", name, r.intact ? "received intact" : "FAILED", r.totalMs,
                    r.perLine, r.perLine / wire);
    std::printf("fast is %.1f times as fast as standard (goal: at least 3); fast per line %.2f x wire time (goal: "
                "at most 2.5)\n",
                standard.perLine / fast.perLine, fast.perLine / wire);
    return standard.intact && fast.intact ? 0 : 1;
}
