#pragma once

// korvex-sim as a separate process playing the gateway on a pseudo-terminal, for tests of the
// window against it. Its log goes to a file (a pipe nobody reads would stall it); the configuration
// it receives is saved beside it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TSimProcess
{
public:
    explicit TSimProcess(const QTemporaryDir &dir)
        : logPath(dir.filePath(QStringLiteral("sim.log")))
        , configPath(dir.filePath(QStringLiteral("received.dat")))
    { }
    ~TSimProcess() { stop(); }
    TSimProcess(const TSimProcess &) = delete;
    TSimProcess &operator=(const TSimProcess &) = delete;

    static QString binary()
    {
        return QDir(qEnvironmentVariable("KORVEX_BIN_DIR")).filePath(QStringLiteral("korvex-sim"));
    }

    // Starts it; returns the path of the serial side, empty on failure.
    QString start(const QStringList &arguments)
    {
        m_process.setStandardErrorFile(logPath);
        m_process.start(binary(), QStringList {QStringLiteral("--save-config"), configPath} + arguments);
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return {};
        port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return port;
    }
    // As if "service-pin" were typed on its console.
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
    QString log() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).right(3000) : QString();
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
