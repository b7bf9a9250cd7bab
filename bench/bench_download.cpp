// Benchmark (not a test): a 1401-line configuration download through korvexctl to korvex-sim at
// 115200 baud. Prints the time per line next to the floor the protocol sets: the 20 ms of silence
// that ends each reply plus the wire time of the request and of the reply.
//
// Usage: bench_download [LINES]   (korvex-sim and korvexctl are taken from this program's folder)

#include "support/data_file_maker.h"
#include "support/korvexctl_run.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kBaud = 115200;
constexpr int kRequestBytes = 29; // a configuration line with its header and CRC
constexpr int kReplyBytes = 8;    // the acknowledgement echoing register and quantity
constexpr double kSilenceMs = 20.0;

double WireMs(int bytes)
{
    return bytes * 10 * 1000.0 / kBaud;
}

// The simulator's timestamp (ms) of the line it logged for configuration line `line`.
double LoggedAt(const QString &log, int line)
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
    if (lines < 2 || lines > 65535) {
        std::fprintf(stderr, "bench_download: LINES must be 2 to 65535\n");
        return 64;
    }
    // The programs beside this one, as the tests find theirs.
    if (qEnvironmentVariableIsEmpty("KORVEX_BIN_DIR"))
        qputenv("KORVEX_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("bench.dat"));
    const QByteArray bytes = MakeDataFile(data, lines - 1);

    TSimProcess sim(dir.path());
    const QString port = sim.start({"--baud", QString::number(kBaud)});
    if (port.isEmpty()) {
        std::fprintf(stderr, "bench_download: cannot start %s\n", qPrintable(TSimProcess::binary()));
        return 1;
    }
    const TToolRun run = RunKorvexctl({"download", "--port", port, data}, 3600 * 1000);
    const double totalMs = double(run.ms);
    sim.stop();
    const QString simLog = sim.log();
    const bool intact = run.exitCode == 0 && sim.received() == bytes;

    const double first = LoggedAt(simLog, 0);
    const double last = LoggedAt(simLog, lines - 1);
    const double perLine = (last - first) / (lines - 1);
    const double floor = kSilenceMs + WireMs(kRequestBytes) + WireMs(kReplyBytes);
    std::printf("download of %d lines at %d baud: %s, %.0f ms in all (search and start included)\n", lines, kBaud,
                intact ? "received intact" : "FAILED", totalMs);
    std::printf("time per line: %.2f ms   protocol floor: %.2f ms (20 ms silence + %.2f ms request + %.2f ms reply)\n",
                perLine, floor, WireMs(kRequestBytes), WireMs(kReplyBytes));
    std::printf("overhead per line: %.2f ms (%.1f %%)\n", perLine - floor, 100.0 * (perLine - floor) / floor);
    return intact ? 0 : 1;
}
