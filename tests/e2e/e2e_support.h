#pragma once

// Running the real korvexctl against the real korvex-sim over a pseudo-terminal.

#include "build/data_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace E2e {

inline QString Binary(const char *name)
{
    return QDir(qEnvironmentVariable("KORVEX_BIN_DIR")).filePath(QString::fromLatin1(name));
}

// The simulator, with its log in a file (a pipe nobody reads would stall it) and the
// configuration it receives saved beside it.
class TSim
{
public:
    explicit TSim(const QTemporaryDir &dir)
        : logPath(dir.filePath(QStringLiteral("sim.log")))
        , configPath(dir.filePath(QStringLiteral("received.dat")))
    { }
    ~TSim() { stop(); }

    // Starts it; returns the serial side's path, empty on failure.
    QString start(const QStringList &arguments)
    {
        m_process.setStandardErrorFile(logPath);
        m_process.start(Binary("korvex-sim"), QStringList {"--save-config", configPath} + arguments);
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return {};
        port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return port;
    }
    void pressServicePin()
    {
        m_process.write("service-pin\n");
        m_process.waitForBytesWritten(1000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool finished(int waitMs) { return m_process.waitForFinished(waitMs) || m_process.state() == QProcess::NotRunning; }
    QString log() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QByteArray received() const
    {
        QFile file(configPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString port;
    const QString logPath;
    const QString configPath;

private:
    QProcess m_process;
};

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
    bool finished = false;
};

// Runs korvexctl to its end, or kills it after timeoutMs (finished stays false: a hang).
inline TRun Korvexctl(const QStringList &arguments, int timeoutMs = 30000,
                      const std::function<void(QProcess &)> &whileRunning = {})
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(Binary("korvexctl"), arguments);
    TRun run;
    if (!process.waitForStarted(5000))
        return run;
    if (whileRunning)
        whileRunning(process);
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.ms = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline QString Describe(const TRun &run, const TSim &sim)
{
    return QStringLiteral("exit %1 after %2 ms\n--- stdout\n%3--- stderr\n%4--- simulator\n%5")
        .arg(run.exitCode)
        .arg(run.ms)
        .arg(run.out, run.err, sim.log().right(3000));
}

// A data file of `records` record lines after the header, every line with its check byte, the
// records all different so that a line sent twice or skipped shows.
inline QByteArray MakeDataFile(const QString &path, int records)
{
    TConfigHeader header;
    header.bytes[0] = 0x2C;
    header.bytes[11] = quint8(records >> 8);
    header.bytes[12] = quint8(records);
    SealDataLine(header.bytes);
    QList<TRegisterRecord> lines;
    for (int i = 0; i < records; ++i) {
        TRegisterRecord record;
        for (int b = 0; b < kDataLineSize - 1; ++b)
            record.bytes[size_t(b)] = quint8(i * 7 + b);
        SealDataLine(record.bytes);
        lines.append(record);
    }
    ::WriteDataFile(path, header, lines);
    return DataFileBytes(header, lines);
}

} // namespace E2e
