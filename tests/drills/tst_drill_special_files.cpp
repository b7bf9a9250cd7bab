// Paths that are not plain files. Inputs: a FIFO or a device (/dev/zero) given as an XIF, SNVT.csv, a
// table file, the settings file or a data file is refused at once, as is a file larger than any
// real one; before, a FIFO blocked forever and /dev/zero grew the program to gigabytes. Outputs:
// korvexctl build -o onto a FIFO, a character device node, standard output, or a file of the
// project's own set; a data file path that is empty.

#include "drill_support.h"

#include "build/build_fixture.h"
#include "build/data_file.h"
#include "import/snvt_table.h"
#include "import/xif_importer.h"
#include "model/errors.h"
#include "model/input_file.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"

#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace BuildFixture;
using Reader = std::function<void(const QString &path)>;
Q_DECLARE_METATYPE(Reader)

namespace {
QByteArray setBytes(const QString &prj)
{
    QByteArray all;
    for (const QString &file : ProjectFile::setFileNames(prj))
        all += fileBytes(file) + '\0';
    return all;
}

// Reads path in a child that an alarm ends after 5 s: a read that blocks or never ends shows as
// "child: ended by signal 14" instead of hanging the test. Returns the error text, or "read".
QString readInChild(const Reader &reader, const QString &path)
{
    return Drill::runInChild({}, [&] {
        ::alarm(5);
        try {
            reader(path);
        } catch (const KorvexError &e) {
            return e.message();
        }
        return QStringLiteral("read");
    });
}
} // namespace

class TstDrillSpecialFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inputThatIsNoFile_data();
    void inputThatIsNoFile();
    void dumpAndDownloadOfAFifo();
    void buildOntoAFifo();
    void buildOntoADeviceNode();
    void buildOntoStandardOutput();
    void buildOntoANameThatIsNotUtf8();
    void buildOntoTheProjectsOwnFiles_data();
    void buildOntoTheProjectsOwnFiles();

private:
    QTemporaryDir m_dir;
    QString m_fifo;
    QString m_prj;
};

void TstDrillSpecialFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fifo = m_dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0666), 0);
    m_prj = m_dir.filePath("hall.prj");
    Project project = twoRowProject();
    FakeOutlets outlets;
    ProjectFile::save(project, m_prj, QString(), outlets);
}

void TstDrillSpecialFiles::inputThatIsNoFile_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("named"); // empty: the path given
    const Reader xif = [](const QString &path) {
        Project p = twoRowProject();
        FakeOutlets outlets;
        XifImporter(p, outlets).importFile(path, 1);
    };
    const Reader snvt = [](const QString &path) { SnvtTable().load(path); };
    const Reader prj = [this](const QString &path) {
        // A settings file that is a link to the path given.
        const QString link = m_dir.filePath("special.prj");
        QFile::remove(link);
        QFile::link(path, link);
        Project p;
        ProjectFile::open(p, link);
    };
    const Reader table = [this](const QString &path) {
        // The NV list's file of a copy of the project is the path given (a link to it).
        const QString copy = m_dir.filePath("copy.prj");
        QFile::remove(copy);
        QFile::copy(m_prj, copy);
        QFile::copy(ProjectFile::tableFileName(m_prj, 1), ProjectFile::tableFileName(copy, 1));
        QFile::copy(ProjectFile::tableFileName(m_prj, 3), ProjectFile::tableFileName(copy, 3));
        QFile::remove(ProjectFile::tableFileName(copy, 2));
        QFile::link(path, ProjectFile::tableFileName(copy, 2));
        Project p;
        ProjectFile::open(p, copy);
    };
    QTest::newRow("XIF") << xif << InputFile::kXifMaxBytes << QString();
    QTest::newRow("SNVT.csv") << snvt << InputFile::kSnvtMaxBytes << QString();
    QTest::newRow("settings file") << prj << InputFile::kSettingsMaxBytes << "special.prj";
    QTest::newRow("table file") << table << InputFile::kTableMaxBytes << "copy.sg2";
}

void TstDrillSpecialFiles::inputThatIsNoFile()
{
    QFETCH(Reader, reader);
    QFETCH(qint64, bound);
    QFETCH(QString, named);
    // A sparse file: one byte past the bound takes no room on the disk.
    const QString big = m_dir.filePath("big");
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(bound + 1));
    file.close();

    for (const QString &path : {m_fifo, QStringLiteral("/dev/zero"), big}) {
        QElapsedTimer clock;
        clock.start();
        const QString message = readInChild(reader, path);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(path + ": " + message));
        QVERIFY2(message.contains(named.isEmpty() ? path : named), qPrintable(message));
        QVERIFY2(message.contains(path == big ? QStringLiteral("bytes long, more than")
                                              : QStringLiteral("not a regular file")),
                 qPrintable(message));
    }
    QFile::remove(big);
}

void TstDrillSpecialFiles::dumpAndDownloadOfAFifo()
{
    for (const QStringList &args :
         {QStringList {"dump", m_fifo}, QStringList {"download", "--port", "/dev/null", m_fifo}}) {
        QElapsedTimer clock;
        clock.start();
        const ToolRun run = runKorvexctl(args, 20000, {}, m_dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("not a regular file"), qPrintable(run.err));
        QVERIFY(clock.elapsed() < 1000 + 500); // the program's own start included
    }
}

// The FIFO's reader gets the data file; nothing replaces the FIFO.
void TstDrillSpecialFiles::buildOntoAFifo()
{
    const ToolRun reference = runKorvexctl({"build", "-o", "-", m_prj}, 20000, {}, m_dir.path());
    QCOMPARE(reference.exitCode, 0);
    QCOMPARE(reference.outBytes.size(), 60);

    QByteArray received;
    const ToolRun run = runKorvexctl(
        {"build", "-o", m_fifo, m_prj}, 20000,
        [&](QProcess &) {
            QFile reader(m_fifo);
            QVERIFY(reader.open(QIODevice::ReadOnly)); // waits for the writer
            received = reader.readAll();
        },
        m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(received, reference.outBytes);
    QFileInfo fifo(m_fifo);
    QVERIFY(fifo.exists() && !fifo.isFile());
    struct stat st
    { };
    QVERIFY(::stat(QFile::encodeName(m_fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// A device node made here (the one of /dev/null): it stays a device node, and the data arrives
// (reads of /dev/null give nothing, so arriving means the write succeeded).
void TstDrillSpecialFiles::buildOntoADeviceNode()
{
    if (!Drill::runningAsRoot())
        QSKIP("making a device node needs root");
    const QString node = m_dir.filePath("null");
    QCOMPARE(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    // A folder on a file system mounted "nodev" keeps the node but refuses to open it.
    const int fd = ::open(QFile::encodeName(node).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("device nodes cannot be opened in the temporary folder's file system (nodev)");
    ::close(fd);
    const ToolRun run = runKorvexctl({"build", "-o", node, m_prj}, 20000, {}, m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    struct stat st
    { };
    QVERIFY(::stat(QFile::encodeName(node).constData(), &st) == 0);
    QVERIFY(S_ISCHR(st.st_mode));
    QCOMPARE(st.st_rdev, makedev(1, 3));
    // /dev/null itself stays what it is.
    QCOMPARE(runKorvexctl({"build", "-o", "/dev/null", m_prj}, 20000, {}, m_dir.path()).exitCode, 0);
    QVERIFY(QFileInfo("/dev/null").exists() && !QFileInfo("/dev/null").isFile());
}

// "-" and /dev/stdout write to standard output; the words go to the error stream.
void TstDrillSpecialFiles::buildOntoStandardOutput()
{
    QByteArray outputs[2];
    int k = 0;
    for (const QString &target : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        const ToolRun run = runKorvexctl({"build", "-o", target, m_prj}, 20000, {}, m_dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.outBytes.size(), 60);
        QVERIFY(checkDataFileLine(run.outBytes.left(20)));
        QVERIFY(run.err.contains("Build succeeded"));
        outputs[k++] = run.outBytes;
    }
    QCOMPARE(outputs[0], outputs[1]);
}

// The name reaches the file system byte for byte (it became o\xef\xbf\xbd.dat, the replacement character).
void TstDrillSpecialFiles::buildOntoANameThatIsNotUtf8()
{
    QProcess shell;
    shell.setWorkingDirectory(m_dir.path());
    // Only a shell can hand over such bytes: QProcess takes its arguments as text.
    shell.start("/bin/sh",
                {"-c", "exec \"$0\" build -o \"$(printf 'o\\377.dat')\" hall.prj",
                 qEnvironmentVariable("KORVEX_BIN_DIR") + "/korvexctl"});
    QVERIFY(shell.waitForFinished(20000));
    QCOMPARE(shell.exitCode(), 0);
    QByteArray names = "/";
    DIR *dir = ::opendir(QFile::encodeName(m_dir.path()).constData());
    QVERIFY(dir);
    while (const dirent *entry = ::readdir(dir))
        names += QByteArray(entry->d_name) + '/';
    ::closedir(dir);
    QVERIFY2(names.contains("/o\xff.dat/"), names.toPercentEncoding("/.").constData());
    QVERIFY(!names.contains("o\xef\xbf\xbd"));
}

void TstDrillSpecialFiles::buildOntoTheProjectsOwnFiles_data()
{
    QTest::addColumn<QString>("target");
    for (const char *suffix : {"prj", "sg1", "sg2", "sg3", "csv"})
        QTest::addRow("hall.%s", suffix) << QStringLiteral("hall.%1").arg(suffix);
    QTest::newRow("through a link") << "link.dat";
    QTest::newRow("a hard link") << "hard.dat";
    QTest::newRow("by another way to the same folder") << "./sub/../hall.sg3";
}

void TstDrillSpecialFiles::buildOntoTheProjectsOwnFiles()
{
    QFETCH(QString, target);
    QFile::link(m_dir.filePath("hall.sg2"), m_dir.filePath("link.dat"));
    ::link(QFile::encodeName(m_dir.filePath("hall.sg1")).constData(),
           QFile::encodeName(m_dir.filePath("hard.dat")).constData());
    QDir(m_dir.path()).mkpath("sub");
    const QByteArray before = setBytes(m_prj);
    const ToolRun run = runKorvexctl({"build", "-o", target, m_prj}, 20000, {}, m_dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("Nothing was written"), qPrintable(run.err));
    QCOMPARE(setBytes(m_prj), before);
    QVERIFY(!QFile::exists(m_dir.filePath("hall.dat")));
}

QTEST_GUILESS_MAIN(TstDrillSpecialFiles)
#include "tst_drill_special_files.moc"
