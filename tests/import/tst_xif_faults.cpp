/*
 * Feeds XifImporter broken or oversized input and expects a KorvexError whose message starts with
 * the file name and the 1-based line of the fault, with the project left as it was. Each record
 * test puts a good record before the faulty one, so the rollback must drop rows already completed
 * in the same import, not only a half-filled one, while an NV row of another device survives. The
 * row-limit rows probe both sides of XifImporter::kMaxNvRows; the last tests cover paths that
 * cannot be opened and a windows-1252 file with CR LF and an end-of-file mark.
 */
#include "xif_test_util.h"

#include "model/errors.h"
#include "support/fake_outlets.h"

// A good record that precedes the faulty one, so that a completed row exists when the fault hits.
static const QStringList kGoodRecord {"VAR nvoGood 0 0 0 0", "0 1 63 1 0", "*", "1 * 1"};
// Lines 0-4 are the header and the Program ID; kGoodRecord is lines 5-8; the faulty record
// starts at line 9, 1-based line 10.
constexpr int kFaultyRecordLine = 10;

// The project every fault test starts from: the device without a Program ID, and an NV row of
// another device that must come through untouched.
static Project startProject()
{
    Project p = projectWithDevices();
    // Row 1 belongs to a device named Other, so an import into device 1 must put its rows beside
    // it and a rollback must leave this row as it is.
    p.nvList.setCell(NvCol::DeviceName, 1, "Other");
    p.nvList.setCell(NvCol::NvName, 1, "nvoKept");
    p.nvList.setCell(NvCol::Idx, 1, "4");
    return p;
}

class TstXifFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void malformedRecordRestoresNvList_data();
    void malformedRecordRestoresNvList();
    void programIdLineMissing();
    void nvListRowLimit_data();
    void nvListRowLimit();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();
    void fileEncodingAndEndMark();
};

void TstXifFaults::initTestCase()
{
    enterScratchFolder();
    // Written once for all tests, in the scratch folder; the imports below pass no table location
    // and are expected to find this file there.
    writeTestFile("SNVT.csv", kTestSnvt);
}

void TstXifFaults::malformedRecordRestoresNvList_data()
{
    QTest::addColumn<QStringList>("faulty"); // the faulty record's lines, from its first
    QTest::addColumn<int>("line");           // 1-based line the error names
    QTest::addColumn<QString>("what");       // part of the error text

    // v is the VAR line of the faulty record; an expected line is v plus the offset of the line at
    // fault, or one past the last line when the file ends early.
    const int v = kFaultyRecordLine;
    const QString dir = "0 1 63 0 0";
    // A record is a VAR line, a direction line, a documentation line and a type line, followed by
    // as many field lines as the type line's count; a missing one is reported where it should be,
    // with "file ends".
    QTest::newRow("direction line missing") << QStringList {"VAR nv 1 0 0 0"} << v + 1 << "file ends";
    QTest::newRow("documentation line missing") << QStringList {"VAR nv 1 0 0 0", dir} << v + 2 << "file ends";
    QTest::newRow("documentation line empty") << QStringList {"VAR nv 1 0 0 0", dir, ""} << v + 2 << "empty";
    QTest::newRow("type line missing") << QStringList {"VAR nv 1 0 0 0", dir, "*"} << v + 3 << "file ends";
    // A documentation line opening with a quote runs on over later lines until the quote closes;
    // here it never does, so the fault lies one past the last line, at v + 4.
    QTest::newRow("documentation runs to the end")
        << QStringList {"VAR nv 1 0 0 0", dir, "\"@1|1;text", "\"more"} << v + 4 << "file ends";
    // Word numbers count from 1: the VAR line needs six words, the direction line at least four,
    // the type line three and a field line five.
    QTest::newRow("element count word missing") << QStringList {"VAR nv 1 0 0"} << v << "word 6";
    QTest::newRow("direction word missing") << QStringList {"VAR nv 1 0 0 0", "0 1 63"} << v + 1 << "word 4";
    QTest::newRow("NV index not a number")
        << QStringList {"VAR nv 1x 0 0 0", dir, "*", "1 * 1"} << v << "'1x' is not a valid integer value";
    QTest::newRow("element count not a number")
        << QStringList {"VAR nv 1 0 0 three", dir, "*", "1 * 1"} << v << "'three' is not a valid integer value";
    QTest::newRow("SNVT index not a number")
        << QStringList {"VAR nv 1 0 0 0", dir, "*", "x1 * 1"} << v + 3 << "'x1' is not a valid integer value";
    QTest::newRow("type line empty") << QStringList {"VAR nv 1 0 0 0", dir, "*", ""} << v + 3
                                     << "'' is not a valid integer value";
    // Index 4 has no record in the test table; the message names both the index and the table
    // file.
    QTest::newRow("SNVT index past the table")
        << QStringList {"VAR nv 1 0 0 0", dir, "*", "4 * 1"} << v + 3 << "SNVT index 4 has no record in SNVT.csv";
    QTest::newRow("negative SNVT index") << QStringList {"VAR nv 1 0 0 0", dir, "*", "-1 * 1"} << v + 3
                                         << "SNVT index -1";
    QTest::newRow("field count word missing") << QStringList {"VAR nv 1 0 0 0", dir, "*", "0 *"} << v + 3 << "word 3";
    QTest::newRow("field count not a number")
        << QStringList {"VAR nv 1 0 0 0", dir, "*", "0 * n"} << v + 3 << "'n' is not a valid integer value";
    // The count 2 on the type line asks for two field lines but only one follows, so the fault is
    // at v + 5.
    QTest::newRow("field line missing") << QStringList {"VAR nv 1 0 0 0", dir, "*", "0 * 2", "2 0 0 1 0"} << v + 5
                                        << "file ends";
    QTest::newRow("field line word missing")
        << QStringList {"VAR nv 1 0 0 0", dir, "*", "0 * 1", "2 0 0 1"} << v + 4 << "word 5";
    QTest::newRow("unused field word not a number") << QStringList {"VAR nv 1 0 0 0", dir, "*", "0 * 1", "2 z 0 1 0"}
                                                    << v + 4 << "'z' is not a valid integer value";
    // The array record spans lines v to v + 3 and is complete; the next record fails at v + 7 on
    // SNVT index 7, and every row of the array must be rolled back with it.
    QTest::newRow("array element row then a fault")
        << QStringList {"VAR arr 1 0 0 4", dir, "*", "1 * 1", "VAR nv 9 0 0 0", dir, "*", "7 * 1"} << v + 7
        << "SNVT index 7";
}

void TstXifFaults::malformedRecordRestoresNvList()
{
    QFETCH(QStringList, faulty);
    QFETCH(int, line);
    QFETCH(QString, what);

    Project p = startProject();
    const Project before = p;
    FakeOutlets out;
    try {
        // Arguments are the file's lines, the name used in messages, and the device row that
        // receives the Program ID.
        XifImporter(p, out).import(xifLines(kGoodRecord + faulty), "dir/bad.xif", 1);
        QFAIL("a malformed record was imported");
    } catch (const KorvexError &e) {
        const QString where = QString("dir/bad.xif, line %1: ").arg(line);
        QVERIFY2(e.message().startsWith(where), qPrintable(e.message()));
        QVERIFY2(e.message().contains(what), qPrintable(e.message()));
    }
    // No half-filled row, no completed row of the faulty file: the list as before.
    QVERIFY(sameTable(p.nvList, before.nvList));
    // The Program ID taken before the records were read stays.
    QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 1), kPid);
    // A failed import reports nothing through the outlets: the exception is the only report.
    QVERIFY(out.statusTexts.isEmpty());
    QVERIFY(out.errors.isEmpty());
}

void TstXifFaults::programIdLineMissing()
{
    Project p = startProject();
    const Project before = p;
    FakeOutlets out;
    try {
        XifImporter(p, out).import({"File: short.xif", "", ""}, "short.xif", 1);
        QFAIL("a file without a Program ID line was imported");
    } catch (const KorvexError &e) {
        QVERIFY2(e.message().startsWith("short.xif, line 5: "), qPrintable(e.message()));
    }
    QVERIFY(sameTable(p.deviceList, before.deviceList));
    QVERIFY(sameTable(p.nvList, before.nvList));
    QVERIFY(out.errors.isEmpty());
}

void TstXifFaults::nvListRowLimit_data()
{
    QTest::addColumn<int>("rowsBefore"); // data rows in the NV list before; the last one is blank
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<bool>("accepted");

    const int max = XifImporter::kMaxNvRows;
    // 2147483647 is the largest int; a count that large must be refused with the same message as
    // any other count past the limit.
    QTest::newRow("element count beyond any list") << 1 << "VAR nv 0 0 0 2147483647" << false;
    QTest::newRow("element count 65536 into an empty list") << 1 << "VAR nv 0 0 0 65536" << false;
    // With max - 5 data rows the blank one is row max - 5; six elements fill it and rows up to
    // max, so the last row is max and named nv[5], while seven would need row max + 1.
    QTest::newRow("array filling the list exactly") << max - 5 << "VAR nv 0 0 0 6" << true;
    QTest::newRow("array one row too many") << max - 5 << "VAR nv 0 0 0 7" << false;
    // max + 1 data rows put the blank last row at index max + 1, already past the limit, so even a
    // single NV cannot go in.
    QTest::newRow("single NV into a full list") << max + 1 << "VAR nv 0 0 0 0" << false;
}

void TstXifFaults::nvListRowLimit()
{
    QFETCH(int, rowsBefore);
    QFETCH(QString, firstLine);
    QFETCH(bool, accepted);

    Project p = projectWithDevices();
    // One more than rowsBefore because row 0 is no data row, as the counts checked in
    // tst_xif_files (rows + 1) show.
    p.nvList.setRowCount(rowsBefore + 1);
    // Rows of another device above the blank last row, which the import fills first.
    for (int r = 1; r < rowsBefore; ++r)
        p.nvList.setCell(NvCol::DeviceName, r, "Other");
    const int rowsBeforeImport = p.nvList.rowCount();
    FakeOutlets out;
    const QStringList lines = xifLines({firstLine, "0 1 63 1", "*", "1 * 1"});
    if (accepted) {
        QVERIFY(XifImporter(p, out).import(lines, "big.xif", 1));
        QCOMPARE(p.nvList.rowCount() - 1, XifImporter::kMaxNvRows);
        QCOMPARE(p.nvList.cell(NvCol::NvName, p.nvList.rowCount() - 1), "nv[5]");
        return;
    }
    try {
        XifImporter(p, out).import(lines, "big.xif", 1);
        QFAIL("the NV list grew past its limit");
    } catch (const KorvexError &e) {
        QVERIFY2(e.message().startsWith("big.xif, line 6: "), qPrintable(e.message()));
        QVERIFY2(e.message().contains("65535"), qPrintable(e.message()));
    }
    // On refusal the list keeps its size and its blank last row.
    QCOMPARE(p.nvList.rowCount(), rowsBeforeImport);
    QVERIFY(p.nvList.isBlankRow(p.nvList.rowCount() - 1));
}

void TstXifFaults::fileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << "nowhere/missing.xif";
    QTest::newRow("folder") << "a-folder.xif";
}

void TstXifFaults::fileThatCannotBeOpened()
{
    QFETCH(QString, path);
    // Made for both rows; the missing-file path has a folder part that does not exist.
    QDir().mkpath("a-folder.xif");
    Project p = startProject();
    const Project before = p;
    FakeOutlets out;
    try {
        // importFile() opens the file itself, and a path it cannot open must raise FileError
        // before any list is touched.
        XifImporter(p, out).importFile(path, 1);
        QFAIL("no error for a file that cannot be opened");
    } catch (const FileError &e) {
        // Messages show paths with the system's separators.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    QVERIFY(sameTable(p.deviceList, before.deviceList));
    QVERIFY(sameTable(p.nvList, before.nvList));
    QVERIFY(out.errors.isEmpty() && out.statusTexts.isEmpty());
}

void TstXifFaults::fileEncodingAndEndMark()
{
    // windows-1252 text, CR LF line ends and a DOS end-of-file mark after the last record.
    const QByteArray bytes = "File: enc.xif\r\n\r\n\r\n\r\n" + kPid.toLatin1()
        + "\r\nVAR nvoTemp 0 0 0 0\r\n0 1 63 1 0\r\n\"@1|1;Temp in \xB0"
          "C\r\n2 * 1\r\n"
          "2 0 0 1 0\r\n\x1A";
    // The literal is broken after \xB0 because C is a hex digit and would join the escape; B0 is
    // the degree sign in windows-1252, which the import must decode to ° in the description.
    writeTestFile("enc.xif", bytes);
    Project p = projectWithDevices();
    FakeOutlets out;
    QVERIFY(XifImporter(p, out).importFile("enc.xif", 1));
    // Traced: VAR gives nvoTemp with index 0, direction word 1 gives R, type 2 gives T_two with
    // the test table's S16 2 1 -1 0, the documentation loses its @1|1; prefix, and the end mark
    // adds no row.
    QCOMPARE(nvRows(p.nvList), QStringList {QString::fromUtf8("nvoTemp|0|R|T_two|2|S16|2|1|-1|0|Temp in °C")});
    QCOMPARE(out.lastStatus(), "File enc.xif uploaded successfully");
}

QTEST_GUILESS_MAIN(TstXifFaults)
#include "tst_xif_faults.moc"
