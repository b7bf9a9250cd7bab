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

class TstNvSelection : public QObject
{
    Q_OBJECT
private slots:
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
