// A save killed at every point: a child process (this program again) saves the project and is killed
// (SIGKILL, or TerminateProcess on Windows: no clean-up) after each step of the save in turn. The next
// open must find the set wholly old (killed before the journal was written) or wholly new (killed
// after), and nothing the save made may stay in the folder.

#include "model/errors.h"
#include "project/file_set_writer.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "support/fake_outlets.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace {
using Folder = QMap<QString, QByteArray>;

// The child's orders: "<step to be killed after> <project path>".
const char kChildVariable[] = "KORVEX_SAVE_CRASH_CHILD";
#ifdef Q_OS_WIN
constexpr int kKilledExitCode = 137; // the exit code TerminateProcess gives the child
#endif

[[noreturn]] void killThisProcess()
{
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), kKilledExitCode);
#else
    ::raise(SIGKILL);
#endif
    std::abort();
}

// The child: saves the new project over prj and dies after the step its orders name.
int saveAndDie()
{
    const QString orders = qEnvironmentVariable(kChildVariable);
    const int killAfter = orders.section(QLatin1Char(' '), 0, 0).toInt();
    const QString prj = orders.section(QLatin1Char(' '), 1);
    int done = 0;
    FileSet::setStepHook([&](const QString &) {
        if (++done == killAfter)
            killThisProcess();
    });
    FakeOutlets outlets;
    Project fresh = sampleProject();
    ProjectFile::save(fresh, prj, "ttyS0", outlets);
    std::fputs("not killed", stdout);
    return 0;
}

// A copy of a folder of files, as a user makes one: cp -a on Linux; file by file on Windows, as
// Explorer copies.
bool copyFolder(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    const QDir source(from);
    if (!QDir().mkdir(to))
        return false;
    for (const QString &name : source.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
#else
    QProcess copy;
    copy.start("cp", {"-a", from, to});
    return copy.waitForFinished() && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
#endif
}

Folder folderContents(const QString &folder)
{
    Folder contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        contents.insert(name, fileBytes(dir.filePath(name)));
    return contents;
}

Project oldProject()
{
    Project p;
    p.deviceList.setCell(DevCol::DeviceName, 1, "old device");
    p.lonSettings.domainId = "11";
    return p;
}

// The folder a save of project leaves in a fresh folder.
Folder savedAlone(const Project &project)
{
    QTemporaryDir dir;
    FakeOutlets outlets;
    Project copy = project;
    ProjectFile::save(copy, dir.filePath("hall.prj"), "ttyS0", outlets);
    return folderContents(dir.path());
}

// The steps of one save, as the saver reports them.
QStringList stepsOfSave(bool overExisting)
{
    QTemporaryDir dir;
    FakeOutlets outlets;
    const QString prj = dir.filePath("hall.prj");
    if (overExisting) {
        Project old = oldProject();
        ProjectFile::save(old, prj, "ttyS0", outlets);
    }
    QStringList steps;
    FileSet::setStepHook([&](const QString &step) { steps << step; });
    Project fresh = sampleProject();
    ProjectFile::save(fresh, prj, "ttyS0", outlets);
    FileSet::setStepHook({});
    return steps;
}
} // namespace

class TstDrillSaveCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEachStep_data();
    void killedAtEachStep();
};

void TstDrillSaveCrash::killedAtEachStep_data()
{
    QTest::addColumn<bool>("overExisting");
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("expectNew");
    // Then the folder is opened where it is, after it was moved (mv, a stick mounted elsewhere), or
    // as a copy (cp -a) while the original stays as the kill left it.
    QTest::addColumn<QString>("afterwards");
    for (const bool overExisting : {true, false}) {
        const QStringList steps = stepsOfSave(overExisting);
        // 5 files staged, their old contents kept, the journal, 5 renames, the journal and the 5 copies removed.
        QCOMPARE(steps.size(), overExisting ? 22 : 12);
        const qsizetype journal = steps.indexOf(QStringLiteral("journal written"));
        QVERIFY(journal > 0);
        for (const char *afterwards : {"in place", "moved", "copied"})
            for (qsizetype k = 0; k < steps.size(); ++k)
                QTest::addRow("%s, killed after %s, %s", overExisting ? "over a project" : "new project",
                              qPrintable(steps[k]), afterwards)
                    << overExisting << int(k + 1) << (k >= journal) << QString::fromLatin1(afterwards);
    }
}

void TstDrillSaveCrash::killedAtEachStep()
{
    QFETCH(bool, overExisting);
    QFETCH(int, killAfter);
    QFETCH(bool, expectNew);
    QFETCH(QString, afterwards);
    QTemporaryDir root;
    const QString folder = root.filePath("p");
    QVERIFY(QDir().mkdir(folder));
    const QString prj = folder + "/hall.prj";
    if (overExisting) {
        FakeOutlets outlets;
        Project old = oldProject();
        ProjectFile::save(old, prj, "ttyS0", outlets);
    }
    const Folder oldFolder = folderContents(folder);
    const Folder newFolder = savedAlone(sampleProject());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("%1 %2").arg(killAfter).arg(prj));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
#ifdef Q_OS_WIN
    QCOMPARE(child.exitCode(), kKilledExitCode);
#else
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#endif
    const Folder killedFolder = folderContents(folder);

    QString opensAt = folder;
    if (afterwards == "moved") {
        opensAt = root.filePath("moved");
        QVERIFY(QDir().rename(folder, opensAt));
    } else if (afterwards == "copied") {
        opensAt = root.filePath("copy");
        QVERIFY(copyFolder(folder, opensAt));
    }

    // The next open finishes or undoes the save, in the folder it is opened in alone.
    Project opened;
    try {
        ProjectFile::open(opened, opensAt + "/hall.prj");
        QVERIFY2(expectNew || overExisting, "a new project opened although its save was killed before the journal");
        QCOMPARE(projectDifference(opened, expectNew ? sampleProject() : oldProject()), QString());
    } catch (const FileError &e) {
        QVERIFY2(!overExisting && !expectNew, qPrintable(e.message()));
    }
    QCOMPARE(folderContents(opensAt), expectNew ? newFolder : oldFolder);
    if (afterwards == "copied")
        QCOMPARE(folderContents(folder), killedFolder);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return saveAndDie();
    QCoreApplication app(argc, argv);
    TstDrillSaveCrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_drill_save_crash.moc"
