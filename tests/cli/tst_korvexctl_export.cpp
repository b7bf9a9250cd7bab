// korvexctl check --all against the problem list the window shows, and export-points.
#include "build/build_fixture.h"
#include "build/problem_list.h"
#include "export/point_list.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"
#include "support/read_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
Q_DECLARE_METATYPE(Setup)

namespace {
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
    addDevice(p, "Bare", "", "");
    row(p, "Dev", "a", "1", "100", "S32"); // 100..101
    row(p, "Dev", "b", "1", "101");        // overlaps a
    row(p, "Bare", "c", "1", "300");       // device without subnet
    row(p, "Dev", "d", "1", "");           // no address
    row(p, "Dev", "e", "", "400");         // slave 0
    row(p, "Dev", "f", "2", "200", "S32"); // 200..201
    row(p, "Dev", "g", "2", "201");        // overlaps f
    row(p, "Bare", "h", "2", "500");
    row(p, "Dev", "i", "2", "");
    row(p, "Dev", "j", "256", "600"); // slave byte 0
    row(p, "Dev", "k", "3", "150");   // across slaves: 150 after slave 2's 201
    p.lonSettings.gatewayNode = "200";
    p.modbusSettings.pollPeriod = "0"; // not reported: only the first settings fault is
}
} // namespace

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

private:
    QString save(const Project &project);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstKorvexctlExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TstKorvexctlExport::save(const Project &project)
{
    Project copy = project;
    const QString path = m_dir->filePath("plant.prj");
    FakeOutlets outlets;
    ProjectFile::save(copy, path, QString(), outlets);
    return path;
}

void TstKorvexctlExport::checkAllIsTheProblemList_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("problems");
    QTest::newRow("every row fault twice, then a settings fault") << Setup(everyKindTwice) << 10;
    QTest::newRow("slave mode over the size limit") << Setup([](Project &p) {
        for (int i = 0; i < 1401; ++i)
            addRow(p, QStringLiteral("nv%1").arg(i), QString::number(i));
    }) << 1;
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
    addDevice(project);
    setup(project);
    const QString prj = save(project);

    Project opened;
    ProjectFile::open(opened, prj);
    opened.applyRulesToAll();
    const ProblemList list = findProblems(opened);
    QCOMPARE(list.problems.size(), problems);
    QString expected;
    for (const Problem &problem : list.problems) {
        expected += problemText(problem).replace("\r\n", "\n") + '\n';
        if (!problem.rows.isEmpty()) {
            QCOMPARE(problem.device, opened.projectList.cell(PrjCol::DeviceName, problem.rows.first()));
            QCOMPARE(problem.nvName, opened.projectList.cell(PrjCol::NvName, problem.rows.first()));
            for (int r : problem.rows)
                if (!problem.message.contains("Device with name"))
                    QCOMPARE(opened.projectList.cell(PrjCol::Mark, r), QStringLiteral("!"));
        }
    }

    const ToolRun run = runKorvexctl({"check", "--all", prj}, 60000, {}, m_dir->path());
    QCOMPARE(run.err, expected);
    QCOMPARE(run.exitCode, problems == 0 ? 0 : 1);
    if (QTest::currentDataTag() == QLatin1String("every row fault twice, then a settings fault")) {
        // Each kind is there twice, in the order of the checks, and the rows are the faulty ones.
        QCOMPARE(expected,
                 QStringLiteral("Row 3: #E04\nDevice with name: Bare is not assigned an Subnet\n"
                                "Row 4: #E04\nNo address assigned:\n Dev.d\n"
                                "Row 5: #E02\nIncorrect address Slave:\n Dev.e.0\n"
                                "Row 8: #E04\nDevice with name: Bare is not assigned an Subnet\n"
                                "Row 9: #E04\nNo address assigned:\n Dev.i\n"
                                "Row 10: #E02\nIncorrect address Slave:\n Dev.j.256\n"
                                "Rows 1, 2: #E05\nRegister intersection: \nDev.a.00100 + 2\nDev.b.00101\n"
                                "Rows 6, 7: #E05\nRegister intersection: \nDev.f.00200 + 2\nDev.g.00201\n"
                                "Rows 7, 11: #E05\nRegister intersection: \nDev.g.00201 + 1\nDev.k.00150\n"
                                "#E02\nNode number > 127\n"));
    }
}

void TstKorvexctlExport::exportPoints_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv, comma by default") << QStringList {"--format", "csv"} << "points.txt";
    QTest::newRow("csv, semicolon") << QStringList {"--separator", "semicolon"} << "points.csv";
    QTest::newRow("html by extension") << QStringList {} << "points.html";
    QTest::newRow("pdf by format") << QStringList {"--format", "PDF"} << "points.out";
}

void TstKorvexctlExport::exportPoints()
{
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    Project project;
    everyKindTwice(project); // a project with faults still has a point list
    project.projectList.setCell(PrjCol::Description, 1, "Flow; supply, \"main\"");
    const QString prj = save(project);
    const ToolRun run =
        runKorvexctl(QStringList {"export-points", prj, "-o", file} + options, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const QByteArray bytes = readFile(m_dir->filePath(file));

    Project opened;
    ProjectFile::open(opened, prj);
    opened.applyRulesToAll();
    if (file.endsWith(".html")) {
        const QString html = QString::fromUtf8(bytes);
        QVERIFY(html.contains("<svg"));
        for (const PointRow &point : pointListRows(opened))
            QVERIFY2(html.contains("<td>" + point.nvName + "</td>"), qPrintable(point.nvName));
    } else if (file.endsWith(".out")) {
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    } else {
        const QChar separator = options.contains("semicolon") ? ';' : ',';
        QCOMPARE(bytes, pointListCsv(opened, separator));
    }
}

void TstKorvexctlExport::exportPointsRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("no output") << QStringList {"export-points", "plant.prj"} << 64 << "Missing -o FILE";
    QTest::newRow("unknown format") << QStringList {"export-points", "plant.prj", "--format", "xls", "-o", "p.xls"}
                                    << 64 << "Unknown format 'xls'";
    QTest::newRow("extension names no format")
        << QStringList {"export-points", "plant.prj", "-o", "points"} << 64 << "Say --format";
    QTest::newRow("unknown separator") << QStringList {"export-points", "plant.prj",   "-o",
                                                       "p.csv",         "--separator", "tab"}
                                       << 64 << "Unknown separator 'tab'";
    QTest::newRow("folder missing") << QStringList {"export-points", "plant.prj", "-o", "no/where.csv"} << 2
                                    << "no/where.csv";
    QTest::newRow("project missing") << QStringList {"export-points", "none.prj", "-o", "p.csv"} << 2 << "none.prj";
}

void TstKorvexctlExport::exportPointsRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    save(twoRowProject());
    const ToolRun run = runKorvexctl(args, 60000, {}, m_dir->path());
    QCOMPARE(run.exitCode, code);
    QVERIFY2(run.err.contains(says), qPrintable(describeRun(run)));
    QCOMPARE(QDir(m_dir->path()).entryList({"p.*", "points"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TstKorvexctlExport)
#include "tst_korvexctl_export.moc"
