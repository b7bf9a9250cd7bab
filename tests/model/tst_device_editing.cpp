#include "model/project.h"
#include "support/fake_outlets.h"

#include <QtTest>

static TDeviceFields fields(const QString &name, const QString &neuron = "0102030405AB")
{
    return {name, neuron, "1", "2", "desc " + name};
}

static QStringList column(const TProjectTable &t, int col)
{
    QStringList out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.append(t.Cell(col, r));
    return out;
}

// Devices A, B, C with NV list and Project list rows of each.
static TProject threeDevices()
{
    TProject p;
    FakeOutlets out;
    for (const QString name : {"A", "B", "C"})
        p.ApplyDevice(TDeviceDialogMode::Add, fields(name), 1, out);
    const QStringList nvOwners {"A", "B", "A", "C"};
    p.NvList.SetRowCount(int(nvOwners.size()) + 1);
    p.ProjectList.SetRowCount(int(nvOwners.size()) + 1);
    for (int i = 0; i < nvOwners.size(); ++i) {
        p.NvList.SetCell(NvCol::DeviceName, i + 1, nvOwners[i]);
        p.NvList.SetCell(NvCol::Idx, i + 1, QString::number(i));
        p.ProjectList.SetCell(PrjCol::DeviceName, i + 1, nvOwners[i]);
        p.ProjectList.SetCell(PrjCol::Idx, i + 1, QString::number(i));
    }
    return p;
}

class TstDeviceEditing : public QObject
{
    Q_OBJECT
private slots:
    void addFillsThenAppends()
    {
        TProject p;
        FakeOutlets out;
        QVERIFY(p.ApplyDevice(TDeviceDialogMode::Add, fields("A"), 1, out));
        QCOMPARE(p.DeviceList.RowCount(), 2);
        QCOMPARE(p.DeviceList.Row(1), QStringList({"", "A", "", "0102030405AB", "", "1", "2", "desc A"}));
        QVERIFY(p.ApplyDevice(TDeviceDialogMode::Add, fields("B"), 1, out));
        QCOMPARE(column(p.DeviceList, DevCol::DeviceName), QStringList({"A", "B"}));
        QVERIFY(out.errors.isEmpty());
    }

    void nameChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("error");
        const int add = int(TDeviceDialogMode::Add), save = int(TDeviceDialogMode::Save);
        QTest::newRow("empty name") << add << "" << 1 << "#E04\r\nSet a unique device name";
        QTest::newRow("add existing name")
            << add << "B" << 2 << "#E01\r\nDevice with name: B already exists in Device list";
        QTest::newRow("save onto another row's name")
            << save << "C" << 2 << "#E01\r\nDevice with name: C already exists in Device list";
        QTest::newRow("save own name unchanged") << save << "B" << 2 << "";
        QTest::newRow("case differs") << add << "b" << 1 << "";
        QTest::newRow("one blank is a name") << add << " " << 1 << "";
    }
    void nameChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(int, currentRow);
        QFETCH(QString, error);
        TProject p = threeDevices();
        const QStringList before = column(p.DeviceList, DevCol::DeviceName);
        FakeOutlets out;
        const bool ok = p.ApplyDevice(TDeviceDialogMode(mode), fields(name, "77"), currentRow, out);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QCOMPARE(out.errors, QStringList {error});
            QCOMPARE(column(p.DeviceList, DevCol::DeviceName), before);
        }
    }

    void saveWritesTheCurrentRowAndKeepsOtherCells()
    {
        TProject p = threeDevices();
        p.DeviceList.SetCell(DevCol::Mark, 2, "U");
        p.DeviceList.SetCell(DevCol::ProgramId, 2, "80:00:01:02:03:04:05:06");
        p.DeviceList.SetCell(DevCol::DomainId, 2, "2C");
        FakeOutlets out;
        QVERIFY(p.ApplyDevice(TDeviceDialogMode::Save, {"B", "", "999", "", "x"}, 2, out));
        QCOMPARE(p.DeviceList.Row(2), QStringList({"U", "B", "80:00:01:02:03:04:05:06", "", "2C", "999", "", "x"}));
    }

    void renameCascades()
    {
        TProject p = threeDevices();
        p.NvList.SetCell(NvCol::Access, 1, "R");
        FakeOutlets out;
        QVERIFY(p.ApplyDevice(TDeviceDialogMode::Save, fields("Z"), 1, out));
        QCOMPARE(column(p.DeviceList, DevCol::DeviceName), QStringList({"Z", "B", "C"}));
        QCOMPARE(column(p.NvList, NvCol::DeviceName), QStringList({"Z", "B", "Z", "C"}));
        QCOMPARE(column(p.ProjectList, PrjCol::DeviceName), QStringList({"Z", "B", "Z", "C"}));
        QCOMPARE(p.NvList.Cell(NvCol::Access, 1), QString("R"));
    }

    void renameWithEmptyNvListStillRenamesProjectList()
    {
        TProject p = threeDevices();
        p.NvList.SetRowCount(2);
        p.NvList.ClearRow(1);
        FakeOutlets out;
        QVERIFY(p.ApplyDevice(TDeviceDialogMode::Save, fields("Z"), 3, out));
        QCOMPARE(column(p.ProjectList, PrjCol::DeviceName), QStringList({"A", "B", "A", "Z"}));
    }

    void deleteCascades_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("nvOwners");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("first") << 1 << QStringList {"B", "C"} << QStringList {"B", "C"} << 1;
        QTest::newRow("middle: the next becomes current")
            << 2 << QStringList {"A", "C"} << QStringList {"A", "A", "C"} << 2;
        QTest::newRow("last: the new last is current")
            << 3 << QStringList {"A", "B"} << QStringList {"A", "B", "A"} << 2;
    }
    void deleteCascades()
    {
        QFETCH(int, row);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, nvOwners);
        QFETCH(int, currentAfter);
        TProject p = threeDevices();
        QCOMPARE(p.DeleteDevice(row), currentAfter);
        QCOMPARE(column(p.DeviceList, DevCol::DeviceName), devices);
        QCOMPARE(column(p.NvList, NvCol::DeviceName), nvOwners);
        QCOMPARE(column(p.ProjectList, PrjCol::DeviceName), nvOwners);
    }

    void deleteOnlyDeviceEmptiesItsLists()
    {
        TProject p;
        FakeOutlets out;
        p.ApplyDevice(TDeviceDialogMode::Add, fields("A"), 1, out);
        p.NvList.SetCell(NvCol::DeviceName, 1, "A");
        p.ProjectList.SetCell(PrjCol::DeviceName, 1, "A");
        QCOMPARE(p.DeleteDevice(1), 1);
        QVERIFY(p.DeviceList.IsEmpty());
        QVERIFY(p.NvList.IsEmpty());
        QVERIFY(p.ProjectList.IsEmpty());
    }

    void emptyNvListStopsTheCascade()
    {
        TProject p = threeDevices();
        p.NvList.SetRowCount(2);
        p.NvList.ClearRow(1);
        p.DeleteDevice(1);
        QCOMPARE(column(p.ProjectList, PrjCol::DeviceName), QStringList({"A", "B", "A", "C"}));
    }

    void deleteOnEmptyListDoesNothing()
    {
        TProject p;
        p.NvList.SetCell(NvCol::DeviceName, 1, "");
        QCOMPARE(p.DeleteDevice(1), 1);
        QCOMPARE(p.DeviceList.RowCount(), 2);
    }
};

QTEST_APPLESS_MAIN(TstDeviceEditing)
#include "tst_device_editing.moc"
