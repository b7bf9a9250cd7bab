#pragma once

// korvexctl run as a script runs it: the real executable to its end, its output and exit code (its
// lines ending in LF, as on Linux, whatever the console writes).

#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QProcess>

#include <functional>

struct ToolRun
{
    int exitCode = -1; // -1 when it crashed, was killed or never started
    QString out;
    QString err;
    QByteArray outBytes; // standard output as written (a data file on standard output is not text)
    qint64 ms = 0;
    bool finished = false; // false: it did not start, or hung and was killed
};

// Starts korvexctl without waiting for it, in workingDirectory (the test's own when empty): for tests
// that run several at once. finishKorvexctl collects it.
inline void startKorvexctl(QProcess &process, const QStringList &arguments, const QString &workingDirectory = {})
{
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(korvexBinary(QStringLiteral("korvexctl")), arguments);
}

// Waits for a started korvexctl to end, or kills it after timeoutMs.
inline ToolRun finishKorvexctl(QProcess &process, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    ToolRun run;
    run.finished = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.ms = clock.elapsed();
    run.exitCode = run.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.outBytes = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // The console's text mode ends every line with CR LF there: the tests compare the lines.
    run.out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    run.err.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    return run;
}

// Runs korvexctl to its end, or kills it after timeoutMs; whileRunning is called once it has started.
// It runs in workingDirectory, or in the test's own when that is empty.
inline ToolRun runKorvexctl(const QStringList &arguments, int timeoutMs = 60000,
                            const std::function<void(QProcess &)> &whileRunning = {},
                            const QString &workingDirectory = {})
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    startKorvexctl(process, arguments, workingDirectory);
    if (!process.waitForStarted(5000))
        return {};
    if (whileRunning)
        whileRunning(process);
    ToolRun run = finishKorvexctl(process, timeoutMs);
    run.ms = clock.elapsed();
    return run;
}

// What a failure message shows of a run: exit code, time, output, and the simulator's log if any.
inline QString describeRun(const ToolRun &run, const SimProcess *sim = nullptr)
{
    QString text = QStringLiteral("exit %1 after %2 ms%3\n--- stdout\n%4--- stderr\n%5")
                       .arg(run.exitCode)
                       .arg(run.ms)
                       .arg(run.finished ? QString() : QStringLiteral(" (did not finish)"), run.out, run.err);
    if (sim)
        text += QStringLiteral("--- simulator\n") + sim->logTail();
    return text;
}
