// korvexctl check --all against the problem list the window shows, and export-points.
#include "build/build_fixture.h"
#include "build/problem_list.h"
#include "export/point_list.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"
#include "support/read_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
// Registers Setup with Qt's meta-type system, so that QTest::addColumn<Setup> and QFETCH can carry
// a function that builds a project as a data column.
Q_DECLARE_METATYPE(Setup)

namespace {
// Appends one Project list row through addRow, fills in its device, slave number and MB Format,
// and returns the row number that addRow gave. In these tests the numbers start at 1: in
// checkAllIsTheProblemList the first row made here, "a", is reported as row 1. MB Format defaults
// to S16, which takes one register. An S32 row such as "a" at 100 takes two, 100 and 101.
int row(Project &p, const QString &device, const QString &name, const QString &slave, const QString &address,
        const QString &format = QStringLiteral("S16"))
{
    const int r = addRow(p, name, address);
    p.projectList.setCell(PrjCol::DeviceName, r, device);
    p.projectList.setCell(PrjCol::SlaveNo, r, slave);
    p.projectList.setCell(PrjCol::MbFormat, r, format);
    return r;
}

// Master mode with two faults of each kind a row can have, and a settings fault after them.
void everyKindTwice(Project &p)
{
    p.modbusSettings.isMaster = true;
    // A device whose fields after the name are empty. Rows c and h use it, and each of them gets
    // the E04 message that Bare has no Subnet. That fault belongs to the device but is reported
    // once per row (rows 3 and 8).
    addDevice(p, "Bare", "", "");
    row(p, "Dev", "a", "1", "100", "S32"); // 100..101
    row(p, "Dev", "b", "1", "101");        // overlaps a
    row(p, "Bare", "c", "1", "300");       // device without subnet
    row(p, "Dev", "d", "1", "");           // no address
    // An empty slave number is shown as slave 0 in the expected E02 line, "Dev.e.0".
    row(p, "Dev", "e", "", "400");         // slave 0
    row(p, "Dev", "f", "2", "200", "S32"); // 200..201
    row(p, "Dev", "g", "2", "201");        // overlaps f
    row(p, "Bare", "h", "2", "500");
    row(p, "Dev", "i", "2", "");
    row(p, "Dev", "j", "256", "600"); // slave byte 0
    row(p, "Dev", "k", "3", "150");   // across slaves: 150 after slave 2's 201
    // Gateway node 200 is the settings fault. It is expected as the last line, "Node number >
    // 127", with no row number.
    p.lonSettings.gatewayNode = "200";
    p.modbusSettings.pollPeriod = "0"; // not reported: only the first settings fault is
}
} // namespace

// Each test function gets a fresh temporary folder from init. save always writes plant.prj into
// it, so commands run with that folder as working directory can name the project either as
// "plant.prj" or by its full path.
class TstKorvexctlExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void checkAllIsTheProblemList_data();
    void checkAllIsTheProblemList();
    void exportPoints_data();
    void exportPoints();
    void exportPointsRefuses_data();
    void exportPointsRefuses();
    void exportPointsOutputRule_data();
    void exportPointsOutputRule();
    void exportPointsToStandardOutputAndDevices();
    void exportPointsNameByteForByte();
    void formulaInNvNameStaysText();
    void jsonAlsoWhenTheFileCannotBeRead_data();
    void jsonAlsoWhenTheFileCannotBeRead();
    void projectNameNotUtf8IsSaidToBeOne();
    void unknownWordIsRefused_data();
    void unknownWordIsRefused();

private:
    QString save(const Project &project);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstKorvexctlExport::init()
{
    // QTest calls init before every test function. Replacing the pointer destroys the previous
    // QTemporaryDir, which removes its folder by default, so no files carry over from one test to
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TstKorvexctlExport::save(const Project &project)
{
    // ProjectFile::save is given a local copy, so the const project passed in by the caller is not
    // the object handed to it.
    Project copy = project;
    // The name is fixed, so a second save in the same test overwrites the same plant.prj set.
    const QString path = m_dir->filePath("plant.prj");
    FakeOutlets outlets;
    ProjectFile::save(copy, path, QString(), outlets);
    return path;
}

void TstKorvexctlExport::checkAllIsTheProblemList_data()
{
    // problems is the count that findProblems must return and that korvexctl must print. A count
    // of 0 also means the tool must exit with code 0.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("problems");
    // 10 = two faults each of device without Subnet, no address and bad slave, plus three register
    // overlaps (a/b, f/g and g/k), plus one settings fault.
    QTest::newRow("every row fault twice, then a settings fault") << Setup(everyKindTwice) << 10;
    // 1401 rows at addresses 0 to 1400, with master mode left unset. The expected count is 1, so
    // the size fault is reported once for the whole list, not once per row.
    QTest::newRow("slave mode over the size limit") << Setup([](Project &p) {
        for (int i = 0; i < 1401; ++i)
            addRow(p, QStringLiteral("nv%1").arg(i), QString::number(i));
    }) << 1;
    // Rows a and b become rows 1 and 2, so the SnvtId cell set to "x" belongs to row b.
    QTest::newRow("a cell that is not a number") << Setup([](Project &p) {
        addRow(p, "a", "");
        addRow(p, "b", "1");
        p.projectList.setCell(PrjCol::SnvtId, 2, "x");
    }) << 1;
    QTest::newRow("nothing wrong") << Setup([](Project &p) { addRow(p, "a", "1"); }) << 0;
}

// The window's Problems panel lists findProblems; korvexctl check --all prints the same, line for line.
void TstKorvexctlExport::checkAllIsTheProblemList()
{
    QFETCH(Setup, setup);
    QFETCH(int, problems);
    Project project;
    // addDevice runs before setup, so every Setup above builds on top of one device already in the
    // project.
    addDevice(project);
    setup(project);
    const QString prj = save(project);

    // The expected list comes from reopening the saved file rather than from project. That way
    // both sides see exactly what the save wrote.
    Project opened;
    ProjectFile::open(opened, prj);
    opened.applyRulesToAll();
    const ProblemList list = findProblems(opened);
    QCOMPARE(list.problems.size(), problems);
    QString expected;
    for (const Problem &problem : list.problems) {
        // problemLine gives the text that korvexctl prints for one problem. Each line ends in a
        // newline, and the lines follow the order in which findProblems returns them.
        expected += problemLine(prj, problem) + '\n';
        // A problem tied to a row has firstRow() > 0. The settings fault in everyKindTwice has no
        // row and prints as "P: #E02 ..." without a row number, so the device and NV name checks
        // are skipped for it.
        if (problem.firstRow() > 0) {
            QCOMPARE(problem.device(), opened.projectList.cell(PrjCol::DeviceName, problem.firstRow()));
            QCOMPARE(problem.nvName(), opened.projectList.cell(PrjCol::NvName, problem.firstRow()));
            // Every row a problem names must carry "!" in the Mark column after the calls above.
            // The device-without-Subnet problems are the exception, and this loop leaves their
            // rows unchecked.
            for (int r : problem.rows())
                if (!problem.message().contains("Device with name"))
                    QCOMPARE(opened.projectList.cell(PrjCol::Mark, r), QStringLiteral("!"));
        }
    }

    // Problems are written to standard error, not standard output. The exit code is 1 when at
    // least one problem is found.
    const ToolRun run = runKorvexctl({"check", "--all", prj}, 60000, {}, m_dir->path());
    QCOMPARE(run.err, expected);
    QCOMPARE(run.exitCode, problems == 0 ? 0 : 1);
    // Only this first data row pins the whole text. replace swaps the project's path for "P", so
    // the literal does not depend on the temporary folder. The row checks come first, one kind at
    // a time (rows 3, 4, 5, 8, 9, 10), then the intersections (rows 1, 6, 7), then the settings
    // fault. "+ 2" is the S32 span of a and f; "+ 1" is the S16 span of g.
    if (QTest::currentDataTag() == QLatin1String("every row fault twice, then a settings fault")) {
        // Each kind is there twice, in the order of the checks, and the rows are the faulty ones.
        QCOMPARE(expected.replace(prj, "P"),
                 QStringLiteral("P:3: #E04 Device with name: Bare is not assigned an Subnet\n"
                                "P:4: #E04 No address assigned: Dev.d\n"
                                "P:5: #E02 Incorrect address Slave: Dev.e.0\n"
                                "P:8: #E04 Device with name: Bare is not assigned an Subnet\n"
                                "P:9: #E04 No address assigned: Dev.i\n"
                                "P:10: #E02 Incorrect address Slave: Dev.j.256\n"
                                "P:1: #E05 Register intersection: Dev.a.00100 + 2, Dev.b.00101 (rows 1, 2)\n"
                                "P:6: #E05 Register intersection: Dev.f.00200 + 2, Dev.g.00201 (rows 6, 7)\n"
                                "P:7: #E05 Register intersection: Dev.g.00201 + 1, Dev.k.00150 (rows 7, 11)\n"
                                "P: #E02 Node number > 127\n"));
    }
}

void TstKorvexctlExport::exportPoints_data()
{
    // The options go after "-o file". The format comes from --format when it is given, and
    // otherwise from the file's extension.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    // --format csv takes precedence over the .txt extension, and with no --separator the separator
    // is a comma.
    QTest::newRow("csv, comma by default") << QStringList {"--format", "csv"} << "points.txt";
    // There is no --format here, so the .csv extension selects CSV, written with semicolons.
    QTest::newRow("csv, semicolon") << QStringList {"--separator", "semicolon"} << "points.csv";
    QTest::newRow("html by extension") << QStringList {} << "points.html";
    // "PDF" in capitals is accepted. The .out extension names no format, so only the option
    // selects PDF.
    QTest::newRow("pdf by format") << QStringList {"--format", "PDF"} << "points.out";
}

void TstKorvexctlExport::exportPoints()
{
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    Project project;
    // A project with the faults of everyKindTwice must still export: exit 0 and nothing on
    // standard error.
    everyKindTwice(project); // a project with faults still has a point list
    // A description on row 1 containing a semicolon, a comma and double quotes, so the CSV
    // comparison exercises both separators and quote doubling.
    project.projectList.setCell(PrjCol::Description, 1, "Flow; supply, \"main\"");
    const QString prj = save(project);
    const ToolRun run =
        runKorvexctl(QStringList {"export-points", prj, "-o", file} + options, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const QByteArray bytes = readFile(m_dir->filePath(file));

    // The expected output is built in-process from the reopened file with applyRulesToAll applied,
    // so it reflects the saved data rather than the in-memory project.
    Project opened;
    ProjectFile::open(opened, prj);
    opened.applyRulesToAll();
    if (file.endsWith(".html")) {
        const QString html = QString::fromUtf8(bytes);
        // For HTML, an svg element must appear, and each NV name must sit alone in a table cell
        // exactly as pointListRows gives it.
        QVERIFY(html.contains("<svg"));
        for (const PointRow &point : pointListRows(opened))
            QVERIFY2(html.contains("<td>" + point.nvName + "</td>"), qPrintable(point.nvName));
    } else if (file.endsWith(".out")) {
        // The PDF is checked only by its header and its end marker. trimmed allows trailing
        // whitespace after %%EOF.
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    } else {
        // The separator follows the option, and the file must equal pointListCsv byte for byte.
        const QChar separator = options.contains("semicolon") ? ';' : ',';
        QCOMPARE(bytes, pointListCsv(opened, separator));
    }
}

void TstKorvexctlExport::exportPointsRefuses_data()
{
    // In these rows code 64 marks an argument error and code 2 a file that cannot be found or
    // made. says is a piece of the expected standard error.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("no output") << QStringList {"export-points", "plant.prj"} << 64 << "Missing -o FILE";
    QTest::newRow("unknown format") << QStringList {"export-points", "plant.prj", "--format", "xls", "-o", "p.xls"}
                                    << 64 << "Unknown format 'xls'";
    // "points" has no extension, so without --format there is nothing to choose a format from.
    QTest::newRow("extension names no format")
        << QStringList {"export-points", "plant.prj", "-o", "points"} << 64 << "Say --format";
    QTest::newRow("unknown separator") << QStringList {"export-points", "plant.prj",   "-o",
                                                       "p.csv",         "--separator", "tab"}
                                       << 64 << "Unknown separator 'tab'";
    // Messages show paths with the system's separators.
    QTest::newRow("folder missing") << QStringList {"export-points", "plant.prj", "-o", "no/where.csv"} << 2
                                    << QDir::toNativeSeparators("no/where.csv");
    // plant.prj exists but none.prj does not, so the missing project is the only fault in this
    // row.
    QTest::newRow("project missing") << QStringList {"export-points", "none.prj", "-o", "p.csv"} << 2 << "none.prj";
}

void TstKorvexctlExport::exportPointsRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    // plant.prj is saved for every row, so the earlier rows fail on their arguments or their
    // output path, never on the project.
    save(twoRowProject());
    const ToolRun run = runKorvexctl(args, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, code);
    QVERIFY2(run.err.contains(says), qPrintable(describeRun(run)));
    // Whatever the refusal, no output file is left behind: neither p.* nor "points" may exist
    // afterwards.
    QCOMPARE(QDir(m_dir->path()).entryList({"p.*", "points"}, QDir::Files), QStringList());
}

void TstKorvexctlExport::exportPointsOutputRule_data()
{
    // How the output is named (prepared in the project's folder) and whether it is the project's own.
    QTest::addColumn<QString>("output");
    // prepare is either empty, "sub" to create a folder, "symlink T" to make the output a symbolic
    // link to T, or "hardlink T" to make the output a second name of T. code 2 is a refusal, 0 a
    // written file, and 64 an argument error.
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<int>("code");
    QTest::newRow("the Project list") << "plant.sg3"
                                      << "" << 2;
    QTest::newRow("the settings") << "plant.prj"
                                  << "" << 2;
    QTest::newRow("the set's CSV") << "plant.csv"
                                   << "" << 2;
    // The lock and journal names are refused even though no such file exists at the time.
    QTest::newRow("the lock, absent") << "plant.lock"
                                      << "" << 2;
    QTest::newRow("the journal, absent") << "plant.save-journal"
                                         << "" << 2;
    // The path goes into sub and back out, so it still names plant.sg1. The "sub" folder is
    // created so that the path resolves.
    QTest::newRow("through a dotted path") << "./sub/../plant.sg1"
                                           << "sub" << 2;
    QTest::newRow("a link to the Device list") << "link.csv"
                                               << "symlink plant.sg1" << 2;
    QTest::newRow("a second name of the NV list") << "hard.csv"
                                                  << "hardlink plant.sg2" << 2;
    // The link's target lies outside the set, so the export goes ahead, as code 0 shows.
    QTest::newRow("a link to a file elsewhere is replaced") << "elsewhere.csv"
                                                            << "symlink other/target.csv" << 0;
    QTest::newRow("a dangling link is replaced") << "dangling.csv"
                                                 << "symlink other/none.csv" << 0;
    QTest::newRow("empty name") << ""
                                << "" << 64;
}

void TstKorvexctlExport::exportPointsOutputRule()
{
    QFETCH(QString, output);
    QFETCH(QString, prepare);
    QFETCH(int, code);
    const QString prj = save(twoRowProject());
    const QDir dir(m_dir->path());
    // other/target.csv is written with the five bytes "kept\n" for every row. The check after the
    // run uses it to prove that a replaced link did not write through to its target.
    dir.mkdir("other");
    {
        QFile target(dir.filePath("other/target.csv"));
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write("kept\n") == 5);
    }
    if (prepare == "sub") {
        dir.mkdir("sub");
    } else if (prepare.startsWith("symlink ")) {
#ifdef Q_OS_WIN
        QSKIP("Windows lets only administrators make symbolic links (QFile::link makes a shortcut there)");
#endif
        // mid(8) drops "symlink " (eight characters). The target is relative, so it resolves
        // against the link's own folder, which is the test folder.
        QVERIFY(QFile::link(prepare.mid(8), dir.filePath(output)));
    } else if (prepare.startsWith("hardlink ")) {
        std::error_code error;
        // mid(9) drops "hardlink ". Both names are full native paths, passed to std::filesystem as
        // wide strings.
        std::filesystem::create_hard_link(QDir::toNativeSeparators(dir.filePath(prepare.mid(9))).toStdWString(),
                                          QDir::toNativeSeparators(dir.filePath(output)).toStdWString(), error);
        QVERIFY2(!error, error.message().c_str());
    }
    // A copy of every file of the set before the run. Afterwards, whether the export was refused
    // or not, each file must be byte-for-byte the same.
    QMap<QString, QByteArray> before;
    for (const QString &file : ProjectFile::setFileNames(prj))
        before.insert(file, readFile(file));

    const ToolRun run = runKorvexctl({"export-points", prj, "--format", "csv", "-o", output}, 60000, {}, dir.path());
    QCOMPARE(run.exitCode, code);
    for (const QString &file : ProjectFile::setFileNames(prj))
        QVERIFY2(readFile(file) == before.value(file), qPrintable(file));
    // The command must leave no lock or journal behind, including in the rows that name those
    // files as the output.
    QVERIFY(!QFileInfo::exists(ProjectLock::lockFileName(prj)));
    QVERIFY(!QFileInfo::exists(ProjectFile::journalFileName(prj)));
    // A link outside the set is replaced by the file; what it pointed to stays as it was.
    QCOMPARE(readFile(dir.filePath("other/target.csv")), QByteArray("kept\n"));
    // The dangling link's target must still be missing, which shows the link was replaced rather
    // than followed.
    QVERIFY(!QFileInfo::exists(dir.filePath("other/none.csv")));
    if (code == 2) {
        // A refusal must say both that it refused and that nothing was written.
        QVERIFY2(run.err.contains("Refused") && run.err.contains("Nothing was written"), qPrintable(run.err));
    } else if (code == 0) {
        // On success the output is a regular file, not the link that stood there before, and it
        // starts with the UTF-8 byte order mark.
        QVERIFY(!QFileInfo(dir.filePath(output)).isSymLink());
        QVERIFY(readFile(dir.filePath(output)).startsWith("\xEF\xBB\xBF"));
    }
}

void TstKorvexctlExport::exportPointsToStandardOutputAndDevices()
{
    const QString prj = save(twoRowProject());
    Project opened;
    ProjectFile::open(opened, prj);
    opened.applyRulesToAll();
    // The expected comma-separated CSV, built in-process from the saved project.
    const QByteArray csv = pointListCsv(opened, ',');

    // - is standard output, as for build.
    ToolRun run = runKorvexctl({"export-points", prj, "--format", "csv", "-o", "-"}, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outBytes, csv);
    // "-" sends the list to standard output, so no file named "-" may appear in the folder.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("-")));

#ifdef Q_OS_WIN
    // A name Windows keeps for a device is that device, in any folder and with any extension: no
    // file of that name is made.
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // Both a bare NUL and nul.csv inside sub must succeed. The check after the loop confirms that
    // sub stays empty.
    for (const QString &device : {QStringLiteral("NUL"), QStringLiteral("sub/nul.csv")}) {
        run = runKorvexctl({"export-points", prj, "--format", "csv", "-o", device}, 60000, {}, m_dir->path());
        QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run)));
    }
    QCOMPARE(QDir(m_dir->filePath("sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
#else
    // A device is written in place, never replaced by a file (as root /dev/null could be).
    run = runKorvexctl({"export-points", prj, "--format", "csv", "-o", "/dev/null"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QFileInfo("/dev/null").isFile());

    // So is a FIFO, with its reader getting the point list.
    const QByteArray fifo = QFile::encodeName(m_dir->filePath("points.fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // The reader is opened first, with O_NONBLOCK. A plain read-only open of a FIFO waits for a
    // writer, and the tool's open for writing needs a reader to be present.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    run = runKorvexctl({"export-points", prj, "--format", "csv", "-o", "points.fifo"}, 60000, {}, m_dir->path());
    // The buffer is 100 bytes larger than the expected CSV, so any extra output shows up as a
    // mismatch instead of being cut off.
    QByteArray received(csv.size() + 100, '\0');
    // There is a single read, after the tool has exited, so the whole point list must still be
    // waiting in the pipe. If nothing is there, the non-blocking read returns -1, qMax turns that
    // into an empty comparison, and the test fails.
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(received.left(qMax<ssize_t>(0, n)), csv);
    struct stat st = {};
    // lstat is used rather than stat, so it is the name itself that must still be a FIFO.
    QVERIFY(::lstat(fifo.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
#endif
}

void TstKorvexctlExport::exportPointsNameByteForByte()
{
    // A name that is not UTF-8 text is the file made, and nothing else.
#ifdef Q_OS_WIN
    QSKIP("Windows names files in UTF-16 text: a name is never bytes that are not text");
#endif
    const QString prj = save(twoRowProject());
    // sh -c takes the argument after the script as $0, which here is the korvexctl binary. printf
    // makes the name inside the shell, so it reaches the tool as raw bytes rather than through a
    // QString.
    QProcess shell;
    shell.setWorkingDirectory(m_dir->path());
    // Each step runs only if the one before it succeeded. A failed export or a missing file
    // therefore gives a non-zero exit, and the count from ls is printed before the point list is
    // removed.
    shell.start("sh",
                {"-c",
                 "name=$(printf 'p\\377.csv'); \"$0\" export-points plant.prj --format csv -o \"$name\" "
                 ">/dev/null && test -f \"$name\" && ls | wc -l && rm -f \"$name\"",
                 korvexBinary("korvexctl")});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    // The set's five files and the point list.
    QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("6"));
}

void TstKorvexctlExport::formulaInNvNameStaysText()
{
    // A vendor's interface file can name an NV anything; the point list keeps it text.
    Project project = twoRowProject();
    // On row 1, an NV name that starts with "=" and contains double quotes, and a description that
    // starts with "@".
    project.projectList.setCell(PrjCol::NvName, 1, "=HYPERLINK(\"http://e.x\")");
    project.projectList.setCell(PrjCol::Description, 1, "@SUM(A1)");
    const QString prj = save(project);
    const ToolRun run =
        runKorvexctl({"export-points", prj, "--format", "csv", "-o", "points.csv"}, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const QString csv = QString::fromUtf8(readFile(m_dir->filePath("points.csv")));
    // The NV name comes out quoted, with its inner quotes doubled and an apostrophe placed before
    // the "=".
    QVERIFY2(csv.contains("\"'=HYPERLINK(\"\"http://e.x\"\")\""), qPrintable(csv));
    // The description is written unquoted after the comma, with an apostrophe placed before the
    // "@".
    QVERIFY2(csv.contains(",'@SUM(A1)"), qPrintable(csv));
}

void TstKorvexctlExport::jsonAlsoWhenTheFileCannotBeRead_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    // key is the field of the JSON document that names the input file: "project" for check and
    // "file" for dump.
    QTest::newRow("check, no project") << QStringList {"check", "--json", "none.prj"} << "project";
    QTest::newRow("dump, no data file") << QStringList {"dump", "--json", "none.dat"} << "file";
}

void TstKorvexctlExport::jsonAlsoWhenTheFileCannotBeRead()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    const ToolRun run = runKorvexctl(args, 60000, {}, m_dir->path());
    // Even with exit 2 for an unreadable file, standard output must hold one parseable JSON
    // object. It carries the file name under key and an error object with a message, the file and
    // kind "file". Standard error must name the file too.
    QCOMPARE(run.exitCode, 2);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.outBytes, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(describeRun(run)));
    QVERIFY(document.value(key).toString().startsWith("none."));
    const QJsonObject fault = document.value("error").toObject();
    QVERIFY2(fault.value("message").toString().contains("none."), qPrintable(describeRun(run)));
    QVERIFY(fault.value("file").toString().startsWith("none."));
    QCOMPARE(fault.value("kind").toString(), QStringLiteral("file"));
    QVERIFY(run.err.contains("none."));
}

void TstKorvexctlExport::projectNameNotUtf8IsSaidToBeOne()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names files in UTF-16 text: a name is never bytes that are not text");
#endif
    QProcess shell;
    shell.setWorkingDirectory(m_dir->path());
    // The second sh argument becomes $0, and the printf inside the command substitution produces a
    // name containing a byte that is not UTF-8.
    shell.start("sh", {"-c", "\"$0\" check \"$(printf 'p\\377.prj')\"", korvexBinary("korvexctl")});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 2);
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    QVERIFY2(err.contains("not UTF-8 text"), qPrintable(err));
}

void TstKorvexctlExport::unknownWordIsRefused_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    // rule is the message expected in the problem. An empty rule means the value is one of the
    // column's words, and every command must succeed.
    QTest::addColumn<QString>("rule"); // empty: a word of the column, accepted
    const QString typeReg = "Type Reg must be HOLDING or INPUT";
    QTest::newRow("Type Reg HOLDING") << int(PrjCol::TypeReg) << "HOLDING" << QString();
    // Words are matched case-sensitively: "Holding" and "holding" are refused, while "HOLDING" is
    // accepted.
    QTest::newRow("Type Reg Holding") << int(PrjCol::TypeReg) << "Holding" << typeReg;
    QTest::newRow("Type Reg holding") << int(PrjCol::TypeReg) << "holding" << typeReg;
    QTest::newRow("Type Reg blank") << int(PrjCol::TypeReg) << "" << typeReg;
    QTest::newRow("Type Reg garbage") << int(PrjCol::TypeReg) << "C0IL" << typeReg;
    const QString mbFormat = "MB Format must be RAW, S16, U16, S32, U32 or F32";
    QTest::newRow("MB Format F32") << int(PrjCol::MbFormat) << "F32" << QString();
    QTest::newRow("MB Format f32") << int(PrjCol::MbFormat) << "f32" << mbFormat;
    QTest::newRow("MB Format blank") << int(PrjCol::MbFormat) << "" << mbFormat;
    QTest::newRow("MB Format garbage") << int(PrjCol::MbFormat) << "FLOAT" << mbFormat;
    const QString nvFormat = "NV Format must be INIT, SCHAR, UCHAR, S8, U8, S16, U16, ENUM, ARRAY, STRUCT, UNION, "
                             "BIT, F32, S32, REF or U32";
    QTest::newRow("NV Format u16") << int(PrjCol::NvFormat) << "u16" << nvFormat;
    QTest::newRow("NV Format garbage") << int(PrjCol::NvFormat) << "WORD" << nvFormat;
    const QString access = "Access must be R, W or WR";
    QTest::newRow("Access R") << int(PrjCol::Access) << "R" << QString();
    QTest::newRow("Access r") << int(PrjCol::Access) << "r" << access;
    QTest::newRow("Access blank") << int(PrjCol::Access) << "" << access;
    // Mul and Div words are case-sensitive too: "x10" is accepted and "X10" is not.
    QTest::newRow("Mul x10") << int(PrjCol::Mul) << "x10" << QString();
    QTest::newRow("Mul X10") << int(PrjCol::Mul) << "X10"
                             << "Mul must be x1, x10, x100 or x1000";
    QTest::newRow("Div garbage") << int(PrjCol::Div) << "/7"
                                 << "Div must be /1, /10, /100 or /1000";
}

// A coded cell that holds none of its words: check names the row, the column and the value, build
// writes no data file, export-points refuses the list (a row it would get wrong) and writes nothing.
void TstKorvexctlExport::unknownWordIsRefused()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, rule);
    Project project = twoRowProject();
    // Row 2 of twoRowProject is nvoB on Dev, as the expected messages show.
    project.projectList.setCell(column, 2, value);
    const QString prj = save(project);
    // what describes the value: " is empty" for a blank cell, otherwise ` has "value"`. For Access
    // "r", line becomes: plant.prj:2: #E02 Access must be R, W or WR: Dev.nvoB has "r".
    const QString what = value.isEmpty() ? QStringLiteral(" is empty") : QStringLiteral(" has \"%1\"").arg(value);
    // build and export-points print the problem over three lines. check prints it on one line,
    // with the project name and the row in front.
    const QString problem = "#E02\n" + rule + ":\n Dev.nvoB" + what;
    // check names the place and puts the problem on one line.
    const QString line = "plant.prj:2: #E02 " + rule + ": Dev.nvoB" + what;

    // The four commands run one after another in the same folder. build writes plant.dat beside
    // the project, and export-points takes CSV from the extension of p.csv.
    const ToolRun check = runKorvexctl({"check", "plant.prj"}, 60000, {}, m_dir->path());
    const ToolRun all = runKorvexctl({"check", "--all", "plant.prj"}, 60000, {}, m_dir->path());
    const ToolRun build = runKorvexctl({"build", "plant.prj"}, 60000, {}, m_dir->path());
    const ToolRun points = runKorvexctl({"export-points", "plant.prj", "-o", "p.csv"}, 60000, {}, m_dir->path());
    if (rule.isEmpty()) {
        for (const ToolRun &run : {check, all, build, points})
            QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run)));
        QVERIFY(QFile::exists(m_dir->filePath("plant.dat")));
        QVERIFY(QFile::exists(m_dir->filePath("p.csv")));
        return;
    }
    // check and check --all both report the one problem on standard error and exit 1.
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.err, line + '\n');
    QCOMPARE(check.out, QString());
    QCOMPARE(all.exitCode, 1);
    QCOMPARE(all.err, line + '\n');
    QCOMPARE(build.exitCode, 1);
    // build puts "korvexctl: " before the problem and makes no data file. export-points adds "Row
    // 2: " as well and leaves no p.* file.
    QCOMPARE(build.err, "korvexctl: " + problem + '\n');
    QVERIFY(!QFile::exists(m_dir->filePath("plant.dat")));
    QCOMPARE(points.exitCode, 1);
    QCOMPARE(points.err, "korvexctl: Row 2: " + problem + '\n');
    QCOMPARE(QDir(m_dir->path()).entryList({"p.*"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TstKorvexctlExport)
#include "tst_korvexctl_export.moc"
