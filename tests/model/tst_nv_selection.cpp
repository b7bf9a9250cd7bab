/*
 * Tests Accept NV, which copies "B"-marked NV list rows into the Project list and marks them "G",
 * and Remove NV, which deletes "R"-marked Project list rows and frees the matching NVs. The helper
 * steppedAccept and the helper steppedRemove run the rules one row at a time, and a randomised
 * test runs the model on copies of the same project and requires identical tables, thrown errors
 * and current row. The other tests fix single cases: the default mapping, registers from size,
 * duplicates, a bad size that stops the run part-way, and clamping of the current row.
 */
#include "model/errors.h"
#include "model/project.h"
#include "support/table_columns.h"

#include <QtTest>

// NV list rows: {mark, device, idx, size}.
struct NvSpec
{
    // Kept as text so tests can feed empty indexes and sizes that do not parse, such as "big".
    QString mark, device, idx, size;
};

static void fillNvList(Project &p, const QList<NvSpec> &rows)
{
    // Replaces the NV list's rows: row 0 plus one per spec.
    p.nvList.setRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        const NvSpec &s = rows[i];
        p.nvList.setCell(NvCol::Mark, r, s.mark);
        p.nvList.setCell(NvCol::DeviceName, r, s.device);
        // Derives the NV name and description from the index, so a copied row shows which NV it
        // came from.
        p.nvList.setCell(NvCol::NvName, r, "nv" + s.idx);
        p.nvList.setCell(NvCol::Idx, r, s.idx);
        p.nvList.setCell(NvCol::Access, r, "W");
        p.nvList.setCell(NvCol::Snvt, r, "SNVT_temp_p");
        p.nvList.setCell(NvCol::SnvtId, r, "105");
        p.nvList.setCell(NvCol::Format, r, "S16");
        p.nvList.setCell(NvCol::Size, r, s.size);
        p.nvList.setCell(NvCol::ScaleA, r, "1");
        p.nvList.setCell(NvCol::ScaleB, r, "-2");
        p.nvList.setCell(NvCol::ScaleC, r, "0");
        p.nvList.setCell(NvCol::Description, r, "doc " + s.idx);
    }
}

// Accept NV and Remove NV as the rules state them, step by step: every marked NV compared with every
// Project list row, every removal searching again from the top. The model must end where these end.
static void steppedAccept(Project &p)
{
    ProjectTable &nv = p.nvList;
    ProjectTable &prj = p.projectList;
    // NVs are matched by the pair of device name and index, compared as exact text.
    for (int r = 1; r < nv.rowCount(); ++r) {
        if (nv.cell(NvCol::Mark, r) != "B")
            continue;
        bool present = false;
        // Scans every Project list row, including rows added earlier in this same run, so a
        // repeated NV later in the NV list is found present and skipped.
        for (int q = 1; q < prj.rowCount() && !present; ++q)
            present = prj.cell(PrjCol::DeviceName, q) == nv.cell(NvCol::DeviceName, r)
                && prj.cell(PrjCol::Idx, q) == nv.cell(NvCol::Idx, r);
        if (present)
            continue;
        // Either reuses a blank first row of an empty list or appends, as
        // acceptOverTheBlankFirstRowKeepsItsTwinPresent expects.
        const int t = prj.rowForNewEntry();
        // Reads the NV list with the Project list's column numbers, so the columns from DeviceName
        // to ScaleC sit at the same index in both lists, as the expected row in
        // acceptWritesTheDefaultMapping shows.
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            prj.setCell(c, t, nv.cell(c, r));
        prj.setCell(PrjCol::SlaveNo, t, "1");
        prj.setCell(PrjCol::MbFormat, t, "RAW");
        prj.setCell(PrjCol::TypeReg, t, "HOLDING");
        // A size such as "big" throws ConversionError after the row is created and earlier cells
        // are written, leaving that NV still "B"; acceptStopsAtABadSize expects exactly this
        // partial state.
        const int size = toInt(nv.cell(NvCol::Size, r));
        // Rounds the byte size up to 16-bit registers: size 3 gives 1 + 1 = 2, size 4 gives 0 + 2
        // = 2.
        prj.setCell(PrjCol::Registers, t, QString::number(size % 2 + size / 2));
        prj.setCell(PrjCol::Mul, t, "x1");
        prj.setCell(PrjCol::Div, t, "/1");
        prj.setCell(PrjCol::Description, t, nv.cell(NvCol::Description, r));
        // "G" keeps a second Accept from copying the same NV again.
        nv.setCell(NvCol::Mark, r, "G");
    }
}

static void steppedRemove(Project &p, int &currentRow)
{
    ProjectTable &nv = p.nvList;
    ProjectTable &prj = p.projectList;
    // Searches from the top after each deletion, because deleting shifts the rows below.
    for (;;) {
        const QList<int> marked = prj.findRows(PrjCol::Mark, "R");
        if (marked.isEmpty())
            break;
        const int q = marked.first();
        // Frees only the first NV with the same key; a removed row with no such NV is still
        // deleted.
        for (int r = 1; r < nv.rowCount(); ++r) {
            if (nv.cell(NvCol::DeviceName, r) == prj.cell(PrjCol::DeviceName, q)
                && nv.cell(NvCol::Idx, r) == prj.cell(PrjCol::Idx, q)) {
                nv.setCell(NvCol::Mark, r, QString());
                break;
            }
        }
        // Clearing before deleting means whatever row deleteRow leaves in place is blank;
        // removeAllLeavesAnEmptyList expects two rows, the second blank, after both data rows go.
        prj.clearRow(q);
        prj.deleteRow(q);
    }
    // Keeps the current row inside the data rows: current 3 with one row left becomes 1.
    currentRow = qBound(1, currentRow, prj.rowCount() - 1);
}

static QList<QStringList> rowsOf(const ProjectTable &t)
{
    QList<QStringList> rows;
    // Includes row 0 so that header changes are compared as well.
    for (int r = 0; r < t.rowCount(); ++r)
        rows.append(t.row(r));
    return rows;
}

// A random project over few devices and indexes, so that NVs repeat within and across the lists,
// with blank rows, rows of blanks only, empty names and indexes, and every kind of mark.
static Project randomProject(QRandomGenerator &rng, int nvRows, int projectRows)
{
    // "a" beside "A" checks that names match case by case; "" and " " give blank keys.
    static const QStringList devices {"A", "B", "a", "", " "};
    // "B" is weighted three in six; "x" is a mark that neither rule handles.
    static const QStringList nvMarks {"B", "B", "B", "G", "", "x"};
    static const QStringList prjMarks {"R", "R", "", "E", "!", "r"};
    const auto pick = [&rng](const QStringList &list) { return list.at(rng.bounded(int(list.size()))); };
    Project p;
    QList<NvSpec> nvs;
    for (int i = 0; i < nvRows; ++i) {
        // One index in six is empty, the rest fall in 0..7, so keys repeat often.
        const QString idx = rng.bounded(6) == 0 ? QString() : QString::number(rng.bounded(8));
        // One size in forty is "big", which makes Accept throw part-way.
        nvs.append({pick(nvMarks), pick(devices), idx, rng.bounded(40) == 0 ? "big" : QString::number(rng.bounded(6))});
    }
    fillNvList(p, nvs);
    if (nvRows > 0 && rng.bounded(4) == 0)
        p.nvList.clearRow(1 + rng.bounded(nvRows));
    // At least one data row, so with zero rows the list is a single blank row.
    p.projectList.setRowCount(qMax(projectRows, 1) + 1);
    for (int r = 1; r <= projectRows; ++r) {
        p.projectList.setCell(PrjCol::Mark, r, pick(prjMarks));
        p.projectList.setCell(PrjCol::DeviceName, r, pick(devices));
        p.projectList.setCell(PrjCol::Idx, r, QString::number(rng.bounded(8)));
        p.projectList.setCell(PrjCol::Address, r, QString::number(r));
    }
    if (projectRows == 0 && rng.bounded(2) == 0)
        p.projectList.setCell(PrjCol::DeviceName, 1, " "); // empty, yet with a name of one blank
    return p;
}

class TstNvSelection : public QObject
{
    Q_OBJECT
private slots:
    void acceptAndRemoveEndAsTheSteppedRules_data()
    {
        QTest::addColumn<int>("nvRows");
        QTest::addColumn<int>("projectRows");
        QTest::newRow("into an empty Project list") << 30 << 0;
        QTest::newRow("small lists") << 6 << 4;
        QTest::newRow("many repeats") << 60 << 40;
        QTest::newRow("one Project list row") << 10 << 1;
        QTest::newRow("empty NV list") << 0 << 12;
    }
    void acceptAndRemoveEndAsTheSteppedRules()
    {
        QFETCH(int, nvRows);
        QFETCH(int, projectRows);
        // The seed comes from the row's sizes, so each data row repeats the same projects on every
        // run: 30 and 0 seed 3030.
        QRandomGenerator rng(quint32(nvRows * 101 + projectRows));
        for (int round = 0; round < 200; ++round) {
            const Project start = randomProject(rng, nvRows, projectRows);
            Project model = start;
            Project stepped = start;
            // Both runs must throw or not throw alike, and the tables are compared even after a
            // throw, so the partial work must match too.
            bool modelThrew = false;
            bool steppedThrew = false;
            try {
                model.acceptMarkedNvs();
            } catch (const ConversionError &) {
                modelThrew = true;
            }
            try {
                steppedAccept(stepped);
            } catch (const ConversionError &) {
                steppedThrew = true;
            }
            QCOMPARE(modelThrew, steppedThrew);
            QCOMPARE(rowsOf(model.projectList), rowsOf(stepped.projectList));
            QCOMPARE(rowsOf(model.nvList), rowsOf(stepped.nvList));

            Project removeModel = start;
            Project removeStepped = start;
            // Ranges from 1 up to one past the last data row, so clamping from above is also
            // checked.
            const int current = 1 + rng.bounded(qMax(projectRows, 1) + 1);
            int modelRow = current;
            int steppedRow = current;
            removeModel.removeMarkedRows(modelRow);
            steppedRemove(removeStepped, steppedRow);
            QCOMPARE(rowsOf(removeModel.projectList), rowsOf(removeStepped.projectList));
            QCOMPARE(rowsOf(removeModel.nvList), rowsOf(removeStepped.nvList));
            QCOMPARE(modelRow, steppedRow);
        }
    }

    void acceptWritesTheDefaultMapping()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "7", "3"}});
        p.acceptMarkedNvs();
        QCOMPARE(p.projectList.rowCount(), 2);
        // Copied NV columns, then slave 1, RAW, HOLDING, an empty cell, 2 registers from size 3,
        // x1, /1 and the description; the mark stays empty.
        const QStringList expected {"",  "Dev", "nv7", "7",       "W", "SNVT_temp_p", "105", "S16", "3",    "1", "-2",
                                    "0", "1",   "RAW", "HOLDING", "",  "2",           "x1",  "/1",  "doc 7"};
        QCOMPARE(p.projectList.row(1), expected);
        QCOMPARE(p.nvList.cell(NvCol::Mark, 1), QString("G"));
    }

    void registersFromSize_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("registers");
        QTest::newRow("0") << "0"
                           << "0";
        QTest::newRow("1") << "1"
                           << "1";
        QTest::newRow("2") << "2"
                           << "1";
        QTest::newRow("3") << "3"
                           << "2";
        QTest::newRow("4") << "4"
                           << "2";
    }
    void registersFromSize()
    {
        QFETCH(QString, size);
        QFETCH(QString, registers);
        Project p;
        fillNvList(p, {{"B", "Dev", "1", size}});
        p.acceptMarkedNvs();
        QCOMPARE(p.projectList.cell(PrjCol::Registers, 1), registers);
    }

    void acceptOnlyMarkedAndNotPresent()
    {
        Project p;
        fillNvList(p,
                   {{"", "Dev", "1", "2"},
                    {"B", "Dev", "2", "2"},
                    {"G", "Dev", "3", "2"},
                    {"B", "Other", "2", "2"},
                    {"B", "Dev", "2", "4"}}); // the last repeats (Dev, 2): skipped within the same run
        p.acceptMarkedNvs();
        QCOMPARE(columnCells(p.projectList, PrjCol::Idx), QStringList({"2", "2"}));
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), QStringList({"Dev", "Other"}));
        // The fifth NV repeats (Dev, 2) and keeps "B", since its key was already added in this
        // run.
        QCOMPARE(columnCells(p.nvList, NvCol::Mark), QStringList({"", "G", "G", "G", "B"}));

        // A second press adds nothing: accepted NVs are "G".
        p.acceptMarkedNvs();
        // Header plus the two rows from the first press.
        QCOMPARE(p.projectList.rowCount(), 3);
    }

    // An empty list's blank first row is written over by the first accepted NV, while a later blank row
    // with the same (blank) device and index still counts as present: an NV with that key stays out,
    // read against the first row's text as it was (the sanitizer run catches a read of the row freed).
    void acceptOverTheBlankFirstRowKeepsItsTwinPresent()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", " ", " ", "2"}});
        // Both rows hold only blanks, and isEmpty still counts the list as empty.
        p.projectList.setRowCount(3);
        for (int r : {1, 2}) {
            p.projectList.setCell(PrjCol::DeviceName, r, " ");
            p.projectList.setCell(PrjCol::Idx, r, " ");
        }
        QVERIFY(p.projectList.isEmpty());
        p.acceptMarkedNvs();
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), QStringList({"Dev", " "}));
        // The second NV's key matches the blank row 2 and stays out, keeping its "B".
        QCOMPARE(columnCells(p.nvList, NvCol::Mark), QStringList({"G", "B"}));
    }

    void acceptAppendsToANonEmptyList()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}});
        p.acceptMarkedNvs();
        // Replaces the NV list while the Project list is kept; (Dev, 1) is "G" and is not added
        // again.
        fillNvList(p, {{"G", "Dev", "1", "2"}, {"B", "Dev", "9", "2"}});
        p.acceptMarkedNvs();
        QCOMPARE(columnCells(p.projectList, PrjCol::Idx), QStringList({"1", "9"}));
    }

    void acceptStopsAtABadSize()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "big"}, {"B", "Dev", "3", "2"}});
        QVERIFY_THROWS_EXCEPTION(ConversionError, p.acceptMarkedNvs());
        // The first NV is accepted, the second throws, and the third is never reached.
        QCOMPARE(columnCells(p.nvList, NvCol::Mark), QStringList({"G", "B", "B"}));
        // The row for the bad NV is already added, with HOLDING written and Registers still empty.
        QCOMPARE(p.projectList.rowCount(), 3);
        QCOMPARE(p.projectList.cell(PrjCol::TypeReg, 2), QString("HOLDING"));
        QCOMPARE(p.projectList.cell(PrjCol::Registers, 2), QString());
    }

    void removeFreesTheNv()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}, {"B", "Dev", "3", "2"}});
        p.acceptMarkedNvs();
        p.projectList.setCell(PrjCol::Mark, 1, "R");
        p.projectList.setCell(PrjCol::Mark, 3, "R");
        p.projectList.setCell(PrjCol::Mark, 2, "E"); // any other mark counts as not chosen
        int current = 3;
        p.removeMarkedRows(current);
        QCOMPARE(columnCells(p.projectList, PrjCol::Idx), QStringList({"2"}));
        // The NVs of removed rows 1 and 3 lose their "G"; NV 2 keeps it.
        QCOMPARE(columnCells(p.nvList, NvCol::Mark), QStringList({"", "G", ""}));
        // The current row 3 is clamped to the single remaining row.
        QCOMPARE(current, 1);

        // Freed NVs are marked again and accepted again.
        p.nvList.setCell(NvCol::Mark, 1, "B");
        p.acceptMarkedNvs();
        // The re-accepted NV is appended after the kept row, not put back in its old place.
        QCOMPARE(columnCells(p.projectList, PrjCol::Idx), QStringList({"2", "1"}));
    }

    void removeAllLeavesAnEmptyList()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}});
        p.acceptMarkedNvs();
        p.projectList.setCell(PrjCol::Mark, 1, "R");
        p.projectList.setCell(PrjCol::Mark, 2, "R");
        int current = 2;
        p.removeMarkedRows(current);
        // Header and one blank row remain, and both counters read zero.
        QCOMPARE(p.projectList.rowCount(), 2);
        QVERIFY(p.projectList.isEmpty());
        QCOMPARE(p.lonVariableCount(), 0);
        QCOMPARE(p.modbusRegisterCount(), 0);
    }

    void removeWithoutMatchingNvAndKeepsCurrentRow()
    {
        Project p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}, {"B", "Dev", "3", "2"}, {"B", "Dev", "4", "2"}});
        p.acceptMarkedNvs();
        p.nvList.setRowCount(2);
        // The NV list is now blank, so removal finds no NV to free but still deletes the row.
        p.nvList.clearRow(1); // the NVs are gone from the NV list
        p.projectList.setCell(PrjCol::Mark, 1, "R");
        int current = 2;
        p.removeMarkedRows(current);
        QCOMPARE(columnCells(p.projectList, PrjCol::Idx), QStringList({"2", "3", "4"}));
        // Current row 2 is still within the three rows left and stays as it is.
        QCOMPARE(current, 2);
    }
};

QTEST_APPLESS_MAIN(TstNvSelection)
#include "tst_nv_selection.moc"
