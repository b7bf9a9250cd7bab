// korvexctl import-points: applies a point list CSV all or nothing, and refuses inputs that are no file.
#include "build/build_fixture.h"
#include "project/project_file.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"
#include "support/read_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace BuildFixture;

// Each test starts from twoRowProject, saved as plant.prj in a fresh folder by init. writeCsv puts
// the input at points.csv. projectFiles is read before and after a run to show whether the set
// changed.
class TstKorvexctlImportPoints : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void appliesAndSaves();
    void dryRunSavesNothing();
    void aProblemAppliesNothing();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();

private:
    QString writeCsv(const QByteArray &bytes);
    QMap<QString, QByteArray> projectFiles() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prj;
};

void TstKorvexctlImportPoints::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prj = m_dir->filePath("plant.prj");
    Project project = twoRowProject();
    FakeOutlets outlets;
    ProjectFile::save(project, m_prj, QString(), outlets);
}

// The name is always points.csv, which the error messages then show. A failed write stops the
// whole test program through qFatal.
QString TstKorvexctlImportPoints::writeCsv(const QByteArray &bytes)
{
    const QString path = m_dir->filePath("points.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Every file of the project's set, by name, as it is on disk.
QMap<QString, QByteArray> TstKorvexctlImportPoints::projectFiles() const
{
    QMap<QString, QByteArray> files;
    const QDir dir(m_dir->path());
    // Every plant.* file counts, so any new file of that name left by a run also shows up as a
    // change.
    for (const QString &name : dir.entryList({"plant.*"}, QDir::Files))
        files.insert(name, readFile(dir.filePath(name)));
    return files;
}

void TstKorvexctlImportPoints::appliesAndSaves()
{
    // Semicolon-separated, CRLF line ends, a leading byte order mark, and "s32" in lower case: all
    // of these are accepted.
    const QString csv = writeCsv("\xEF\xBB\xBF"
                                 "Device;NV name;Address (0-based);Modbus format\r\nDev;nvoA;150;s32\r\n");
    const ToolRun run = runKorvexctl({"import-points", m_prj, csv, "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.outBytes).object();
    QCOMPARE(report.value("applied").toBool(), true);
    // The one untouched row is row 2, nvoB, which the CSV does not mention. Its address stays 200,
    // as checked below.
    QCOMPARE(report.value("untouched").toInt(), 1);
    QCOMPARE(report.value("changes").toArray().size(), 3); // Address, MB Format and the Registers it derives

    Project project;
    ProjectFile::open(project, m_prj);
    QCOMPARE(project.projectList.cell(PrjCol::Address, 1), QStringLiteral("150"));
    QCOMPARE(project.projectList.cell(PrjCol::MbFormat, 1), QStringLiteral("S32"));
    // Registers 2 is derived from S32; the CSV does not give it.
    QCOMPARE(project.projectList.cell(PrjCol::Registers, 1), QStringLiteral("2"));
    QCOMPARE(project.projectList.cell(PrjCol::Address, 2), QStringLiteral("200"));
}

void TstKorvexctlImportPoints::dryRunSavesNothing()
{
    const QMap<QString, QByteArray> before = projectFiles();
    // Comma-separated with LF line ends.
    const QString csv = writeCsv("Device,NV name,Address (0-based)\nDev,nvoB,250\n");
    const ToolRun run = runKorvexctl({"import-points", m_prj, csv, "--dry-run"});
    QCOMPARE(run.exitCode, 0);
    // The dry run lists each change as row, column, old value and new value, here row 2's address
    // going from 200 to 250.
    QVERIFY2(run.out.contains("row 2 Address: \"200\" -> \"250\""), qPrintable(run.out));
    QVERIFY2(run.out.contains("nothing saved"), qPrintable(run.out));
    QCOMPARE(projectFiles(), before);
}

void TstKorvexctlImportPoints::aProblemAppliesNothing()
{
    const QMap<QString, QByteArray> before = projectFiles();
    const QString csv =
        writeCsv("Device,NV name,Address (0-based),Register type\r\nDev,nvoA,150,INPUT\r\nDev,nvoB,70000,INPUT\r\n");
    const ToolRun run = runKorvexctl({"import-points", m_prj, csv});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("points.csv: line 3, Address (0-based): \"70000\""), qPrintable(run.err));
    QVERIFY2(run.err.contains("nothing was imported"), qPrintable(run.err));
    QCOMPARE(projectFiles(), before);
}

void TstKorvexctlImportPoints::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "missing"
                             << "No such file";
    QTest::newRow("folder") << "folder"
                            << "folder";
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
    // "bytes long" is the part of the message expected for a file over the size limit.
    QTest::newRow("larger than any point list") << "huge"
                                                << "bytes long";
    // Windows keeps the name for its null device in every folder; elsewhere it is a missing file.
#ifdef Q_OS_WIN
    QTest::newRow("a Windows device name") << "nul.csv"
                                           << "names a device";
#else
    QTest::newRow("a Windows device name") << "nul.csv"
                                           << "No such file";
#endif
}

// None of these may block, grow without end or touch the project.
void TstKorvexctlImportPoints::refusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QMap<QString, QByteArray> before = projectFiles();
    // A kind ending in .csv is used as the file name itself; every other kind uses input.csv.
    const QString path = m_dir->filePath(kind.endsWith(".csv") ? kind : QStringLiteral("input.csv"));
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo" || kind == "zero") {
#ifdef Q_OS_UNIX
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", path));
#else
        QSKIP("FIFOs and /dev/zero are POSIX only (a Windows device name is the last row)");
#endif
    } else if (kind == "huge") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64LL << 20 is 67108864, so the file is 67108865 bytes long.
        QVERIFY(file.resize((64LL << 20) + 1)); // sparse: nothing is written
    }
    // With run.finished checked, a run that waits forever on a FIFO or /dev/zero becomes a
    // failure.
    const ToolRun run = runKorvexctl({"import-points", m_prj, path}, 20000);
    QVERIFY2(run.finished, "import-points hung on its input");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(why), qPrintable(run.err));
    QCOMPARE(projectFiles(), before);
}

QTEST_GUILESS_MAIN(TstKorvexctlImportPoints)
#include "tst_korvexctl_import_points.moc"
