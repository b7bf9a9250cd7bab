// Two programs on one project at once. Two korvexctl import-xif runs, each for its own device, are
// started together round after round: the project's lock makes one wait for the other, so each final
// set holds both imports (or, should one give up waiting, exactly the other's), and every exit code
// tells what happened. A build that runs while saves of two different projects replace each other
// writes the data file of one of them, never a mixture. A lock held elsewhere makes korvexctl wait,
// then give up naming the holder.

#include "build/build_fixture.h"
#include "build/data_file.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "project/project_lock.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"

#include <QtTest>

#include <unistd.h>

using namespace BuildFixture;

namespace {
QString example(const QString &name)
{
    return qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/examples/xif/" + name;
}

int nvRowsOf(const Project &p, const QString &device)
{
    return p.nvList.isEmpty() ? 0 : int(p.nvList.findRows(NvCol::DeviceName, device).size());
}

QString programIdOf(const Project &p, const QString &device)
{
    const QList<int> rows = p.deviceList.findRows(DevCol::DeviceName, device);
    return rows.isEmpty() ? QStringLiteral("(no device)") : p.deviceList.cell(DevCol::ProgramId, rows.first());
}
} // namespace

class TstDrillConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoImportsAtOnce();
    void buildWhileSaving();
    void lockHolderNamed();

private:
    QTemporaryDir m_dir;
};

void TstDrillConcurrency::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::copy(qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/SNVT.csv", m_dir.filePath("SNVT.csv")));
}

void TstDrillConcurrency::twoImportsAtOnce()
{
    const struct
    {
        QString device, xif;
    } imports[] = {{"room", example("room_controller.xif")}, {"valve", example("valve_actuator.xif")}};
    Project start;
    for (const auto &i : imports)
        addDevice(start, i.device);
    const QString prj = m_dir.filePath("two.prj");

    // What each import alone gives.
    QHash<QString, QPair<QString, int>> alone;
    for (const auto &i : imports) {
        Project p = start;
        FakeOutlets outlets;
        ProjectFile::save(p, prj, QString(), outlets);
        QProcess process;
        startKorvexctl(process, {"import-xif", prj, "--device", i.device, i.xif}, m_dir.path());
        const ToolRun run = finishKorvexctl(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        Project result;
        ProjectFile::open(result, prj);
        alone[i.device] = {programIdOf(result, i.device), nvRowsOf(result, i.device)};
        QVERIFY(alone[i.device].second > 0);
    }

    int waitedOut = 0;
    for (int round = 0; round < 50; ++round) {
        Project p = start;
        FakeOutlets outlets;
        ProjectFile::save(p, prj, QString(), outlets);
        QProcess a, b;
        startKorvexctl(a, {"import-xif", prj, "--device", imports[0].device, imports[0].xif}, m_dir.path());
        startKorvexctl(b, {"import-xif", prj, "--device", imports[1].device, imports[1].xif}, m_dir.path());
        const ToolRun runs[] = {finishKorvexctl(a), finishKorvexctl(b)};

        Project result;
        ProjectFile::open(result, prj);
        for (int k = 0; k < 2; ++k) {
            const QString &device = imports[k].device;
            const QString context = QStringLiteral("round %1, %2: exit %3, %4")
                                        .arg(round)
                                        .arg(device)
                                        .arg(runs[k].exitCode)
                                        .arg(runs[k].err);
            if (runs[k].exitCode == 0) {
                // Its import is in the set whole: the Program ID and every NV row.
                QVERIFY2(programIdOf(result, device) == alone[device].first, qPrintable(context));
                QVERIFY2(nvRowsOf(result, device) == alone[device].second, qPrintable(context));
                QVERIFY2(runs[k].out.contains("saved successfully"), qPrintable(context));
            } else {
                // Only waiting too long for the other may stop it, and then nothing of it is in the set.
                QVERIFY2(runs[k].exitCode == 2 && runs[k].err.contains("is in use by korvexctl"), qPrintable(context));
                QVERIFY2(programIdOf(result, device).isEmpty() && nvRowsOf(result, device) == 0, qPrintable(context));
                ++waitedOut;
            }
        }
        QVERIFY(!QFile::exists(ProjectLock::lockFileName(prj)));
    }
    qInfo("50 rounds of two imports at once; %d import(s) gave up waiting", waitedOut);
}

void TstDrillConcurrency::buildWhileSaving()
{
    // Two projects with the same rows at different addresses: their data files differ in every record.
    Project first = twoRowProject();
    Project second = twoRowProject();
    second.projectList.setCell(PrjCol::Address, 1, "300");
    second.projectList.setCell(PrjCol::Address, 2, "400");
    second.lonSettings.domainId = "3D";
    QByteArray expected[2];
    for (int k = 0; k < 2; ++k) {
        const QString prj = m_dir.filePath(QStringLiteral("ref%1.prj").arg(k));
        FakeOutlets outlets;
        Project p = k == 0 ? first : second;
        ProjectFile::save(p, prj, QString(), outlets);
        QProcess build;
        startKorvexctl(build, {"build", prj}, m_dir.path());
        QCOMPARE(finishKorvexctl(build).exitCode, 0);
        expected[k] = fileBytes(ProjectFile::dataFileName(prj));
    }
    QVERIFY(expected[0] != expected[1]);

    const QString prj = m_dir.filePath("busy.prj");
    FakeOutlets outlets;
    ProjectFile::save(first, prj, QString(), outlets);
    int saves = 0;
    int matches[2] = {0, 0};
    for (int round = 0; round < 30; ++round) {
        const QString out = m_dir.filePath(QStringLiteral("busy%1.dat").arg(round));
        QProcess build;
        startKorvexctl(build, {"build", "-o", out, prj}, m_dir.path());
        // Saves one after another, far faster than a person can.
        while (build.state() != QProcess::NotRunning && !build.waitForFinished(3)) {
            Project p = (saves++ % 2) ? second : first;
            ProjectFile::save(p, prj, QString(), outlets);
        }
        const ToolRun run = finishKorvexctl(build);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray bytes = fileBytes(out);
        QVERIFY2(bytes == expected[0] || bytes == expected[1], qPrintable(QStringLiteral("round %1").arg(round)));
        ++matches[bytes == expected[0] ? 0 : 1];
    }
    qInfo("30 builds during %d saves: %d of the first project, %d of the second", saves, matches[0], matches[1]);
}

void TstDrillConcurrency::lockHolderNamed()
{
    const QString prj = m_dir.filePath("held.prj");
    Project p = twoRowProject();
    FakeOutlets outlets;
    ProjectFile::save(p, prj, QString(), outlets);
    const QByteArray before = fileBytes(prj) + fileBytes(ProjectFile::tableFileName(prj, 3));
    {
        const ProjectLock held(prj);
        QElapsedTimer clock;
        clock.start();
        for (const QStringList &args : {QStringList {"accept", prj}, QStringList {"build", prj}}) {
            QProcess process;
            startKorvexctl(process, args, m_dir.path());
            const ToolRun run = finishKorvexctl(process);
            QCOMPARE(run.exitCode, 2);
            const QString holder = QStringLiteral("in use by %1 (process %2 on host ")
                                       .arg(QCoreApplication::applicationName()) // no ".exe" on Windows
                                       .arg(QCoreApplication::applicationPid());
            QVERIFY2(run.err.contains(holder), qPrintable(run.err));
        }
        QVERIFY(clock.elapsed() >= 2 * 4000);
    }
    QCOMPARE(fileBytes(prj) + fileBytes(ProjectFile::tableFileName(prj, 3)), before);
    QVERIFY(!QFile::exists(ProjectFile::dataFileName(prj)));
    // Released, the project is free again.
    QProcess build;
    startKorvexctl(build, {"build", prj}, m_dir.path());
    QCOMPARE(finishKorvexctl(build).exitCode, 0);
}

QTEST_GUILESS_MAIN(TstDrillConcurrency)
#include "tst_drill_concurrency.moc"
