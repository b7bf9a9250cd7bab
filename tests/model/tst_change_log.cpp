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
QString difference(const TProject &a, const TProject &b)
{
    const TProjectTable *ta[] = {&a.DeviceList, &a.NvList, &a.ProjectList};
    const TProjectTable *tb[] = {&b.DeviceList, &b.NvList, &b.ProjectList};
    const char *names[] = {"Device list", "NV list", "Project list"};
    for (int t = 0; t < 3; ++t) {
        if (ta[t]->RowCount() != tb[t]->RowCount())
            return QStringLiteral("%1: %2 rows against %3").arg(names[t]).arg(ta[t]->RowCount()).arg(tb[t]->RowCount());
        for (int r = 0; r < ta[t]->RowCount(); ++r)
            for (int c = 0; c < ta[t]->ColCount(); ++c)
                if (ta[t]->Cell(c, r) != tb[t]->Cell(c, r))
                    return QStringLiteral("%1 row %2 column %3: '%4' against '%5'")
                        .arg(names[t])
                        .arg(r)
                        .arg(c)
                        .arg(ta[t]->Cell(c, r), tb[t]->Cell(c, r));
    }
    if (!(a.ModbusSettings == b.ModbusSettings) || !(a.LonSettings == b.LonSettings))
        return QStringLiteral("settings differ");
    return {};
}

void addRow(TProjectTable &t, const QStringList &cells)
{
    const int r = t.RowForNewEntry();
    for (int c = 0; c < cells.size(); ++c)
        t.SetCell(c, r, cells.at(c));
}

// Four devices; NVs of three of them in the NV list (marked, accepted, free) and some in the
// Project list with every kind of mark.
TProject fixture()
{
    TProject p;
    addRow(p.DeviceList, {"", "Room 1.12", "", "", "", "", "1", "5"});
    addRow(p.DeviceList, {"U", "Valve 3", "", "", "", "", "1", "6"});
    addRow(p.DeviceList, {"", "Pump", "", "", "", "", "1", "7"});
    addRow(p.DeviceList, {"", "Fan", "", "", "", "", "1", "8"});
    const QStringList devices {"Room 1.12", "Valve 3", "Pump"};
    const QStringList marks {"G", "B", "", "G", "B"};
    int n = 0;
    for (const QString &device : devices)
        for (int i = 0; i < 3; ++i, ++n)
            addRow(p.NvList,
                   {marks.at(n % 5), device, QStringLiteral("nv%1").arg(i), QString::number(i), "W", "SNVT_temp", "39",
                    "S16", QString::number(1 + n % 4), "1", "0", "0", "desc"});
    const QStringList prjMarks {"", "R", "!", "E", "R", "", ""};
    for (int i = 0; i < 12; ++i)
        addRow(p.ProjectList,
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

using TChange = std::function<void(TProject &)>;

struct TCase
{
    const char *name;
    TChange change;
};

const QList<TCase> &cases()
{
    static const QList<TCase> list {
        {"Delete device in the middle", [](TProject &p) { QCOMPARE(p.DeleteDevice(2), 2); }},
        {"Delete every device, the last one taking the lists' last rows",
         [](TProject &p) {
             for (int row : {4, 3, 2, 1})
                 p.DeleteDevice(row);
             QVERIFY(p.DeviceList.IsEmpty() && p.NvList.IsEmpty() && p.ProjectList.IsEmpty());
         }},
        {"Auto Enumeration with gap",
         [](TProject &p) {
             FakeOutlets out;
             QVERIFY(AutoEnumerate(p, 2, 6, "100", true, out));
         }},
        {"Auto Enumeration past the last address",
         [](TProject &p) {
             FakeOutlets out;
             QVERIFY(AutoEnumerate(p, 1, 7, "16380", false, out));
             QCOMPARE(out.errors.size(), 1);
         }},
        {"Accept NVs", [](TProject &p) { p.AcceptMarkedNvs(); }},
        {"Accept NVs into an empty Project list",
         [](TProject &p) {
             p.ProjectList.SetRowCount(2);
             p.ProjectList.ClearRow(1);
             p.AcceptMarkedNvs();
         }},
        {"Remove NVs",
         [](TProject &p) {
             int current = 12;
             p.RemoveMarkedRows(current);
         }},
        {"Remove every row of the Project list",
         [](TProject &p) {
             for (int r = 1; r < p.ProjectList.RowCount(); ++r)
                 p.ProjectList.SetCell(PrjCol::Mark, r, Mark::Remove);
             int current = 1;
             p.RemoveMarkedRows(current);
             QVERIFY(p.ProjectList.IsEmpty());
         }},
        {"Edit Address of row 4", [](TProject &p) { p.ProjectList.SetCell(PrjCol::Address, 4, "77"); }},
        {"Move 3 rows up", [](TProject &p) { QVERIFY(p.ProjectList.MoveBlockUp(3, 5)); }},
        {"Move 2 rows down", [](TProject &p) { QVERIFY(p.ProjectList.MoveBlockDown(1, 2)); }},
        {"Move up twice and down once",
         [](TProject &p) {
             QVERIFY(p.ProjectList.MoveBlockUp(5, 6));
             QVERIFY(p.ProjectList.MoveBlockUp(4, 5));
             QVERIFY(p.ProjectList.MoveBlockDown(2, 4));
         }},
        {"Settings with the rules that follow them",
         [](TProject &p) {
             p.ModbusSettings.IsMaster = true;
             p.LonSettings.DomainId = "1A2B";
             p.ApplyRulesToAll();
         }},
        {"Add device",
         [](TProject &p) {
             FakeOutlets out;
             QVERIFY(p.ApplyDevice(TDeviceDialogMode::Add, {"New", "0102", "1", "9", "d"}, 1, out));
         }},
        {"Rename device with its NV and Project list rows",
         [](TProject &p) {
             FakeOutlets out;
             QVERIFY(p.ApplyDevice(TDeviceDialogMode::Save, {"Room 2", "", "1", "5", ""}, 1, out));
         }},
        {"Mark every row, then clear the marker column",
         [](TProject &p) {
             QVERIFY(MarkerClick(p.ProjectList, 0, Mark::Remove, TUnmarkAll::WholeColumn));
             QVERIFY(MarkerClick(p.ProjectList, 0, Mark::Remove, TUnmarkAll::WholeColumn));
         }},
        {"Import XIF for Fan",
         [](TProject &p) {
             FakeOutlets out;
             const QStringList lines = xifLines(
                 {"VAR nvoA 0 0 0 2", "0 0 0 1 0", "0 1 63 1", "2 * 1", "VAR nviB 2 0 0 0", "0 0 0 0 0", "0", "1 * 1"});
             QVERIFY(TXifImporter(p, out).Import(lines, "fan.xif", 4));
             QCOMPARE(p.DeviceList.Cell(DevCol::ProgramId, 4), kPid);
         }},
        {"Link results written into a row",
         [](TProject &p) {
             p.DeviceList.SetCell(DevCol::NeuronId, 3, "010203040506");
             p.DeviceList.SetCell(DevCol::ProgramId, 3, kPid);
             p.DeviceList.SetCell(DevCol::Mark, 3, Mark::Uncommissioned);
         }},
        {"Open replaces the tables and settings",
         [](TProject &p) {
             TProject loaded;
             addRow(loaded.DeviceList, {"", "Other"});
             loaded.ModbusSettings.BaudRateIndex = 7;
             p.DeviceList = std::move(loaded.DeviceList);
             p.NvList = loaded.NvList;
             p.ModbusSettings = loaded.ModbusSettings;
         }},
        // Cells written into appended rows are read from the table once another change follows.
        {"Rows appended and filled, then a row above removed and the new rows written again",
         [](TProject &p) {
             addRow(p.ProjectList, {"", "Pump", "nvoA", "0"});
             addRow(p.ProjectList, {"", "Pump", "nvoB", "1"});
             p.ProjectList.DeleteRow(1);
             const int last = p.ProjectList.RowCount() - 1;
             p.ProjectList.SetCell(PrjCol::Description, last, "moved up");
             p.ProjectList.SetCell(PrjCol::Description, last - 1, "moved up too");
         }},
        {"Rows appended and filled, moved up, then another cell and a new row written",
         [](TProject &p) {
             addRow(p.ProjectList, {"", "Pump", "nvoA", "0"});
             addRow(p.ProjectList, {"", "Pump", "nvoB", "1"});
             const int last = p.ProjectList.RowCount() - 1;
             QVERIFY(p.ProjectList.MoveBlockUp(last - 1, last));
             p.ProjectList.SetCell(PrjCol::Description, 1, "first");
             p.ProjectList.SetCell(PrjCol::NvName, last, "renamed");
             p.ProjectList.SetRow(last - 1, QStringList(p.ProjectList.ColCount(), "r"));
         }},
        {"Rows appended, filled, cut and removed above each other",
         [](TProject &p) {
             p.ProjectList.SetRowCount(10);
             p.ProjectList.SetCell(1, 9, "late");
             p.ProjectList.DeleteRow(5);
             p.ProjectList.DeleteRow(2);
             p.ProjectList.DeleteRow(6);
             p.ProjectList.ClearRow(1);
             const int r = p.ProjectList.AppendRow();
             p.ProjectList.SetCell(2, r, "x");
             p.ProjectList.ClearRow(r);
             p.ProjectList.SetRowCount(4);
             p.NvList.ClearColumn(0);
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
        enterScratchFolder();
        writeTestFile("SNVT.csv", kTestSnvt);
    }

    void undoRedo_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }
    void undoRedo()
    {
        QFETCH(int, index);
        TProject p = fixture();
        const TProject before = p;
        TChangeRecorder recorder(p);
        cases().at(index).change(p);
        const TProject after = p;
        QVERIFY(!difference(before, after).isEmpty());

        const TChangeList step = recorder.Take();
        QVERIFY(!step.IsEmpty());
        QVERIFY(!recorder.HasPending());
        for (int round = 0; round < 2; ++round) {
            recorder.Undo(step);
            QString d = difference(p, before);
            QVERIFY2(d.isEmpty(), qPrintable("undo: " + d));
            recorder.Redo(step);
            d = difference(p, after);
            QVERIFY2(d.isEmpty(), qPrintable("redo: " + d));
        }
        QVERIFY(!recorder.HasPending()); // a replay records nothing
    }

    // Every case as one step after the other on one project: undoing all of them in reverse
    // returns to the start, redoing them to the end; each intermediate state is met again.
    void stepsInSequence()
    {
        TProject p = fixture();
        TChangeRecorder recorder(p);
        QList<TProject> states {p};
        QList<TChangeList> steps;
        for (const TCase &c : cases()) {
            const QByteArray name(c.name);
            if (name.startsWith("Delete every") || name.startsWith("Remove every") || name.startsWith("Open")
                || name.startsWith("Accept NVs into"))
                continue; // they leave too few rows for the cases after them
            c.change(p);
            steps.append(recorder.Take());
            states.append(p);
        }
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            recorder.Undo(steps.at(i));
            const QString d = difference(p, states.at(i));
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("undo of step %1: %2").arg(i).arg(d)));
        }
        for (qsizetype i = 0; i < steps.size(); ++i) {
            recorder.Redo(steps.at(i));
            const QString d = difference(p, states.at(i + 1));
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("redo of step %1: %2").arg(i).arg(d)));
        }
    }

    // Changes made after the last step and not yet taken are undone before a replay, so that
    // undo still lands exactly on the state before the step.
    void pendingChangesGoBeforeAReplay()
    {
        TProject p = fixture();
        const TProject before = p;
        TChangeRecorder recorder(p);
        p.DeleteDevice(1);
        const TChangeList step = recorder.Take();
        p.ProjectList.SetCell(PrjCol::Mark, 1, Mark::Editing);
        p.LonSettings.Buffering = true;
        p.NvList.AppendRow();
        QVERIFY(recorder.HasPending());
        recorder.Undo(step);
        const QString d = difference(p, before);
        QVERIFY2(d.isEmpty(), qPrintable(d));

        p.ProjectList.SetCell(PrjCol::Mark, 2, Mark::Editing);
        recorder.RevertPending();
        QVERIFY(difference(p, before).isEmpty());
    }

    // The drawing rules and the edit mark are not recorded; a settings change is, when the step
    // is taken.
    void silentChangesAreNotRecorded()
    {
        TProject p = fixture();
        TChangeRecorder recorder(p);
        {
            TChangeRecorder::TSilentScope silent(p.ProjectList);
            p.ProjectList.SetCell(PrjCol::Mark, 2, Mark::Editing);
            p.ModbusSettings.IsMaster = true;
            p.ApplyRulesToAll();
        }
        QVERIFY(recorder.HasPending());
        const TChangeList settings = recorder.Take();
        QVERIFY(settings.HasSettingsChange());
        QCOMPARE(settings.CellChangeCount(1) + settings.CellChangeCount(2), 0);
        QVERIFY(!settings.OldModbus().IsMaster);
        QVERIFY(settings.NewModbus().IsMaster);
        p.ProjectList.SetCell(PrjCol::Address, 2, "5");
        QVERIFY(recorder.HasPending());
    }

    // A step keeps what it changed, not the tables: one cell of a 20,000-row list costs a few
    // hundred bytes, deleting a device of three rows little more than those rows.
    void stepHoldsOnlyWhatChanged()
    {
        TProject p;
        for (int i = 0; i < 20000; ++i)
            addRow(p.ProjectList, {"", QStringLiteral("Dev %1").arg(i % 100), "nv", QString::number(i)});
        addRow(p.DeviceList, {"", "Dev 7"});
        addRow(p.NvList, {"", "Dev 7", "nv", "1"});
        TChangeRecorder recorder(p);
        p.ProjectList.SetCell(PrjCol::Address, 12345, "100");
        const TChangeList edit = recorder.Take();
        QVERIFY2(edit.MemoryBytes() < 1000, qPrintable(QString::number(edit.MemoryBytes())));
        int table = -1, col = -1, row = -1;
        edit.SingleCell(table, col, row);
        QCOMPARE(QList<int>({table, col, row}), QList<int>({2, PrjCol::Address, 12345}));

        p.DeleteDevice(1); // 200 Project list rows of "Dev 7"
        const TChangeList removal = recorder.Take();
        QVERIFY2(removal.MemoryBytes() < 200 * 1500, qPrintable(QString::number(removal.MemoryBytes())));
    }

    // Rows removed top to bottom, as the delete cascade and Remove NV do, are one run that undo
    // puts back in one pass.
    void removalsFromTopToBottomAreOneRun()
    {
        TProject p = fixture();
        TChangeRecorder recorder(p);
        int current = 1;
        p.RemoveMarkedRows(current);
        const TChangeList step = recorder.Take();
        const auto &entries = step.Entries(2);
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().kind, TChangeList::TKind::RowsRemoved);
        QCOMPARE(entries.front().rows, QList<int>({2, 5, 9, 12}));
    }
};

QTEST_GUILESS_MAIN(TstChangeLog)
#include "tst_change_log.moc"
