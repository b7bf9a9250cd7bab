#pragma once

// The project's own programs as tests run them: korvex-sim as a separate process playing the gateway
// on a pseudo-terminal. Its log goes to a file (a pipe nobody reads would stall it); the configuration
// it receives is saved beside it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A program of the build (korvex-sim, korvexctl), from the folder that CTest names in KORVEX_BIN_DIR,
// by its file's whole name: on Windows with ".exe", which starting it can leave out but looking for
// the file (QFile::exists, QFileInfo::isExecutable) cannot.
inline QString korvexBinary(const QString &name)
{
#ifdef Q_OS_WIN
    return QDir(qEnvironmentVariable("KORVEX_BIN_DIR")).filePath(name + QStringLiteral(".exe"));
#else
    return QDir(qEnvironmentVariable("KORVEX_BIN_DIR")).filePath(name);
#endif
}

class SimProcess
{
public:
    // Keeps its log and the configuration it receives in `folder`.
    explicit SimProcess(const QString &folder)
        : logPath(QDir(folder).filePath(QStringLiteral("sim.log")))
        , configPath(QDir(folder).filePath(QStringLiteral("received.dat")))
    { }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    static QString binary() { return korvexBinary(QStringLiteral("korvex-sim")); }

    // Starts it; returns the path of the serial side (also kept in `port`), empty on failure.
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
    bool pressServicePin()
    {
        m_process.write("service-pin\n");
        return m_process.waitForBytesWritten(1000);
    }
    // Asks it to quit; kills it when it does not within 3 s.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    // True once it has ended by itself (waits up to waitMs).
    bool finished(int waitMs) { return m_process.waitForFinished(waitMs) || m_process.state() == QProcess::NotRunning; }
    // Its exit code, -1 while running or after a crash or kill.
    int exitCode() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
            ? m_process.exitCode()
            : -1;
    }
    QString log() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The end of the log, for failure messages.
    QString logTail() const { return log().right(3000); }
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
