/*
 * Tests the Project list rules: registers derived from MB Format and NV Size, applying the rules
 * to every row, access text normalized for master or buffering mode, the NV and register counters,
 * and address auto-enumeration. fillProjectList builds the rows from RowSpec entries, naming each
 * row Dev.nvN, and that name appears in the expected error texts. The auto-enumeration tests seed
 * every row with address "old" and mark "R", so the results show which rows were numbered, marked
 * "!" or cleared, while FakeOutlets collects the errors shown.
 */
#include "model/auto_enumeration.h"
#include "model/errors.h"
#include "model/project.h"
#include "support/fake_outlets.h"
#include "support/table_columns.h"

#include <QtTest>

// One Project list row per entry: {MB Format, NV Size, Type Reg, Registers}.
struct RowSpec
{
    QString mbFormat, nvSize, typeReg, registers;
};
// Registers RowSpec with the meta-type system, so QList<RowSpec> can serve as a QTest data column.
Q_DECLARE_METATYPE(RowSpec)

static void fillProjectList(Project &p, const QList<RowSpec> &rows)
{
    p.projectList.setRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        p.projectList.setCell(PrjCol::DeviceName, r, "Dev");
        p.projectList.setCell(PrjCol::NvName, r, QString("nv%1").arg(r));
        p.projectList.setCell(PrjCol::MbFormat, r, rows[i].mbFormat);
        p.projectList.setCell(PrjCol::NvSize, r, rows[i].nvSize);
        p.projectList.setCell(PrjCol::TypeReg, r, rows[i].typeReg);
        p.projectList.setCell(PrjCol::Registers, r, rows[i].registers);
    }
}

class TstProjectRules : public QObject
{
    Q_OBJECT
private slots:
    void deriveRegisters_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // RAW rounds the size up to registers (31 gives 16) and replaces any earlier value, as
        // size 0 shows by turning 9 into 0.
        QTest::newRow("RAW size 3") << "RAW"
                                    << "3"
                                    << ""
                                    << "2";
        QTest::newRow("RAW size 1") << "RAW"
                                    << "1"
                                    << ""
                                    << "1";
        QTest::newRow("RAW size 0") << "RAW"
                                    << "0"
                                    << "9"
                                    << "0";
        QTest::newRow("RAW size 31") << "RAW"
                                     << "31"
                                     << ""
                                     << "16";
        // 16-bit formats take one register and 32-bit formats take two whatever the size, even "x"
        // or empty.
        QTest::newRow("S16") << "S16"
                             << "4"
                             << ""
                             << "1";
        QTest::newRow("U16") << "U16"
                             << "x"
                             << ""
                             << "1";
        QTest::newRow("S32 whatever the size") << "S32"
                                               << "1"
                                               << ""
                                               << "2";
        QTest::newRow("U32") << "U32"
                             << ""
                             << ""
                             << "2";
        QTest::newRow("F32") << "F32"
                             << "4"
                             << "7"
                             << "2";
        QTest::newRow("empty format changes nothing") << ""
                                                      << "3"
                                                      << "5"
                                                      << "5";
        // Format names match case by case, so "raw" counts as unknown and Registers is left as it
        // was.
        QTest::newRow("unknown format changes nothing") << "raw"
                                                        << "3"
                                                        << "5"
                                                        << "5";
    }
    void deriveRegisters()
    {
        QFETCH(QString, format);
        QFETCH(QString, size);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Project p;
        fillProjectList(p, {{format, size, "HOLDING", before}});
        p.deriveRegisters(1);
        QCOMPARE(p.projectList.cell(PrjCol::Registers, 1), after);
    }

    void deriveRegistersRawNeedsANumber()
    {
        Project p;
        fillProjectList(p, {{"RAW", "two", "HOLDING", "4"}});
        QVERIFY_THROWS_EXCEPTION(ConversionError, p.deriveRegisters(1));
        // The throw leaves the earlier register count in place.
        QCOMPARE(p.projectList.cell(PrjCol::Registers, 1), QString("4"));
    }

    void applyRulesToAllGoesOnPastABadRow()
    {
        Project p;
        fillProjectList(p, {{"RAW", "3", "HOLDING", ""}, {"RAW", "?", "HOLDING", "7"}, {"S32", "1", "HOLDING", ""}});
        p.modbusSettings.isMaster = true;
        for (int r = 1; r <= 3; ++r)
            p.projectList.setCell(PrjCol::Access, r, "WR");
        // The bad row 2 does not stop the run: rows 1 and 3 still get registers, and every row's
        // access is normalized.
        const std::optional<Error> fault = p.applyRulesToAll();
        QVERIFY(fault);
        QCOMPARE(fault->text(), QString("'?' is not a valid integer value"));
        QCOMPARE(columnCells(p.projectList, PrjCol::Registers), QStringList({"2", "7", "2"}));
        // With isMaster set, "WR" becomes "W" in every row, the bad row included.
        QCOMPARE(columnCells(p.projectList, PrjCol::Access), QStringList({"W", "W", "W"}));
        p.projectList.setCell(PrjCol::NvSize, 2, "4");
        QVERIFY(!p.applyRulesToAll());
    }

    void normalizeAccess_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("masterOrBuffering");
        QTest::addColumn<QString>("after");
        // A slave widens "W" to "WR"; master or buffering mode narrows "WR" to "W"; "R" and text
        // that matches neither, such as lower case "w", are left as they are.
        QTest::newRow("slave W") << "W" << false << "WR";
        QTest::newRow("slave WR") << "WR" << false << "WR";
        QTest::newRow("slave R") << "R" << false << "R";
        QTest::newRow("master W") << "W" << true << "W";
        QTest::newRow("master WR") << "WR" << true << "W";
        QTest::newRow("master R") << "R" << true << "R";
        QTest::newRow("other text") << "w" << true << "w";
        QTest::newRow("empty") << "" << false << "";
    }
    void normalizeAccess()
    {
        QFETCH(QString, access);
        QFETCH(bool, masterOrBuffering);
        QFETCH(QString, after);
        Project p;
        // The same column number, NvCol::Access, is used for both lists, so Access sits at the
        // same index in each.
        for (ProjectTable *t : {&p.nvList, &p.projectList}) {
            t->setCell(NvCol::Access, 1, access);
            Project::normalizeAccess(*t, 1, masterOrBuffering);
            QCOMPARE(t->cell(NvCol::Access, 1), after);
        }
    }

    void accessModeFollowsMasterOrBuffering()
    {
        Project p;
        QVERIFY(!p.accessMasterMode());
        p.lonSettings.buffering = true;
        QVERIFY(p.accessMasterMode());
        p.lonSettings.buffering = false;
        p.modbusSettings.isMaster = true;
        QVERIFY(p.accessMasterMode());
    }

    void counters()
    {
        Project p;
        QCOMPARE(p.lonVariableCount(), 0);
        QCOMPARE(p.modbusRegisterCount(), 0);
        fillProjectList(p, {{"RAW", "2", "HOLDING", "1"}, {"RAW", "4", "HOLDING", "2"}, {"RAW", "9", "INPUT", "5"}});
        QCOMPARE(p.lonVariableCount(), 3);
        // Registers sum: 1 + 2 + 5 = 8.
        QCOMPARE(p.modbusRegisterCount(), 8);
        // The true sum, not modulo 65536.
        p.projectList.setCell(PrjCol::Registers, 3, "65535");
        QCOMPARE(p.modbusRegisterCount(), 65538);
        // Row 1 without a device name: both zero, whatever follows.
        p.projectList.setCell(PrjCol::DeviceName, 1, "");
        QCOMPARE(p.lonVariableCount(), 0);
        QCOMPARE(p.modbusRegisterCount(), 0);
    }

    void autoEnumerate_data()
    {
        QTest::addColumn<QList<RowSpec>>("rows");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("gap");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QString>("error"); // the one error shown, or empty
        const QList<RowSpec> holding {{"", "", "HOLDING", "1"}, {"", "", "HOLDING", "2"}, {"", "", "HOLDING", "2"}};
        // Without a gap each address is the previous address plus its registers: 0, 0 + 1 = 1, 1 +
        // 2 = 3.
        QTest::newRow("holding, no gap") << holding << "0" << false << QStringList {"0", "1", "3"}
                                         << QStringList {"", "", ""} << QString();
        // A gap adds one more each time: 0, 0 + 1 + 1 = 2, 2 + 2 + 1 = 5.
        QTest::newRow("holding, gap") << holding << "0" << true << QStringList {"0", "2", "5"}
                                      << QStringList {"", "", ""} << QString();
        // INPUT and HOLDING keep separate counters from the same start: INPUT 100 then 102,
        // HOLDING 100.
        QTest::newRow("input and holding counted apart")
            << QList<RowSpec> {{"", "", "INPUT", "2"}, {"", "", "HOLDING", "1"}, {"", "", "INPUT", "1"}} << "100"
            << false << QStringList {"100", "100", "102"} << QStringList {"", "", ""} << QString();
        // A row that is neither INPUT nor HOLDING has no counter: it is marked, the rows above stay numbered.
        for (const char *word : {"", "Holding", "input", "INPUTS"})
            QTest::addRow("type reg \"%s\" stops the numbering", word)
                << QList<RowSpec> {{"", "", "HOLDING", "1"}, {"", "", word, "1"}, {"", "", "HOLDING", "1"}} << "7"
                << false << QStringList {"7", "old", "old"} << QStringList {"", "!", "R"}
                << QStringLiteral("#E02\r\nType Reg must be HOLDING or INPUT:\r\n Dev.nv2")
                    + (*word ? QStringLiteral(" has \"%1\"").arg(word) : QStringLiteral(" is empty"));
        QTest::newRow("ends below the limit") << QList<RowSpec> {{"", "", "HOLDING", "1"}} << "16382" << false
                                              << QStringList {"16382"} << QStringList {""} << QString();
        // 16382 plus two registers makes the next address 16384, past 16383, so that row is marked
        // "!" and the rows after it keep "R" and "old".
        QTest::newRow("ends at the limit") << QList<RowSpec> {{"", "", "HOLDING", "2"}, {"", "", "HOLDING", "1"}}
                                           << "16382" << false << QStringList {"16382", "old"} << QStringList {"!", "R"}
                                           << QString("#E02\r\nAddress of Modbus-register > 16383");
        // The gap alone pushes the next address from 16382 to 16384.
        QTest::newRow("gap reaches the limit")
            << QList<RowSpec> {{"", "", "HOLDING", "1"}} << "16382" << true << QStringList {"16382"}
            << QStringList {"!"} << QString("#E02\r\nAddress of Modbus-register > 16383");
        QTest::newRow("start beyond the limit")
            << QList<RowSpec> {{"", "", "INPUT", "0"}} << "16384" << false << QStringList {"16384"} << QStringList {"!"}
            << QString("#E02\r\nAddress of Modbus-register > 16383");
    }
    void autoEnumerate()
    {
        QFETCH(QList<RowSpec>, rows);
        QFETCH(QString, start);
        QFETCH(bool, gap);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, marks);
        QFETCH(QString, error);
        Project p;
        fillProjectList(p, rows);
        for (int r = 1; r <= rows.size(); ++r) {
            p.projectList.setCell(PrjCol::Address, r, "old");
            p.projectList.setCell(PrjCol::Mark, r, "R");
        }
        FakeOutlets out;
        // autoEnumerate still returns true when a row fails; the failure appears only as a mark
        // and an error in out.
        QVERIFY(::autoEnumerate(p, 1, int(rows.size()), start, gap, out));
        QCOMPARE(columnCells(p.projectList, PrjCol::Address), addresses);
        QCOMPARE(columnCells(p.projectList, PrjCol::Mark), marks);
        QCOMPARE(out.errors, error.isEmpty() ? QStringList() : QStringList {error});
    }

    void autoEnumerateTouchesOnlyTheSelection()
    {
        Project p;
        fillProjectList(p, {{"", "", "HOLDING", "1"}, {"", "", "HOLDING", "1"}, {"", "", "HOLDING", "1"}});
        for (int r = 1; r <= 3; ++r)
            p.projectList.setCell(PrjCol::Mark, r, "R");
        FakeOutlets out;
        // Only rows 2 to 2 are numbered and unmarked; rows 1 and 3 keep an empty address and "R".
        QVERIFY(::autoEnumerate(p, 2, 2, "5", false, out));
        QCOMPARE(columnCells(p.projectList, PrjCol::Address), QStringList({"", "5", ""}));
        QCOMPARE(columnCells(p.projectList, PrjCol::Mark), QStringList({"R", "", "R"}));
    }

    void autoEnumerateEmptyStart()
    {
        Project p;
        fillProjectList(p, {{"", "", "HOLDING", "1"}});
        p.projectList.setCell(PrjCol::Mark, 1, "R");
        FakeOutlets out;
        // An empty start fails before any row is touched, with error #E04.
        QVERIFY(!::autoEnumerate(p, 1, 1, "", false, out));
        QCOMPARE(out.errors, QStringList {"#E04\r\nNo start address assigned"});
        QCOMPARE(p.projectList.cell(PrjCol::Mark, 1), QString("R"));
        QCOMPARE(p.projectList.cell(PrjCol::Address, 1), QString());
    }

    void autoEnumerateBadRegistersKeepsEarlierRows()
    {
        Project p;
        fillProjectList(p, {{"", "", "HOLDING", "1"}, {"", "", "HOLDING", "?"}, {"", "", "HOLDING", "1"}});
        p.projectList.setCell(PrjCol::Mark, 2, "!");
        FakeOutlets out;
        // Row 2 gets address 1 and its mark cleared before its "?" registers throw, so row 3 stays
        // untouched.
        QVERIFY_THROWS_EXCEPTION(ConversionError, ::autoEnumerate(p, 1, 3, "0", false, out));
        QCOMPARE(columnCells(p.projectList, PrjCol::Address), QStringList({"0", "1", ""}));
        QCOMPARE(p.projectList.cell(PrjCol::Mark, 2), QString());
    }
};

QTEST_APPLESS_MAIN(TstProjectRules)
#include "tst_project_rules.moc"
