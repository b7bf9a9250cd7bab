// The point list handed to the Modbus side: its rows, their register notation and scaling formula,
// and the CSV file, read back with a reader of its own.
#include "build/build_fixture.h"
#include "csv_reader.h"
#include "export/export_file.h"
#include "export/point_list.h"
#include "model/errors.h"
#include "model/output_file.h"
#include "model/progress.h"
#include "project/project_file.h"
#include "support/example_project.h"
#include "support/hostile_cells.h"
#include "support/read_file.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace BuildFixture;

namespace {
QString sourceDir()
{
    return qEnvironmentVariable("KORVEX_SOURCE_DIR");
}

// Drops the first three bytes, which are the UTF-8 byte-order mark that every point list CSV
// begins with (fieldsThatNeedQuotes checks for it); given bytes without the mark, it would cut off
// real text.
QString csvText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.mid(3));
}
} // namespace

class TstPointList : public QObject
{
    Q_OBJECT

private slots:
    void registerReference_data();
    void registerReference();
    void scalingFormula_data();
    void scalingFormula();
    void rowsInBusOrder();
    void fieldsThatNeedQuotes_data();
    void fieldsThatNeedQuotes();
    void exampleProjectMatchesGolden();
    void emptyProjectListGivesTheHeaderOnly();
    void failedWriteKeepsTheOldFile();
    void killedWriteLeavesNoPart();
    void cancelledCsvStops();
    void streamedCsvKeepsEveryCharacter_data();
    void streamedCsvKeepsEveryCharacter();
    void filledFieldsAreThePointsFields();
    void hostileCellsKeepTheirBytes_data();
    void hostileCellsKeepTheirBytes();
};

// The expected reference is the type's digit (4 for HOLDING, 3 for INPUT) followed by the address
// plus one, padded to four digits: 99 gives 100, so "30100". It only widens to five digits past
// 9999 (address 9999 gives "410000"). The result is empty for an address outside 0..65535, an
// empty or non-numeric address, or an empty register type.
void TstPointList::registerReference_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("holding 0") << "HOLDING"
                               << "0"
                               << "40001";
    QTest::newRow("input 99") << "INPUT"
                              << "99"
                              << "30100";
    QTest::newRow("last five-digit") << "HOLDING"
                                     << "9998"
                                     << "49999";
    QTest::newRow("first six-digit") << "HOLDING"
                                     << "9999"
                                     << "410000";
    QTest::newRow("input 16383") << "INPUT"
                                 << "16383"
                                 << "316384";
    QTest::newRow("highest address") << "HOLDING"
                                     << "65535"
                                     << "465536";
    QTest::newRow("past the wire's range") << "HOLDING"
                                           << "65536"
                                           << "";
    QTest::newRow("negative") << "INPUT"
                              << "-1"
                              << "";
    QTest::newRow("no address") << "INPUT"
                                << ""
                                << "";
    QTest::newRow("not a number") << "INPUT"
                                  << "1x"
                                  << "";
    QTest::newRow("no register type") << ""
                                      << "5"
                                      << "";
}

void TstPointList::registerReference()
{
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // The leading :: picks the free function under test, not this slot of the same name.
    QCOMPARE(::registerReference(type, address), expected);
}

// A multiplier of x1 or a divisor of /1 leaves its part out of the formula. Any other text is
// written as it stands after the sign, so "x7" keeps its x and an empty divisor leaves a bare "/ "
// at the end.
void TstPointList::scalingFormula_data()
{
    QTest::addColumn<QString>("mul");
    QTest::addColumn<QString>("div");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unscaled") << "x1"
                              << "/1"
                              << "value = raw";
    QTest::newRow("multiplied") << "x100"
                                << "/1"
                                << "value = raw × 100";
    QTest::newRow("divided") << "x1"
                             << "/1000"
                             << "value = raw / 1000";
    QTest::newRow("both") << "x10"
                          << "/100"
                          << "value = raw × 10 / 100";
    QTest::newRow("text not in the lists") << "x7"
                                           << ""
                                           << "value = raw × x7 / ";
}

void TstPointList::scalingFormula()
{
    QFETCH(QString, mul);
    QFETCH(QString, div);
    QFETCH(QString, expected);
    // The leading :: calls the free function, not this slot.
    QCOMPARE(::scalingFormula(mul, div), expected);
}

// Slave, then INPUT before HOLDING, then address; unreadable ones last in table order.
void TstPointList::rowsInBusOrder()
{
    // Worked order for this table: slave 1's INPUT rows by address are i1a (9), then i1b and i1c
    // (both 10, kept in table order), then slave 1's HOLDING h1. Slave 2's h2 follows, then slave
    // 10's i10, so slaves sort as numbers rather than text. Last come noAddr and noSlave, the rows
    // whose address or slave cannot be read, in table order.
    Project p;
    addDevice(p);
    // Master mode, so each point takes the slave from its own SlaveNo cell, which the loop below
    // fills.
    p.modbusSettings.isMaster = true;
    const struct
    {
        const char *name, *slave, *type, *address;
    } rows[] = {{"h2", "2", "HOLDING", "0"}, {"noAddr", "1", "INPUT", ""}, {"h1", "1", "HOLDING", "3"},
                {"i1b", "1", "INPUT", "10"}, {"i1a", "1", "INPUT", "9"},   {"noSlave", "x", "INPUT", "1"},
                {"i1c", "1", "INPUT", "10"}, {"i10", "10", "INPUT", "0"}};
    for (const auto &row : rows) {
        const int r = addRow(p, row.name, row.address, row.type);
        p.projectList.setCell(PrjCol::SlaveNo, r, row.slave);
    }
    QStringList order;
    for (const PointRow &point : pointListRows(p))
        order << point.nvName;
    QCOMPARE(order, (QStringList {"i1a", "i1b", "i1c", "h1", "h2", "i10", "noAddr", "noSlave"}));

    // In Slave mode the Modbus master reaches every point at the gateway's own address.
    p.modbusSettings.isMaster = false;
    p.modbusSettings.slaveAddress = "17";
    for (const PointRow &point : pointListRows(p))
        QCOMPARE(point.slave, QStringLiteral("17"));
}

// Each text holds something a CSV field has to quote or keep exactly: a separator, embedded
// quotes, a CR LF break, non-ASCII letters, or leading blanks.
void TstPointList::fieldsThatNeedQuotes_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("comma") << "Flow, supply side";
    QTest::newRow("semicolon") << "Flow; supply side";
    QTest::newRow("double quotes") << "The \"eco\" setpoint";
    QTest::newRow("line break") << "first line\r\nsecond line";
    QTest::newRow("umlaut and degree sign") << "Vorlauftemperatur in °C, Kühlung";
    QTest::newRow("leading blanks kept") << "  indented";
}

// Every field reads back exactly with either separator.
void TstPointList::fieldsThatNeedQuotes()
{
    QFETCH(QString, description);
    // The same text goes into row 1's Description, the last column, and into row 2's NV name, so
    // both a trailing field and an inner field are checked.
    Project p = twoRowProject();
    p.projectList.setCell(PrjCol::Description, 1, description);
    p.projectList.setCell(PrjCol::NvName, 2, description);
    // Both separators are tried, because a text that is safe with one can break a record with the
    // other.
    for (const QChar separator : {QLatin1Char(','), QLatin1Char(';')}) {
        const QByteArray bytes = pointListCsv(p, separator);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QStringList> records;
        // The raw bytes are printed if the test's own reader cannot parse the output.
        QVERIFY2(readCsv(csvText(bytes), separator, records), bytes.constData());
        // One header record plus one record for each of the two rows.
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(1).size(), pointListColumns().size());
        // Record 1 belongs to row 1, so its last field is the Description.
        QCOMPARE(records.at(1).last(), description);
        QCOMPARE(records.at(2).at(pointListColumns().indexOf("NV name")), description);
    }
}

// The example project's point list is the golden file byte for byte, and every record read back
// holds its Project list row's cells.
void TstPointList::exampleProjectMatchesGolden()
{
    const Project project = exampleProject();
    const QByteArray csv = pointListCsv(project);
    // The golden file lives under the source tree named by KORVEX_SOURCE_DIR. The empty check
    // below makes a wrong path fail here, not as a byte mismatch.
    const QByteArray golden = readFile(sourceDir() + "/tests/export/golden/example-points.csv");
    QVERIFY(!golden.isEmpty());
    QCOMPARE(csv, golden);

    QList<QStringList> records;
    QVERIFY(readCsv(csvText(golden), ',', records));
    // takeFirst removes the header, so the rest of the records are points only.
    QCOMPARE(records.takeFirst(), pointListColumns());
    const ProjectTable &list = project.projectList;
    // Project list row 0 holds no point, so there is one record for each row from 1 on.
    QCOMPARE(records.size(), list.rowCount() - 1);
    const QStringList columns = pointListColumns();
    // Fields are looked up by header caption, so this check does not depend on the column order.
    auto field = [&](const QStringList &record, const char *caption) { return record.at(columns.indexOf(caption)); };
    QSet<int> seen;
    for (const QStringList &record : std::as_const(records)) {
        QCOMPARE(record.size(), columns.size());
        // The point's Project list row: its device and NV index.
        int row = -1;
        // A record is matched back to its row by device name plus NV index. Because row must be
        // greater than 0, row 0 never counts as a match.
        for (int r : list.findRows(PrjCol::DeviceName, field(record, "Device")))
            if (list.cell(PrjCol::Idx, r) == field(record, "NV index"))
                row = r;
        QVERIFY2(row > 0, qPrintable(record.join('|')));
        // With the record count equal to the row count, the seen set makes the mapping one to one:
        // no row is exported twice and none is skipped.
        QVERIFY(!seen.contains(row));
        seen.insert(row);
        QCOMPARE(field(record, "NV name"), list.cell(PrjCol::NvName, row));
        QCOMPARE(field(record, "Register type"), list.cell(PrjCol::TypeReg, row));
        QCOMPARE(field(record, "Address (0-based)"), list.cell(PrjCol::Address, row));
        // For example, HOLDING at address 99 must show 40001 + 99 = 40100.
        QCOMPARE(field(record, "Register (1-based)").toInt(),
                 (list.cell(PrjCol::TypeReg, row) == "HOLDING" ? 40001 : 30001)
                     + list.cell(PrjCol::Address, row).toInt());
        QCOMPARE(field(record, "Registers"), list.cell(PrjCol::Registers, row));
        QCOMPARE(field(record, "Modbus format"), list.cell(PrjCol::MbFormat, row));
        QCOMPARE(field(record, "Access"), list.cell(PrjCol::Access, row));
        QCOMPARE(field(record, "SNVT type"), list.cell(PrjCol::Snvt, row));
        QCOMPARE(field(record, "Description"), list.cell(PrjCol::Description, row));
        // Every record carries the gateway's slave address, as in Slave mode.
        QCOMPARE(field(record, "Slave"), project.modbusSettings.slaveAddress);
    }
}

void TstPointList::emptyProjectListGivesTheHeaderOnly()
{
    // A project with no device and no rows still gets the header record.
    Project p;
    QList<QStringList> records;
    QVERIFY(readCsv(csvText(pointListCsv(p, ';')), ';', records));
    QCOMPARE(records, QList<QStringList> {pointListColumns()});
}

void TstPointList::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("points.csv");
    // The first write puts the old content in place, which a failed write must leave untouched.
    writeExportFile(path, "old");
    // A folder with no write permission cannot take a new file, so the next write should fail.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not stop root, so the test first checks whether the folder really became
    // read-only.
    const bool writable = QFileInfo(dir.path()).isWritable(); // root writes anyway
    if (!writable)
        QVERIFY_THROWS_EXCEPTION(FileError, writeExportFile(path, pointListCsv(twoRowProject())));
    // Write permission is restored before QSKIP returns from the test, so that QTemporaryDir can
    // still delete the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (writable)
        QSKIP("the folder cannot be made read-only for this user");
    QCOMPARE(readFile(path), QByteArray("old"));
    // A target inside a folder that does not exist must raise FileError as well.
    QVERIFY_THROWS_EXCEPTION(FileError, writeExportFile(dir.filePath("no/such/folder.csv"), "x"));
}

// A process killed while it writes an export (here by the file size limit, at a known byte) leaves
// the old file as it was and no part of the new one beside it, under any name.
void TstPointList::killedWriteLeavesNoPart()
{
#ifndef Q_OS_UNIX
    QSKIP("a file size limit that kills the writer is a Unix resource limit");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath("points.csv");
    writeExportFile(path, "old");
    // 4 MiB of data, four times the file size limit the child sets.
    const QByteArray big(4 << 20, 'x');
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // With RLIMIT_FSIZE at 1 MiB, any write past that size raises SIGXFSZ. SIG_DFL restores
        // that signal's default action, which ends the process, so the writer dies in the middle
        // of the write.
        const struct rlimit limit = {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        // Exit codes 3 (exception) and 0 (write finished) both fail the WIFSIGNALED check in the
        // parent. _exit leaves without running the parent's cleanup inside the child.
        try {
            writeExportFile(path, big);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, qPrintable(QString::number(status)));
    // The listing includes hidden entries, so any leftover temporary file fails the check,
    // whatever its name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {"points.csv"});
    QCOMPARE(readFile(path), QByteArray("old"));
#endif
}

void TstPointList::cancelledCsvStops()
{
    // Returns false from the first report of 300 or more points done, and aborts the test if
    // progress ever goes backwards.
    struct StopAt : IProgress
    {
        qint64 last = -1;
        qint64 total = 0;
        bool advance(qint64 done, qint64 of) override
        {
            if (done < last)
                qFatal("progress went back");
            last = done;
            total = of;
            return done < 300;
        }
    };
    Project p;
    addDevice(p);
    for (int i = 0; i < 1000; ++i)
        addRow(p, QStringLiteral("nvo%1").arg(i), QString::number(i));
    StopAt stop;
    // Refusing to go on must surface as a Cancelled exception, not as shortened output.
    QVERIFY_THROWS_EXCEPTION(Cancelled, pointListCsv(p, ',', &stop));
    QCOMPARE(stop.total, 1000);
    // The last report is the one that returned false: at least 300, and below 1000, so the writer
    // stopped before the end.
    QVERIFY(stop.last >= 300 && stop.last < 1000);
    // Told to go on, it reports every point done.
    struct Counting : IProgress
    {
        qint64 last = -1;
        bool advance(qint64 done, qint64) override
        {
            last = done;
            return true;
        }
    } counting;
    // A progress object that always agrees must not change the bytes, and the final report equals
    // the number of points.
    QCOMPARE(pointListCsv(p, ',', &counting), pointListCsv(p));
    QCOMPARE(counting.last, 1000);
}

void TstPointList::streamedCsvKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    // Each text uses characters of a different UTF-8 length (1 to 4 bytes), so a cut inside a
    // character can be caught.
    QTest::newRow("ASCII") << QStringLiteral("plain") << 3000;
    QTest::newRow("two-byte letters") << QStringLiteral("K\u00fchlraum S\u00fcd") << 3000;
    QTest::newRow("three-byte letters") << QStringLiteral("\u6e29\u5ea6") << 3000;
    QTest::newRow("four-byte characters") << QStringLiteral("Zone \U0001F525\U0001D11E") << 3000;
}

// The CSV goes to the file in pieces, its text cut wherever a piece ends: every character must come
// out whole (the file is sound UTF-8) and every field as it is in the project, and the file must be
// the bytes of the CSV made whole in memory.
void TstPointList::streamedCsvKeepsEveryCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    Project p;
    addDevice(p);
    QStringList descriptions;
    for (int i = 0; i < rows; ++i) {
        const int r = addRow(p, QStringLiteral("nvo%1").arg(i), QString::number(i));
        // Descriptions of varying length, so that the piece ends fall on every offset of a character.
        descriptions << text.repeated(i % 7 + 1) + QString(i % 3, QLatin1Char('x'));
        p.projectList.setCell(PrjCol::Description, r, descriptions.last());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("points.csv");
    {
        // The stream writes to the file and commit makes the result final; the inner scope closes
        // the stream before the file is read back.
        OutputFile::Stream out(path);
        writePointListCsv(out, p, ';');
        out.commit();
    }
    const QByteArray bytes = readFile(path);
    // The output must be over 256 KiB, long enough that it cannot go out as a single small piece.
    QVERIFY(bytes.size() > 4 * 64 * 1024);
    QCOMPARE(bytes, pointListCsv(p, ';'));
    // A strict decoder flags any broken multi-byte sequence; mid(3) skips the byte-order mark.
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString decoded = strict.decode(bytes.mid(3));
    QVERIFY(!strict.hasError());
    QList<QStringList> records;
    QVERIFY(readCsv(decoded, ';', records));
    QCOMPARE(records.size(), rows + 1);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(records.at(i + 1).constLast(), descriptions.at(i));
}

// The fields a writer fills point after point (reusing the texts it made for the point before) are
// those of the point itself, whether the scaling changes from one point to the next or not.
void TstPointList::filledFieldsAreThePointsFields()
{
    Project p = exampleProject();
    // Multipliers follow r % 5 and divisors follow r / 2 % 5, so some neighbouring rows share a
    // scaling and some do not. Rows 2 and 3 both get x1 and /10, while row 4 changes to x100 and
    // /1.
    const QStringList muls {"x1", "x10", "x1", "x1", "x100"};
    const QStringList divs {"/10", "/10", "/1", "/1", "/1000"};
    for (int r = 1; r < p.projectList.rowCount(); ++r) {
        p.projectList.setCell(PrjCol::Mul, r, muls.at(r % muls.size()));
        p.projectList.setCell(PrjCol::Div, r, divs.at(r / 2 % divs.size()));
    }
    const PointOrder points(p);
    // More than ten points, so both patterns run through their whole cycle.
    QVERIFY(points.size() > 10);
    PointFields fields;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The same PointFields object is reused for every point. Each fill must overwrite every
        // column, including ones whose text matches the point before.
        points.fill(i, fields);
        QStringList filled;
        for (int column = 0; column < PointFields::kCount; ++column)
            filled << fields.at(column).toString();
        QCOMPARE(filled, points.at(i).fields());
    }
}

void TstPointList::hostileCellsKeepTheirBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("comma");
    QTest::addColumn<QByteArray>("semicolon");
    // Each hostile cell brings its text and the exact field bytes expected with a comma and with a
    // semicolon.
    for (const HostileCell &cell : hostileCells())
        QTest::newRow(cell.name) << cell.text << cell.csvComma << cell.csvSemicolon;
}

// A text in every column that takes one (the slave and address columns too: a number column is
// written as the text it holds) comes out as the same bytes as before, with either separator.
void TstPointList::hostileCellsKeepTheirBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, comma);
    QFETCH(QByteArray, semicolon);
    Project p;
    p.modbusSettings.isMaster = true;
    addDevice(p);
    // The same text goes into the NV name, address, slave, device and description cells.
    const int r = addRow(p, text, text);
    p.projectList.setCell(PrjCol::SlaveNo, r, text);
    p.projectList.setCell(PrjCol::DeviceName, r, text);
    p.projectList.setCell(PrjCol::Description, r, text);
    // Each separator is paired with the field bytes expected for it.
    for (const auto &[separator, field] : {std::pair(',', comma), std::pair(';', semicolon)}) {
        const QByteArray sep(1, separator);
        // The expected file is the byte-order mark, the header, then one record with CR LF line
        // ends. Each hostile field appears as its prepared bytes, the register reference between
        // two separators is empty because the text is no readable address, and the remaining
        // fields are the row's default values.
        const QByteArray expected = "\xEF\xBB\xBF" + pointListColumns().join(QLatin1Char(separator)).toUtf8() + "\r\n"
            + field + sep + "INPUT" + sep + field + sep + sep + "1" + sep + "S16" + sep + "value = raw / 10" + sep + "W"
            + sep + field + sep + field + sep + "3" + sep + "SNVT_temp" + sep + field + "\r\n";
        QCOMPARE(pointListCsv(p, QLatin1Char(separator)), expected);
    }
}

QTEST_GUILESS_MAIN(TstPointList)
#include "tst_point_list.moc"
