// korvexctl new, device and settings: a project made and changed from a script, with the checks of the
// window's Device Properties dialog and settings panel, nothing saved when a check fails.
#include "build/build_fixture.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"
#include "support/read_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace BuildFixture;

// Each test function runs korvexctl as a child process against projects in a fresh temporary
// directory, then checks the exit code, the error text and, for every refusal, that the bytes of
// the project's file set are exactly what they were before the run.
class TstKorvexctlEdit : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function, so each one starts from its own empty
    // directory.
    void init();
    void newMakesAnEmptyProjectOnce();
    void deviceAddChecksAsTheDialog_data();
    void deviceAddChecksAsTheDialog();
    void deviceSetAndRemove();
    void settingsShowAndSet();
    void settingsRefusals_data();
    void settingsRefusals();
    void settingsWaitForTheLock();
    void usageNamesWhatIsMissing_data();
    void usageNamesWhatIsMissing();
    void jsonForEveryOutcome_data();
    void jsonForEveryOutcome();
    void dumpReadsStandardInput();

private:
    // Every run goes through runKorvexctl with the temporary directory's path, so the files a test
    // makes and the tool's runs share the directory init created for this test function.
    ToolRun run(const QStringList &args) { return runKorvexctl(args, 60000, {}, m_dir->path()); }
    // A saved project with devices "A" (NVs Idx 0 and 1, both accepted) and "B".
    QString savedProject();
    // Byte snapshot of the whole file set; two equal snapshots prove a command saved nothing.
    QByteArray projectFiles(const QString &prjPath);

    // Replaced in init; the previous QTemporaryDir is destroyed on assignment, which by default
    // removes its directory and contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstKorvexctlEdit::init()
{
    // Assigning a new directory here drops the last test's one, so no files from an earlier test
    // function can make a "new" fail with "already exists".
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TstKorvexctlEdit::savedProject()
{
    Project p;
    addDevice(p, "A");
    addDevice(p, "B", "1", "6");
    for (const char *idx : {"0", "1"}) {
        // rowForNewEntry gives the row to fill on each pass, so the loop makes two NV rows for
        // device "A", with Idx 0 and 1.
        const int r = p.nvList.rowForNewEntry();
        p.nvList.setCell(NvCol::DeviceName, r, "A");
        p.nvList.setCell(NvCol::NvName, r, QStringLiteral("nv%1").arg(idx));
        p.nvList.setCell(NvCol::Idx, r, idx);
        p.nvList.setCell(NvCol::Access, r, "WR");
        p.nvList.setCell(NvCol::Format, r, "S16");
        p.nvList.setCell(NvCol::Size, r, "2");
        // Only rows marked Chosen are taken by acceptMarkedNvs below, which is what puts both NVs
        // into the project list.
        p.nvList.setCell(NvCol::Mark, r, Mark::Chosen);
    }
    p.acceptMarkedNvs();
    const QString path = m_dir->filePath("hall.prj");
    FakeOutlets outlets;
    // The port saved here comes back from ProjectFile::open, which is why later checks compare
    // open's result with "COM3"; a project made by "new" gives an empty string.
    ProjectFile::save(p, path, QStringLiteral("COM3"), outlets);
    return path;
}

QByteArray TstKorvexctlEdit::projectFiles(const QString &prjPath)
{
    QByteArray all;
    // The '\0' after each file keeps the snapshot from matching when bytes move from the end of
    // one file to the start of the next.
    for (const QString &path : ProjectFile::setFileNames(prjPath))
        all += readFile(path) + '\0';
    return all;
}

void TstKorvexctlEdit::newMakesAnEmptyProjectOnce()
{
    const QString prj = m_dir->filePath("site.prj");
    ToolRun r = run({"new", prj});
    QCOMPARE(r.exitCode, 0);
    Project made;
    QCOMPARE(ProjectFile::open(made, prj), QString());
    QCOMPARE(made.modbusSettings, ModbusSettings());
    QCOMPARE(made.lonSettings, LonSettings());
    QVERIFY(made.deviceList.isEmpty());
    // Row 0 is the header, so the list counts as empty while cell 0 still reads "Device Name".
    QCOMPARE(made.deviceList.cell(DevCol::DeviceName, 0), QStringLiteral("Device Name"));

    // A second new, or one over any file of the set, leaves what is there.
    QVERIFY(run({"device", "add", prj, "Kept"}).exitCode == 0);
    // The device added just before makes the set differ from a fresh one, so a second new that
    // rewrote the files would change this snapshot.
    const QByteArray before = projectFiles(prj);
    r = run({"new", prj});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("already exists"), qPrintable(r.err));
    QCOMPARE(projectFiles(prj), before);
    // An empty file with another extension of the set is enough to block "new" for other.prj, and
    // no .prj may appear.
    QFile stray(m_dir->filePath("other.sg3"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    QCOMPARE(run({"new", m_dir->filePath("other.prj")}).exitCode, 1);
    QVERIFY(!QFile::exists(m_dir->filePath("other.prj")));

    r = run({"new", m_dir->filePath("site.txt")});
    // 64 is the usage exit code; a path not ending in .prj is rejected before any file is touched.
    QCOMPARE(r.exitCode, 64);
    QVERIFY2(r.err.contains(".prj"), qPrintable(r.err));
}

void TstKorvexctlEdit::deviceAddChecksAsTheDialog_data()
{
    QTest::addColumn<QStringList>("args"); // after "device add PROJECT"
    QTest::addColumn<int>("code");
    // For the success row the text is the Neuron ID as stored: "04a1b2c3d4e5" read back as
    // "04A1B2C3D4E5".
    QTest::addColumn<QString>("text"); // in the error output, or the stored Neuron ID when 0
    QTest::newRow("all fields, hex made upper case")
        << QStringList {"C", "--subnet", "12", "--node", "127", "--neuron-id", "04a1b2c3d4e5", "--description", "x"}
        << 0 << "04A1B2C3D4E5";
    QTest::newRow("empty name") << QStringList {""} << 1 << "#E04\nSet a unique device name";
    QTest::newRow("name in use") << QStringList {"B"} << 1 << "#E01\nDevice with name: B already exists";
    QTest::newRow("subnet not digits") << QStringList {"C", "--subnet", "1a"} << 1 << "Subnet does not take '1a'";
    QTest::newRow("node too long") << QStringList {"C", "--node", "1000"} << 1 << "digits 0 to 9, at most 3";
    QTest::newRow("neuron id not hex") << QStringList {"C", "--neuron-id", "04G1"} << 1 << "hexadecimal";
    // Twenty-five characters, one more than the 24 the message allows.
    QTest::newRow("name too long") << QStringList {QString(25, QLatin1Char('n'))} << 1 << "at most 24";
    QTest::newRow("control character") << QStringList {"C", "--description", "a\tb"} << 1 << "no control";
    // Only "device set" takes --rename, so for add it is an unknown option and a usage error (64),
    // not a refused value (1).
    QTest::newRow("rename is for set") << QStringList {"C", "--rename", "D"} << 64 << "Unknown option '--rename'";
}

void TstKorvexctlEdit::deviceAddChecksAsTheDialog()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, text);
    const QString prj = savedProject();
    const QByteArray before = projectFiles(prj);
    // The row's arguments follow "device add PROJECT", so the empty-name row passes "" as NAME
    // rather than leaving it out.
    const ToolRun r = run(QStringList {"device", "add", prj} + args);
    QCOMPARE(r.exitCode, code);
    if (code != 0) {
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
        QCOMPARE(projectFiles(prj), before);
        return;
    }
    Project saved;
    QCOMPARE(ProjectFile::open(saved, prj), QStringLiteral("COM3"));
    // Header, A, B and the new C make 4 rows, so the added device sits at index 3.
    QCOMPARE(saved.deviceList.rowCount(), 4);
    QCOMPARE(saved.deviceList.cell(DevCol::NeuronId, 3), text);
    QCOMPARE(saved.deviceList.cell(DevCol::Node, 3), QStringLiteral("127"));
}

void TstKorvexctlEdit::deviceSetAndRemove()
{
    const QString prj = savedProject();
    // Only the fields given change; a new name takes the device's NVs along.
    ToolRun r = run({"device", "set", prj, "A", "--rename", "Hall", "--node", "9"});
    QCOMPARE(r.exitCode, 0);
    Project saved;
    ProjectFile::open(saved, prj);
    // A is row 1 (after the header); its subnet "1" was not given in the command and must stay as
    // it was.
    QCOMPARE(saved.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Hall"));
    QCOMPARE(saved.deviceList.cell(DevCol::Node, 1), QStringLiteral("9"));
    QCOMPARE(saved.deviceList.cell(DevCol::Subnet, 1), QStringLiteral("1"));
    QCOMPARE(saved.nvList.findRows(NvCol::DeviceName, "Hall").size(), 2);
    // The project list row holding one of A's accepted NVs must carry the new device name as well.
    QCOMPARE(saved.projectList.cell(PrjCol::DeviceName, 2), QStringLiteral("Hall"));

    const QByteArray before = projectFiles(prj);
    // Renaming onto an existing name is refused with the same #E01 that add gives for a name in
    // use.
    r = run({"device", "set", prj, "Hall", "--rename", "B"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("#E01"), qPrintable(r.err));
    r = run({"device", "set", prj, "Nobody", "--node", "1"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("No device named Nobody"), qPrintable(r.err));
    // Neither refused set may have written anything.
    QCOMPARE(projectFiles(prj), before);

    // Remove takes the device's rows from every list.
    r = run({"device", "remove", prj, "Hall"});
    QCOMPARE(r.exitCode, 0);
    ProjectFile::open(saved, prj);
    QCOMPARE(saved.deviceList.findRows(DevCol::DeviceName, "Hall").size(), 0);
    // With Hall's row gone, B moves up from row 2 to row 1.
    QCOMPARE(saved.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("B"));
    QVERIFY(saved.projectList.findRows(PrjCol::DeviceName, "Hall").isEmpty());
    QVERIFY(saved.nvList.findRows(NvCol::DeviceName, "Hall").isEmpty());

    r = run({"device", "move", prj, "B"});
    // An unknown action is a usage error; the message names the three the command knows.
    QCOMPARE(r.exitCode, 64);
    QVERIFY2(r.err.contains("add, set or remove"), qPrintable(r.err));
}

void TstKorvexctlEdit::settingsShowAndSet()
{
    const QString prj = savedProject();
    ToolRun r = run({"settings", prj});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.trimmed().split('\n');
    // One "key=value" line per setting: 13 in all, with baud rate first.
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.first(), QStringLiteral("Baud rate=9600"));
    QVERIFY(lines.contains("Domain id=2C"));

    // Keys in any case; a list entry by its text, a hex field upper-cased, a flag; the mode changes
    // the tables' Access as the window does.
    r = run({"settings", prj, "baud RATE=19200", "Domain id=3f", "Is master=1", "msb=0"});
    QCOMPARE(r.exitCode, 0);
    Project saved;
    QCOMPARE(ProjectFile::open(saved, prj), QStringLiteral("COM3"));
    // The baud rate is kept as an index into Vocab::baudRates, not as the text "19200".
    QCOMPARE(saved.modbusSettings.baudRateIndex, Vocab::indexOf(Vocab::baudRates(), u"19200"));
    QCOMPARE(saved.lonSettings.domainId, QStringLiteral("3F"));
    QVERIFY(saved.modbusSettings.isMaster);
    QVERIFY(!saved.modbusSettings.highRegFirst);
    // Turning on master mode changes the Access of the project list's row 1 to "W".
    QCOMPARE(saved.projectList.cell(PrjCol::Access, 1), QStringLiteral("W"));
    // Setting values rewrites the settings section, so the project file still holds one [MODBUS
    // SETTINGS] header.
    QCOMPARE(readFile(prj).count("[MODBUS SETTINGS]"), 1);

    // The domain length decides how long the domain ID may grow.
    QCOMPARE(run({"settings", prj, "Domain id=3F3F3F"}).exitCode, 1);
    QCOMPARE(run({"settings", prj, "Length domain=3", "Domain id=3F3F3F"}).exitCode, 0);

    // Keys given without "=" are read, not set; with --json only those keys appear under
    // "settings".
    r = run({"settings", "--json", prj, "Domain id", "Is master"});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(r.outBytes).object();
    QCOMPARE(doc.value("schema").toInt(), 1);
    const QJsonObject values = doc.value("settings").toObject();
    QCOMPARE(values.keys(), (QStringList {"Domain id", "Is master"}));
    QCOMPARE(values.value("Domain id").toString(), QStringLiteral("3F3F3F"));
    // Flags are reported as the strings "0" or "1", not as JSON booleans.
    QCOMPARE(values.value("Is master").toString(), QStringLiteral("1"));
}

void TstKorvexctlEdit::settingsRefusals_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The refusal for a list field names its allowed entries.
    QTest::newRow("not in the list") << "Baud rate=1234" << 1 << "one of 1200, 2400";
    QTest::newRow("letters in a digits field") << "Slave address=1a" << 1 << "#E02\nSlave address does not take";
    // The key is spelled as the tool knows it; each value here breaks one rule of its field.
    QTest::newRow("too many digits") << "Lon poolung=12345" << 1 << "at most 4";
    QTest::newRow("hex too long for the domain") << "Domain id=2C2C" << 1 << "at most 2";
    QTest::newRow("flag not 0 or 1") << "buf=yes" << 1 << "0 or 1";
    // An unknown key is a usage error (64), unlike a bad value for a known key (1).
    QTest::newRow("unknown key") << "Parity=even" << 64 << "No setting named 'Parity'";
}

void TstKorvexctlEdit::settingsRefusals()
{
    QFETCH(QString, word);
    QFETCH(int, code);
    QFETCH(QString, text);
    const QString prj = savedProject();
    const QByteArray before = projectFiles(prj);
    // A refusal anywhere saves none of the changes before it.
    const ToolRun r = run({"settings", prj, "Node=5", word});
    QCOMPARE(r.exitCode, code);
    QVERIFY2(r.err.contains(text), qPrintable(r.err));
    QCOMPARE(projectFiles(prj), before);
}

void TstKorvexctlEdit::settingsWaitForTheLock()
{
    const QString prj = savedProject();
    const QByteArray before = projectFiles(prj);
    // The lock is held until the function returns, so the whole tool run sees the project locked;
    // the run ends with exit code 2 and nothing written.
    const ProjectLock held(prj);
    const ToolRun r = run({"settings", prj, "Node=5"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(projectFiles(prj), before);
}

void TstKorvexctlEdit::usageNamesWhatIsMissing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("build") << QStringList {"build"} << "Missing argument PROJECT.prj.";
    // The port is given and exists, so the only thing missing is the data file.
    QTest::newRow("download's file") << QStringList {"download", "--port", "/dev/null"} << "Missing argument FILE.dat.";
    QTest::newRow("import's file") << QStringList {"import-xif", "a.prj", "--device", "A"}
                                   << "Missing argument FILE.xif.";
    QTest::newRow("device's name") << QStringList {"device", "add", "a.prj"} << "Missing argument NAME.";
    QTest::newRow("device's action") << QStringList {"device"} << "Missing argument add|set|remove.";
}

void TstKorvexctlEdit::usageNamesWhatIsMissing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    const ToolRun r = run(args);
    QCOMPARE(r.exitCode, 64);
    QVERIFY2(r.err.contains(text), qPrintable(r.err));
    // "help COMMAND" is "COMMAND --help".
    const ToolRun help = run({"help", args.first()});
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.out, run({args.first(), "--help"}).out);
}

void TstKorvexctlEdit::jsonForEveryOutcome_data()
{
    QTest::addColumn<QStringList>("args"); // PROJECT stands for a saved project
    QTest::addColumn<int>("code");
    // Exit code 1 with an empty kind is the command's own result, as in "nothing to check".
    QTest::addColumn<QString>("kind"); // of the error; empty when the document is the command's own
    QTest::newRow("settings") << QStringList {"settings", "--json", "PROJECT"} << 0 << "";
    QTest::newRow("a missing project") << QStringList {"check", "--json", "none.prj"} << 2 << "file";
    QTest::newRow("a missing data file") << QStringList {"dump", "--json", "none.dat"} << 2 << "file";
    QTest::newRow("a missing argument") << QStringList {"dump", "--json"} << 64 << "usage";
    QTest::newRow("an unknown key") << QStringList {"settings", "--json", "PROJECT", "Parity"} << 64 << "usage";
    QTest::newRow("a refused value") << QStringList {"settings", "--json", "PROJECT", "buf=2"} << 1 << "data";
    // The project's rows have no scaling: the check ends at a cell that is not a number.
    QTest::newRow("a cell not a number") << QStringList {"check", "--json", "PROJECT"} << 1 << "data";
    // EMPTY is swapped for a project made by "new", which has no rows to check.
    QTest::newRow("nothing to check") << QStringList {"check", "--json", "EMPTY"} << 1 << "";
}

void TstKorvexctlEdit::jsonForEveryOutcome()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, kind);
    const QString prj = savedProject();
    // Every row gets a saved project, even the rows that never name PROJECT.
    args.replaceInStrings(QStringLiteral("PROJECT"), prj);
    if (args.contains(QStringLiteral("EMPTY"))) {
        // Only the "nothing to check" row needs an empty project, made by the tool itself.
        QCOMPARE(run({"new", m_dir->filePath("empty.prj")}).exitCode, 0);
        args.replaceInStrings(QStringLiteral("EMPTY"), m_dir->filePath("empty.prj"));
    }
    const ToolRun r = run(args);
    QCOMPARE(r.exitCode, code);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(r.outBytes, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError && doc.isObject(), qPrintable(r.out + r.err));
    QCOMPARE(doc.object().value("schema").toInt(), 1);
    // QJsonObject does not keep key order, so this text check is what proves "schema" is printed
    // first, with four-space indents.
    QVERIFY2(r.out.startsWith(QLatin1String("{\n    \"schema\": 1")), qPrintable(r.out));
    // With no "error" member, toObject gives an empty object and kind reads "", which is what the
    // success rows expect.
    const QJsonObject error = doc.object().value("error").toObject();
    QCOMPARE(error.value("kind").toString(), kind);
    if (kind.isEmpty())
        return;
    // The message in the JSON must also appear on standard error, so scripts reading either stream
    // see the same text.
    QVERIFY2(!error.value("message").toString().isEmpty() && r.err.contains(error.value("message").toString()),
             qPrintable(r.out + r.err));
    // The error object has the same fields, of the same types, whatever went wrong.
    QStringList keys = error.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList {"code", "file", "kind", "line", "message", "row"}));
    // Fields that do not apply are null rather than left out, so every error object has all six
    // keys.
    QVERIFY(error.value("code").isNull() || error.value("code").toString().startsWith(QLatin1Char('E')));
    QVERIFY(error.value("file").isNull() || error.value("file").isString());
    QVERIFY(error.value("line").isNull() || error.value("line").isDouble());
    QVERIFY(error.value("row").isNull() || error.value("row").isDouble());
}

// "-" as the data file: the bytes come through a pipe, the report is the file's.
void TstKorvexctlEdit::dumpReadsStandardInput()
{
    Project project = twoRowProject();
    const QString prj = m_dir->filePath("two.prj");
    FakeOutlets outlets;
    ProjectFile::save(project, prj, QString(), outlets);
    // Building two.prj writes two.dat next to it, the file dumped below by name and through the
    // pipe.
    QCOMPARE(run({"build", prj}).exitCode, 0);
    const QString dat = m_dir->filePath("two.dat");
    const ToolRun fromFile = run({"dump", dat});
    QCOMPARE(fromFile.exitCode, 0);

    QProcess dump;
    // "-" makes dump read the data from standard input instead of from a file.
    dump.start(korvexBinary(QStringLiteral("korvexctl")), {"dump", "-"});
    QVERIFY(dump.waitForStarted(5000));
    const QByteArray bytes = readFile(dat);
    // In two pieces, as a pipe may deliver them.
    dump.write(bytes.left(7));
    QVERIFY(dump.waitForBytesWritten(5000));
    // The pause lets the child read the first 7 bytes alone, so the tool must keep reading past a
    // short read instead of treating it as the whole file.
    QTest::qWait(50);
    dump.write(bytes.mid(7));
    dump.closeWriteChannel();
    QVERIFY(dump.waitForFinished(20000));
    QCOMPARE(dump.exitCode(), 0);
    // Text on standard output ends its lines as the system does, as in run().
    QCOMPARE(QString::fromUtf8(dump.readAllStandardOutput()).replace(QLatin1String("\r\n"), QLatin1String("\n")),
             fromFile.out);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TstKorvexctlEdit)
#include "tst_korvexctl_edit.moc"
