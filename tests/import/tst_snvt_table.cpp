/*
 * Checks SnvtTable, which splits a text on semicolons, blanks and line breaks into one flat list
 * of fields and reads each run of six consecutive fields as one record. The splitting rows pin
 * down quoting, separators, line ends and the byte-order mark. The range rows show that entry()
 * throws a KorvexError naming the index and the file for any index without a full record. The load
 * tests separate a missing file (false, no records) from an unreadable one (FileError). The last
 * two check the shipped SNVT.csv, the second against a reference list kept as external data.
 */
#include "xif_test_util.h"

#include "import/snvt_table.h"
#include "model/errors.h"
#include "model/vocabularies.h"
#include "support/external_data.h"

#include <QtTest>

// Reads KORVEX_SOURCE_DIR, the folder expected to hold the shipped SNVT.csv; unset, it gives an
// empty string and the paths built below are then just "/SNVT.csv".
static QString sourceDir()
{
    return qEnvironmentVariable("KORVEX_SOURCE_DIR");
}

class TstSnvtTable : public QObject
{
    Q_OBJECT

private slots:
    // The relative names written and loaded below, such as bom.csv and SNVT.csv, resolve in the
    // folder entered here.
    void initTestCase() { enterScratchFolder(); }
    void splitting_data();
    void splitting();
    void sameValuesWhateverTheLineLayout();
    void entryRange_data();
    void entryRange();
    void loadMissingFile();
    void loadUnreadableFile();
    void loadHonoursByteOrderMark();
    void replacedFileTakesEffectAtNextLoad();
    void shippedTableIsWellFormed();
    void shippedTableMatchesReference();
};

void TstSnvtTable::splitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");

    // Both layouts of the first rows must give these twelve fields, two records of six: a line
    // break separates like a ;, and a ; at the end of a line adds no empty field.
    const QStringList twelve {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    QTest::newRow("two lines, second ends in ;") << "a;b;c;d;e;f\ng;h;i;j;k;l;" << twelve;
    QTest::newRow("both lines end in ;") << "a;b;c;d;e;f;\r\ng;h;i;j;k;l;\r\n" << twelve;
    QTest::newRow("CR line ends") << "a;b;c;d;e;f\rg;h;i;j;k;l" << twelve;
    QTest::newRow("blank lines add nothing") << "\n\na;b;c;d;e;f\n\n   \n\ng;h;i;j;k;l\n\n" << twelve;
    // Blanks next to a ; merge into it, but a ; then only blanks then another ; still leaves one
    // empty field between the two.
    QTest::newRow("; with blanks around is one separator") << "a ; b\t;\tc" << QStringList {"a", "b", "c"};
    QTest::newRow("; blank ; gives an empty field") << "a; ;b" << QStringList {"a", "", "b"};
    QTest::newRow(";; gives an empty field") << "a;;b" << QStringList {"a", "", "b"};
    QTest::newRow("blank alone separates") << "a b" << QStringList {"a", "b"};
    QTest::newRow("run of blanks is one separator") << "a  \t  b" << QStringList {"a", "b"};
    // Unquoted, a blank splits a field, so a name with a space must be quoted to stay whole;
    // inside quotes a ; or line break is data and a doubled quote stands for one quote.
    QTest::newRow("unquoted blank splits a name") << "SNVT amp;S16" << QStringList {"SNVT", "amp", "S16"};
    QTest::newRow("quoted blank stays") << "\"SNVT amp\";S16" << QStringList {"SNVT amp", "S16"};
    QTest::newRow("quoted ; and line break stay") << "\"a;\nb\";c" << QStringList {"a;\nb", "c"};
    QTest::newRow("doubled quote is one quote") << "\"say \"\"hi\"\"\";x" << QStringList {"say \"hi\"", "x"};
    QTest::newRow("empty quoted field") << "\"\";x" << QStringList {"", "x"};
    // A quote opens a quoted field only at the start of a field; in mid-field it is kept as a
    // character, and text right after a closing quote starts a new field.
    QTest::newRow("quote inside an unquoted field") << "ab\"c;d" << QStringList {"ab\"c", "d"};
    QTest::newRow("text after a closing quote is a new field") << "\"ab\"cd" << QStringList {"ab", "cd"};
    QTest::newRow("leading ; gives an empty first field") << ";a" << QStringList {"", "a"};
    // A trailing ; on the last line gives no empty last field, unlike a leading ; which gives an
    // empty first one.
    QTest::newRow("; at end of last line without line break") << "a;b;" << QStringList {"a", "b"};
    // The literal is broken after \x1f so that the b is not read as one more hex digit of that
    // escape.
    QTest::newRow("control characters are whitespace") << "a\x01\x1f"
                                                          "b"
                                                       << QStringList {"a", "b"};
    QTest::newRow("byte-order mark in text is dropped") << QString(QChar(0xFEFF)) + "a;b" << QStringList {"a", "b"};
    QTest::newRow("empty text") << "" << QStringList {};
    QTest::newRow("only whitespace and line breaks") << " \r\n\t\n" << QStringList {};
}

void TstSnvtTable::splitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    SnvtTable table;
    table.parse(text);
    QCOMPARE(table.fields(), fields);
}

void TstSnvtTable::sameValuesWhateverTheLineLayout()
{
    // The same twelve fields spread over one, two, four or twelve lines: records are cut from the
    // flat field list by count and never by line, so entry(1) is g to l in every layout.
    const QStringList layouts {
        "a;b;c;d;e;f\ng;h;i;j;k;l\n",
        "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n",
        "a;b;c;d;e;f;g;h;i;j;k;l",
        "a;b;c\nd;e;f;g;h\ni;j;k;l;",
    };
    SnvtTable first;
    first.parse(layouts.first());
    QCOMPARE(first.recordCount(), 2);
    for (const QString &layout : layouts) {
        SnvtTable t;
        t.parse(layout);
        QCOMPARE(t.fields(), first.fields());
        QCOMPARE(t.entry(1), (SnvtEntry {"g", "h", "i", "j", "k", "l"}));
    }
}

void TstSnvtTable::entryRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exists");

    // Eleven fields make one full record; the five left after index 0 are no record, so index 1
    // must fail just like a negative or huge index, while one more field completes record 1.
    const QString eleven = "a;b;c;d;e;f\ng;h;i;j;k";
    QTest::newRow("eleven fields, index 0") << eleven << 0 << true;
    QTest::newRow("eleven fields, index 1") << eleven << 1 << false;
    QTest::newRow("negative index") << eleven << -1 << false;
    QTest::newRow("far past the end") << eleven << 1000000 << false;
    QTest::newRow("empty file, index 0") << "" << 0 << false;
    QTest::newRow("twelve fields, index 1") << eleven + ";l" << 1 << true;
}

void TstSnvtTable::entryRange()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(bool, exists);
    SnvtTable table;
    // The second argument is the file name the error message is expected to contain.
    table.parse(text, "types.csv");
    if (exists) {
        const SnvtEntry e = table.entry(index);
        QCOMPARE(e.name, index == 0 ? "a" : "g");
        QCOMPARE(e.scaleC, index == 0 ? "f" : "l");
        return;
    }
    try {
        table.entry(index);
        QFAIL("no error for an index without a record");
    } catch (const KorvexError &e) {
        QVERIFY2(e.message().contains(QString::number(index)), qPrintable(e.message()));
        QVERIFY2(e.message().contains("types.csv"), qPrintable(e.message()));
    }
}

void TstSnvtTable::loadMissingFile()
{
    SnvtTable table;
    // A file that does not exist is no error: load() returns false and the table keeps zero
    // records.
    QVERIFY(!table.load("no-such-file.csv"));
    QCOMPARE(table.recordCount(), 0);
}

void TstSnvtTable::loadUnreadableFile()
{
    // A folder of that name exists but is no file to read.
    QDir().mkpath("folder.csv");
    SnvtTable table;
    // Unlike a missing file, a path that exists but cannot be read as a file throws FileError,
    // whose message names the path.
    try {
        table.load("folder.csv");
        QFAIL("a folder was loaded as the table");
    } catch (const FileError &e) {
        QVERIFY2(e.message().contains("folder.csv"), qPrintable(e.message()));
    }
}

void TstSnvtTable::loadHonoursByteOrderMark()
{
    // The first three bytes are the UTF-8 byte-order mark; load() must drop it so that the first
    // name is exactly NONSTANDARD.
    writeTestFile("bom.csv", "\xEF\xBB\xBFNONSTANDARD;STRUCT;0;1;0;0\r\nSNVT_amp;S16;2;1;-1;0\r\n");
    SnvtTable table;
    QVERIFY(table.load("bom.csv"));
    QCOMPARE(table.entry(0).name, "NONSTANDARD");
    QCOMPARE(table.entry(1), (SnvtEntry {"SNVT_amp", "S16", "2", "1", "-1", "0"}));
}

void TstSnvtTable::replacedFileTakesEffectAtNextLoad()
{
    writeTestFile("SNVT.csv", "X;U8;1;1;0;0\n");
    // Each load reads the file as it is at that moment, and a table loaded before the file was
    // rewritten still answers X.
    SnvtTable before;
    QVERIFY(before.load("SNVT.csv"));
    writeTestFile("SNVT.csv", "Y;S16;2;1;-1;0\n");
    SnvtTable after;
    QVERIFY(after.load("SNVT.csv"));
    QCOMPARE(before.entry(0).name, "X");
    QCOMPARE(after.entry(0), (SnvtEntry {"Y", "S16", "2", "1", "-1", "0"}));
}

void TstSnvtTable::shippedTableIsWellFormed()
{
    SnvtTable table;
    QVERIFY(table.load(sourceDir() + "/SNVT.csv"));
    // Every line splits into exactly six fields: no stray field shifts the later records.
    QCOMPARE(table.fields().size() % SnvtTable::kFieldsPerRecord, 0);
    // The shipped table must have more than 200 records, so a file cut short or split wrongly
    // shows up here.
    QVERIFY(table.recordCount() > 200);
    for (int k = 0; k < table.recordCount(); ++k) {
        const SnvtEntry e = table.entry(k);
        // Format must be one of the NV formats in the vocabulary, and size and the three scale
        // values must parse as integers.
        QVERIFY2(Vocab::indexOf(Vocab::nvFormats(), e.format) >= 0, qPrintable(QString::number(k) + " " + e.format));
        int n = 0;
        for (const QString &number : {e.size, e.scaleA, e.scaleB, e.scaleC})
            QVERIFY2(tryToInt(number, n), qPrintable(QString::number(k) + " " + number));
        QVERIFY2(!e.name.isEmpty(), qPrintable(QString::number(k)));
    }
    // Record 105 is the SNVT_temp_p that the real-device and example rows in tst_xif_files expect
    // under SNVT id 105.
    QCOMPARE(table.entry(105), (SnvtEntry {"SNVT_temp_p", "S16", "2", "1", "-2", "0"}));
}

void TstSnvtTable::shippedTableMatchesReference()
{
    KORVEX_REQUIRE_EXTERNAL_DATA("KORVEX_REFERENCE_DIR");
    QFile reference(referencePath(QStringLiteral("snvt-reference.csv")));
    QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.fileName() + ": " + reference.errorString()));
    // The reference is read as Latin-1 and split on \n with empty lines dropped; trimmed() below
    // removes a \r left at the end of a line.
    const QStringList lines = QString::fromLatin1(reference.readAll()).split('\n', Qt::SkipEmptyParts);
    SnvtTable table;
    QVERIFY(table.load(sourceDir() + "/SNVT.csv"));
    QCOMPARE(table.recordCount(), lines.size() - 1); // the first line is a comment
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].trimmed().split(';');
        QCOMPARE(f.size(), 7);
        const int index = f[0].toInt();
        // Each reference line is its index and six fields; indices must run 0, 1, 2 in line order,
        // so every record of the table is compared once with no gaps.
        QCOMPARE(index, int(i - 1));
        QCOMPARE(table.entry(index), (SnvtEntry {f[1], f[2], f[3], f[4], f[5], f[6]}));
    }
}

QTEST_GUILESS_MAIN(TstSnvtTable)
#include "tst_snvt_table.moc"
