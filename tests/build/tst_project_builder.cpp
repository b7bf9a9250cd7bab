// The checks of a Build in their order, their messages and row marks, and the Build command.
#include "build/data_file.h"
#include "build/problem_list.h"
#include "build/project_builder.h"
#include "build_fixture.h"
#include "model/errors.h"
#include "support/fake_outlets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
// Registers the std::function type with Qt's metatype system, so QTest::addColumn<Setup> and
// QFETCH can carry one change to the project per data row.
Q_DECLARE_METATYPE(Setup)

namespace {
// Returns the data rows whose Mark cell holds Mark::Error, in ascending order, so tests can
// compare the result with literal lists such as {1, 2}. Row 0 is skipped; passes() likewise
// expects rowCount() - 1 records.
QList<int> markedRows(const Project &p)
{
    QList<int> rows;
    for (int r = 1; r < p.projectList.rowCount(); ++r) {
        if (p.projectList.cell(PrjCol::Mark, r) == Mark::Error)
            rows.append(r);
    }
    return rows;
}

// Grows the Project list until it holds `rows` data rows and never shrinks it. The loop starts at
// the current data-row count. For the reference project i starts at 2, so row 3 gets "nv2" at
// address 1002, row 4 gets "nv3" at 1003, and so on; setRows(p, 1401) stops after "nv1400" at
// 2400.
void setRows(Project &p, int rows)
{
    for (int i = p.projectList.rowCount() - 1; i < rows; ++i)
        addRow(p, QStringLiteral("nv%1").arg(i), QString::number(1000 + i));
}

// Records the builder's calls to its outlets in `calls`, so tests can check their order. Only
// showError, setStatusText, endProjectListEditing and saveProject add entries. askWarning and
// showInformation are only forwarded to FakeOutlets.
class FakeBuildOutlets : public FakeOutlets, public IBuildOutlets
{
public:
    void showError(const Error &error) override
    {
        // Forwards first, so FakeOutlets still collects the error text that tests read from
        // `errors`.
        FakeOutlets::showError(error);
        calls << "error";
    }
    bool askWarning(const QString &text) override { return FakeOutlets::askWarning(text); }
    void showInformation(const QString &text) override { FakeOutlets::showInformation(text); }
    void setStatusText(const QString &text) override
    {
        FakeOutlets::setStatusText(text);
        calls << "status";
    }
    // Only logged. failedBuildShowsOneErrorAndSavesNothing uses the log to tell whether the view
    // was touched before a check failed.
    void endProjectListEditing() override { calls << "endEditing"; }
    // Stands for the save step. The returned path names the project file, and the data file is
    // placed beside it. If savedPath is left unset, as in cancelledSaveWritesNoDataFile, Build
    // reports NotSaved.
    QString saveProject() override
    {
        calls << "save";
        return savedPath;
    }

    QString savedPath;
    // Call names in the order they were made: "error", "status", "endEditing" or "save".
    QStringList calls;
};
} // namespace

// Tests the Check and Build paths of ProjectBuilder on copies of the reference project from
// BuildFixture. They cover the order of the checks, exact message texts, which rows get marked,
// the data-file name and bytes, and that the single-pass and two-pass routes agree.
class TstProjectBuilder : public QObject
{
    Q_OBJECT

private slots:
    void firstErrorEndsTheBuild_data();
    void firstErrorEndsTheBuild();
    void passes_data();
    void passes();
    void onePassGivesBuildAndList_data();
    void onePassGivesBuildAndList();
    void handedOverErrorsAreTheKeptOnes_data();
    void handedOverErrorsAreTheKeptOnes();
    void registerLimitComparesTheTrueSum();
    void conversionErrorsPropagate_data();
    void conversionErrorsPropagate();
    void successClearsEveryErrorMark();
    void emptySlaveNumberBecomesZero();
    void allRowErrorsAreCollected();
    void allModeReportsTheFirstSettingsErrorToo();
    void buildWritesTheDataFileBesideTheProject_data();
    void buildWritesTheDataFileBesideTheProject();
    void cancelledSaveWritesNoDataFile();
    void failedBuildShowsOneErrorAndSavesNothing();
    void emptyProjectEndsSilently();
    void largeMasterProjectInKeyOrder();
    void unknownWordIsARowError_data();
    void unknownWordIsARowError();
    void unknownTypeRegIsNoIntersection();
    void registersWrapPastLine6553_data();
    void registersWrapPastLine6553();
};

// The two-row reference project (device "Dev" 1/5, rows at 100 and 200) changed by setup; the Build must
// fail with exactly this message and leave exactly these rows marked "!".
void TstProjectBuilder::firstErrorEndsTheBuild_data()
{
    // message is the one expected error text. marked lists the rows that must carry the error mark
    // afterwards.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("marked");

    // Helpers that wrap a single cell edit as a Setup. The lambdas capture by value, so each data
    // row keeps its own column, row and text.
    auto cell = [](int col, int row, const QString &text) {
        return Setup([=](Project &p) { p.projectList.setCell(col, row, text); });
    };
    auto device = [](int col, const QString &text) {
        return Setup([=](Project &p) { p.deviceList.setCell(col, 1, text); });
    };
    // Turns on master mode before the wrapped change, so checks that only run for a master are
    // reached.
    auto master = [](std::function<void(Project &)> more) {
        return Setup([=](Project &p) {
            p.modbusSettings.isMaster = true;
            more(p);
        });
    };
    // Used by errors that come from settings or size checks: these are found before any row is
    // judged and mark no row.
    const QList<int> none;

    // Without buffering the limit counts data rows, so 1401 rows fail and 1400 pass (see
    // passes_data).
    QTest::newRow("1401 rows, slave, no buffering")
        << Setup([](Project &p) { setRows(p, 1401); }) << "#E08\r\nNumber of Modbus-registers > 1400" << none;
    // With buffering the Registers column is summed: 1399 rows of one register plus row 1's two
    // gives 1401.
    QTest::newRow("1401 registers with buffering") << Setup([](Project &p) {
        p.lonSettings.buffering = true;
        setRows(p, 1400);
        p.projectList.setCell(PrjCol::Registers, 1, "2");
    }) << "#E08\r\nNumber of Modbus-registers > 1400"
                                                   << none;
    // Row 1 loses its address, yet the size error is the only one reported and no row is marked.
    // The limit is checked before the rows are.
    QTest::newRow("size limit before row errors") << Setup([](Project &p) {
        setRows(p, 1401);
        p.projectList.setCell(PrjCol::Address, 1, "");
    }) << "#E08\r\nNumber of Modbus-registers > 1400"
                                                  << none;
    // An ID one character shorter than the twelve-character one that passes in passes_data counts
    // as not assigned.
    QTest::newRow("neuron id too short") << Setup([](Project &p) {
        p.lonSettings.addressingNeuronId = true;
        p.deviceList.setCell(DevCol::NeuronId, 1, "04A1B2C3D4E");
    }) << "#E04\r\nDevice with name: Dev is not assigned an Neuron ID"
                                         << none;
    QTest::newRow("device subnet empty") << device(DevCol::Subnet, "")
                                         << "#E04\r\nDevice with name: Dev is not assigned an Subnet" << none;
    QTest::newRow("device node empty") << device(DevCol::Node, "")
                                       << "#E04\r\nDevice with name: Dev is not assigned an Node" << none;
    // A second device with the same name but no subnet fails the name's check. The check looks at
    // every device of that name, not just the first.
    QTest::newRow("second device of the name without subnet")
        << Setup([](Project &p) { addDevice(p, "Dev", "", "5"); })
        << "#E04\r\nDevice with name: Dev is not assigned an Subnet" << none;
    QTest::newRow("no slave address") << Setup([](Project &p) { p.modbusSettings.slaveAddress.clear(); })
                                      << "#E04\r\nNo slave address assigned" << none;
    // The message quotes the row's own Slave# cell after the dot. Here that cell is emptied, so
    // the text ends in "Dev.nvoA." with nothing after the dot. The 256 case below shows row 1's
    // Slave# as "1".
    QTest::newRow("slave address 0 quotes the row's Slave#") << Setup([](Project &p) {
        p.modbusSettings.slaveAddress = "0";
        p.projectList.setCell(PrjCol::SlaveNo, 1, "");
    }) << "#E02\r\nIncorrect address Slave:\r\n Dev.nvoA." << QList<int> {1};
    QTest::newRow("slave address 256") << Setup([](Project &p) { p.modbusSettings.slaveAddress = "256"; })
                                       << "#E02\r\nIncorrect address Slave:\r\n Dev.nvoA.1" << QList<int> {1};
    // In master mode an empty Slave# is first rewritten to "0" (see emptySlaveNumberBecomesZero),
    // so the quote ends in ".0".
    QTest::newRow("master, empty Slave#") << master([](Project &p) { p.projectList.setCell(PrjCol::SlaveNo, 2, ""); })
                                          << "#E02\r\nIncorrect address Slave:\r\n Dev.nvoB.0" << QList<int> {2};
    QTest::newRow("master, Slave# 256") << master([](Project &p) { p.projectList.setCell(PrjCol::SlaveNo, 1, "256"); })
                                        << "#E02\r\nIncorrect address Slave:\r\n Dev.nvoA.256" << QList<int> {1};
    // A row error names device and NV and marks only that row.
    QTest::newRow("no address") << cell(PrjCol::Address, 2, "") << "#E04\r\nNo address assigned:\r\n Dev.nvoB"
                                << QList<int> {2};
    // Row 1 holds 100 and 101, and row 2 starts at 101. Both rows are marked, and the addresses
    // are zero-padded to five digits. 100+2 next to 102 passes, so the ranges are compared
    // end-exclusive.
    QTest::newRow("intersection 100+2 > 101") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Registers, 1, "2");
        p.projectList.setCell(PrjCol::Address, 2, "101");
    }) << "#E05\r\nRegister intersection: \r\nDev.nvoA.00100 + 2\r\nDev.nvoB.00101"
                                              << QList<int> {1, 2};
    // Row 2 at 200 with five registers covers 200..204, which holds row 1's 201. The lower-keyed
    // row is named first, whatever the table order.
    QTest::newRow("intersection named in key order") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Address, 1, "201");
        p.projectList.setCell(PrjCol::Registers, 2, "5");
    }) << "#E05\r\nRegister intersection: \r\nDev.nvoB.00200 + 5\r\nDev.nvoA.00201"
                                                     << QList<int> {1, 2};
    // Per the case name, the INPUT and HOLDING ranges lie next to each other in the key space, so
    // an INPUT range running past 16383 collides with HOLDING 0.
    QTest::newRow("INPUT 16383+2 runs into HOLDING 0") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Address, 1, "16383");
        p.projectList.setCell(PrjCol::Registers, 1, "2");
        p.projectList.setCell(PrjCol::Address, 2, "0");
        p.projectList.setCell(PrjCol::TypeReg, 2, "HOLDING");
    }) << "#E05\r\nRegister intersection: \r\nDev.nvoA.16383 + 2\r\nDev.nvoB.00000"
                                                       << QList<int> {1, 2};
    // Rows on different Slave# values are still tested for overlap. The message quotes each row's
    // own address cell, not its key.
    QTest::newRow("master: slave 1 runs into slave 2") << master([](Project &p) {
        p.projectList.setCell(PrjCol::Registers, 1, "2");
        p.projectList.setCell(PrjCol::Address, 2, "50");
        p.projectList.setCell(PrjCol::SlaveNo, 2, "2");
    }) << "#E05\r\nRegister intersection: \r\nDev.nvoA.00100 + 2\r\nDev.nvoB.00050"
                                                       << QList<int> {1, 2};
    // Padding only fills up to five digits. Longer addresses are quoted as entered.
    QTest::newRow("intersection quotes 123456 unpadded") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Address, 1, "123456"); // 0xE240 + INPUT
        p.projectList.setCell(PrjCol::Registers, 1, "3");
        p.projectList.setCell(PrjCol::Address, 2, "57922");
    }) << "#E05\r\nRegister intersection: \r\nDev.nvoA.123456 + 3\r\nDev.nvoB.57922"
                                                         << QList<int> {1, 2};
    // The chosen domain length sets a minimum count of ID characters. Per the case names, index 1
    // means length 3, which four digits don't satisfy, and the default length 1 rejects an empty
    // ID.
    QTest::newRow("domain length 3, 4 digits") << Setup([](Project &p) {
        p.lonSettings.domainLengthIndex = 1;
        p.lonSettings.domainId = "2C01";
    }) << "#E02\r\nDomain length less than declared"
                                               << none;
    QTest::newRow("domain length 1, empty id") << Setup([](Project &p) { p.lonSettings.domainId.clear(); })
                                               << "#E02\r\nDomain length less than declared" << none;
    QTest::newRow("subnet empty") << Setup([](Project &p) { p.lonSettings.gatewaySubnet.clear(); })
                                  << "#E04\r\nNo subnet number assigned" << none;
    QTest::newRow("subnet 300") << Setup([](Project &p) { p.lonSettings.gatewaySubnet = "300"; })
                                << "#E02\r\nSubnet number > 255" << none;
    QTest::newRow("node empty") << Setup([](Project &p) { p.lonSettings.gatewayNode.clear(); })
                                << "#E04\r\nNo node number assigned" << none;
    QTest::newRow("node 128") << Setup([](Project &p) { p.lonSettings.gatewayNode = "128"; })
                              << "#E02\r\nNode number > 127" << none;
    // The first failing check ends the run, so the empty node is never reported.
    QTest::newRow("subnet checked before node") << Setup([](Project &p) {
        p.lonSettings.gatewaySubnet = "256";
        p.lonSettings.gatewayNode.clear();
    }) << "#E02\r\nSubnet number > 255" << none;
    // LON settings are checked before Modbus settings, so 248, itself out of range, stays
    // unreported.
    QTest::newRow("LON before ModBus settings") << Setup([](Project &p) {
        p.lonSettings.gatewayNode = "128";
        p.modbusSettings.slaveAddress = "248";
    }) << "#E02\r\nNode number > 127" << none;
    QTest::newRow("master poll period empty") << master([](Project &p) { p.modbusSettings.pollPeriod.clear(); })
                                              << "#E04\r\nModbus Poll period value is not set" << none;
    // addRow formats the row name printf-style. The lambda captures the pointer to a string
    // literal, which lives for the whole program.
    for (const char *period : {"0", "61", "65"})
        QTest::addRow("master poll period %s", period)
            << master([=](Project &p) { p.modbusSettings.pollPeriod = period; })
            << "#E02\r\nModbus Poll period must be 1..60 sec" << none;
    // Unlike 0 and 256 above, which are reported as a row's incorrect Slave address, these values
    // give the settings message.
    for (const char *address : {"248", "257", "-1"})
        QTest::addRow("slave address %s", address)
            << Setup([=](Project &p) { p.modbusSettings.slaveAddress = address; })
            << "#E02\r\nSlave address must be 1..247" << none;
    QTest::newRow("buffering, LON poll empty") << Setup([](Project &p) {
        p.lonSettings.buffering = true;
        p.lonSettings.lonPollPeriod.clear();
    }) << "#E04\r\nLON Poll period value is not set"
                                               << none;
    // Each value lies just outside 50..2500; passes_data shows that 50 and 2500 themselves pass.
    for (const char *period : {"40", "2510"})
        QTest::addRow("buffering, LON poll %s", period) << Setup([=](Project &p) {
            p.lonSettings.buffering = true;
            p.lonSettings.lonPollPeriod = period;
        }) << "#E02\r\nLON Poll period must be 50..2500 ms"
                                                        << none;
}

// In the default mode, check stops at the first error. It must report Failed with exactly one
// error and leave exactly the expected rows marked.
void TstProjectBuilder::firstErrorEndsTheBuild()
{
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    QFETCH(QList<int>, marked);

    // Each data row starts from a fresh copy, so changes never carry over between cases.
    Project project = twoRowProject();
    setup(project);
    const BuildResult result = ProjectBuilder::check(project);
    QCOMPARE(result.outcome, BuildResult::Outcome::Failed);
    QCOMPARE(result.errors.size(), 1);
    QCOMPARE(result.errors[0].text(), message);
    QCOMPARE(markedRows(project), marked);
}

// Compile runs the checks once for its box and its list: everything it does must be what Build and
// then the list of every problem do, each with its own pass.
void TstProjectBuilder::onePassGivesBuildAndList_data()
{
    // Runs every first-error case again, plus cases that pass, build nothing or throw. This test
    // fetches only setup, so the message and marked columns are filled in but ignored.
    firstErrorEndsTheBuild_data();
    const QList<int> none;
    QTest::newRow("passes") << Setup([](Project &) {}) << QString() << none;
    // Replaces the whole project with an empty one, which leads to the nothing-to-build outcome.
    QTest::newRow("nothing to build") << Setup([](Project &p) { p = Project(); }) << QString() << none;
    // Row 2 has no address and row 4 has an unknown Access word. Row 5 is set to 1003, which
    // setRows already gave to row 4, so an overlap follows the row errors.
    QTest::newRow("row errors, then an overlap") << Setup([](Project &p) {
        setRows(p, 6);
        p.projectList.setCell(PrjCol::Address, 2, "");
        p.projectList.setCell(PrjCol::Access, 4, "Q");
        p.projectList.setCell(PrjCol::Address, 5, "1003");
    }) << QString() << none;
    // A row error followed by a cell that can't be converted. If either run throws, the thrown
    // text must match.
    QTest::newRow("a row error, then a cell that is no number") << Setup([](Project &p) {
        setRows(p, 6);
        p.projectList.setCell(PrjCol::Address, 2, "");
        p.projectList.setCell(PrjCol::SnvtId, 5, "x1");
    }) << QString() << none;
    QTest::newRow("a cell that is no number first")
        << Setup([](Project &p) { p.projectList.setCell(PrjCol::SnvtId, 1, "x1"); }) << QString() << none;
}

// Runs each setup twice: once as Build followed by findProblems (two passes), once through
// buildWithProblems (one pass). It then compares everything a user could see: thrown text,
// outcome, shown errors, status texts, the problem list, every table cell and the data file bytes.
void TstProjectBuilder::onePassGivesBuildAndList()
{
    QFETCH(Setup, setup);
    QTemporaryDir dir;
    struct Run
    {
        FakeBuildOutlets outlets;
        Project project;
        QString thrown;
        // Starts at a defined value, so a throw before any outcome is set still leaves two
        // comparable fields.
        BuildOutcome outcome = BuildOutcome::NothingToBuild;
        QStringList problems;
    };
    Run alone;
    Run together;
    for (Run *run : {&alone, &together}) {
        run->project = twoRowProject();
        setup(run->project);
        // Separate project names keep the two data files apart in one temporary directory:
        // alone.prj gives alone.dat.
        run->outlets.savedPath = dir.filePath(run == &alone ? "alone.prj" : "together.prj");
        try {
            ProblemList list;
            if (run == &alone) {
                run->outcome = ProjectBuilder::build(run->project, run->outlets);
                list = findProblems(run->project);
            } else {
                list = buildWithProblems(run->project, run->outlets, &run->outcome);
            }
            // Flattens the ProblemList into strings (outcome as a number, record count, warning,
            // then each problem's text), so a single QCOMPARE covers all of it.
            run->problems << QString::number(int(list.outcome)) << QString::number(list.records) << list.warning;
            for (const Problem &problem : std::as_const(list.problems))
                run->problems << problemText(problem);
        } catch (const KorvexError &e) {
            run->thrown = e.error().text();
        }
    }
    QCOMPARE(together.thrown, alone.thrown);
    QCOMPARE(together.outcome, alone.outcome);
    QCOMPARE(together.outlets.errors, alone.outlets.errors);
    QCOMPARE(together.outlets.statusTexts, alone.outlets.statusTexts);
    QCOMPARE(together.problems, alone.problems);
    // Compares whole rows, so marks and cells rewritten by the checks, such as an empty Slave#
    // turned to "0", must match too.
    for (int r = 0; r < alone.project.projectList.rowCount(); ++r)
        QCOMPARE(together.project.projectList.row(r), alone.project.projectList.row(r));
    QFile aloneData(dir.filePath("alone.dat"));
    QFile togetherData(dir.filePath("together.dat"));
    // Either both runs wrote a data file or neither did; when both did, the bytes must be
    // identical.
    QCOMPARE(togetherData.exists(), aloneData.exists());
    if (aloneData.exists()) {
        QVERIFY(aloneData.open(QIODevice::ReadOnly) && togetherData.open(QIODevice::ReadOnly));
        QCOMPARE(togetherData.readAll(), aloneData.readAll());
    }
}

// A pass that hands its errors over as it finds them (the Problems list's) is the pass that keeps
// them: the same errors in the same order, the same outcome, records and marks; the result keeps
// the first error alone, the one Build shows.
void TstProjectBuilder::handedOverErrorsAreTheKeptOnes_data()
{
    // Reuses every earlier case; only setup is fetched here.
    onePassGivesBuildAndList_data();
    // Access "Q" fails in every row, and row 3 also has Mul "7", so in all-errors mode one row
    // gives two errors.
    QTest::newRow("every row at fault, two errors in a row") << Setup([](Project &p) {
        setRows(p, 5);
        for (int r = 1; r <= 5; ++r)
            p.projectList.setCell(PrjCol::Access, r, "Q");
        p.projectList.setCell(PrjCol::Mul, 3, "7");
    }) << QString() << QList<int> {};
}

// Runs check in all-errors mode twice, once with a callback that receives each error as it is
// found. The callback must see the full list the other run keeps, while its own result holds only
// the first error.
void TstProjectBuilder::handedOverErrorsAreTheKeptOnes()
{
    QFETCH(Setup, setup);
    // Renders each error's rows as "row device nv address" joined by ';', then '|' and the text.
    // Row details and order are compared, not just the message.
    const auto errorLines = [](const QList<Error> &errors) {
        QStringList lines;
        for (const Error &e : errors) {
            QStringList rows;
            for (const ErrorRow &r : e.rows)
                rows << QStringLiteral("%1 %2 %3 %4").arg(r.row).arg(r.device, r.nvName).arg(r.address);
            lines << rows.join(QLatin1Char(';')) + QLatin1Char('|') + e.text();
        }
        return lines;
    };
    struct Run
    {
        Project project;
        QString thrown;
        BuildResult result;
        QList<Error> handed;
    };
    Run kept;
    Run handed;
    for (Run *run : {&kept, &handed}) {
        run->project = twoRowProject();
        setup(run->project);
        try {
            run->result = run == &kept
                ? ProjectBuilder::check(run->project, ProjectBuilder::CheckMode::AllRowErrors)
                : ProjectBuilder::check(run->project, ProjectBuilder::CheckMode::AllRowErrors, {},
                                        [run](Error &&e) { run->handed.append(std::move(e)); });
        } catch (const KorvexError &e) {
            run->thrown = e.error().text();
        }
    }
    QCOMPARE(handed.thrown, kept.thrown);
    if (!kept.thrown.isEmpty())
        return; // the errors handed over before the throw are the caller's to drop
    QCOMPARE(handed.result.outcome, kept.result.outcome);
    QCOMPARE(errorLines(handed.handed), errorLines(kept.result.errors));
    // mid(0, 1) gives the first error, or an empty list when none was found, so the handing-over
    // run keeps at most one.
    QCOMPARE(errorLines(handed.result.errors), errorLines(kept.result.errors.mid(0, 1)));
    QCOMPARE(handed.result.records.size(), kept.result.records.size());
    // Records and header are compared byte for byte, so handing errors over must not change what
    // gets built.
    for (qsizetype i = 0; i < kept.result.records.size(); ++i)
        QCOMPARE(handed.result.records.at(i).bytes, kept.result.records.at(i).bytes);
    QCOMPARE(handed.result.header.bytes, kept.result.header.bytes);
    QCOMPARE(markedRows(handed.project), markedRows(kept.project));
}

// Boundary values that must pass.
void TstProjectBuilder::passes_data()
{
    QTest::addColumn<Setup>("setup");
    // Exactly at the 1400 limit without buffering.
    QTest::newRow("1400 rows, slave") << Setup([](Project &p) { setRows(p, 1400); });
    QTest::newRow("1400 registers with buffering") << Setup([](Project &p) {
        p.lonSettings.buffering = true;
        setRows(p, 1400);
    });
    // Master mode accepts 2000 rows. Every Slave# is set to 1 because in master mode an empty or
    // out-of-range Slave# is a row error.
    QTest::newRow("2000 rows, master") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        setRows(p, 2000);
        for (int r = 1; r <= 2000; ++r)
            p.projectList.setCell(PrjCol::SlaveNo, r, "1");
    });
    // 100+2 ends just before 102, so touching ranges don't overlap.
    QTest::newRow("100+2 and 102 touch") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Registers, 1, "2");
        p.projectList.setCell(PrjCol::Address, 2, "102");
    });
    // Rows with zero registers occupy no range, so a shared address is no collision.
    QTest::newRow("same address, 0 registers") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Registers, 1, "0");
        p.projectList.setCell(PrjCol::Registers, 2, "0");
        p.projectList.setCell(PrjCol::Address, 2, "100");
    });
    // A row naming a device that isn't in the Device list is not an error.
    QTest::newRow("row without a device")
        << Setup([](Project &p) { p.projectList.setCell(PrjCol::DeviceName, 2, "x"); });
    QTest::newRow("subnet 255") << Setup([](Project &p) { p.lonSettings.gatewaySubnet = "255"; });
    // With Neuron ID addressing, the device subnet and the gateway subnet and node are not
    // checked: 300 and an empty node would fail otherwise.
    QTest::newRow("neuron id addressing skips subnet and node") << Setup([](Project &p) {
        p.lonSettings.addressingNeuronId = true;
        p.deviceList.setCell(DevCol::NeuronId, 1, "04A1B2C3D4E5");
        p.deviceList.setCell(DevCol::Subnet, 1, "");
        p.lonSettings.gatewaySubnet = "300";
        p.lonSettings.gatewayNode = "";
    });
    // The reference poll period passes in master mode, and a master needs no slave address.
    QTest::newRow("master poll period 60") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        p.modbusSettings.slaveAddress.clear();
    });
    QTest::newRow("slave mode ignores the poll period") << Setup([](Project &p) { p.modbusSettings.pollPeriod = "0"; });
    for (const char *period : {"50", "2500"})
        QTest::addRow("buffering, LON poll %s", period) << Setup([=](Project &p) {
            p.lonSettings.buffering = true;
            p.lonSettings.lonPollPeriod = period;
        });
    QTest::newRow("no buffering ignores the LON poll period")
        << Setup([](Project &p) { p.lonSettings.lonPollPeriod = ""; });
}

// A passing check yields one record per data row. On failure, QVERIFY2 prints the first error's
// text.
void TstProjectBuilder::passes()
{
    QFETCH(Setup, setup);
    Project project = twoRowProject();
    setup(project);
    const BuildResult result = ProjectBuilder::check(project);
    QVERIFY2(result.passed(), result.errors.isEmpty() ? "" : qPrintable(result.errors[0].text()));
    QCOMPARE(result.records.size(), project.projectList.rowCount() - 1);
}

// 65536 + 10 registers would read as 10 in a 16-bit sum and slip under the limit.
void TstProjectBuilder::registerLimitComparesTheTrueSum()
{
    Project project = twoRowProject();
    project.lonSettings.buffering = true;
    // Row 1 alone is far above the limit; the expected E08 shows the full sum is what gets
    // compared.
    project.projectList.setCell(PrjCol::Registers, 1, "65536");
    project.projectList.setCell(PrjCol::Registers, 2, "10");
    const BuildResult result = ProjectBuilder::check(project);
    QCOMPARE(result.outcome, BuildResult::Outcome::Failed);
    QCOMPARE(result.errors[0].text(), QStringLiteral("#E08\r\nNumber of Modbus-registers > 1400"));
}

// Cells that aren't integers make check throw a ConversionError that quotes the text, instead of
// returning a Failed result.
void TstProjectBuilder::conversionErrorsPropagate_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("Idx not a number") << Setup([](Project &p) { p.projectList.setCell(PrjCol::Idx, 2, "3a"); })
                                      << "'3a' is not a valid integer value";
    QTest::newRow("empty Registers") << Setup([](Project &p) { p.projectList.setCell(PrjCol::Registers, 1, ""); })
                                     << "'' is not a valid integer value";
    QTest::newRow("empty Scale C") << Setup([](Project &p) { p.projectList.setCell(PrjCol::ScaleC, 1, ""); })
                                   << "'' is not a valid integer value";
    QTest::newRow("device subnet text") << Setup([](Project &p) { p.deviceList.setCell(DevCol::Subnet, 1, "one"); })
                                        << "'one' is not a valid integer value";
    // With no domain length chosen, the text to convert is empty, so the quote is ''.
    QTest::newRow("no domain length chosen")
        << Setup([](Project &p) { p.lonSettings.domainLengthIndex = -1; }) << "'' is not a valid integer value";
    // "1x" fails conversion before any range check on the slave address.
    QTest::newRow("slave address text") << Setup([](Project &p) { p.modbusSettings.slaveAddress = "1x"; })
                                        << "'1x' is not a valid integer value";
}

void TstProjectBuilder::conversionErrorsPropagate()
{
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    Project project = twoRowProject();
    setup(project);
    try {
        ProjectBuilder::check(project);
        // Reached only if check returns normally.
        QFAIL("no conversion error");
    } catch (const ConversionError &e) {
        QCOMPARE(e.message(), message);
    }
}

// Rows 1 to 3 are marked beforehand. A passing check must clear every mark, so marks are rewritten
// on each run rather than only added.
void TstProjectBuilder::successClearsEveryErrorMark()
{
    Project project = twoRowProject();
    addRow(project, "nvoC", "300");
    for (int r = 1; r <= 3; ++r)
        project.projectList.setCell(PrjCol::Mark, r, Mark::Error);
    QVERIFY(ProjectBuilder::check(project).passed());
    QCOMPARE(markedRows(project), QList<int>());
}

void TstProjectBuilder::emptySlaveNumberBecomesZero()
{
    Project project = twoRowProject();
    project.modbusSettings.isMaster = true;
    project.projectList.setCell(PrjCol::SlaveNo, 1, "");
    // The result is ignored. Check rewrites the empty Slave# cell in the project itself, which is
    // why master-mode messages quote ".0".
    ProjectBuilder::check(project);
    QCOMPARE(project.projectList.cell(PrjCol::SlaveNo, 1), QStringLiteral("0"));
    // Slave mode leaves the cell alone.
    Project slave = twoRowProject();
    slave.projectList.setCell(PrjCol::SlaveNo, 1, "");
    QVERIFY(ProjectBuilder::check(slave).passed());
    QCOMPARE(slave.projectList.cell(PrjCol::SlaveNo, 1), QString());
}

// In all-errors mode, errors are gathered row by row, then device errors, with intersections last.
// Row 5 yields two errors. Row 4 at 150 with 60 registers covers 150..209 and so holds row 2's
// 200; the intersection lists row 4 before row 2, in key order. The device error names row 6 but
// leaves it unmarked.
void TstProjectBuilder::allRowErrorsAreCollected()
{
    Project project = twoRowProject();
    project.modbusSettings.isMaster = true;
    addRow(project, "nvoC", "");    // row 3: no address
    addRow(project, "nvoD", "150"); // row 4: runs into row 2 at 200
    addRow(project, "nvoE", "300"); // row 5: Slave# 0 and no address
    project.projectList.setCell(PrjCol::Registers, 4, "60");
    project.projectList.setCell(PrjCol::SlaveNo, 5, "0");
    project.projectList.setCell(PrjCol::Address, 5, "");
    // Adding a device leaves the Project list alone, so the next row is still row 6.
    addDevice(project, "Other", "", "1"); // row 6: device without subnet
    addRow(project, "nvoF", "400");
    project.projectList.setCell(PrjCol::DeviceName, 6, "Other");

    const BuildResult result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    QCOMPARE(result.outcome, BuildResult::Outcome::Failed);
    QStringList messages;
    QList<QList<int>> rows;
    for (const Error &e : result.errors) {
        messages << e.text();
        rows << e.rowNumbers();
    }
    QCOMPARE(messages,
             (QStringList {
                 "#E04\r\nNo address assigned:\r\n Dev.nvoC",
                 "#E02\r\nIncorrect address Slave:\r\n Dev.nvoE.0",
                 "#E04\r\nNo address assigned:\r\n Dev.nvoE",
                 "#E04\r\nDevice with name: Other is not assigned an Subnet",
                 "#E05\r\nRegister intersection: \r\nDev.nvoD.00150 + 60\r\nDev.nvoB.00200",
             }));
    QCOMPARE(rows, (QList<QList<int>> {{3}, {5}, {5}, {6}, {4, 2}}));
    QCOMPARE(markedRows(project), (QList<int> {2, 3, 4, 5}));
}

// Row errors come first, and only the first settings error follows: the subnet is reported, the
// node is not. A settings error carries no rows.
void TstProjectBuilder::allModeReportsTheFirstSettingsErrorToo()
{
    Project project = twoRowProject();
    project.projectList.setCell(PrjCol::Address, 1, "");
    project.lonSettings.gatewaySubnet = "999";
    project.lonSettings.gatewayNode = "999";
    const BuildResult result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    QCOMPARE(result.errors.size(), 2);
    QCOMPARE(result.errors[0].text(), QStringLiteral("#E04\r\nNo address assigned:\r\n Dev.nvoA"));
    QCOMPARE(result.errors[1].text(), QStringLiteral("#E02\r\nSubnet number > 255"));
    QVERIFY(result.errors[1].rows.isEmpty());
}

void TstProjectBuilder::buildWritesTheDataFileBesideTheProject_data()
{
    // The data-file name is the project path with its last three characters replaced by "dat":
    // "hall.prj" gives "hall.dat", and "plant.x" loses "t.x" and gives "plandat".
    QTest::addColumn<QString>("prjName");
    QTest::addColumn<QString>("datName");
    QTest::newRow("hall.prj") << "hall.prj"
                              << "hall.dat";
    QTest::newRow("no three-letter extension") << "plant.x"
                                               << "plandat";
}

void TstProjectBuilder::buildWritesTheDataFileBesideTheProject()
{
    QFETCH(QString, prjName);
    QFETCH(QString, datName);
    QTemporaryDir dir;
    Project project = twoRowProject();
    FakeBuildOutlets outlets;
    outlets.savedPath = dir.filePath(prjName);
    QCOMPARE(ProjectBuilder::build(project, outlets), BuildOutcome::Written);
    // Editing ends first, then the status is set, and only then is the project saved.
    QCOMPARE(outlets.calls, (QStringList {"endEditing", "status", "save"}));
    QCOMPARE(outlets.statusTexts, QStringList {"Build succeeded"});
    QFile file(dir.filePath(datName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const BuildResult expected = ProjectBuilder::check(project);
    // The file must equal dataFileBytes built from a fresh check of the same project, so Build
    // writes exactly what check produces.
    QCOMPARE(file.readAll(), dataFileBytes(expected.header, expected.records));
}

// Without a saved project the data file has no name; nothing named "dat" may appear.
void TstProjectBuilder::cancelledSaveWritesNoDataFile()
{
    Project project = twoRowProject();
    FakeBuildOutlets outlets;
    // savedPath is left unset, so the save returns no path.
    QCOMPARE(ProjectBuilder::build(project, outlets), BuildOutcome::NotSaved);
    // The name rule applied to no path would leave just "dat", looked up in the working directory.
    QVERIFY(!QFile::exists("dat"));
    // Success is reported first, then replaced by the not-saved status; no error is shown.
    QCOMPARE(outlets.statusTexts, (QStringList {"Build succeeded", kBuildNotSavedStatus}));
    QCOMPARE(kBuildNotSavedStatus,
             QStringLiteral("Build succeeded; data file not written because the project was not saved"));
    QVERIFY(outlets.errors.isEmpty());
}

void TstProjectBuilder::failedBuildShowsOneErrorAndSavesNothing()
{
    Project project = twoRowProject();
    project.projectList.setCell(PrjCol::Address, 2, "");
    FakeBuildOutlets outlets;
    outlets.savedPath = "never.prj";
    QCOMPARE(ProjectBuilder::build(project, outlets), BuildOutcome::Failed);
    // The error is shown after editing ends, and no status or save follows.
    QCOMPARE(outlets.calls, (QStringList {"endEditing", "error"}));
    QCOMPARE(outlets.errors, QStringList {"#E04\r\nNo address assigned:\r\n Dev.nvoB"});
    QVERIFY(outlets.statusTexts.isEmpty());

    // The size limit fails before the view is touched.
    Project big = twoRowProject();
    setRows(big, 1401);
    FakeBuildOutlets limited;
    QCOMPARE(ProjectBuilder::build(big, limited), BuildOutcome::Failed);
    QCOMPARE(limited.calls, QStringList {"error"});
}

void TstProjectBuilder::emptyProjectEndsSilently()
{
    Project project = twoRowProject();
    // The empty first row makes Build end with NothingToBuild.
    project.projectList.clearRow(1); // only row 1 decides, whatever follows
    FakeBuildOutlets outlets;
    QCOMPARE(ProjectBuilder::build(project, outlets), BuildOutcome::NothingToBuild);
    // No outlet is called at all: no editing end, status, error or save.
    QVERIFY(outlets.calls.isEmpty());
    // Row 2's mark is not written, so nothing was checked.
    QCOMPARE(project.projectList.cell(PrjCol::Mark, 2), QString());
}

// Already in key order: one pass, no deep recursion, every record in table order.
void TstProjectBuilder::largeMasterProjectInKeyOrder()
{
    // 65535 rows already in key order.
    Project project = manyRowProject(65535, true);
    const BuildResult result = ProjectBuilder::check(project);
    QVERIFY(result.passed());
    QCOMPARE(result.records.size(), 65535);
    // The first and last records come from rows 1 and 65535, so records keep table order.
    QCOMPARE(result.records.first().row, 1);
    QCOMPARE(result.records.last().row, 65535);
    QCOMPARE(result.header.bytes[11], quint8(0xFF));
    QCOMPARE(result.header.bytes[12], quint8(0xFF));
}

// The cases of a coded cell that holds none of its words: a word in the wrong case, a blank cell and
// garbage, for each coded column of the Project list.
namespace {
// Adds one data row per coded column and bad value, named by the column caption and the value. The
// values include wrong case, blank, a trailing space ("S16 ") and unknown words, so a cell must
// match one of its words exactly, with no case folding or trimming.
void unknownWordCases()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rule");
    const struct
    {
        int column;
        const char *rule;
        QStringList values;
    } columns[] = {
        {PrjCol::TypeReg, "Type Reg must be HOLDING or INPUT", {"Holding", "input", "", "REGISTER"}},
        {PrjCol::MbFormat, "MB Format must be RAW, S16, U16, S32, U32 or F32", {"s16", "", "S16 ", "FLOAT"}},
        {PrjCol::NvFormat,
         "NV Format must be INIT, SCHAR, UCHAR, S8, U8, S16, U16, ENUM, ARRAY, STRUCT, UNION, BIT, F32, S32, REF or "
         "U32",
         {"s16", "", "DOUBLE"}},
        {PrjCol::Access, "Access must be R, W or WR", {"w", "", "RW"}},
        {PrjCol::Mul, "Mul must be x1, x10, x100 or x1000", {"X1", "", "x5"}},
        {PrjCol::Div, "Div must be /1, /10, /100 or /1000", {"/3", "", "10"}},
    };
    for (const auto &c : columns)
        for (const QString &value : c.values)
            QTest::addRow("%s \"%s\"", qPrintable(projectListColumns().value(c.column).caption), qPrintable(value))
                << c.column << value << QString::fromLatin1(c.rule);
}
} // namespace

void TstProjectBuilder::unknownWordIsARowError_data()
{
    unknownWordCases();
}

// Check names column, row and value and marks the row; the row makes no record, and Build shows the
// same error and writes nothing.
void TstProjectBuilder::unknownWordIsARowError()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, rule);
    // A blank cell reads " is empty", any other value ' has "value"'. For Access "RW" this gives
    // "#E02\r\nAccess must be R, W or WR:\r\n Dev.nvoB has \"RW\"".
    const QString message = "#E02\r\n" + rule + ":\r\n Dev.nvoB"
        + (value.isEmpty() ? QStringLiteral(" is empty") : QStringLiteral(" has \"%1\"").arg(value));

    Project project = twoRowProject();
    project.projectList.setCell(column, 2, value);
    const BuildResult first = ProjectBuilder::check(project);
    QCOMPARE(first.outcome, BuildResult::Outcome::Failed);
    QCOMPARE(first.errors.size(), 1);
    QCOMPARE(first.errors[0].text(), message);
    // The error also carries its code and the caption of the faulty column.
    QCOMPARE(first.errors[0].code(), ErrorCode::BadValue);
    QCOMPARE(first.errors[0].column, projectListColumns().value(column).caption);
    QCOMPARE(first.errors[0].rowNumbers(), QList<int> {2});
    QCOMPARE(markedRows(project), QList<int> {2});

    // Every row error: the same one error, row 1 still makes its record.
    Project all = twoRowProject();
    all.projectList.setCell(column, 2, value);
    all.projectList.setCell(PrjCol::Address, 1, "");
    const BuildResult every = ProjectBuilder::check(all, ProjectBuilder::CheckMode::AllRowErrors);
    QStringList texts;
    for (const Error &e : every.errors)
        texts << e.text();
    QCOMPARE(texts, (QStringList {"#E04\r\nNo address assigned:\r\n Dev.nvoA", message}));
    QCOMPARE(markedRows(all), (QList<int> {1, 2}));

    Project built = twoRowProject();
    built.projectList.setCell(column, 2, value);
    FakeBuildOutlets outlets;
    outlets.savedPath = "never.prj";
    QCOMPARE(ProjectBuilder::build(built, outlets), BuildOutcome::Failed);
    QCOMPARE(outlets.errors, QStringList {message});
    // No save happens, so no data file can be written.
    QVERIFY(!outlets.calls.contains("save"));
}

// A "Type Reg" of "Holding" at the address of an INPUT row was read as INPUT and reported as an
// intersection; it is the row's own error, and the other row is sound.
void TstProjectBuilder::unknownTypeRegIsNoIntersection()
{
    Project project = twoRowProject();
    // Row 2 is moved onto row 1's address 100. Only the unknown Type Reg may be reported, with no
    // E05 naming row 1.
    project.projectList.setCell(PrjCol::Address, 2, "100");
    project.projectList.setCell(PrjCol::TypeReg, 2, "Holding");
    const BuildResult result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    QCOMPARE(result.errors.size(), 1);
    QCOMPARE(result.errors[0].message, ErrorMessage::UnknownTypeReg);
    QCOMPARE(result.errors[0].text(),
             QStringLiteral("#E02\r\nType Reg must be HOLDING or INPUT:\r\n Dev.nvoB has \"Holding\""));
    QCOMPARE(markedRows(project), QList<int> {2});
}

// Line i goes to register i x 10: past line 6553 the register wraps. Check and Build pass such a
// project and write its data file, but both say what its download will do.
void TstProjectBuilder::registersWrapPastLine6553_data()
{
    // records is the row count for manyRowProject; warned tells whether the wrap warning is
    // expected.
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("warned");
    QTest::newRow("6553 records: the last line at register 65530") << 6553 << false;
    QTest::newRow("6554 records: line 6554 at register 4") << 6554 << true;
}
void TstProjectBuilder::registersWrapPastLine6553()
{
    QFETCH(int, records);
    QFETCH(bool, warned);
    Project project = manyRowProject(records, true);
    const ProblemList problems = findProblems(project);
    QCOMPARE(problems.outcome, ProblemList::Outcome::Passed);
    QVERIFY(problems.problems.isEmpty());
    QCOMPARE(problems.warning.contains(QStringLiteral("lines 6554 to %1").arg(records)), warned);
    QCOMPARE(problems.warning.isEmpty(), !warned);

    QTemporaryDir dir;
    FakeBuildOutlets outlets;
    outlets.savedPath = dir.filePath(QStringLiteral("plant.prj"));
    QCOMPARE(ProjectBuilder::build(project, outlets), BuildOutcome::Written);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("plant.dat"))));
    QVERIFY(outlets.errors.isEmpty());
    QCOMPARE(outlets.informations, warned ? QStringList {problems.warning} : QStringList {});
}

// Runs the tests without a GUI application object. The .moc include is needed because the Q_OBJECT
// test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstProjectBuilder)
#include "tst_project_builder.moc"
