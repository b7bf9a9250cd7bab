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

#include <QtTest>

namespace {
using TFolder = QMap<QString, QByteArray>;

TFolder FolderContents(const QString &folder)
{
    TFolder contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        contents.insert(name, fileBytes(dir.filePath(name)));
    return contents;
}

TProject OldProject()
{
    TProject p;
    p.DeviceList.SetCell(DevCol::DeviceName, 1, "old device");
    p.LonSettings.DomainId = "11";
    return p;
}

// The folder a save of project leaves in a fresh folder.
TFolder SavedAlone(const TProject &project)
{
    QTemporaryDir dir;
    FakeOutlets outlets;
    TProject copy = project;
    TProjectFile::Save(copy, dir.filePath("hall.prj"), "ttyS0", outlets);
    return FolderContents(dir.path());
}

// The steps of one save, as the saver reports them.
QStringList StepsOfSave(bool overExisting)
{
    QTemporaryDir dir;
    FakeOutlets outlets;
    const QString prj = dir.filePath("hall.prj");
    if (overExisting) {
        TProject old = OldProject();
        TProjectFile::Save(old, prj, "ttyS0", outlets);
    }
    QStringList steps;
    FileSet::SetStepHook([&](const QString &step) { steps << step; });
    TProject fresh = sampleProject();
    TProjectFile::Save(fresh, prj, "ttyS0", outlets);
    FileSet::SetStepHook({});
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
    for (const bool overExisting : {true, false}) {
        const QStringList steps = StepsOfSave(overExisting);
        // 5 files staged, their old contents kept, the journal, 5 renames, the journal and the 5 copies removed.
        QCOMPARE(steps.size(), overExisting ? 22 : 12);
        const qsizetype journal = steps.indexOf(QStringLiteral("journal written"));
        QVERIFY(journal > 0);
        for (qsizetype k = 0; k < steps.size(); ++k)
            QTest::addRow("%s, killed after %s", overExisting ? "over a project" : "new project", qPrintable(steps[k]))
                << overExisting << int(k + 1) << (k >= journal);
    }
}

void TstDrillSaveCrash::killedAtEachStep()
{
    QFETCH(bool, overExisting);
    QFETCH(int, killAfter);
    QFETCH(bool, expectNew);
    QTemporaryDir dir;
    const QString prj = dir.filePath("hall.prj");
    if (overExisting) {
        FakeOutlets outlets;
        TProject old = OldProject();
        TProjectFile::Save(old, prj, "ttyS0", outlets);
    }
    const TFolder oldFolder = FolderContents(dir.path());
    const TFolder newFolder = SavedAlone(sampleProject());

    const QString child = Drill::RunInChild({}, [&] {
        int done = 0;
        FileSet::SetStepHook([&](const QString &) {
            if (++done == killAfter)
                ::raise(SIGKILL);
        });
        FakeOutlets outlets;
        TProject fresh = sampleProject();
        TProjectFile::Save(fresh, prj, "ttyS0", outlets);
        return QStringLiteral("not killed");
    });
    QCOMPARE(child, QStringLiteral("child: ended by signal %1").arg(SIGKILL));

    // The next open finishes or undoes the save.
    TProject opened;
    try {
        TProjectFile::Open(opened, prj);
        QVERIFY2(expectNew || overExisting, "a new project opened although its save was killed before the journal");
        QCOMPARE(projectDifference(opened, expectNew ? sampleProject() : OldProject()), QString());
    } catch (const EFileError &e) {
        QVERIFY2(!overExisting && !expectNew, qPrintable(e.message()));
    }
    QCOMPARE(FolderContents(dir.path()), expectNew ? newFolder : oldFolder);
}

QTEST_GUILESS_MAIN(TstDrillSaveCrash)
#include "tst_drill_save_crash.moc"
