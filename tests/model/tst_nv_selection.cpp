#include "model/errors.h"
#include "model/project.h"

#include <QtTest>

// NV list rows: {mark, device, idx, size}.
struct NvSpec
{
    QString mark, device, idx, size;
};

static void fillNvList(TProject &p, const QList<NvSpec> &rows)
{
    p.NvList.SetRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        const NvSpec &s = rows[i];
        p.NvList.SetCell(NvCol::Mark, r, s.mark);
        p.NvList.SetCell(NvCol::DeviceName, r, s.device);
        p.NvList.SetCell(NvCol::NvName, r, "nv" + s.idx);
        p.NvList.SetCell(NvCol::Idx, r, s.idx);
        p.NvList.SetCell(NvCol::Access, r, "W");
        p.NvList.SetCell(NvCol::Snvt, r, "SNVT_temp_p");
        p.NvList.SetCell(NvCol::SnvtId, r, "105");
        p.NvList.SetCell(NvCol::Format, r, "S16");
        p.NvList.SetCell(NvCol::Size, r, s.size);
        p.NvList.SetCell(NvCol::ScaleA, r, "1");
        p.NvList.SetCell(NvCol::ScaleB, r, "-2");
        p.NvList.SetCell(NvCol::ScaleC, r, "0");
        p.NvList.SetCell(NvCol::Description, r, "doc " + s.idx);
    }
}

static QStringList column(const TProjectTable &t, int col)
{
    QStringList out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.append(t.Cell(col, r));
    return out;
}

// Accept NV and Remove NV as the rules state them, step by step: every marked NV compared with every
// Project list row, every removal searching again from the top. The model must end where these end.
static void steppedAccept(TProject &p)
{
    TProjectTable &nv = p.NvList;
    TProjectTable &prj = p.ProjectList;
    for (int r = 1; r < nv.RowCount(); ++r) {
        if (nv.Cell(NvCol::Mark, r) != "B")
            continue;
        bool present = false;
        for (int q = 1; q < prj.RowCount() && !present; ++q)
            present = prj.Cell(PrjCol::DeviceName, q) == nv.Cell(NvCol::DeviceName, r)
                && prj.Cell(PrjCol::Idx, q) == nv.Cell(NvCol::Idx, r);
        if (present)
            continue;
        const int t = prj.RowForNewEntry();
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            prj.SetCell(c, t, nv.Cell(c, r));
        prj.SetCell(PrjCol::SlaveNo, t, "1");
        prj.SetCell(PrjCol::MbFormat, t, "RAW");
        prj.SetCell(PrjCol::TypeReg, t, "HOLDING");
        const int size = StrToInt(nv.Cell(NvCol::Size, r));
        prj.SetCell(PrjCol::Registers, t, QString::number(size % 2 + size / 2));
        prj.SetCell(PrjCol::Mul, t, "x1");
        prj.SetCell(PrjCol::Div, t, "/1");
        prj.SetCell(PrjCol::Description, t, nv.Cell(NvCol::Description, r));
        nv.SetCell(NvCol::Mark, r, "G");
    }
}

static void steppedRemove(TProject &p, int &currentRow)
{
    TProjectTable &nv = p.NvList;
    TProjectTable &prj = p.ProjectList;
    for (;;) {
        const QList<int> marked = prj.FindRows(PrjCol::Mark, "R");
        if (marked.isEmpty())
            break;
        const int q = marked.first();
        for (int r = 1; r < nv.RowCount(); ++r) {
            if (nv.Cell(NvCol::DeviceName, r) == prj.Cell(PrjCol::DeviceName, q)
                && nv.Cell(NvCol::Idx, r) == prj.Cell(PrjCol::Idx, q)) {
                nv.SetCell(NvCol::Mark, r, QString());
                break;
            }
        }
        prj.ClearRow(q);
        prj.DeleteRow(q);
    }
    currentRow = qBound(1, currentRow, prj.RowCount() - 1);
}

static QList<QStringList> rowsOf(const TProjectTable &t)
{
    QList<QStringList> rows;
    for (int r = 0; r < t.RowCount(); ++r)
        rows.append(t.Row(r));
    return rows;
}

// A random project over few devices and indexes, so that NVs repeat within and across the lists,
// with blank rows, rows of blanks only, empty names and indexes, and every kind of mark.
static TProject randomProject(QRandomGenerator &rng, int nvRows, int projectRows)
{
    static const QStringList devices {"A", "B", "a", "", " "};
    static const QStringList nvMarks {"B", "B", "B", "G", "", "x"};
    static const QStringList prjMarks {"R", "R", "", "E", "!", "r"};
    const auto pick = [&rng](const QStringList &list) { return list.at(rng.bounded(int(list.size()))); };
    TProject p;
    QList<NvSpec> nvs;
    for (int i = 0; i < nvRows; ++i) {
        const QString idx = rng.bounded(6) == 0 ? QString() : QString::number(rng.bounded(8));
        nvs.append({pick(nvMarks), pick(devices), idx, rng.bounded(40) == 0 ? "big" : QString::number(rng.bounded(6))});
    }
    fillNvList(p, nvs);
    if (nvRows > 0 && rng.bounded(4) == 0)
        p.NvList.ClearRow(1 + rng.bounded(nvRows));
    p.ProjectList.SetRowCount(qMax(projectRows, 1) + 1);
    for (int r = 1; r <= projectRows; ++r) {
        p.ProjectList.SetCell(PrjCol::Mark, r, pick(prjMarks));
        p.ProjectList.SetCell(PrjCol::DeviceName, r, pick(devices));
        p.ProjectList.SetCell(PrjCol::Idx, r, QString::number(rng.bounded(8)));
        p.ProjectList.SetCell(PrjCol::Address, r, QString::number(r));
    }
    if (projectRows == 0 && rng.bounded(2) == 0)
        p.ProjectList.SetCell(PrjCol::DeviceName, 1, " "); // empty, yet with a name of one blank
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
        QRandomGenerator rng(quint32(nvRows * 101 + projectRows));
        for (int round = 0; round < 200; ++round) {
            const TProject start = randomProject(rng, nvRows, projectRows);
            TProject model = start;
            TProject stepped = start;
            bool modelThrew = false;
            bool steppedThrew = false;
            try {
                model.AcceptMarkedNvs();
            } catch (const EConvertError &) {
                modelThrew = true;
            }
            try {
                steppedAccept(stepped);
            } catch (const EConvertError &) {
                steppedThrew = true;
            }
            QCOMPARE(modelThrew, steppedThrew);
            QCOMPARE(rowsOf(model.ProjectList), rowsOf(stepped.ProjectList));
            QCOMPARE(rowsOf(model.NvList), rowsOf(stepped.NvList));

            TProject removeModel = start;
            TProject removeStepped = start;
            const int current = 1 + rng.bounded(qMax(projectRows, 1) + 1);
            int modelRow = current;
            int steppedRow = current;
            removeModel.RemoveMarkedRows(modelRow);
            steppedRemove(removeStepped, steppedRow);
            QCOMPARE(rowsOf(removeModel.ProjectList), rowsOf(removeStepped.ProjectList));
            QCOMPARE(rowsOf(removeModel.NvList), rowsOf(removeStepped.NvList));
            QCOMPARE(modelRow, steppedRow);
        }
    }

    void acceptWritesTheDefaultMapping()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "7", "3"}});
        p.AcceptMarkedNvs();
        QCOMPARE(p.ProjectList.RowCount(), 2);
        const QStringList expected {"",  "Dev", "nv7", "7",       "W", "SNVT_temp_p", "105", "S16", "3",    "1", "-2",
                                    "0", "1",   "RAW", "HOLDING", "",  "2",           "x1",  "/1",  "doc 7"};
        QCOMPARE(p.ProjectList.Row(1), expected);
        QCOMPARE(p.NvList.Cell(NvCol::Mark, 1), QString("G"));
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
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", size}});
        p.AcceptMarkedNvs();
        QCOMPARE(p.ProjectList.Cell(PrjCol::Registers, 1), registers);
    }

    void acceptOnlyMarkedAndNotPresent()
    {
        TProject p;
        fillNvList(p,
                   {{"", "Dev", "1", "2"},
                    {"B", "Dev", "2", "2"},
                    {"G", "Dev", "3", "2"},
                    {"B", "Other", "2", "2"},
                    {"B", "Dev", "2", "4"}}); // the last repeats (Dev, 2): skipped within the same run
        p.AcceptMarkedNvs();
        QCOMPARE(column(p.ProjectList, PrjCol::Idx), QStringList({"2", "2"}));
        QCOMPARE(column(p.ProjectList, PrjCol::DeviceName), QStringList({"Dev", "Other"}));
        QCOMPARE(column(p.NvList, NvCol::Mark), QStringList({"", "G", "G", "G", "B"}));

        // A second press adds nothing: accepted NVs are "G".
        p.AcceptMarkedNvs();
        QCOMPARE(p.ProjectList.RowCount(), 3);
    }

    void acceptAppendsToANonEmptyList()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", "2"}});
        p.AcceptMarkedNvs();
        fillNvList(p, {{"G", "Dev", "1", "2"}, {"B", "Dev", "9", "2"}});
        p.AcceptMarkedNvs();
        QCOMPARE(column(p.ProjectList, PrjCol::Idx), QStringList({"1", "9"}));
    }

    void acceptStopsAtABadSize()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "big"}, {"B", "Dev", "3", "2"}});
        QVERIFY_THROWS_EXCEPTION(EConvertError, p.AcceptMarkedNvs());
        QCOMPARE(column(p.NvList, NvCol::Mark), QStringList({"G", "B", "B"}));
        QCOMPARE(p.ProjectList.RowCount(), 3);
        QCOMPARE(p.ProjectList.Cell(PrjCol::TypeReg, 2), QString("HOLDING"));
        QCOMPARE(p.ProjectList.Cell(PrjCol::Registers, 2), QString());
    }

    void removeFreesTheNv()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}, {"B", "Dev", "3", "2"}});
        p.AcceptMarkedNvs();
        p.ProjectList.SetCell(PrjCol::Mark, 1, "R");
        p.ProjectList.SetCell(PrjCol::Mark, 3, "R");
        p.ProjectList.SetCell(PrjCol::Mark, 2, "E"); // any other mark counts as not chosen
        int current = 3;
        p.RemoveMarkedRows(current);
        QCOMPARE(column(p.ProjectList, PrjCol::Idx), QStringList({"2"}));
        QCOMPARE(column(p.NvList, NvCol::Mark), QStringList({"", "G", ""}));
        QCOMPARE(current, 1);

        // Freed NVs are marked again and accepted again.
        p.NvList.SetCell(NvCol::Mark, 1, "B");
        p.AcceptMarkedNvs();
        QCOMPARE(column(p.ProjectList, PrjCol::Idx), QStringList({"2", "1"}));
    }

    void removeAllLeavesAnEmptyList()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}});
        p.AcceptMarkedNvs();
        p.ProjectList.SetCell(PrjCol::Mark, 1, "R");
        p.ProjectList.SetCell(PrjCol::Mark, 2, "R");
        int current = 2;
        p.RemoveMarkedRows(current);
        QCOMPARE(p.ProjectList.RowCount(), 2);
        QVERIFY(p.ProjectList.IsEmpty());
        QCOMPARE(p.LonVariableCount(), 0);
        QCOMPARE(p.ModbusRegisterCount(), 0);
    }

    void removeWithoutMatchingNvAndKeepsCurrentRow()
    {
        TProject p;
        fillNvList(p, {{"B", "Dev", "1", "2"}, {"B", "Dev", "2", "2"}, {"B", "Dev", "3", "2"}, {"B", "Dev", "4", "2"}});
        p.AcceptMarkedNvs();
        p.NvList.SetRowCount(2);
        p.NvList.ClearRow(1); // the NVs are gone from the NV list
        p.ProjectList.SetCell(PrjCol::Mark, 1, "R");
        int current = 2;
        p.RemoveMarkedRows(current);
        QCOMPARE(column(p.ProjectList, PrjCol::Idx), QStringList({"2", "3", "4"}));
        QCOMPARE(current, 2);
    }
};

QTEST_APPLESS_MAIN(TstNvSelection)
#include "tst_nv_selection.moc"
