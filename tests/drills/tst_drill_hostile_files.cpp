// A project folder from someone else: its save journal and its lock file are whatever that person
// made them. Opening the project must never touch a file outside the folder, never hang, never fill
// the memory, and say what it refused and how to clear it.

#include "drill_support.h"

#include "build/data_file.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "project/project_lock.h"
#include "support/fake_outlets.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a folder holds, without reading a FIFO or a device: each entry's kind and, for a file, its
// bytes; for a link, where it points.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
            contents.insert(name, "link " + QFile::encodeName(QFileInfo(path).symLinkTarget()));
        else if (S_ISREG(st.st_mode))
            contents.insert(name,
                            st.st_size > (1 << 20) ? QByteArray("large ") + QByteArray::number(qint64(st.st_size))
                                                   : fileBytes(path));
        else
            contents.insert(name, "special " + QByteArray::number(st.st_mode));
    }
    return contents;
}

// The folder layout of every case: root/p holds the project hall.prj, root/outside a file an attacker
// would like gone or replaced, with a staged file beside it.
struct Rig
{
    QTemporaryDir root;
    QString project() const { return root.filePath("p"); }
    QString outside() const { return root.filePath("outside"); }
    QString prj() const { return root.filePath("p/hall.prj"); }

    Rig()
    {
        QDir(root.path()).mkdir("p");
        QDir(root.path()).mkdir("outside");
        FakeOutlets outlets;
        Project project = sampleProject();
        ProjectFile::save(project, prj(), "ttyS0", outlets);
        writeBytes(root.filePath("outside/victim.txt"), "the user's file\n");
        writeBytes(root.filePath("outside/victim.txt.saving"), "an attacker's file\n");
        writeBytes(root.filePath("p/notes.txt"), "not a file of the set\n");
    }
    QString fill(QString text) const { return text.replace("{P}", project()).replace("{O}", outside()); }
};

// Opens prj and returns the error's text, or an empty text when it opened.
QString openFailure(const QString &prj)
{
    Project project;
    try {
        ProjectFile::open(project, prj);
    } catch (const KorvexError &e) {
        return e.message();
    }
    return QString();
}
} // namespace

class TstDrillHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void hostileJournalIsRefused_data();
    void hostileJournalIsRefused();
    void journalOfThisFolderIsFinished_data();
    void journalOfThisFolderIsFinished();
    void journalThatIsNoFile_data();
    void journalThatIsNoFile();
    void lockThatIsNoLock_data();
    void lockThatIsNoLock();
    void readOnlyFolderReadsWithoutLock();
    void linksInTheFolderAreReplaced();
    void nameTooLongToSaveIsSaidUpFront();
};

void TstDrillHostileFiles::hostileJournalIsRefused_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<int>("line");
    const QString v1 = "korvex save journal 1\n";
    const QString v2 = "korvex save journal 2\n";
    QTest::newRow("absolute, rolled back") << v2 + "0 {O}/victim.txt\nend\nrollback\n" << 2;
    QTest::newRow("absolute, rolled forward") << v2 + "1 {O}/victim.txt\nend\n" << 2;
    QTest::newRow("old journal, absolute outside") << v1 + "0 {O}/victim.txt\nend\nrollback\n" << 2;
    QTest::newRow("old journal, staged outside") << v1 + "1 {P}/hall.sg1\n1 {O}/victim.txt\nend\n" << 3;
    QTest::newRow("old journal, relative") << v1 + "1 hall.sg1\nend\n" << 2;
    QTest::newRow("dot dot") << v2 + "0 ../outside/victim.txt\nend\nrollback\n" << 2;
    QTest::newRow("dot dot, backslashes") << v2 + "0 ..\\outside\\victim.txt\nend\nrollback\n" << 2;
    QTest::newRow("percent-encoded dot dot") << v2 + "1 hall.prj\n0 %2E%2E%2Foutside%2Fvictim.txt\nend\nrollback\n"
                                             << 3;
    QTest::newRow("percent-encoded absolute") << v2 + "1 %2F{O}%2Fvictim.txt\nend\n" << 2;
    QTest::newRow("a file in a subfolder") << v2 + "0 sub/hall.sg1\nend\nrollback\n" << 2;
    QTest::newRow("the folder itself") << v2 + "0 .\nend\nrollback\n" << 2;
    QTest::newRow("not a file of the set") << v2 + "0 notes.txt\nend\nrollback\n" << 2;
    QTest::newRow("the journal itself") << v2 + "0 hall.save-journal\nend\nrollback\n" << 2;
    QTest::newRow("the set's name in another case") << v2 + "0 HALL.SG1\nend\nrollback\n" << 2;
    QTest::newRow("not an entry") << v2 + "1 hall.sg1\n2 hall.sg2\nend\n" << 3;
}

void TstDrillHostileFiles::hostileJournalIsRefused()
{
    QFETCH(QString, journal);
    QFETCH(int, line);
    Rig rig;
    // Staged files that a recovery would put in place if it trusted the journal.
    writeBytes(rig.root.filePath("p/hall.sg1.saving"), "staged\n");
    const QString journalPath = ProjectFile::journalFileName(rig.prj());
    QVERIFY(writeBytes(journalPath, rig.fill(journal).toUtf8()));
    const auto projectBefore = snapshot(rig.project());
    const auto outsideBefore = snapshot(rig.outside());

    const QString failure = openFailure(rig.prj());
    QVERIFY2(failure.contains(QStringLiteral("File \"%1\", line %2:").arg(journalPath).arg(line)), qPrintable(failure));
    QVERIFY2(failure.contains("nothing was changed"), qPrintable(failure));
    QVERIFY2(failure.contains("remove the journal"), qPrintable(failure));
    QCOMPARE(snapshot(rig.outside()), outsideBefore);
    QCOMPARE(snapshot(rig.project()), projectBefore);

    // A save refuses it the same way rather than write over it.
    Project project = sampleProject();
    FakeOutlets outlets;
    QVERIFY_THROWS_EXCEPTION(FileError, ProjectFile::save(project, rig.prj(), "ttyS0", outlets));
    QCOMPARE(snapshot(rig.outside()), outsideBefore);
    QCOMPARE(snapshot(rig.project()), projectBefore);
}

void TstDrillHostileFiles::journalOfThisFolderIsFinished_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("bare names") << "korvex save journal 2\n1 hall.sg1\nend\n";
    QTest::newRow("old journal, this folder") << "korvex save journal 1\n1 {P}/hall.sg1\nend\n";
    QTest::newRow("old journal, this folder through dots") << "korvex save journal 1\n1 {P}/../p/hall.sg1\nend\n";
}

void TstDrillHostileFiles::journalOfThisFolderIsFinished()
{
    QFETCH(QString, journal);
    Rig rig;
    const QString sg1 = ProjectFile::tableFileName(rig.prj(), 1);
    // The staged Device list of the save the journal finishes: another device name.
    Project changed = sampleProject();
    changed.deviceList.setCell(DevCol::DeviceName, 1, "Neu");
    {
        QTemporaryDir other;
        FakeOutlets outlets;
        ProjectFile::save(changed, other.filePath("hall.prj"), "ttyS0", outlets);
        QVERIFY(writeBytes(sg1 + ".saving", fileBytes(other.filePath("hall.sg1"))));
    }
    QVERIFY(writeBytes(ProjectFile::journalFileName(rig.prj()), rig.fill(journal).toUtf8()));
    const auto outsideBefore = snapshot(rig.outside());

    Project opened;
    ProjectFile::open(opened, rig.prj());
    QCOMPARE(opened.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Neu"));
    QVERIFY(!QFileInfo::exists(ProjectFile::journalFileName(rig.prj())));
    QVERIFY(!QFileInfo::exists(sg1 + ".saving"));
    QCOMPARE(snapshot(rig.outside()), outsideBefore);
}

void TstDrillHostileFiles::journalThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "link";
    QTest::newRow("link to a journal outside") << "link"
                                               << "link";
    QTest::newRow("folder") << "folder"
                            << "folder";
    QTest::newRow("3 GB sparse") << "sparse"
                                 << "bytes long";
}

void TstDrillHostileFiles::journalThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Rig rig;
    const QString journalPath = ProjectFile::journalFileName(rig.prj());
    const QByteArray native = QFile::encodeName(journalPath);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", journalPath));
    } else if (kind == "link") {
        QVERIFY(writeBytes(rig.root.filePath("outside/j"), "korvex save journal 2\n0 hall.sg1\nend\nrollback\n"));
        QVERIFY(QFile::link(rig.root.filePath("outside/j"), journalPath));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(journalPath));
    } else {
        QFile sparse(journalPath);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(3LL << 30));
    }
    const auto projectBefore = snapshot(rig.project());
    QElapsedTimer clock;
    clock.start();
    const QString failure = openFailure(rig.prj());
    QVERIFY2(clock.elapsed() < 3000, "the open took seconds");
    QVERIFY2(failure.contains(journalPath) && failure.contains(said) && failure.contains("nothing was changed"),
             qPrintable(failure));
    QCOMPARE(snapshot(rig.project()), projectBefore);
}

void TstDrillHostileFiles::lockThatIsNoLock_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("folder") << "folder"
                            << "a folder";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "a link to";
    QTest::newRow("dangling link") << "dangling"
                                   << "a link to";
    QTest::newRow("far too large") << "large"
                                   << "far larger than a lock file";
    QTest::newRow("empty") << "empty"
                           << "names no program";
    QTest::newRow("garbage") << "garbage"
                             << "names no program";
    QTest::newRow("another host") << "host"
                                  << "another computer";
}

void TstDrillHostileFiles::lockThatIsNoLock()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Rig rig;
    const QString lock = ProjectLock::lockFileName(rig.prj());
    const QByteArray native = QFile::encodeName(lock);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(lock));
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", lock));
    else if (kind == "dangling")
        QVERIFY(QFile::link(rig.root.filePath("nowhere"), lock));
    else if (kind == "large")
        QVERIFY(writeBytes(lock, QByteArray(100000, 'x')));
    else if (kind == "empty")
        QVERIFY(writeBytes(lock, {}));
    else if (kind == "garbage")
        QVERIFY(writeBytes(lock, "\x01\x02 not a lock\n"));
    else
        QVERIFY(writeBytes(lock, "4242\nkorvex-tool\nsome-other-host.example\n"));
    const auto projectBefore = snapshot(rig.project());

    // Reading and writing alike end within a few seconds, saying what the lock file is and how to
    // clear it.
    QElapsedTimer clock;
    clock.start();
    const QString readFailure = openFailure(rig.prj());
    QString saveFailure;
    try {
        Project project = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(project, rig.prj(), "ttyS0", outlets);
    } catch (const LockError &e) {
        saveFailure = e.message();
    }
    // A holder on another host is waited for as long as one on this host (it may be about to finish).
    QVERIFY2(clock.elapsed() < 12000, "waited for a lock that is none");
    for (const QString &failure : {readFailure, saveFailure}) {
        QVERIFY2(failure.contains(said) && failure.contains(lock) && failure.contains("remove"), qPrintable(failure));
    }
    QCOMPARE(snapshot(rig.project()), projectBefore);
}

void TstDrillHostileFiles::readOnlyFolderReadsWithoutLock()
{
    // A folder the user cannot write, with a lock file left behind in it (a stick from another
    // computer): the project is read without a lock, and that is said.
    Rig rig;
    QVERIFY(writeBytes(ProjectLock::lockFileName(rig.prj()), "4242\nkorvex-tool\nsome-other-host.example\n"));
    QFile::setPermissions(rig.root.path(), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(rig.project(), QFileDevice::Permissions(0x5555));
    const QString result = Drill::runInChild({true, 0}, [&] {
        Project project;
        QString note;
        try {
            ProjectFile::open(project, rig.prj(), &note);
        } catch (const KorvexError &e) {
            return e.message();
        }
        return project.deviceList.cell(DevCol::DeviceName, 1) + " | " + note;
    });
    QFile::setPermissions(rig.project(), QFileDevice::Permissions(0x7755));
    QVERIFY2(result.startsWith(QStringLiteral("Kühlraum | ")), qPrintable(result));
    QVERIFY2(result.contains("read without its lock") && result.contains("Nothing is written"), qPrintable(result));
}

void TstDrillHostileFiles::linksInTheFolderAreReplaced()
{
    // Files of the set, and the data file beside them, that are links to files elsewhere (one of them
    // dangling): a save and a data file replace the links and write nothing through them.
    Rig rig;
    const QString bashrc = rig.root.filePath("outside/bashrc");
    QVERIFY(writeBytes(bashrc, "the user's shell settings\n"));
    const QString csv = ProjectFile::exportFileName(rig.prj());
    const QString sg1 = ProjectFile::tableFileName(rig.prj(), 1);
    const QString dat = ProjectFile::dataFileName(rig.prj());
    QVERIFY(QFile::remove(csv) && QFile::link(bashrc, csv));
    QVERIFY(QFile::remove(sg1) && QFile::link(rig.root.filePath("outside/none.sg1"), sg1));
    QVERIFY(QFile::link(rig.root.filePath("outside/none.dat"), dat));
    const auto outsideBefore = snapshot(rig.outside());

    Project project = sampleProject();
    FakeOutlets outlets;
    ProjectFile::save(project, rig.prj(), "ttyS0", outlets);
    writeDataFile(dat, {}, {});

    QCOMPARE(snapshot(rig.outside()), outsideBefore);
    for (const QString &file : {csv, sg1, dat})
        QVERIFY2(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink(), qPrintable(file));
    Project opened;
    ProjectFile::open(opened, rig.prj());
    QCOMPARE(projectDifference(opened, sampleProject()), QString());
}

void TstDrillHostileFiles::nameTooLongToSaveIsSaidUpFront()
{
    // 250 bytes: the file itself fits the 255 a folder allows, hall.sg1.before-save would not.
    QTemporaryDir dir;
    const QString prj = dir.filePath(QString(246, 'n') + ".prj");
    Project project = sampleProject();
    FakeOutlets outlets;
    try {
        ProjectFile::save(project, prj, "ttyS0", outlets);
        QFAIL("saved");
    } catch (const FileError &e) {
        QVERIFY2(e.message().contains("250 bytes long") && e.message().contains("at most 243 bytes"),
                 qPrintable(e.message()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // 243 bytes save and open again.
    const QString fits = dir.filePath(QString(239, 'n') + ".prj");
    ProjectFile::save(project, fits, "ttyS0", outlets);
    Project opened;
    ProjectFile::open(opened, fits);
    QCOMPARE(projectDifference(opened, sampleProject()), QString());
}

QTEST_GUILESS_MAIN(TstDrillHostileFiles)
#include "tst_drill_hostile_files.moc"
