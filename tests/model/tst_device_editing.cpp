/*
 * Tests Add and Save through applyDevice, and device deletion through deleteDevice, by checking
 * the three tables column by column afterwards. threeDevices adds devices A, B and C and gives the
 * NV list and the Project list four rows each, owned by A, B, A and C in that order, so renames
 * and deletions can be traced through both lists. The name checks are data driven: each row gives
 * the expected error text, or an empty text when the call must succeed. The deletion cases also
 * check the row that deleteDevice returns as the new current row.
 */
#include "model/project.h"
#include "support/fake_outlets.h"
#include "support/table_columns.h"

#include <QtTest>

static DeviceFields fields(const QString &name, const QString &neuron = "0102030405AB")
{
    return {name, neuron, "1", "2", "desc " + name};
}

// Devices A, B, C with NV list and Project list rows of each.
static Project threeDevices()
{
    Project p;
    FakeOutlets out;
    for (const QString name : {"A", "B", "C"})
        p.applyDevice(DeviceDialogMode::Add, fields(name), 1, out);
    const QStringList nvOwners {"A", "B", "A", "C"};
    // One row more than there are owners, because the entries start at row 1; the lists are sized
    // directly instead of through applyDevice.
    p.nvList.setRowCount(int(nvOwners.size()) + 1);
    p.projectList.setRowCount(int(nvOwners.size()) + 1);
    for (int i = 0; i < nvOwners.size(); ++i) {
        p.nvList.setCell(NvCol::DeviceName, i + 1, nvOwners[i]);
        p.nvList.setCell(NvCol::Idx, i + 1, QString::number(i));
        p.projectList.setCell(PrjCol::DeviceName, i + 1, nvOwners[i]);
        p.projectList.setCell(PrjCol::Idx, i + 1, QString::number(i));
    }
    return p;
}

class TstDeviceEditing : public QObject
{
    Q_OBJECT
private slots:
    void addFillsThenAppends()
    {
        Project p;
        FakeOutlets out;
        QVERIFY(p.applyDevice(DeviceDialogMode::Add, fields("A"), 1, out));
        QCOMPARE(p.deviceList.rowCount(), 2);
        // An empty project already has row 1 free, so the first Add fills it and the row count
        // stays 2. The neuron id lands in column 3, and columns 0, 2 and 4 stay blank.
        QCOMPARE(p.deviceList.row(1), QStringList({"", "A", "", "0102030405AB", "", "1", "2", "desc A"}));
        QVERIFY(p.applyDevice(DeviceDialogMode::Add, fields("B"), 1, out));
        QCOMPARE(columnCells(p.deviceList, DevCol::DeviceName), QStringList({"A", "B"}));
        QVERIFY(out.errors.isEmpty());
    }

    void nameChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("error");
        const int add = int(DeviceDialogMode::Add), save = int(DeviceDialogMode::Save);
        QTest::newRow("empty name") << add << "" << 1 << "#E04\r\nSet a unique device name";
        QTest::newRow("add existing name")
            << add << "B" << 2 << "#E01\r\nDevice with name: B already exists in Device list";
        QTest::newRow("save onto another row's name")
            << save << "C" << 2 << "#E01\r\nDevice with name: C already exists in Device list";
        // Saving row 2 under its own name is no duplicate. The name check tells "b" from "B", and
        // a single blank counts as a name.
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
        Project p = threeDevices();
        const QStringList before = columnCells(p.deviceList, DevCol::DeviceName);
        FakeOutlets out;
        const bool ok = p.applyDevice(DeviceDialogMode(mode), fields(name, "77"), currentRow, out);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QCOMPARE(out.errors, QStringList {error});
            // A rejected call leaves every name in the Device list as it was.
            QCOMPARE(columnCells(p.deviceList, DevCol::DeviceName), before);
        }
    }

    void saveWritesTheCurrentRowAndKeepsOtherCells()
    {
        Project p = threeDevices();
        p.deviceList.setCell(DevCol::Mark, 2, "U");
        p.deviceList.setCell(DevCol::ProgramId, 2, "80:00:01:02:03:04:05:06");
        p.deviceList.setCell(DevCol::DomainId, 2, "2C");
        FakeOutlets out;
        QVERIFY(p.applyDevice(DeviceDialogMode::Save, {"B", "", "999", "", "x"}, 2, out));
        // Save overwrites the name, neuron id, the two numbers and the description, and keeps the
        // mark, program id and domain id in columns 0, 2 and 4. The neuron id is written as given,
        // here empty.
        QCOMPARE(p.deviceList.row(2), QStringList({"U", "B", "80:00:01:02:03:04:05:06", "", "2C", "999", "", "x"}));
    }

    void renameCascades()
    {
        Project p = threeDevices();
        p.nvList.setCell(NvCol::Access, 1, "R");
        FakeOutlets out;
        QVERIFY(p.applyDevice(DeviceDialogMode::Save, fields("Z"), 1, out));
        QCOMPARE(columnCells(p.deviceList, DevCol::DeviceName), QStringList({"Z", "B", "C"}));
        QCOMPARE(columnCells(p.nvList, NvCol::DeviceName), QStringList({"Z", "B", "Z", "C"}));
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), QStringList({"Z", "B", "Z", "C"}));
        // Only device name cells are renamed; other NV cells such as Access stay.
        QCOMPARE(p.nvList.cell(NvCol::Access, 1), QString("R"));
    }

    void renameWithEmptyNvListStillRenamesProjectList()
    {
        Project p = threeDevices();
        p.nvList.setRowCount(2);
        p.nvList.clearRow(1);
        FakeOutlets out;
        // With the NV list empty, renaming C in row 3 still renames the Project list's last row.
        QVERIFY(p.applyDevice(DeviceDialogMode::Save, fields("Z"), 3, out));
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), QStringList({"A", "B", "A", "Z"}));
    }

    void deleteCascades_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("nvOwners");
        QTest::addColumn<int>("currentAfter");
        // The returned current row is the row after deletion: deleting row 2 moves C into row 2,
        // and deleting row 3 leaves B in row 2 as the new last row.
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
        Project p = threeDevices();
        QCOMPARE(p.deleteDevice(row), currentAfter);
        QCOMPARE(columnCells(p.deviceList, DevCol::DeviceName), devices);
        QCOMPARE(columnCells(p.nvList, NvCol::DeviceName), nvOwners);
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), nvOwners);
    }

    void deleteOnlyDeviceEmptiesItsLists()
    {
        Project p;
        FakeOutlets out;
        p.applyDevice(DeviceDialogMode::Add, fields("A"), 1, out);
        p.nvList.setCell(NvCol::DeviceName, 1, "A");
        p.projectList.setCell(PrjCol::DeviceName, 1, "A");
        // Deleting the only device returns row 1 and leaves all three lists with no entries.
        QCOMPARE(p.deleteDevice(1), 1);
        QVERIFY(p.deviceList.isEmpty());
        QVERIFY(p.nvList.isEmpty());
        QVERIFY(p.projectList.isEmpty());
    }

    void emptyNvListStopsTheCascade()
    {
        Project p = threeDevices();
        p.nvList.setRowCount(2);
        p.nvList.clearRow(1);
        p.deleteDevice(1);
        // With the NV list empty, deleting A leaves A's rows in the Project list in place.
        QCOMPARE(columnCells(p.projectList, PrjCol::DeviceName), QStringList({"A", "B", "A", "C"}));
    }

    void deleteOnEmptyListDoesNothing()
    {
        Project p;
        p.nvList.setCell(NvCol::DeviceName, 1, "");
        // On an empty Device list the call returns 1 and the list keeps its two rows.
        QCOMPARE(p.deleteDevice(1), 1);
        QCOMPARE(p.deviceList.rowCount(), 2);
    }
};

QTEST_APPLESS_MAIN(TstDeviceEditing)
#include "tst_device_editing.moc"
