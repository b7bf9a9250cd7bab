// Benchmark (not a test): a 1401-line configuration download through korvexctl to korvex-sim at
// 115200 baud. Prints the time per line next to the floor the protocol sets: the 20 ms of silence
// that ends each reply plus the wire time of the request and of the reply.
//
// Usage: bench_download [LINES]   (korvex-sim and korvexctl are taken from this program's folder)

#include "build/data_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

QByteArray MakeDataFile(const QString &path, int records)
{
    TConfigHeader header;
    header.bytes[11] = quint8(records >> 8);
    header.bytes[12] = quint8(records);
    SealDataLine(header.bytes);
    QList<TRegisterRecord> lines;
    for (int i = 0; i < records; ++i) {
        TRegisterRecord record;
        for (int b = 0; b < kDataLineSize - 1; ++b)
            record.bytes[size_t(b)] = quint8(i + b);
        SealDataLine(record.bytes);
        lines.append(record);
    }
    WriteDataFile(path, header, lines);
    return DataFileBytes(header, lines);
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
    const QDir bin(QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("bench.dat"));
    const QString received = dir.filePath(QStringLiteral("received.dat"));
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    const QByteArray bytes = MakeDataFile(data, lines - 1);

    QProcess sim;
    sim.setStandardErrorFile(log);
    sim.start(bin.filePath(QStringLiteral("korvex-sim")),
              {"--baud", QString::number(kBaud), "--save-config", received});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_download: cannot start korvex-sim in %s\n", qPrintable(bin.path()));
        return 1;
    }
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();

    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    tool.start(bin.filePath(QStringLiteral("korvexctl")), {"download", "--port", port, data});
    tool.waitForFinished(-1);
    const double totalMs = double(clock.elapsed());
    sim.write("quit\n");
    sim.waitForFinished(5000);

    QFile logFile(log);
    logFile.open(QIODevice::ReadOnly);
    const QString simLog = QString::fromUtf8(logFile.readAll());
    QFile receivedFile(received);
    receivedFile.open(QIODevice::ReadOnly);
    const bool intact = tool.exitCode() == 0 && receivedFile.readAll() == bytes;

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
