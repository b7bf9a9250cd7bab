// korvexctl as a script runs it: the real executable, its output, files and exit codes.
#include "build/build_fixture.h"
#include "model/native_file.h"
#include "model/project.h"
#include "project/project_file.h"
#include "support/external_data.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"
#include "support/read_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
// Registers std::function setups with the meta-type system so that buildFailures_data can hold one
// lambda per row in a QTest data column; without it addColumn<Setup> would not compile.
Q_DECLARE_METATYPE(Setup)

namespace {
QByteArray referenceDataFile()
{
    return hex("2C 00 00 00 00 00 7F FE 00 66 01 00 02 00 00 00 00 00 00 98"
               "00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 64 11 4D"
               "00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 C8 11 E9");
}

// Resolves a name under the fixtures' xif folder; the XIF tests check themselves that the file
// exists.
QString xifFixture(const QString &name)
{
    return fixturePath(QStringLiteral("xif/") + name);
}

// A project with two NV list rows of device "A" (Idx 0 and 1, sizes 2 and 4) and one of device "B".
Project nvListProject()
{
    // Both devices come from addDevice; the two extra arguments for "B" are passed through as they
    // stand.
    Project p;
    addDevice(p, "A");
    addDevice(p, "B", "1", "6");
    const struct
    {
        const char *device, *idx, *size;
    } rows[] = {{"A", "0", "2"}, {"A", "1", "4"}, {"B", "0", "2"}};
    // Rows are appended in array order, so they become NV list rows 1, 2 and 3;
    // acceptNumbersTheNewRows relies on row 3 being device B's.
    for (const auto &row : rows) {
        const int r = p.nvList.rowForNewEntry();
        p.nvList.setCell(NvCol::DeviceName, r, row.device);
        // The name joins "nv", the device and the Idx, for example "nvA1", so each of the three
        // rows gets a distinct name.
        p.nvList.setCell(NvCol::NvName, r, QStringLiteral("nv%1%2").arg(row.device, row.idx));
        p.nvList.setCell(NvCol::Idx, r, row.idx);
        p.nvList.setCell(NvCol::Access, r, "R");
        p.nvList.setCell(NvCol::SnvtId, r, "105");
        p.nvList.setCell(NvCol::Format, r, "S16");
        p.nvList.setCell(NvCol::Size, r, row.size);
        // All three scale cells are set to "0" so that no row is left with an empty scale cell.
        for (int c : {NvCol::ScaleA, NvCol::ScaleB, NvCol::ScaleC})
            p.nvList.setCell(c, r, "0");
    }
    return p;
}
} // namespace

// Runs the real korvexctl executable as a child process, with a fresh temporary folder as its
// working directory, so relative names such as "hall.dat" in arguments and expectations resolve
// there.
class TstKorvexctl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buildWritesTheReferenceDataFile();
    void buildWritesWhereAsked();
    void buildRefusesTheProjectsOwnFiles_data();
    void buildRefusesTheProjectsOwnFiles();
    void buildToStandardOutput_data();
    void buildToStandardOutput();
    void buildToAWindowsDevice_data();
    void buildToAWindowsDevice();
    void buildFailures_data();
    void buildFailures();
    void fileErrors_data();
    void fileErrors();
    void usage_data();
    void usage();
    void checkReportsFirstOrAllErrors();
    void checkAndBuildWarnPastLine6553();
    void dumpReadsBackWhatBuildWrote();
    void dumpNamesTheFirstBadLine_data();
    void dumpNamesTheFirstBadLine();
    void acceptNumbersTheNewRows();
    void acceptStopsAtTheAddressLimit();
    void importXif();
    void importXifProgramIdMismatch();

private:
    ToolRun run(const QStringList &args);
    QString save(Project project, const QString &name = QStringLiteral("hall.prj"));
    QByteArray projectFiles(const QString &prjPath);

    // Replaced in init before every test function and every data row, so files left by one row
    // never reach the next; the previous QTemporaryDir removes its folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstKorvexctl::init()
{
    // A new folder per run keeps a refused or failed build from leaving files that a later row
    // would see.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

ToolRun TstKorvexctl::run(const QStringList &args)
{
    // Every run gets a 60 s limit and the temporary folder as its working directory, which lets
    // arguments such as "hall.prj" or "out.dat" stay relative.
    return runKorvexctl(args, 60000, {}, m_dir->path());
}

QString TstKorvexctl::save(Project project, const QString &name)
{
    // Writes the project under the temporary folder, named hall.prj unless a name is given, and
    // returns its full path for use as a command argument.
    const QString path = m_dir->filePath(name);
    FakeOutlets outlets;
    // "COM3" is stored in the project file; acceptNumbersTheNewRows reads it back as the value
    // ProjectFile::open returns.
    ProjectFile::save(project, path, QStringLiteral("COM3"), outlets);
    return path;
}

QByteArray TstKorvexctl::projectFiles(const QString &prjPath)
{
    QByteArray all;
    // Concatenates the settings file, the three table files and the export file, each followed by
    // a NUL byte. The separator makes a shift of bytes between files visible: "ab" followed by ""
    // gives "ab\0\0", while "a" followed by "b" gives "a\0b\0".
    for (const QString &path : {prjPath, ProjectFile::tableFileName(prjPath, 1), ProjectFile::tableFileName(prjPath, 2),
                                ProjectFile::tableFileName(prjPath, 3), ProjectFile::exportFileName(prjPath)})
        all += readFile(path) + '\0';
    return all;
}

void TstKorvexctl::buildWritesTheReferenceDataFile()
{
    const QString prj = save(twoRowProject());
    // Snapshot taken before the build, so the final comparison shows that building left every
    // project file untouched.
    const QByteArray before = projectFiles(prj);
    const ToolRun r = run({"build", prj});
    QCOMPARE(r.exitCode, 0);
    const QString dat = m_dir->filePath("hall.dat");
    // Standard output holds the success line and then the full path of the data file, each ending
    // in a newline.
    QCOMPARE(r.out, "Build succeeded\n" + dat + "\n");
    // The comparison is made in spaced hex so that a failure shows readably which byte differs.
    QCOMPARE(readFile(dat).toHex(' '), referenceDataFile().toHex(' '));
    QCOMPARE(projectFiles(prj), before);
}

void TstKorvexctl::buildWritesWhereAsked()
{
    const QString prj = save(twoRowProject());
    const ToolRun r = run({"build", "-o", "out.dat", prj});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(readFile(m_dir->filePath("out.dat")), referenceDataFile());
    // -o replaces the default name, so no hall.dat appears beside the project.
    QVERIFY(!QFile::exists(m_dir->filePath("hall.dat")));
}

// The data file may not take the place of a file of the project, by whatever name; any other file is
// fine, also a second build over the first one's data file (Windows' C runtime reports the inode 0 for
// every file, which made every file "a file of the project").
void TstKorvexctl::buildRefusesTheProjectsOwnFiles_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("own"); // the file named in the refusal; empty: the build goes ahead
    // On a case-blind file system "HALL.PRJ" is the settings file itself and must be refused;
    // elsewhere it is simply a new file and the build goes ahead.
    const bool caseBlind = NativeFile::nameCase() == Qt::CaseInsensitive;
    // hall.dat already exists from the first build in the test function, so this row overwrites an
    // existing data file.
    QTest::newRow("the data file again") << "hall.dat"
                                         << "";
    QTest::newRow("another file") << "other.dat"
                                  << "";
    QTest::newRow("the Device list") << "hall.sg1"
                                     << "hall.sg1";
    QTest::newRow("the settings, other letter case") << "HALL.PRJ" << (caseBlind ? "hall.prj" : "");
    // second-name.dat is a hard link to hall.prj made in the test function: a different name for
    // the same file.
    QTest::newRow("a second name of the settings") << "second-name.dat"
                                                   << "hall.prj";
    // Resolves to hall.csv only once "sub" exists; the test function creates it.
    QTest::newRow("the export through another folder") << "sub/../hall.csv"
                                                       << "hall.csv";
    QTest::newRow("the lock file") << "hall.lock"
                                   << "hall.lock";
}

void TstKorvexctl::buildRefusesTheProjectsOwnFiles()
{
    QFETCH(QString, output);
    QFETCH(QString, own);
    const QString prj = save(twoRowProject());
    // The folder must exist so that "sub/../hall.csv" can be resolved to the export file.
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    std::error_code error;
    // The error_code overload reports a failed link through QVERIFY2 instead of throwing; native
    // separators and wide strings keep the path usable on Windows.
    std::filesystem::create_hard_link(QDir::toNativeSeparators(prj).toStdWString(),
                                      QDir::toNativeSeparators(m_dir->filePath("second-name.dat")).toStdWString(),
                                      error);
    QVERIFY2(!error, error.message().c_str());
    // The first build creates hall.dat, which the "data file again" row then overwrites; the
    // snapshot taken after it shows the state just before the run under test.
    QCOMPARE(run({"build", prj}).exitCode, 0);
    const QByteArray before = projectFiles(prj);

    const ToolRun r = run({"build", "-o", output, prj});
    // An empty "own" means that the output is accepted and must hold exactly the reference data.
    if (own.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(describeRun(r)));
        QCOMPARE(readFile(m_dir->filePath(output)), referenceDataFile());
    } else {
        // A refusal exits with 2, the same code as the file errors in fileErrors. The message
        // names the output as typed and the project's file by its full path, both with native
        // separators.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(
                     QStringLiteral("korvexctl: Refused: \"%1\" is the project's own file \"%2\"")
                         .arg(QDir::toNativeSeparators(output), QDir::toNativeSeparators(m_dir->filePath(own)))),
                 qPrintable(r.err));
        // Nothing was written through the refused name; for the hard-link row this shows that
        // hall.prj was not overwritten.
        QCOMPARE(projectFiles(prj), before);
    }
}

// "-" and a path naming the file standard output goes to: the data go to standard output, byte for
// byte (Windows' C runtime would write each LF of them as CR LF); the words go to the error stream.
void TstKorvexctl::buildToStandardOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("-") << "-";
    QTest::newRow("the file standard output goes to") << "out.dat";
}

void TstKorvexctl::buildToStandardOutput()
{
    QFETCH(QString, output);
    const QString prj = save(twoRowProject());
    // The reference data must contain an LF byte; otherwise an LF to CR LF translation on standard
    // output would go unnoticed.
    QVERIFY(referenceDataFile().contains('\n'));
    // QProcess is used directly because standard output has to be redirected into a file, which
    // run() does not do.
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // For the "out.dat" row, -o names the very file that standard output is redirected to.
    process.setStandardOutputFile(m_dir->filePath("out.dat"));
    process.start(korvexBinary(QStringLiteral("korvexctl")), {"build", "-o", output, prj});
    QVERIFY(process.waitForFinished(60000));
    // Standard output carries the data, so the status words are read from the error stream and
    // trimmed of their line ending, whatever form it takes.
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(err, QStringLiteral("Build succeeded"));
    // The file holds the data alone: no status text and no inserted CR bytes.
    QCOMPARE(readFile(m_dir->filePath("out.dat")).toHex(' '), referenceDataFile().toHex(' '));
}

// Windows keeps names such as NUL and COM1 for devices, in every folder and with any extension: the
// data file is written to the device, and no file of that name is made.
void TstKorvexctl::buildToAWindowsDevice_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("NUL") << "NUL";
    QTest::newRow("nul with an extension in a folder") << "sub/nul.dat";
}

void TstKorvexctl::buildToAWindowsDevice()
{
#ifndef Q_OS_WIN
    QSKIP("Device names in every folder are Windows' own");
#else
    QFETCH(QString, output);
    const QString prj = save(twoRowProject());
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // Snapshot of the folder's entries, taken after "sub" has been created, so that any file the
    // build makes shows up as a difference.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ToolRun r = run({"build", "-o", output, prj});
    QVERIFY2(r.exitCode == 0, qPrintable(describeRun(r)));
    // The output name is echoed as typed, not expanded to a full path as it is for ordinary files
    // in buildWritesTheReferenceDataFile.
    QCOMPARE(r.out, QStringLiteral("Build succeeded\n%1\n").arg(output));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // "sub" stays empty: no nul.dat file is made there.
    QCOMPARE(QDir(m_dir->filePath("sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
#endif
}

void TstKorvexctl::buildFailures_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");
    // Clearing row 2's address makes the check fail with #E04, naming that row's NV as Dev.nvoB.
    QTest::newRow("check fails") << Setup([](Project &p) { p.projectList.setCell(PrjCol::Address, 2, ""); })
                                 << "#E04\nNo address assigned:\n Dev.nvoB\n";
    // A non-numeric Idx cell makes reading the project fail before any check runs.
    QTest::newRow("cell not a number") << Setup([](Project &p) { p.projectList.setCell(PrjCol::Idx, 1, "x"); })
                                       << "'x' is not a valid integer value\n";
    // "Registers" follows "MB Format" as in the window: the stale 1 becomes 2 and reaches row B.
    QTest::newRow("registers derived before the checks") << Setup([](Project &p) {
        // S32 makes row 1 take 2 registers, so it covers 100 and 101; row 2 moved to 101 then
        // overlaps it, which gives the "00100 + 2" line of the message.
        p.projectList.setCell(PrjCol::MbFormat, 1, "S32");
        p.projectList.setCell(PrjCol::Address, 2, "101");
    }) << "#E05\nRegister intersection: \nDev.nvoA.00100 + 2\nDev.nvoB.00101\n";
    QTest::newRow("empty project") << Setup([](Project &p) { p.projectList.clearRow(1); })
                                   << "Nothing to build: the Project list is empty\n";
}

void TstKorvexctl::buildFailures()
{
    // Each row edits a fresh twoRowProject before it is saved, so the rows do not affect one
    // another.
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    Project project = twoRowProject();
    setup(project);
    const QString prj = save(project);
    const ToolRun r = run({"build", prj});
    // Every failure here exits with 1, prints only the prefixed message on stderr, and leaves no
    // data file behind.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("korvexctl: ") + message);
    QVERIFY(!QFile::exists(m_dir->filePath("hall.dat")));
}

void TstKorvexctl::fileErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");
    QTest::newRow("no project") << QStringList {"build", "missing.prj"} << "missing.prj";
    // The test function deletes hall.sg3 for this row only, so the check has to report the missing
    // Project list file.
    QTest::newRow("no Project list file") << QStringList {"check", "hall.prj"} << "hall.sg3";
    QTest::newRow("data file folder missing")
        << QStringList {"build", "-o", "no/where.dat", "hall.prj"} << "no/where.dat";
    QTest::newRow("dump of a missing file") << QStringList {"dump", "missing.dat"} << "missing.dat";
    QTest::newRow("XIF missing") << QStringList {"import-xif", "hall.prj", "--device", "Dev", "none.xif"} << "none.xif";
}

void TstKorvexctl::fileErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    // Every row gets a saved project, so the only missing file is the one the row names.
    save(twoRowProject());
    if (QTest::currentDataTag() == QLatin1String("no Project list file"))
        QVERIFY(QFile::remove(m_dir->filePath("hall.sg3")));
    const ToolRun r = run(args);
    // Exit code 2 marks a file that cannot be read or written, as distinct from 1 for content
    // failures and 64 for usage errors.
    QCOMPARE(r.exitCode, 2);
    // Messages show paths with the system's separators.
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(named)), qPrintable(r.err));
}

void TstKorvexctl::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // on stdout for 0, on stderr for 64
    // Usage errors exit with 64 and write to stderr; --help exits with 0 and writes to stdout.
    QTest::newRow("nothing") << QStringList {} << 64 << "Commands:";
    QTest::newRow("unknown command") << QStringList {"frob"} << 64 << "Unknown command 'frob'";
    QTest::newRow("build without project") << QStringList {"build"} << 64 << "Missing argument";
    QTest::newRow("build with two projects") << QStringList {"build", "a.prj", "b.prj"} << 64 << "Too many arguments";
    QTest::newRow("unknown option") << QStringList {"build", "--nope", "a.prj"} << 64 << "Unknown option '--nope'.";
    QTest::newRow("-o without a value") << QStringList {"build", "a.prj", "-o"} << 64 << "Missing value after '-o'";
    QTest::newRow("dump without file") << QStringList {"dump"} << 64 << "Usage: korvexctl dump";
    QTest::newRow("import without device") << QStringList {"import-xif", "a.prj", "x.xif"} << 64 << "--device";
    QTest::newRow("gap without start") << QStringList {"accept", "a.prj", "--gap"} << 64 << "--start";
    QTest::newRow("overview") << QStringList {"--help"} << 0 << "import-xif";
    // One help row per command; its usage line must start with "Usage: korvexctl" followed by the
    // command's name.
    for (const char *command : {"build", "check", "dump", "import-xif", "accept"})
        QTest::addRow("%s --help", command)
            << QStringList {command, "--help"} << 0 << QStringLiteral("Usage: korvexctl %1").arg(command);
}

void TstKorvexctl::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, text);
    const ToolRun r = run(args);
    QCOMPARE(r.exitCode, code);
    // The stream is chosen by the exit code; on failure both streams are printed.
    QVERIFY2((code == 0 ? r.out : r.err).contains(text), qPrintable(r.out + r.err));
}

void TstKorvexctl::checkReportsFirstOrAllErrors()
{
    const QString good = save(twoRowProject(), "good.prj");
    ToolRun r = run({"check", good});
    QCOMPARE(r.exitCode, 0);
    // A passing check reports the record count and, unlike build, writes no data file.
    QCOMPARE(r.out, QStringLiteral("Check passed: 2 records\n"));
    QVERIFY(!QFile::exists(m_dir->filePath("good.dat")));

    Project project = twoRowProject();
    project.projectList.setCell(PrjCol::Address, 1, "");
    project.projectList.setCell(PrjCol::Address, 2, "");
    // A gateway node of 200 adds a project-wide #E02 problem, which is only listed under --all and
    // carries no row number.
    project.lonSettings.gatewayNode = "200";
    const QString bad = save(project, "bad.prj");
    const QByteArray before = projectFiles(bad);
    r = run({"check", bad});
    QCOMPARE(r.exitCode, 1);
    // Without --all, only the first problem is reported, as a single "PATH:ROW: #CODE text" line;
    // build instead spreads the same problem over several lines.
    QCOMPARE(r.err, bad + QStringLiteral(":1: #E04 No address assigned: Dev.nvoA\n"));
    r = run({"check", "--all", bad});
    QCOMPARE(r.exitCode, 1);
    // --all lists the row problems in row order and then the settings problem, whose prefix has
    // the path and no row.
    QCOMPARE(r.err,
             bad + QStringLiteral(":1: #E04 No address assigned: Dev.nvoA\n") + bad
                 + QStringLiteral(":2: #E04 No address assigned: Dev.nvoB\n") + bad
                 + QStringLiteral(": #E02 Node number > 127\n"));
    // Checking a bad project leaves its files unchanged.
    QCOMPARE(projectFiles(bad), before);
}

// Past line 6553 a download's registers wrap: check and build still pass and write, and say so.
void TstKorvexctl::checkAndBuildWarnPastLine6553()
{
    const QString prj = save(manyRowProject(6554, true), "big.prj");
    const QString warning = QStringLiteral("Warning: the data file has 6554 records");
    // Both the plain and the --all form pass: the count goes to stdout and the warning to stderr.
    for (const QStringList &check : {QStringList {"check", prj}, QStringList {"check", "--all", prj}}) {
        const ToolRun r = run(check);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Check passed: 6554 records\n"));
        QVERIFY2(r.err.startsWith(warning), qPrintable(r.err));
    }
    // With --json the warning goes into the document's "warning" field.
    const ToolRun json = run({"check", "--json", prj});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QVERIFY2(document.value("warning").toString().startsWith(warning), qPrintable(json.out));
    const ToolRun build = run({"build", prj});
    QCOMPARE(build.exitCode, 0);
    QVERIFY2(build.err.startsWith(warning), qPrintable(build.err));
    // 6554 records plus one more line, 20 bytes each, gives 131100 bytes: the whole file is
    // written despite the warning.
    QCOMPARE(QFileInfo(m_dir->filePath("big.dat")).size(), qint64(20 * 6555));
}

void TstKorvexctl::dumpReadsBackWhatBuildWrote()
{
    const QString prj = save(twoRowProject());
    QCOMPARE(run({"build", prj}).exitCode, 0);
    const ToolRun r = run({"dump", "hall.dat"});
    QCOMPARE(r.exitCode, 0);
    // Lines are matched exactly, but their order is not checked.
    const QStringList lines = r.out.split('\n');
    for (const char *line :
         {"Domain ID:       2C 00 00 00 00 00", "Domain length:   1 (index 0)", "Addressing:      Subnet/Node",
          "Subnet:          127", "Node:            127", "Mode:            Slave", "Slave address:   1",
          "Baud rate:       9600 (index 3)", "Master timeout:  1000 ms (index 6)", "High reg first:  on",
          "Records:         2",
          "    1: device 1/5, NV 3 S16 W, SNVT 105, size 2, scale 1 -2 0, slave 1, INPUT 100, x1 /10, S16",
          "    2: device 1/5, NV 3 S16 W, SNVT 105, size 2, scale 1 -2 0, slave 1, INPUT 200, x1 /10, S16"})
        QVERIFY2(lines.contains(QString::fromLatin1(line)), line);
    // A clean dump writes nothing to stderr.
    QVERIFY(r.err.isEmpty());
}

void TstKorvexctl::dumpNamesTheFirstBadLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QByteArray corrupt = referenceDataFile();
    corrupt[45] = 0x33;
    QTest::newRow("bad check byte") << corrupt << "line 2: bad check byte";
    QTest::newRow("cut short") << referenceDataFile().left(50) << "line 2: 10 bytes instead of 20";
    QTest::newRow("record missing") << referenceDataFile().left(40)
                                    << "line 0 (header): record count 2, but the file holds 1";
    QTest::newRow("empty") << QByteArray() << "line 0 (header): the file is empty";
}

void TstKorvexctl::dumpNamesTheFirstBadLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The bytes are written raw, so dump sees exactly the damaged file.
    QFile file(m_dir->filePath("bad.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const ToolRun r = run({"dump", "bad.dat"});
    QCOMPARE(r.exitCode, 1);
    // The message names the file as it was given on the command line, followed by the
    // line-numbered error.
    QVERIFY2(r.err.startsWith("korvexctl: bad.dat: " + error), qPrintable(r.err));
}

void TstKorvexctl::acceptNumbersTheNewRows()
{
    Project project = nvListProject();
    project.nvList.setCell(NvCol::Mark, 3, Mark::Chosen); // the user's mark on device B stays as it was
    const QString prj = save(project);
    // --start 10 sets the first address. The 2-byte NV takes 1 register, so with --gap the next
    // one starts at 10 + 1 + 1 = 12.
    ToolRun r = run({"accept", prj, "--device", "A", "--start", "10", "--gap"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("Accepted 2 NVs into Project list rows 1..2"), qPrintable(r.out));

    Project saved;
    QCOMPARE(ProjectFile::open(saved, prj), QStringLiteral("COM3"));
    // rowCount is one more than the filled rows, here 2 accepted NVs; importXif's nvRows relies on
    // the same count.
    QCOMPARE(saved.projectList.rowCount(), 3);
    // Row 2 holds A's Idx 1 NV.
    QCOMPARE(saved.projectList.cell(PrjCol::Idx, 2), QStringLiteral("1"));
    QCOMPARE(saved.projectList.cell(PrjCol::Address, 1), QStringLiteral("10"));
    QCOMPARE(saved.projectList.cell(PrjCol::Address, 2), QStringLiteral("12")); // 1 register + gap
    // The 4-byte NV takes 2 registers, while the 2-byte one took 1.
    QCOMPARE(saved.projectList.cell(PrjCol::Registers, 2), QStringLiteral("2"));
    // Accepted NV rows are marked as such; B's row keeps the mark the user set.
    QCOMPARE(saved.nvList.cell(NvCol::Mark, 1), Mark::Accepted);
    QCOMPARE(saved.nvList.cell(NvCol::Mark, 3), Mark::Chosen);

    // Nothing new for A; B is appended after A's rows, its addresses left to the user.
    r = run({"accept", prj, "--device", "A"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("No new NVs to accept"));
    // Without --device, every device is considered; only B's row is still new.
    r = run({"accept", prj});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("Accepted 1 NVs into Project list rows 3..3"), qPrintable(r.out));
    // open returns the stored port, so a non-empty result shows that the project was read.
    QVERIFY(ProjectFile::open(saved, prj).size());
    QCOMPARE(saved.projectList.cell(PrjCol::DeviceName, 3), QStringLiteral("B"));
    // Without --start, no address is written.
    QCOMPARE(saved.projectList.cell(PrjCol::Address, 3), QString());

    // A device with no NVs to accept fails with exit 1 and #E04.
    r = run({"accept", prj, "--device", "C"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("#E04"));
}

// The address space ends at 16383: the error is shown and nothing is saved.
void TstKorvexctl::acceptStopsAtTheAddressLimit()
{
    const QString prj = save(nvListProject());
    const QByteArray before = projectFiles(prj);
    // Without --device, all three rows are accepted from 16383 on; the second row would need an
    // address past 16383, so the whole accept is refused.
    const ToolRun r = run({"accept", prj, "--start", "16383"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("korvexctl: #E02\nAddress of Modbus-register > 16383\n"));
    QCOMPARE(projectFiles(prj), before);
    // A non-numeric start is a content failure (exit 1), not a usage error, and nothing is saved.
    QCOMPARE(run({"accept", prj, "--start", "ten"}).exitCode, 1);
    QCOMPARE(projectFiles(prj), before);
}

// A real device's XIF through import, accept and build; dump reads the result back.
void TstKorvexctl::importXif()
{
    KORVEX_REQUIRE_EXTERNAL_DATA("KORVEX_FIXTURES_DIR");
    const QString xif = xifFixture("echelon_vav_sim.xif");
    QVERIFY2(QFile::exists(xif), qPrintable(xif + " is missing from the fixtures"));
    Project project;
    // The device's "2" and "9" reappear in the dump as "device 2/9".
    addDevice(project, "VAV", "2", "9");
    const QString prj = save(project);

    ToolRun r = run({"import-xif", prj, "--device", "VAV", xif});
    QCOMPARE(r.exitCode, 2); // no SNVT.csv in the working directory, the project folder or share/korvex-tool
    QVERIFY2(r.err.contains("#E03"), qPrintable(r.err));

    // The working directory is also the project folder, so the copy is found there.
    QVERIFY(QFile::copy(qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/SNVT.csv", m_dir->filePath("SNVT.csv")));
    r = run({"import-xif", prj, "--device", "VAV", xif});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("File hall.prj saved successfully"), qPrintable(r.out));
    Project saved;
    ProjectFile::open(saved, prj);
    QCOMPARE(saved.deviceList.cell(DevCol::ProgramId, 1), QStringLiteral("90:00:01:55:02:04:04:02"));
    QCOMPARE(saved.nvList.cell(NvCol::NvName, 1), QStringLiteral("nviRequest"));
    // rowCount counts one row beyond the filled ones.
    const int nvRows = saved.nvList.rowCount() - 1;
    QVERIFY(nvRows >= 16);

    // Importing the same device a second time is refused with #E01, because it already has NVs.
    r = run({"import-xif", prj, "--device", "VAV", xif});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("#E01"), qPrintable(r.err));
    // An unknown device name also exits with 1.
    QCOMPARE(run({"import-xif", prj, "--device", "Nobody", xif}).exitCode, 1);

    // Accepts every imported NV with addresses from 0, so that build has a full Project list.
    QCOMPARE(run({"accept", prj, "--start", "0"}).exitCode, 0);
    r = run({"build", prj});
    QCOMPARE(r.exitCode, 0);
    r = run({"dump", "hall.dat"});
    QCOMPARE(r.exitCode, 0);
    // The data file holds one record per imported NV.
    QVERIFY2(r.out.contains(QStringLiteral("Records:         %1").arg(nvRows)), qPrintable(r.out));
    // Some record carries NV index 0 of device 2/9.
    QVERIFY(r.out.contains("device 2/9, NV 0 "));
}

void TstKorvexctl::importXifProgramIdMismatch()
{
    KORVEX_REQUIRE_EXTERNAL_DATA("KORVEX_FIXTURES_DIR");
    const QString xif = xifFixture("echelon_vav_sim.xif");
    QVERIFY2(QFile::exists(xif), qPrintable(xif + " is missing from the fixtures"));
    QVERIFY(QFile::copy(qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/SNVT.csv", m_dir->filePath("SNVT.csv")));
    Project project;
    addDevice(project, "VAV");
    // Differs from the XIF's Program ID (the value checked in importXif) only in its last pair.
    project.deviceList.setCell(DevCol::ProgramId, 1, "90:00:01:55:02:04:04:01");
    const QString prj = save(project);
    const QByteArray before = projectFiles(prj);

    // The mismatch stops the import with exit 1 before anything is saved.
    ToolRun r = run({"import-xif", prj, "--device", "VAV", xif});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("#W01\nMismatch of Program ID values"), qPrintable(r.err));
    QCOMPARE(projectFiles(prj), before);

    // --accept-pid lets the import go ahead and stores the XIF's Program ID on the device.
    r = run({"import-xif", prj, "--device", "VAV", xif, "--accept-pid"});
    QCOMPARE(r.exitCode, 0);
    Project saved;
    ProjectFile::open(saved, prj);
    QCOMPARE(saved.deviceList.cell(DevCol::ProgramId, 1), QStringLiteral("90:00:01:55:02:04:04:02"));
}

QTEST_GUILESS_MAIN(TstKorvexctl)
#include "tst_korvexctl.moc"
