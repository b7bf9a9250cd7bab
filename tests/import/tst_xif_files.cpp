/*
 * Imports whole XIF files end to end, each into device 1 of a fresh project with the shipped
 * SNVT.csv as the table, and compares the result with known rows. realDevices takes device files
 * from KORVEX_FIXTURES_DIR; examples takes the files under examples/xif in the source tree.
 * importAndCheck does the import, checks status text, Program ID, row count and the chosen rows,
 * then rechecks every row against a freshly loaded table. devicesOneAfterAnother imports two files
 * into two devices of one project with one importer.
 */
#include "xif_test_util.h"

#include "import/snvt_table.h"
#include "model/errors.h"
#include "support/external_data.h"
#include "support/fake_outlets.h"

#include <QDir>

// Imports every XIF file a user is likely to meet: the real devices' files (kept outside the
// repository, in KORVEX_FIXTURES_DIR) and our own examples, all typed through the shipped SNVT.csv.

static QString sourceDir()
{
    // Reads KORVEX_SOURCE_DIR, the folder expected to hold SNVT.csv and examples/xif.
    return qEnvironmentVariable("KORVEX_SOURCE_DIR");
}

using RowChecks = QMap<int, QString>; // NV list row -> "name|idx|access|snvt|snvtId|format|size|A|B|C|description"

class TstXifFiles : public QObject
{
    Q_OBJECT

private slots:
    void realDevices_data();
    void realDevices();
    void examples_data();
    void examples();
    void devicesOneAfterAnother();

private:
    // Adds one data row named after the file, whose path is resolved under xif/ in the fixtures
    // folder.
    void addRealDevice(const char *file, const char *pid, int records, const RowChecks &checks);
    void importAndCheck(const QString &path, const QString &pid, int rows, const RowChecks &checks);
};

void TstXifFiles::addRealDevice(const char *file, const char *pid, int records, const RowChecks &checks)
{
    QTest::newRow(file) << fixturePath(QStringLiteral("xif/") + QLatin1String(file)) << QString(pid) << records
                        << checks;
}

void TstXifFiles::realDevices_data()
{
    KORVEX_REQUIRE_EXTERNAL_DATA("KORVEX_FIXTURES_DIR");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("rows");
    QTest::addColumn<RowChecks>("checks");

    // records is the number of NV rows expected; each check maps a 1-based NV list row to its
    // cells joined by |, with an empty last part where the file gives no description.
    addRealDevice("danfoss_vlt_fc100.xif", "80:00:08:3C:0A:84:04:11", 54,
                  {{1, "nviRequest|0|W|SNVT_obj_request|92|STRUCT|3|1|0|0|"},
                   {14, "nviParamRequest|13|W|NONSTANDARD|0|STRUCT|8|1|0|0|"},
                   {54, "nvoTempMtr|53|R|SNVT_lev_cont|21|U8|1|5|-1|0|"}});
    addRealDevice("honeywell_xl10_vav2.xif", "80:00:0C:50:0A:03:04:03", 47,
                  {{22, "nciDeviceName|21|W|NONSTANDARD|0|UCHAR|18|1|0|0|"},
                   {24, "nviInUse|23|W|NONSTANDARD|0|U16|2|1|0|0|"},
                   {47, "nciSetPts|46|W|SNVT_temp_setpt|106|STRUCT|12|1|0|0|"}});
    addRealDevice("honeywell_xl10_chc1.xif", "80:00:0C:50:14:03:04:16", 56,
                  {{2, "nvoStatus|1|R|SNVT_obj_status|93|STRUCT|6|1|0|0|ObjStatus"},
                   {56, "nvoSpaceDewPt|55|R|SNVT_temp_p|105|S16|2|1|-2|0|SpaceDewpoint"}});
    addRealDevice("tac_xenta_x450aw01.xif", "80:00:13:05:0A:06:04:01", 52,
                  {{1, "nviRequest|0|W|SNVT_obj_request|92|STRUCT|3|1|0|0|"},
                   {52, "nciOfflineVal2|51|W|SNVT_lev_percent|81|S16|2|5|-3|0|"}});
    addRealDevice(
        "echelon_vav_sim.xif", "90:00:01:55:02:04:04:02", 16,
        {{15, "nvoVersion|14|R|SNVT_version|220|STRUCT|3|1|0|0|"}, {16, "nviDispF|15|W|SNVT_count|8|U16|2|1|0|0|"}});
    addRealDevice(
        "aguegu_cover.xif", "90:00:00:46:00:04:04:07", 14,
        {{2, "nvoStatus|1|R|SNVT_obj_status|93|STRUCT|6|1|0|0|"}, {14, "nvoOpenCount|13|R|SNVT_count|8|U16|2|1|0|0|"}});
}

void TstXifFiles::realDevices()
{
    QFETCH(QString, path);
    QFETCH(QString, pid);
    QFETCH(int, rows);
    QFETCH(RowChecks, checks);
    // Fails with a message naming the path when the fixtures folder lacks a file, instead of a
    // file-open error from the import.
    QVERIFY2(QFileInfo::exists(path), qPrintable(path + " is missing from the fixtures"));
    importAndCheck(path, pid, rows, checks);
}

void TstXifFiles::examples_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("rows");
    QTest::addColumn<RowChecks>("checks");

    const QString dir = sourceDir() + "/examples/xif/";
    // Rows 4 and 6 show an array: each element gets its own row, named with [k], its own index,
    // and the shared description.
    QTest::newRow("room controller")
        << dir + "room_controller.xif"
        << "80:00:0A:51:0C:04:04:10" << 9
        << RowChecks {
               {1, "nviSpaceTemp|0|W|SNVT_temp_p|105|S16|2|1|-2|0|Space temperature from a wall sensor"},
               {3, "nviSetpoint|2|W|SNVT_temp_p|105|S16|2|1|-2|0|Setpoint"},
               {4, "nvoValveStage[0]|3|R|SNVT_lev_percent|81|S16|2|5|-3|0|Valve stage position"},
               {6, "nvoValveStage[2]|5|R|SNVT_lev_percent|81|S16|2|5|-3|0|Valve stage position"},
               {7, "nvoUnitStatus|6|R|NONSTANDARD|0|STRUCT|6|1|0|0|Unit status: mode word and four status bytes"},
               {8, "nciFlags|7|W|NONSTANDARD|0|STRUCT|1|1|0|0|Option flags"},
               {9, "nvoOccupancy|8|R|SNVT_occupancy|109|ENUM|1|1|0|0|"}};
    // Row 9 shows that a ; at the end of a description stays in the cell.
    QTest::newRow("energy meter")
        << dir + "energy_meter.xif"
        << "80:00:0A:52:0A:04:04:21" << 9
        << RowChecks {{3, "nvoPhaseVolt[2]|2|R|SNVT_volt|44|S16|2|1|-1|0|Phase voltage L1 to L3"},
                      {4, "nvoPhaseAmp[0]|3|R|SNVT_amp|1|S16|2|1|-1|0|Phase current L1 to L3"},
                      {8, "nvoEnergy|7|R|SNVT_elec_kwh_l|146|S32|4|1|-1|0|"},
                      {9, "nviResetEnergy|8|W|SNVT_switch|95|STRUCT|2|1|0|0|Write 1 to reset the energy counter;"}};
    QTest::newRow("valve actuator") << dir + "valve_actuator.xif"
                                    << "80:00:0A:53:0B:04:04:02" << 4
                                    << RowChecks {
                                           {2, "nvoValveFeedback|1|R|SNVT_lev_percent|81|S16|2|5|-3|0|Valve feedback"},
                                           {3, "nvoTrim|2|R|NONSTANDARD|0|S8|1|1|0|0|Zero-point trim"},
                                           {4, "nvoLabel|3|R|NONSTANDARD|0|STRUCT|12|1|0|0|Actuator label text"}};
}

void TstXifFiles::examples()
{
    QFETCH(QString, path);
    QFETCH(QString, pid);
    QFETCH(int, rows);
    QFETCH(RowChecks, checks);
    importAndCheck(path, pid, rows, checks);
}

void TstXifFiles::importAndCheck(const QString &path, const QString &pid, int rows, const RowChecks &checks)
{
    const QString snvtPath = sourceDir() + "/SNVT.csv";
    Project p = projectWithDevices();
    FakeOutlets out;
    // A KorvexError becomes a test failure showing its message, which starts with the file and
    // line at fault.
    try {
        QVERIFY(XifImporter(p, out).importFile(path, 1, snvtPath));
    } catch (const KorvexError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY2(out.errors.isEmpty(), qPrintable(out.errors.join('\n')));
    // The status text names only the file name, not the path it was loaded from.
    QCOMPARE(out.lastStatus(), "File " + QFileInfo(path).fileName() + " uploaded successfully");
    QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 1), pid);

    const QStringList got = nvRows(p.nvList);
    QCOMPARE(got.size(), rows);
    // Row 0 is no NV row, so rowCount() is the number of data rows plus one.
    QCOMPARE(p.nvList.rowCount(), rows + 1);
    // Check keys are 1-based rows while got is a 0-based list, hence key - 1.
    for (auto it = checks.cbegin(); it != checks.cend(); ++it)
        QCOMPARE(got.at(it.key() - 1), it.value());

    // Every row's type is the SNVT.csv record of its index.
    SnvtTable snvt;
    // A separate load of the same table, used to recheck every row and not only the chosen ones:
    // name and scale A must match the record of the row's SNVT id.
    QVERIFY(snvt.load(snvtPath));
    for (int r = 1; r < p.nvList.rowCount(); ++r) {
        const SnvtEntry e = snvt.entry(toInt(p.nvList.cell(NvCol::SnvtId, r)));
        QCOMPARE(p.nvList.cell(NvCol::Snvt, r), e.name);
        QCOMPARE(p.nvList.cell(NvCol::ScaleA, r), e.scaleA);
        QVERIFY(p.nvList.cell(NvCol::Access, r) == "R" || p.nvList.cell(NvCol::Access, r) == "W");
        // For NONSTANDARD rows format and size come from the file itself, as the UCHAR 18 and S8
        // rows above show, so they are compared with the table only for other types.
        if (e.name != "NONSTANDARD") {
            QCOMPARE(p.nvList.cell(NvCol::Format, r), e.format);
            QCOMPARE(p.nvList.cell(NvCol::Size, r), e.size);
        }
    }
}

void TstXifFiles::devicesOneAfterAnother()
{
    // Two devices of a project, imported in turn: each keeps its own rows, in file order.
    const QString dir = sourceDir() + "/examples/xif/";
    Project p = projectWithDevices();
    // Names device row 2 so it can be imported into; device 1 keeps the name Dev that findRows
    // below looks for.
    p.deviceList.setCell(DevCol::DeviceName, 2, "Meter");
    FakeOutlets out;
    XifImporter importer(p, out);
    // canImport() is true for a device before its import and, as checked at the end, false for
    // each once it has been imported.
    QVERIFY(importer.canImport(1));
    QVERIFY(importer.importFile(dir + "valve_actuator.xif", 1, sourceDir() + "/SNVT.csv"));
    QVERIFY(importer.canImport(2));
    QVERIFY(importer.importFile(dir + "energy_meter.xif", 2, sourceDir() + "/SNVT.csv"));
    // One row 0 plus the actuator's 4 rows and the meter's 9: the second import appends after the
    // first, so the meter's first row is row 5.
    QCOMPARE(p.nvList.rowCount(), 1 + 4 + 9);
    QCOMPARE(p.nvList.findRows(NvCol::DeviceName, "Dev"), (QList<int> {1, 2, 3, 4}));
    QCOMPARE(p.nvList.cell(NvCol::NvName, 5), "nvoPhaseVolt[0]");
    QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 2), "80:00:0A:52:0A:04:04:21");
    QVERIFY(!importer.canImport(1));
    QVERIFY(!importer.canImport(2));
}

QTEST_GUILESS_MAIN(TstXifFiles)
#include "tst_xif_files.moc"
