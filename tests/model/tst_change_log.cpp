// Undo and redo of every kind of change to a project: each case changes a project with the change
// recorder attached, then undoing must give the project before, cell for cell with its marks and
// settings, and redoing the project after.
#include "import/xif_test_util.h"
#include "model/auto_enumeration.h"
#include "model/change_log.h"
#include "model/marking.h"
#include "model/project.h"
#include "support/fake_outlets.h"

#include <QtTest>

#include <functional>

namespace {
// The first difference of two projects, empty when they are equal cell for cell.
QString difference(const Project &a, const Project &b)
{
    // The tables are compared in the order Device list, NV list, Project list, so the message
    // names the first table that differs. Row counts are checked before any cell, so the cell loop
    // never reads past the shorter table.
    const ProjectTable *ta[] = {&a.deviceList, &a.nvList, &a.projectList};
    const ProjectTable *tb[] = {&b.deviceList, &b.nvList, &b.projectList};
    const char *names[] = {"Device list", "NV list", "Project list"};
    for (int t = 0; t < 3; ++t) {
        if (ta[t]->rowCount() != tb[t]->rowCount())
            return QStringLiteral("%1: %2 rows against %3").arg(names[t]).arg(ta[t]->rowCount()).arg(tb[t]->rowCount());
        for (int r = 0; r < ta[t]->rowCount(); ++r)
            for (int c = 0; c < ta[t]->columnCount(); ++c)
                if (ta[t]->cell(c, r) != tb[t]->cell(c, r))
                    return QStringLiteral("%1 row %2 column %3: '%4' against '%5'")
                        .arg(names[t])
                        .arg(r)
                        .arg(c)
                        .arg(ta[t]->cell(c, r), tb[t]->cell(c, r));
    }
    // Settings are compared only after every cell matches, so a cell difference is reported first;
    // the message does not say which setting differs.
    if (!(a.modbusSettings == b.modbusSettings) || !(a.lonSettings == b.lonSettings))
        return QStringLiteral("settings differ");
    // An empty string means equal; every caller tests isEmpty or prints the string as the failure
    // reason.
    return {};
}

// The row comes from rowForNewEntry rather than from an append, so the table decides which row
// takes the entry; cells past the end of the list are left as the table makes them.
void addRow(ProjectTable &t, const QStringList &cells)
{
    const int r = t.rowForNewEntry();
    for (int c = 0; c < cells.size(); ++c)
        t.setCell(c, r, cells.at(c));
}

// Four devices; NVs of three of them in the NV list (marked, accepted, free) and some in the
// Project list with every kind of mark.
Project fixture()
{
    Project p;
    addRow(p.deviceList, {"", "Room 1.12", "", "", "", "", "1", "5"});
    addRow(p.deviceList, {"U", "Valve 3", "", "", "", "", "1", "6"});
    addRow(p.deviceList, {"", "Pump", "", "", "", "", "1", "7"});
    addRow(p.deviceList, {"", "Fan", "", "", "", "", "1", "8"});
    // Fan is not in this list, so it has no NV list or Project list rows; the XIF import case
    // imports into its device row, row 4.
    const QStringList devices {"Room 1.12", "Valve 3", "Pump"};
    const QStringList marks {"G", "B", "", "G", "B"};
    // n counts NV rows across all devices, so marks cycle with period 5: for n = 0..8 they are G,
    // B, blank, G, B, G, B, blank, G. Column 8 cycles through 1..4 as 1 + n % 4.
    int n = 0;
    for (const QString &device : devices)
        for (int i = 0; i < 3; ++i, ++n)
            addRow(p.nvList,
                   {marks.at(n % 5), device, QStringLiteral("nv%1").arg(i), QString::number(i), "W", "SNVT_temp", "39",
                    "S16", QString::number(1 + n % 4), "1", "0", "0", "desc"});
    // Marks cycle every 7 rows, and devices and NV names every 3. For example, i = 4 gives mark R,
    // Valve 3 and nv1, and odd i gets INPUT while even i gets HOLDING; column 15 holds i * 10.
    const QStringList prjMarks {"", "R", "!", "E", "R", "", ""};
    for (int i = 0; i < 12; ++i)
        addRow(p.projectList,
               {prjMarks.at(i % 7),
                devices.at(i % 3),
                QStringLiteral("nv%1").arg(i % 3),
                QString::number(i % 3),
                "W",
                "SNVT_temp",
                "39",
                "S16",
                "2",
                "1",
                "0",
                "0",
                "1",
                "RAW",
                i % 2 ? "INPUT" : "HOLDING",
                QString::number(i * 10),
                "1",
                "x1",
                "/1",
                "d"});
    return p;
}

using Change = std::function<void(Project &)>;

// One named change applied to a fresh fixture. The name is the data row tag in undoRedo and is
// matched by prefix in stepsInSequence.
struct Case
{
    const char *name;
    Change change;
};

const QList<Case> &cases()
{
    // Built once and returned by reference, so undoRedo_data and undoRedo see the same cases at
    // the same indexes.
    static const QList<Case> list {
        {"Delete device in the middle", [](Project &p) { QCOMPARE(p.deleteDevice(2), 2); }},
        {"Delete every device, the last one taking the lists' last rows",
         [](Project &p) {
             // Devices are deleted from the bottom up, so each number still names an existing row;
             // the final deletion of row 1 must leave all three lists empty.
             for (int row : {4, 3, 2, 1})
                 p.deleteDevice(row);
             QVERIFY(p.deviceList.isEmpty() && p.nvList.isEmpty() && p.projectList.isEmpty());
         }},
        {"Auto Enumeration with gap",
         [](Project &p) {
             FakeOutlets out;
             QVERIFY(autoEnumerate(p, 2, 6, "100", true, out));
         }},
        {"Auto Enumeration past the last address",
         [](Project &p) {
             FakeOutlets out;
             QVERIFY(autoEnumerate(p, 1, 7, "16380", false, out));
             // The call still returns true while it reports exactly one error through the outlets,
             // so a change made only in part must also undo and redo exactly.
             QCOMPARE(out.errors.size(), 1);
         }},
        {"Accept NVs", [](Project &p) { p.acceptMarkedNvs(); }},
        {"Accept NVs into an empty Project list",
         [](Project &p) {
             // Cutting the list to two rows and clearing row 1 leaves the Project list with no
             // entries before the NVs are accepted into it.
             p.projectList.setRowCount(2);
             p.projectList.clearRow(1);
             p.acceptMarkedNvs();
         }},
        {"Remove NVs",
         [](Project &p) {
             // removeMarkedRows takes the current row by reference; the value it leaves there is
             // not checked here.
             int current = 12;
             p.removeMarkedRows(current);
         }},
        {"Remove every row of the Project list",
         [](Project &p) {
             // The loop starts at row 1, so every entry gets the Remove mark and the removal must
             // leave the list empty.
             for (int r = 1; r < p.projectList.rowCount(); ++r)
                 p.projectList.setCell(PrjCol::Mark, r, Mark::Remove);
             int current = 1;
             p.removeMarkedRows(current);
             QVERIFY(p.projectList.isEmpty());
         }},
        {"Edit Address of row 4", [](Project &p) { p.projectList.setCell(PrjCol::Address, 4, "77"); }},
        {"Move 3 rows up", [](Project &p) { QVERIFY(p.projectList.moveBlockUp(3, 5)); }},
        {"Move 2 rows down", [](Project &p) { QVERIFY(p.projectList.moveBlockDown(1, 2)); }},
        {"Move up twice and down once",
         [](Project &p) {
             // The moves overlap, so rows moved by one call are moved again by the next; undo must
             // undo them in reverse order to land on the fixture.
             QVERIFY(p.projectList.moveBlockUp(5, 6));
             QVERIFY(p.projectList.moveBlockUp(4, 5));
             QVERIFY(p.projectList.moveBlockDown(2, 4));
         }},
        {"Settings with the rules that follow them",
         [](Project &p) {
             // The settings are assigned to the fields directly, not through a call, and the
             // recorder must still capture them, since difference compares both settings.
             p.modbusSettings.isMaster = true;
             p.lonSettings.domainId = "1A2B";
             p.applyRulesToAll();
         }},
        {"Add device",
         [](Project &p) {
             FakeOutlets out;
             QVERIFY(p.applyDevice(DeviceDialogMode::Add, {"New", "0102", "1", "9", "d"}, 1, out));
         }},
        {"Rename device with its NV and Project list rows",
         [](Project &p) {
             FakeOutlets out;
             QVERIFY(p.applyDevice(DeviceDialogMode::Save, {"Room 2", "", "1", "5", ""}, 1, out));
         }},
        {"Mark every row, then clear the marker column",
         [](Project &p) {
             QVERIFY(markerClick(p.projectList, 0, Mark::Remove, UnmarkAll::WholeColumn));
             QVERIFY(markerClick(p.projectList, 0, Mark::Remove, UnmarkAll::WholeColumn));
         }},
        {"Import XIF for Fan",
         [](Project &p) {
             FakeOutlets out;
             const QStringList lines = xifLines(
                 {"VAR nvoA 0 0 0 2", "0 0 0 1 0", "0 1 63 1", "2 * 1", "VAR nviB 2 0 0 0", "0 0 0 0 0", "0", "1 * 1"});
             // The import targets device row 4, Fan, which has no NV rows in the fixture; the
             // program id it must write there is kPid.
             QVERIFY(XifImporter(p, out).import(lines, "fan.xif", 4));
             QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 4), kPid);
         }},
        {"Link results written into a row",
         [](Project &p) {
             // Plain cell writes to one device row, with no import or call around them, must be
             // recorded one by one.
             p.deviceList.setCell(DevCol::NeuronId, 3, "010203040506");
             p.deviceList.setCell(DevCol::ProgramId, 3, kPid);
             p.deviceList.setCell(DevCol::Mark, 3, Mark::Uncommissioned);
         }},
        {"Open replaces the tables and settings",
         [](Project &p) {
             Project loaded;
             addRow(loaded.deviceList, {"", "Other"});
             loaded.modbusSettings.baudRateIndex = 7;
             // The Device list is moved in and the NV list copied, while the Project list and the
             // LON settings stay. The recorder must notice whole tables being assigned, not only
             // single cell writes.
             p.deviceList = std::move(loaded.deviceList);
             p.nvList = loaded.nvList;
             p.modbusSettings = loaded.modbusSettings;
         }},
        // Cells written into appended rows are read from the table once another change follows.
        {"Rows appended and filled, then a row above removed and the new rows written again",
         [](Project &p) {
             addRow(p.projectList, {"", "Pump", "nvoA", "0"});
             addRow(p.projectList, {"", "Pump", "nvoB", "1"});
             // Deleting row 1 shifts both appended rows up by one before their Description cells
             // are written, so the writes land on rows at their new positions.
             p.projectList.deleteRow(1);
             const int last = p.projectList.rowCount() - 1;
             p.projectList.setCell(PrjCol::Description, last, "moved up");
             p.projectList.setCell(PrjCol::Description, last - 1, "moved up too");
         }},
        {"Rows appended and filled, moved up, then another cell and a new row written",
         [](Project &p) {
             addRow(p.projectList, {"", "Pump", "nvoA", "0"});
             addRow(p.projectList, {"", "Pump", "nvoB", "1"});
             const int last = p.projectList.rowCount() - 1;
             // The two appended rows swap places. Then row 1, the last row and the row above it
             // are written again; setRow fills every column of that row with "r".
             QVERIFY(p.projectList.moveBlockUp(last - 1, last));
             p.projectList.setCell(PrjCol::Description, 1, "first");
             p.projectList.setCell(PrjCol::NvName, last, "renamed");
             p.projectList.setRow(last - 1, QStringList(p.projectList.columnCount(), "r"));
         }},
        {"Rows appended, filled, cut and removed above each other",
         [](Project &p) {
             // setRowCount both changes the size directly and, at the end, cuts the list to four
             // rows. Undo must bring back rows lost to size changes as well as rows removed by
             // deleteRow, whose numbers refer to positions after the deletions before them.
             p.projectList.setRowCount(10);
             p.projectList.setCell(1, 9, "late");
             p.projectList.deleteRow(5);
             p.projectList.deleteRow(2);
             p.projectList.deleteRow(6);
             p.projectList.clearRow(1);
             const int r = p.projectList.appendRow();
             p.projectList.setCell(2, r, "x");
             p.projectList.clearRow(r);
             p.projectList.setRowCount(4);
             // Clearing an NV list column puts a second table into the same step.
             p.nvList.clearColumn(0);
         }},
    };
    return list;
}
} // namespace

class TstChangeLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Each run works in a scratch folder, and the SNVT.csv test file is written there before
        // any case runs.
        enterScratchFolder();
        writeTestFile("SNVT.csv", kTestSnvt);
    }

    void undoRedo_data()
    {
        // Each data row carries only the case's index into cases() and is tagged with the case's
        // name.
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }
    void undoRedo()
    {
        QFETCH(int, index);
        Project p = fixture();
        // before is copied before the recorder is attached and after right after the change. The
        // check that they differ makes sure every case really changes something, so that undo
        // cannot pass without work.
        const Project before = p;
        ChangeRecorder recorder(p);
        cases().at(index).change(p);
        const Project after = p;
        QVERIFY(!difference(before, after).isEmpty());

        // take hands over everything recorded since the recorder was attached and leaves nothing
        // pending.
        const ChangeList step = recorder.take();
        QVERIFY(!step.isEmpty());
        QVERIFY(!recorder.hasPending());
        // Two rounds show that a step can be undone again after it has been redone, not just once.
        for (int round = 0; round < 2; ++round) {
            recorder.undo(step);
            QString d = difference(p, before);
            QVERIFY2(d.isEmpty(), qPrintable("undo: " + d));
            recorder.redo(step);
            d = difference(p, after);
            QVERIFY2(d.isEmpty(), qPrintable("redo: " + d));
        }
        QVERIFY(!recorder.hasPending()); // a replay records nothing
    }

    // Every case as one step after the other on one project: undoing all of them in reverse
    // returns to the start, redoing them to the end; each intermediate state is met again.
    void stepsInSequence()
    {
        Project p = fixture();
        ChangeRecorder recorder(p);
        // states[i] is the project before step i and states[i + 1] the project after it; the undo
        // and redo loops below compare against exactly these.
        QList<Project> states {p};
        QList<ChangeList> steps;
        for (const Case &c : cases()) {
            const QByteArray name(c.name);
            if (name.startsWith("Delete every") || name.startsWith("Remove every") || name.startsWith("Open")
                || name.startsWith("Accept NVs into"))
                continue; // they leave too few rows for the cases after them
            c.change(p);
            steps.append(recorder.take());
            states.append(p);
        }
        // Steps are undone from the last back, because each step's rows and cells refer to
        // positions left by the steps before it.
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            recorder.undo(steps.at(i));
            const QString d = difference(p, states.at(i));
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("undo of step %1: %2").arg(i).arg(d)));
        }
        for (qsizetype i = 0; i < steps.size(); ++i) {
            recorder.redo(steps.at(i));
            const QString d = difference(p, states.at(i + 1));
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("redo of step %1: %2").arg(i).arg(d)));
        }
    }

    // Changes made after the last step and not yet taken are undone before a replay, so that
    // undo still lands exactly on the state before the step.
    void pendingChangesGoBeforeAReplay()
    {
        Project p = fixture();
        const Project before = p;
        ChangeRecorder recorder(p);
        // The deletion is taken as the step; the mark, settings and appended row that follow stay
        // pending.
        p.deleteDevice(1);
        const ChangeList step = recorder.take();
        p.projectList.setCell(PrjCol::Mark, 1, Mark::Editing);
        p.lonSettings.buffering = true;
        p.nvList.appendRow();
        QVERIFY(recorder.hasPending());
        // Undo must first revert the pending mark, settings change and appended NV row, and only
        // then undo the deletion, to land on before.
        recorder.undo(step);
        const QString d = difference(p, before);
        QVERIFY2(d.isEmpty(), qPrintable(d));

        p.projectList.setCell(PrjCol::Mark, 2, Mark::Editing);
        // revertPending drops the mark written after the undo without making a step, so the
        // project returns to before.
        recorder.revertPending();
        QVERIFY(difference(p, before).isEmpty());
    }

    // The drawing rules and the edit mark are not recorded; a settings change is, when the step
    // is taken.
    void silentChangesAreNotRecorded()
    {
        Project p = fixture();
        ChangeRecorder recorder(p);
        {
            // The scope covers only the Project list; the Modbus setting assigned inside it is
            // still recorded when the step is taken.
            ChangeRecorder::SilentScope silent(p.projectList);
            p.projectList.setCell(PrjCol::Mark, 2, Mark::Editing);
            p.modbusSettings.isMaster = true;
            p.applyRulesToAll();
        }
        QVERIFY(recorder.hasPending());
        const ChangeList settings = recorder.take();
        QVERIFY(settings.hasSettingsChange());
        // cellChangeCount takes the table numbers that singleCell reports, where 2 is the Project
        // list. No cell change of tables 1 and 2 may be kept, neither the edit mark nor the rule
        // writes.
        QCOMPARE(settings.cellChangeCount(1) + settings.cellChangeCount(2), 0);
        // The step keeps the Modbus settings both before and after the change, so undo and redo
        // can restore either one.
        QVERIFY(!settings.oldModbus().isMaster);
        QVERIFY(settings.newModbus().isMaster);
        // Once the scope has ended, writes to the Project list are recorded again.
        p.projectList.setCell(PrjCol::Address, 2, "5");
        QVERIFY(recorder.hasPending());
    }

    // A step keeps what it changed, not the tables: one cell of a 20,000-row list costs a few
    // hundred bytes, deleting a device of three rows little more than those rows.
    void stepHoldsOnlyWhatChanged()
    {
        Project p;
        // Device names repeat every 100 rows, so Dev 7 owns 200 of the 20,000 rows; these are the
        // rows that deleteDevice removes below.
        for (int i = 0; i < 20000; ++i)
            addRow(p.projectList, {"", QStringLiteral("Dev %1").arg(i % 100), "nv", QString::number(i)});
        addRow(p.deviceList, {"", "Dev 7"});
        addRow(p.nvList, {"", "Dev 7", "nv", "1"});
        ChangeRecorder recorder(p);
        p.projectList.setCell(PrjCol::Address, 12345, "100");
        const ChangeList edit = recorder.take();
        // Less than 1000 bytes for one cell shows that the step holds no copy of the 20,000-row
        // table.
        QVERIFY2(edit.memoryBytes() < 1000, qPrintable(QString::number(edit.memoryBytes())));
        int table = -1, col = -1, row = -1;
        // singleCell reports the only changed cell through its three out-parameters.
        edit.singleCell(table, col, row);
        QCOMPARE(QList<int>({table, col, row}), QList<int>({2, PrjCol::Address, 12345}));

        p.deleteDevice(1); // 200 Project list rows of "Dev 7"
        const ChangeList removal = recorder.take();
        // Allows up to 1500 bytes for each of the 200 removed rows.
        QVERIFY2(removal.memoryBytes() < 200 * 1500, qPrintable(QString::number(removal.memoryBytes())));
    }

    // A step that inserted rows keeps no second reference to them: editing a cell of such a row
    // later (marking rows after Accept NV) must not copy the whole row, nor may undo and redo
    // leave the rows shared with the step.
    void insertedRowsStayTheTablesOwn()
    {
        Project p;
        addRow(p.projectList, {"", "Dev 1", "nv", "1"});
        ChangeRecorder recorder(p);
        for (int i = 0; i < 50; ++i) {
            // appendRow returns the new row's number, which is then filled with one cell.
            const int r = p.projectList.appendRow();
            p.projectList.setCell(PrjCol::DeviceName, r, QStringLiteral("Dev %1").arg(i));
        }
        const ChangeList insertion = recorder.take();
        // Fifty appended rows must cost less than 1000 bytes in the step.
        QVERIFY2(insertion.memoryBytes() < 1000, qPrintable(QString::number(insertion.memoryBytes())));
        const Project inserted = p;
        // Starts at row 2, so the row that existed before the recorder was attached keeps its
        // blank mark.
        for (int r = 2; r < p.projectList.rowCount(); ++r)
            p.projectList.setCell(PrjCol::Mark, r, Mark::Remove);
        const ChangeList marks = recorder.take();
        const Project marked = p;

        for (int round = 0; round < 2; ++round) {
            recorder.undo(marks);
            recorder.undo(insertion);
            // After both undos only the row that existed before the insertion is left, at row 1.
            QCOMPARE(p.projectList.rowCount(), 2);
            recorder.redo(insertion);
            QVERIFY2(difference(p, inserted).isEmpty(), qPrintable(difference(p, inserted)));
            recorder.redo(marks);
            QVERIFY2(difference(p, marked).isEmpty(), qPrintable(difference(p, marked)));
        }
        // The redo gave the rows back to the table.
        QVERIFY2(insertion.memoryBytes() < 1000, qPrintable(QString::number(insertion.memoryBytes())));
    }

    // Rows removed top to bottom, as the delete cascade and Remove NV do, are one run that undo
    // puts back in one pass.
    void removalsFromTopToBottomAreOneRun()
    {
        Project p = fixture();
        ChangeRecorder recorder(p);
        int current = 1;
        // The fixture's R marks fall at i % 7 equal to 1 or 4, which gives i = 1, 4, 8 and 11.
        // These sit at table rows 2, 5, 9 and 12, the rows checked below.
        p.removeMarkedRows(current);
        const ChangeList step = recorder.take();
        const auto &entries = step.entries(2);
        // entries(2) lists the Project list's records; all four removals must merge into a single
        // RowsRemoved entry.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().kind, ChangeList::Kind::RowsRemoved);
        QCOMPARE(entries.front().rows, QList<int>({2, 5, 9, 12}));
    }
};

QTEST_GUILESS_MAIN(TstChangeLog)
#include "tst_change_log.moc"
