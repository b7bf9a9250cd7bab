// A save killed at every point: a child process saves the project and is killed (SIGKILL, no
// clean-up) after each step of the save in turn. The next open must find the set wholly old (killed
// before the journal was written) or wholly new (killed after), and nothing the save made may stay
// in the folder.

#include "drill_support.h"

#include "model/errors.h"
#include "project/file_set_writer.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "support/fake_outlets.h"

#include <QProcess>
#include <QtTest>

namespace {
using Folder = QMap<QString, QByteArray>;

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

    const QString child = Drill::runInChild({}, [&] {
        int done = 0;
        FileSet::setStepHook([&](const QString &) {
            if (++done == killAfter)
                ::raise(SIGKILL);
        });
        FakeOutlets outlets;
        Project fresh = sampleProject();
        ProjectFile::save(fresh, prj, "ttyS0", outlets);
        return QStringLiteral("not killed");
    });
    QCOMPARE(child, QStringLiteral("child: ended by signal %1").arg(SIGKILL));
    const Folder killedFolder = folderContents(folder);

    QString opensAt = folder;
    if (afterwards == "moved") {
        opensAt = root.filePath("moved");
        QVERIFY(QDir().rename(folder, opensAt));
    } else if (afterwards == "copied") {
        opensAt = root.filePath("copy");
        QProcess copy;
        copy.start("cp", {"-a", folder, opensAt});
        QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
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

QTEST_GUILESS_MAIN(TstDrillSaveCrash)
#include "tst_drill_save_crash.moc"
