/*
 * Tests the XIF importer and the helpers it is built on: splitting a line into words, splitting
 * text into lines, decoding file bytes, checking and reconciling the Program ID, and turning NV
 * records into NV-list rows. Most tests follow one path. They build a project whose device "Dev"
 * sits in device row 1, feed import() a header, a PID line and a body made by xifLines, then
 * compare the tables and the errors, warnings and status texts that FakeOutlets recorded. import()
 * reads SNVT.csv from the working folder, so initTestCase must write that file into a scratch
 * folder before any other test runs.
 */
#include "xif_test_util.h"

#include "support/fake_outlets.h"

// One NV record, written as an XIF writes it.
static QStringList record(const QString &first, const QString &direction, const QStringList &docAndType)
{
    // Lays out one record in file order: the VAR line, the direction line, then the documentation
    // and type lines. For example, record("VAR nv 0 0 0 0", "0 1 63 0", {"*", "2 * 1"}) gives four
    // lines.
    return QStringList {first, direction} + docAndType;
}

class TstXifImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void xifWord_data();
    void xifWord();
    void splitLines_data();
    void splitLines();
    void decodeBytes_data();
    void decodeBytes();

    void programIdForm_data();
    void programIdForm();
    void programIdReconcile_data();
    void programIdReconcile();
    void missingSnvtFileKeepsAcceptedProgramId();

    void records_data();
    void records();
    void rowsGoAfterTheListsLastRow_data();
    void rowsGoAfterTheListsLastRow();

    void canImport();
};

// Qt runs this once before every other slot, so every later import finds the small type table in
// the current folder.
void TstXifImport::initTestCase()
{
    enterScratchFolder();
    writeTestFile("SNVT.csv", kTestSnvt);
}

void TstXifImport::xifWord_data()
{
    // The rows pin down the word rules: n counts from 1, only a space separates words, and a run
    // of spaces counts as one separator. A leading space yields an empty first word, trailing
    // spaces add no word, and an empty line returns an empty word for any n.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("word");

    QTest::newRow("second word") << "VAR nvoTemp 3 0 0 2" << 2 << true << "nvoTemp";
    QTest::newRow("last word") << "VAR nvoTemp 3 0 0 2" << 6 << true << "2";
    QTest::newRow("past the last word") << "VAR nvoTemp 3 0 0" << 6 << false << "";
    QTest::newRow("run of blanks is one separator") << "92 *   2" << 3 << true << "2";
    QTest::newRow("leading blank ends an empty first word") << " a b" << 1 << true << "";
    QTest::newRow("word after a leading blank") << " a b" << 2 << true << "a";
    QTest::newRow("trailing blanks add no word") << "2 0 0 1 0  " << 6 << false << "";
    QTest::newRow("word before trailing blanks") << "2 0 0 1 0  " << 5 << true << "0";
    QTest::newRow("tab is part of a word") << "#VAR nci\t= 0" << 2 << true << "nci\t=";
    QTest::newRow("empty line, any word") << "" << 7 << true << "";
    QTest::newRow("single blank, first word") << " " << 1 << true << "";
    QTest::newRow("single blank, second word") << " " << 2 << false << "";
}

void TstXifImport::xifWord()
{
    QFETCH(QString, line);
    QFETCH(int, n);
    QFETCH(bool, present);
    QFETCH(QString, word);
    // The global qualifier reaches the free function rather than this slot of the same name.
    const std::optional<QString> got = ::xifWord(line, n);
    QCOMPARE(got.has_value(), present);
    if (present)
        QCOMPARE(*got, word);
}

void TstXifImport::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Each of CR LF, LF and CR ends a line. In "a\r\r\nb" the lone CR ends "a" and the CR LF that
    // follows ends an empty line.
    QTest::newRow("mixed line ends") << "a\r\nb\nc\rd" << QStringList {"a", "b", "c", "d"};
    QTest::newRow("final line break adds no line") << "a\r\n" << QStringList {"a"};
    QTest::newRow("empty line before the end") << "a\r\n\r\n" << QStringList {"a", ""};
    QTest::newRow("CR then CR LF") << "a\r\r\nb" << QStringList {"a", "", "b"};
    QTest::newRow("empty text") << "" << QStringList {};
}

void TstXifImport::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(splitXifLines(text), lines);
}

void TstXifImport::decodeBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // With no byte-order mark the bytes are read as windows-1252: 0xB0 becomes ° and 0x80 becomes
    // €.
    QTest::newRow("windows-1252 without a mark") << QByteArray("Temp \xB0"
                                                               "C \x80")
                                                 << QString::fromUtf8("Temp °C €");
    // Every byte of 0x80..0x9F, the undefined five included: the same text on every system.
    QTest::newRow("windows-1252 typographic range")
        << QByteArray("\x84Z\x93 \x85 \x96 \x99 \x8A\x9F \x81\x8D\x8F\x90\x9D")
        << QString::fromUtf8("„Z“ … – ™ ŠŸ \u0081\u008D\u008F\u0090\u009D");
    // A UTF-8 mark switches decoding to UTF-8 and is not kept in the text.
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBFTemp \xC2\xB0"
                                                     "C")
                                       << QString::fromUtf8("Temp °C");
    // Ctrl-Z is dropped only as the last byte; the next row shows one inside the text survives.
    QTest::newRow("Ctrl-Z at the end") << QByteArray("a\r\nb\r\n\x1A") << QString("a\r\nb\r\n");
    QTest::newRow("Ctrl-Z inside stays") << QByteArray("a\x1A"
                                                       "b")
                                         << QString("a\x1A"
                                                    "b");
}

void TstXifImport::decodeBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeXifBytes(bytes), text);
}

void TstXifImport::programIdForm_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<bool>("accepted");
    // An accepted PID is eight pairs of upper-case hex digits joined by colons, 23 characters.
    // Lower case, a wrong length, another separator or a trailing blank is refused.
    QTest::newRow("valid") << kPid << true;
    QTest::newRow("all digits and letters") << "01:23:45:67:89:AB:CD:EF" << true;
    QTest::newRow("one lower-case letter") << "80:00:0a:51:0C:04:04:10" << false;
    QTest::newRow("22 characters") << "80:00:0A:51:0C:04:04:1" << false;
    QTest::newRow("24 characters") << "80:00:0A:51:0C:04:04:100" << false;
    QTest::newRow("dash as separator") << "80-00:0A:51:0C:04:04:10" << false;
    QTest::newRow("separator out of place") << "800:0:0A:51:0C:04:04:10" << false;
    QTest::newRow("letter past F") << "80:00:0G:51:0C:04:04:10" << false;
    QTest::newRow("trailing blank") << "80:00:0A:51:0C:04:04:1 " << false;
}

void TstXifImport::programIdForm()
{
    QFETCH(QString, pid);
    QFETCH(bool, accepted);
    Project p = projectWithDevices();
    const Project before = p;
    FakeOutlets out;
    const QStringList body = record("VAR nv 0 0 0 0", "0 1 63 0", {"*", "2 * 1"});
    // xifLines puts pid on the fifth line, where the importer reads the Program ID. The last
    // argument is the device-list row, here row 1, "Dev".
    QCOMPARE(XifImporter(p, out).import(xifLines(body, pid), "t.xif", 1), accepted);
    if (accepted) {
        QVERIFY(out.errors.isEmpty());
        QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 1), pid);
        return;
    }
    // A refused PID stops the import before anything is written: both tables stay as they were and
    // no status text appears.
    QCOMPARE(out.errors, QStringList {"#E02\r\nIncorrect PID"});
    QVERIFY(sameTable(p.deviceList, before.deviceList));
    QVERIFY(sameTable(p.nvList, before.nvList));
    QVERIFY(out.statusTexts.isEmpty());
}

void TstXifImport::programIdReconcile_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("imported");

    // A question is skipped only when the cell is empty or equal in every character. A difference
    // in case alone still asks, and Cancel leaves everything untouched.
    QTest::newRow("empty cell takes it without a question") << "" << false << false << true;
    QTest::newRow("equal") << kPid << false << false << true;
    QTest::newRow("differs only in case, OK") << "80:00:0a:51:0c:04:04:10" << true << true << true;
    QTest::newRow("differs, OK") << "90:00:00:00:00:00:00:01" << true << true << true;
    QTest::newRow("differs, Cancel") << "90:00:00:00:00:00:00:01" << false << true << false;
}

void TstXifImport::programIdReconcile()
{
    QFETCH(QString, current);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, imported);

    Project p = projectWithDevices(current);
    const Project before = p;
    FakeOutlets out;
    // This is the reply given to the mismatch warning: true stands for OK, false for Cancel.
    out.answers = {answer};
    const QStringList body = record("VAR nvoTemp 0 0 0 0", "0 1 63 1", {"*", "2 * 1"});
    QCOMPARE(XifImporter(p, out).import(xifLines(body), "t.xif", 1), imported);

    if (asked) {
        QCOMPARE(out.warnings,
                 QStringList {"#W01\r\nMismatch of Program ID values\r\n"
                              "Current PID:  "
                              + current
                              + "\r\n"
                                "PID from XIF: "
                              + kPid
                              + "\r\n"
                                "Press OK to overwrite PID with the value from XIF\r\n"
                                "Press Cancel to abort the import XIF\r\n"});
    } else {
        QVERIFY(out.warnings.isEmpty());
    }
    if (imported) {
        QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 1), kPid);
        // The type line "2 * 1" selects record 2 of the test table, "T_two;S16;2;1;-1;0", which
        // fills the last type cells. The direction word 1 gives R, and the index 0 comes from the
        // VAR line.
        QCOMPARE(nvRows(p.nvList), QStringList {"nvoTemp|0|R|T_two|2|S16|2|1|-1|0|"});
        QCOMPARE(out.lastStatus(), "File t.xif uploaded successfully");
    } else {
        QVERIFY(sameTable(p.deviceList, before.deviceList));
        QVERIFY(sameTable(p.nvList, before.nvList));
        QVERIFY(out.statusTexts.isEmpty());
    }
    QVERIFY(out.errors.isEmpty());
}

// Shows the order of steps. The PID is confirmed and written to the device list before the type
// table is opened, so a missing SNVT.csv fails the import with #E03 yet leaves the new PID in
// place.
void TstXifImport::missingSnvtFileKeepsAcceptedProgramId()
{
    // A working folder without SNVT.csv.
    const QString home = QDir::currentPath();
    QDir().mkpath("no-table");
    QVERIFY(QDir::setCurrent("no-table"));
    // Returns to the scratch folder even if a check fails, so later tests still find SNVT.csv.
    auto back = qScopeGuard([&] { QDir::setCurrent(home); });

    Project p = projectWithDevices("90:00:00:00:00:00:00:01");
    const Project before = p;
    FakeOutlets out;
    out.answers = {true};
    const QStringList body = record("VAR nv 0 0 0 0", "0 1 63 0", {"*", "1 * 1"});
    QVERIFY(!XifImporter(p, out).import(xifLines(body), "t.xif", 1));
    QCOMPARE(out.errors, QStringList {"#E03\r\nFile SNVT.csv does not exist"});
    QCOMPARE(p.deviceList.cell(DevCol::ProgramId, 1), kPid);
    QVERIFY(sameTable(p.nvList, before.nvList));
    QVERIFY(out.statusTexts.isEmpty());
}

void TstXifImport::records_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QStringList>("rows");

    // The two direction lines differ only in the fourth word. The rows below show that only a word
    // of exactly "1" makes an output (R); "10", "01" or an empty line gives an input (W).
    const QString in = "0 1 63 0 0 1 0 1 0 1 0 0 0";
    const QString out = "0 1 63 1 0 1 0 1 0 1 0 0 0";

    // The description is the text after the first ';' of the documentation line. Field lines that
    // follow a standard type are passed over.
    QTest::newRow("documented output") << record("VAR nvoTemp 4 0 0 0", out,
                                                 {"\"@1|1;Room temperature", "2 * 1", "2 0 0 1 0"})
                                       << QStringList {"nvoTemp|4|R|T_two|2|S16|2|1|-1|0|Room temperature"};
    QTest::newRow("placeholder instead of documentation: type from the next line")
        << record("VAR nviSet 5 0 0 0", in, {"*", "3 * 1", "2 0 0 1 0"})
        << QStringList {"nviSet|5|W|T_three|3|F32|4|5|-3|7|"};
    QTest::newRow("direction word must be exactly 1")
        << record("VAR a 1 0 0 0", "0 1 63 10", {"*", "1 * 1"}) + record("VAR b 2 0 0 0", "0 1 63 01", {"*", "1 * 1"})
        << QStringList {"a|1|W|T_one|1|U8|1|1|0|0|", "b|2|W|T_one|1|U8|1|1|0|0|"};
    QTest::newRow("empty direction line is an input")
        << record("VAR a 1 0 0 0", "", {"*", "1 * 1"}) << QStringList {"a|1|W|T_one|1|U8|1|1|0|0|"};
    // An element count above zero adds one row per element, named with [i], with indexes counting
    // up from the VAR index (10, 11, 12) and the description repeated. A count of 1 still gets
    // [0]; a negative count drops the NV.
    QTest::newRow("array of three from index 10")
        << record("VAR nvoStage 10 0 0 3", out, {"\"@1|2;Stage", "1 * 1"})
        << QStringList {"nvoStage[0]|10|R|T_one|1|U8|1|1|0|0|Stage", "nvoStage[1]|11|R|T_one|1|U8|1|1|0|0|Stage",
                        "nvoStage[2]|12|R|T_one|1|U8|1|1|0|0|Stage"};
    QTest::newRow("array of one") << record("VAR a 7 0 0 1", out, {"*", "1 * 1"})
                                  << QStringList {"a[0]|7|R|T_one|1|U8|1|1|0|0|"};
    QTest::newRow("negative element count drops the NV")
        << record("VAR gone 1 0 0 -2", out, {"*", "1 * 1"}) + record("VAR kept 2 0 0 0", out, {"*", "2 * 1"})
        << QStringList {"kept|2|R|T_two|2|S16|2|1|-1|0|"};
    // Type index 0 reads its own field lines; the third word of the type line is how many. One
    // field line keeps a single format, while two or more give STRUCT. The sizes add up here: "2 0
    // 0 1 0" is a 2-byte word, "0 0 1 0 4" is 4 chars, 6 in all.
    QTest::newRow("own type, two fields: STRUCT of 6 bytes")
        << record("VAR nvoState 3 0 0 0", out, {"*", "0 * 2", "2 0 0 1 0", "0 0 1 0 4"})
        << QStringList {"nvoState|3|R|NONSTANDARD|0|STRUCT|6|1|0|0|"};
    // A lone bit field keeps record 0's format, INIT. Its three bits round up to one byte.
    QTest::newRow("own type, one bit field keeps record 0's format")
        << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "3 0 3 0 0"})
        << QStringList {"f|3|R|NONSTANDARD|0|INIT|1|1|0|0|"};
    QTest::newRow("own type, signed byte")
        << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "1 0 0 1 0"}) << QStringList {"f|3|R|NONSTANDARD|0|S8|1|1|0|0|"};
    QTest::newRow("own type, unsigned char") << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "0 0 0 0 0"})
                                             << QStringList {"f|3|R|NONSTANDARD|0|UCHAR|1|1|0|0|"};
    // Going by these rows, the fourth word selects signed (1) or unsigned (0), and the fifth is
    // the count, with 0 counted as 1. Three 16-bit words therefore make 6 bytes.
    QTest::newRow("own type, signed char count 2") << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "0 0 0 1 2"})
                                                   << QStringList {"f|3|R|NONSTANDARD|0|SCHAR|2|1|0|0|"};
    QTest::newRow("own type, three unsigned words") << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "2 0 0 0 3"})
                                                    << QStringList {"f|3|R|NONSTANDARD|0|U16|6|1|0|0|"};
    // For kind 4 the third word is a byte count. An unknown kind adds no size at all.
    QTest::newRow("own type, 12 bytes of kind 4") << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "4 0 12 0 0"})
                                                  << QStringList {"f|3|R|NONSTANDARD|0|INIT|12|1|0|0|"};
    QTest::newRow("own type, unknown kind adds nothing") << record("VAR f 3 0 0 0", out, {"*", "0 * 1", "9 0 12 0 0"})
                                                         << QStringList {"f|3|R|NONSTANDARD|0|INIT|0|1|0|0|"};
    // Bits are summed across fields before rounding up: 1 bit plus a 1-byte field is 9 bits, which
    // gives 2 bytes.
    QTest::newRow("own type, bits round up: 9 bits")
        << record("VAR f 3 0 0 0", out, {"*", "0 * 2", "3 0 1 0 0", "1 0 0 0 0"})
        << QStringList {"f|3|R|NONSTANDARD|0|STRUCT|2|1|0|0|"};
    QTest::newRow("own type, no field lines: next record follows the type line")
        << record("VAR f 3 0 0 0", out, {"*", "0 * 0"}) + record("VAR g 4 0 0 0", out, {"*", "1 * 1"})
        << QStringList {"f|3|R|NONSTANDARD|0|INIT|0|1|0|0|", "g|4|R|T_one|1|U8|1|1|0|0|"};
    // The row keeps the index exactly as written. Its field line is not read, so the size stays 0.
    QTest::newRow("index written 00 is record 0 without field lines")
        << record("VAR f 3 0 0 0", out, {"*", "00 * 1", "2 0 0 1 0"})
        << QStringList {"f|3|R|NONSTANDARD|00|INIT|0|1|0|0|"};
    QTest::newRow("runs of blanks and trailing blanks in field lines")
        << record("VAR f 3 0 0 0", out, {"*", "0 *   2", "2 0 0 1 0 ", "0  0  0  0  1  "})
        << QStringList {"f|3|R|NONSTANDARD|0|STRUCT|3|1|0|0|"};
    // When the documentation runs over several lines, the description comes from the last one.
    QTest::newRow("documentation over two lines")
        << record("VAR d 1 0 0 0", out, {"\"@1|1;first part,", "\"second;Final text", "1 * 1"})
        << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|Final text"};
    QTest::newRow("documentation ending in ; keeps it")
        << record("VAR d 1 0 0 0", out, {"\"@1|1;Reset counter;", "1 * 1"})
        << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|Reset counter;"};
    // With ';' only at the end, the text after it is empty, so the description is empty.
    QTest::newRow("documentation with ; only at its end has none")
        << record("VAR d 1 0 0 0", out, {"\"@1|1 reset;", "1 * 1"}) << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|"};
    QTest::newRow("documentation without ;")
        << record("VAR d 1 0 0 0", out, {"\"@1|1", "1 * 1"}) << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|"};
    // A record starts only at a line that begins with "VAR". The word inside documentation and the
    // "#VAR" line in the next row start nothing.
    QTest::newRow("VAR inside documentation starts no record") << QStringList {"\"&3.4@0Node; its VAR list follows"}
            + record("VAR d 1 0 0 0", out,
                     {"\"@1|1;set VAR x here", "1 * 1"}) << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|set VAR x here"};
    QTest::newRow("#VAR comment line of a value section is passed over")
        << record("VAR d 1 0 0 0", out, {"*", "1 * 1"}) + QStringList {"NVVAL", "#VAR nciInput1\t= 0 = not connected"}
        << QStringList {"d|1|R|T_one|1|U8|1|1|0|0|"};
    // "VAR" with no following blank starts no record, whether it stands alone, sits inside a word
    // or has letters appended.
    QTest::newRow("line ending in VAR without blank") << QStringList {"VAR", "XVAR", "VARx 1 2 3"} << QStringList {};
    QTest::newRow("no records") << QStringList {"*", "\"&3.4@0Node"} << QStringList {};
    // Only one of the two announced field lines is present. The VAR line that follows is still
    // taken as the next record.
    QTest::newRow("field lines of a standard type are passed over")
        << record("VAR a 1 0 0 0", out, {"*", "2 * 2", "2 0 0 1 0", "VAR b 2 0 0 0", out, "*", "1 * 1"})
        << QStringList {"a|1|R|T_two|2|S16|2|1|-1|0|", "b|2|R|T_one|1|U8|1|1|0|0|"};
}

void TstXifImport::records()
{
    QFETCH(QStringList, body);
    QFETCH(QStringList, rows);
    Project p = projectWithDevices();
    FakeOutlets out;
    // The status text names the file without its folder, as "device.xif".
    QVERIFY(XifImporter(p, out).import(xifLines(body), "some/folder/device.xif", 1));
    QCOMPARE(nvRows(p.nvList), rows);
    // Row 0 is the header. With no records the list still keeps one blank data row, so the count
    // is 2.
    QCOMPARE(p.nvList.rowCount(), qMax(int(rows.size()), 1) + 1);
    for (int r = 1; r <= rows.size(); ++r)
        QVERIFY(p.nvList.cell(NvCol::Mark, r).isEmpty());
    QCOMPARE(out.statusTexts, QStringList {"File device.xif uploaded successfully"});
    QVERIFY(out.errors.isEmpty());
}

void TstXifImport::rowsGoAfterTheListsLastRow_data()
{
    QTest::addColumn<QStringList>("existing"); // "Other" rows' NV names; "" = a blank row
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("owners"); // Device Name of each data row afterwards

    QTest::newRow("empty list, two records") << QStringList {} << 2 << QStringList {"Dev", "Dev"};
    QTest::newRow("empty list, no record keeps its blank row") << QStringList {} << 0 << QStringList {""};
    QTest::newRow("after existing rows") << QStringList {"x", "y"} << 2 << QStringList {"Other", "Other", "Dev", "Dev"};
    QTest::newRow("existing rows, no record") << QStringList {"x"} << 0 << QStringList {"Other"};
    // A blank last row is filled in place rather than having new rows added after it.
    QTest::newRow("a blank last row is filled") << QStringList {"x", ""} << 1 << QStringList {"Other", "Dev"};
}

void TstXifImport::rowsGoAfterTheListsLastRow()
{
    QFETCH(QStringList, existing);
    QFETCH(int, records);
    QFETCH(QStringList, owners);

    Project p = projectWithDevices();
    // The list gets a header row plus one row per existing entry, with at least one row so that an
    // empty list has its blank row.
    p.nvList.setRowCount(qMax(int(existing.size()), 1) + 1);
    for (int i = 0; i < existing.size(); ++i) {
        if (existing[i].isEmpty())
            continue;
        p.nvList.setCell(NvCol::DeviceName, i + 1, "Other");
        p.nvList.setCell(NvCol::NvName, i + 1, existing[i]);
    }
    QStringList body;
    for (int k = 0; k < records; ++k)
        body += record(QString("VAR nv%1 %1 0 0 0").arg(k), "0 1 63 1", {"*", "1 * 1"});
    FakeOutlets out;
    QVERIFY(XifImporter(p, out).import(xifLines(body), "d.xif", 1));
    QStringList got;
    for (int r = 1; r < p.nvList.rowCount(); ++r)
        got.append(p.nvList.cell(NvCol::DeviceName, r));
    QCOMPARE(got, owners);
    QCOMPARE(out.lastStatus(), "File d.xif uploaded successfully");
}

void TstXifImport::canImport()
{
    FakeOutlets out;
    Project empty;
    // An empty project has no device at row 1; canImport refuses without showing an error.
    QVERIFY(!XifImporter(empty, out).canImport(1));
    QVERIFY(out.errors.isEmpty());

    Project p = projectWithDevices();
    XifImporter importer(p, out);
    // Row 5 lies beyond the device list: it is refused silently as well.
    QVERIFY(!importer.canImport(5));
    QVERIFY(out.errors.isEmpty());
    QVERIFY(importer.canImport(1));
    QVERIFY(importer.import(xifLines(record("VAR nv 0 0 0 0", "0 1 63 1", {"*", "1 * 1"})), "d.xif", 1));

    // Once NV rows exist for "Dev", canImport refuses that device and reports #E01.
    QVERIFY(!importer.canImport(1));
    QCOMPARE(out.errors, QStringList {"#E01\r\nDevice with name: Dev already exists in NV-list"});
    // Names compare case-sensitively: "dev" is another device.
    p.deviceList.setCell(DevCol::DeviceName, 2, "dev");
    QVERIFY(importer.canImport(2));

    // Once the device's NV rows are gone the import works again.
    p.nvList.deleteRowsWhere(NvCol::DeviceName, "Dev");
    // Deleting those rows allows the import again. The error count stays at 1, so this check adds
    // no error.
    QVERIFY(importer.canImport(1));
    QCOMPARE(out.errors.size(), 1);
}

// The tests need no GUI, only a core application and its event loop.
QTEST_GUILESS_MAIN(TstXifImport)
#include "tst_xif_import.moc"
