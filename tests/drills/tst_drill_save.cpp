// Saving a project where the disk does not let it: a read-only folder, a file size limit reached by
// one file of the set, and a file of the set that cannot be replaced. Each time the error names the
// file, and the folder holds either the whole old project or the whole new one, nothing else.
// (A folder in place of a file and a full disk while the NV list is written: tst_project_file.)

#include "drill_support.h"

#include "build/data_file.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "project/table_file.h"
#include "support/fake_outlets.h"

#include <QtTest>

#include <sys/stat.h>

namespace {
const QStringList kSet {"prj", "sg1", "sg2", "csv", "sg3"};

// Every entry of the folder with its bytes: whatever a failed save leaves behind shows up here.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        contents.insert(name, fileBytes(dir.filePath(name)));
    return contents;
}

// Saves in the child; returns the error text, or "saved".
QString saveMessage(Project project, const QString &prj)
{
    FakeOutlets outlets;
    try {
        ProjectFile::save(project, prj, QStringLiteral("ttyUSB0"), outlets);
    } catch (const FileError &e) {
        return outlets.statusTexts.isEmpty() ? e.message() : QStringLiteral("status text shown after a failure");
    }
    return QStringLiteral("saved");
}

// A folder under the test's scratch folder that the unprivileged child can reach; empty when the
// folders above it keep that user out.
QString reachableFolder(const QTemporaryDir &dir, const QString &name, mode_t mode)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    chmod(QFile::encodeName(folder).constData(), mode);
    const QString reached = Drill::runInChild({.unprivileged = true}, [&] {
        return QFileInfo(folder).isDir() ? QStringLiteral("yes") : QStringLiteral("no");
    });
    return reached == QLatin1String("yes") ? folder : QString();
}

Project filled(int tableNumber, int rows, const QString &text)
{
    Project p = sampleProject();
    ProjectTable &table = tableNumber == 1 ? p.deviceList : tableNumber == 2 ? p.nvList : p.projectList;
    table.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        table.setCell(1, r, text.isEmpty() ? QString() : text + QString::number(r));
    return p;
}
} // namespace

class TstDrillSave : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void unreplaceableFile_data();
    void unreplaceableFile();
    void dataFileSizeLimit();
};

void TstDrillSave::readOnlyFolder_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new project") << false;
    QTest::newRow("over an existing project") << true;
}

void TstDrillSave::readOnlyFolder()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString folder = reachableFolder(dir, "plant", 0755);
    if (folder.isEmpty())
        QSKIP("the temporary folder is out of an unprivileged user's reach");
    const QString prj = folder + "/hall.prj";
    if (existing)
        QCOMPARE(saveMessage(Project(), prj), QString("saved"));
    chmod(QFile::encodeName(folder).constData(), 0555);
    const auto before = folderContents(folder);

    const QString message =
        Drill::runInChild({.unprivileged = true}, [&] { return saveMessage(sampleProject(), prj); });
    chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY2(message.contains("hall.prj"), qPrintable(message));
    QCOMPARE(folderContents(folder), before);
}

void TstDrillSave::fileSizeLimit_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failing");
    // 64 KiB is the limit. An empty Project list row is 21 bytes in the export and 40 in its table
    // file, so 2500 of them overflow only the table file, which is written last.
    QTest::newRow("settings file") << 0 << 0 << QString() << "hall.prj";
    QTest::newRow("Device list") << 1 << 4000 << "device "
                                 << "hall.sg1";
    QTest::newRow("export") << 3 << 4000 << "nvoTemperature"
                            << "hall.csv";
    QTest::newRow("Project list") << 3 << 2500 << QString() << "hall.sg3";
}

void TstDrillSave::fileSizeLimit()
{
    QFETCH(int, table);
    QFETCH(int, rows);
    QFETCH(QString, text);
    QFETCH(QString, failing);
    QTemporaryDir dir;
    const QString prj = dir.filePath("hall.prj");
    QCOMPARE(saveMessage(sampleProject(), prj), QString("saved"));
    const auto before = folderContents(dir.path());

    Project big = table == 0 ? sampleProject() : filled(table, rows, text);
    const QString port = table == 0 ? QString(70000, 'x') : QStringLiteral("ttyUSB0");
    const QString message = Drill::runInChild({.fileSizeLimit = 64 * 1024}, [&] {
        FakeOutlets outlets;
        try {
            ProjectFile::save(big, prj, port, outlets);
        } catch (const FileError &e) {
            return e.message();
        }
        return QStringLiteral("saved");
    });
    QVERIFY2(message.contains(failing) && message.contains("File too large"), qPrintable(message));
    QCOMPARE(folderContents(dir.path()), before);
}

void TstDrillSave::unreplaceableFile_data()
{
    QTest::addColumn<QString>("blocked");
    for (const QString &suffix : kSet)
        QTest::newRow(qPrintable(suffix)) << suffix;
}

// In a folder with the sticky bit (as /tmp has), only a file's owner may replace it. The file is
// writable by everyone, so nothing stops the save until it puts the files in place: the files
// before the blocked one are then replaced already.
void TstDrillSave::unreplaceableFile()
{
    if (!Drill::runningAsRoot())
        QSKIP("needs root to give one file of the set to another user");
    QFETCH(QString, blocked);
    QTemporaryDir dir;
    const QString folder = reachableFolder(dir, "shared", 01777);
    if (folder.isEmpty())
        QSKIP("the temporary folder is out of an unprivileged user's reach");
    const QString prj = folder + "/hall.prj";
    QCOMPARE(Drill::runInChild({.unprivileged = true}, [&] { return saveMessage(Project(), prj); }), QString("saved"));
    const QByteArray blockedPath = QFile::encodeName(folder + "/hall." + blocked);
    QCOMPARE(chown(blockedPath.constData(), 0, 0), 0);
    QCOMPARE(chmod(blockedPath.constData(), 0666), 0);
    const auto before = folderContents(folder);

    const QString message =
        Drill::runInChild({.unprivileged = true}, [&] { return saveMessage(sampleProject(), prj); });
    QVERIFY2(message.contains("hall." + blocked), qPrintable(message));
    QCOMPARE(folderContents(folder), before);
}

// Build's data file onto a disk that fills up: the old file stays, and the error says why.
void TstDrillSave::dataFileSizeLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hall.dat");
    writeDataFile(path, ConfigHeader {}, QList<RegisterRecord>(1));
    const auto before = folderContents(dir.path());

    const QString message = Drill::runInChild({.fileSizeLimit = 50}, [&] {
        try {
            writeDataFile(path, ConfigHeader {}, QList<RegisterRecord>(10));
        } catch (const FileError &e) {
            return e.message();
        }
        return QStringLiteral("written");
    });
    QVERIFY2(message.contains(path) && message.contains("File too large"), qPrintable(message));
    QCOMPARE(folderContents(dir.path()), before);
}

QTEST_GUILESS_MAIN(TstDrillSave)
#include "tst_drill_save.moc"
