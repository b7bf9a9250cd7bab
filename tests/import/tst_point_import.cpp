// The point list CSV read back: the reader takes what spreadsheets save, the plan finds every problem
// with its line and column, and an export edited as a spreadsheet would builds what the edits mean.
#include "build/build_fixture.h"
#include "build/project_builder.h"
#include "export/point_list.h"
#include "import/point_list_import.h"
#include "project/project_file.h"
#include "support/example_project.h"

#include <QStringEncoder>
#include <QTest>

using namespace BuildFixture;

namespace {
int rowOf(const Project &p, const QString &nv)
{
    // value(0) gives 0 when no row has that NV name. Row 0 holds no point, so 0 means not found.
    return p.projectList.findRows(PrjCol::NvName, nv).value(0);
}

// The CSV as records of fields, quoted anew, columns in the order given by pick.
QList<QStringList> records(const QByteArray &csv)
{
    // Parsing with the import's own reader returns every record, header first. An unreadable CSV
    // stops the test run with the reader's problem text.
    PointImport::Table table;
    PointImport::Problem problem;
    if (!PointImport::readTable(csv, table, problem))
        qFatal("unreadable CSV: %s", qPrintable(problem.text()));
    return table.records;
}

// What a spreadsheet writes: semicolons, every field quoted, CR LF, no byte-order mark.
QByteArray spreadsheetCsv(const QList<QStringList> &rows)
{
    // Each field is wrapped in quotes, with inner quotes doubled, so say "hi" becomes "say
    // ""hi""". The text is encoded as UTF-8 with no byte-order mark.
    QString text;
    for (const QStringList &row : rows) {
        QStringList quoted;
        for (QString field : row)
            quoted << QLatin1Char('"') + field.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        text += quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString problemTexts(const PointImport::Plan &plan)
{
    QStringList texts;
    for (const auto &p : plan.problems)
        texts << p.text();
    return texts.join(QLatin1Char('\n'));
}

// Build's records as raw bytes, so two projects can be compared by what they build.
QList<QByteArray> recordBytes(Project project)
{
    const BuildResult result = ProjectBuilder::check(project);
    QList<QByteArray> bytes;
    for (const RegisterRecord &r : result.records)
        bytes << QByteArray(reinterpret_cast<const char *>(r.bytes.data()), qsizetype(r.bytes.size()));
    return bytes;
}
} // namespace

class TstPointImport : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatSpreadsheetsSave_data();
    void readsWhatSpreadsheetsSave();
    void unclosedQuoteNamesItsLine();
    void unchangedExportChangesNothing();
    void editedExportBuildsWhatTheEditsMean();
    void problemsNameLineAndColumn_data();
    void problemsNameLineAndColumn();
    void neutralizedTextComesBack();
    void slaveModeKeepsTheGatewayAddress();
    void masterModeTakesEachRowsSlave();
};

void TstPointImport::readsWhatSpreadsheetsSave_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("lastField");

    // lines holds the line on which each kept record starts. lastField is the final record's last
    // field after decoding.
    QTest::newRow("comma, BOM, CR LF") << QByteArray("\xEF\xBB\xBF"
                                                     "a,b\r\nc,d\r\n")
                                       << "," << QList<int> {1, 2} << "d";
    QTest::newRow("semicolon, LF") << QByteArray("a;b\nc;d\n") << ";" << QList<int> {1, 2} << "d";
    QTest::newRow("TAB, lone CR") << QByteArray("a\tb\rc\td") << "\t" << QList<int> {1, 2} << "d";
    QTest::newRow("quoted separator and break")
        << QByteArray("a,b\r\n\"x,\r\ny\",\"say \"\"hi\"\"\"\r\nlast,z\r\n") << "," << QList<int> {1, 2, 4} << "z";
    QTest::newRow("comma inside quotes is no separator")
        << QByteArray("\"a,b,c\";d\r\ne;f\r\n") << ";" << QList<int> {1, 2} << "f";
    QTest::newRow("blank lines and empty records skipped")
        << QByteArray("a;b\r\n\r\n;\r\nc;d\r\n\r\n") << ";" << QList<int> {1, 4} << "d";
    // The byte E9 is not valid UTF-8 here and is read as windows-1252 é.
    QTest::newRow("windows-1252") << QByteArray("a;b\r\nc;Caf\xE9\r\n") << ";" << QList<int> {1, 2}
                                  << QString::fromUtf8("Café");
    QTest::newRow("UTF-8 without BOM") << QByteArray("a;b\r\nc;Caf\xC3\xA9\r\n") << ";" << QList<int> {1, 2}
                                       << QString::fromUtf8("Café");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    // FF FE is the little-endian UTF-16 byte-order mark.
    const QByteArray utf16Bytes = QByteArray("\xFF\xFE") + QByteArray(utf16(u"a\tb\r\nc\tSt\u00FCck\r\n"));
    QTest::newRow("UTF-16 with BOM") << utf16Bytes << "\t" << QList<int> {1, 2} << QString::fromUtf8("Stück");
}

void TstPointImport::readsWhatSpreadsheetsSave()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QList<int>, lines);
    QFETCH(QString, lastField);
    PointImport::Table table;
    PointImport::Problem problem;
    QVERIFY2(PointImport::readTable(bytes, table, problem), qPrintable(problem.text()));
    // No separator is passed in; the reader must detect the right one.
    QCOMPARE(QString(table.separator), separator);
    QCOMPARE(table.lines, lines);
    QCOMPARE(table.records.last().last(), lastField);
    for (const QStringList &record : std::as_const(table.records))
        QCOMPARE(record.size(), 2);
    // Only this case holds a quoted break and doubled quotes, whose decoded fields are checked
    // here.
    if (QTest::currentDataTag() == QLatin1String("quoted separator and break")) {
        QCOMPARE(table.records.at(1).at(0), QStringLiteral("x,\r\ny"));
        QCOMPARE(table.records.at(1).at(1), QStringLiteral("say \"hi\""));
    }
}

void TstPointImport::unclosedQuoteNamesItsLine()
{
    PointImport::Table table;
    PointImport::Problem problem;
    QVERIFY(!PointImport::readTable("a,b\r\nc,d\r\n\"open,e\r\nf,g\r\n", table, problem));
    QCOMPARE(problem.line, 3);
    QVERIFY2(problem.text().contains("not closed"), qPrintable(problem.text()));
}

void TstPointImport::unchangedExportChangesNothing()
{
    const Project project = exampleProject();
    const PointImport::Plan plan = PointImport::plan(project, pointListCsv(project));
    QVERIFY2(plan.problems.isEmpty(), qPrintable(problemTexts(plan)));
    QCOMPARE(plan.changes.size(), 0);
    // Every point row appears in the export, so none is left untouched.
    QCOMPARE(plan.records, project.projectList.rowCount() - 1);
    QCOMPARE(plan.untouched, 0);
}

// The round trip: export, edit as a spreadsheet would (semicolons, no BOM, all fields quoted, columns
// reversed, a row left out, values changed in every mapping column), import; the project must then
// build the same records as one edited by hand.
void TstPointImport::editedExportBuildsWhatTheEditsMean()
{
    Project imported = exampleProject();
    // Records are read from a comma export; the edits below give them semicolons, quotes and no
    // byte-order mark.
    QList<QStringList> rows = records(pointListCsv(imported, QLatin1Char(',')));
    const QStringList header = rows.first();
    // Column indices come from the header before the columns are reversed. Every edit happens
    // before the reversal, so the indices stay valid.
    const auto col = [&](const char *name) { return header.indexOf(QLatin1String(name)); };
    const auto find = [&](const char *nv) {
        for (int i = 1; i < rows.size(); ++i)
            if (rows[i][col("NV name")] == QLatin1String(nv))
                return i;
        // qFatal does not return, so find always gives a valid record index.
        qFatal("no row %s", nv);
    };

    const int space = find("nviSpaceTemp");
    rows[space][col("Address (0-based)")] = "500";
    // 40001 + 500 = 40501, so the register and the address agree.
    rows[space][col("Register (1-based)")] = "40501";
    rows[space][col("Modbus format")] = "s32"; // a spreadsheet's autocorrect may change the case
    // A plain x in place of ×, as a user would type it.
    rows[space][col("Scaling")] = "value = raw x 10 / 100";
    rows[space][col("Description")] = "Wall sensor; room \"1.12\"";
    const int out = find("nvoSpaceTemp");
    rows[out][col("Register type")] = "INPUT";
    // With no address, the import takes it from the register: 30701 - 30001 = 700, as the hand
    // edit below sets.
    rows[out][col("Address (0-based)")] = "";
    rows[out][col("Register (1-based)")] = "30701";
    // Drops the last record unless it is one of the edited ones, in which case it drops record 1.
    const int dropped = space == rows.size() - 1 || out == rows.size() - 1 ? 1 : int(rows.size()) - 1;
    QVERIFY(dropped != space && dropped != out);
    rows.removeAt(dropped); // a row the user deleted in the sheet stays as it is
    for (QStringList &row : rows)
        std::reverse(row.begin(), row.end());

    const PointImport::Plan plan = PointImport::plan(imported, spreadsheetCsv(rows));
    QVERIFY2(plan.problems.isEmpty(), qPrintable(problemTexts(plan)));
    // The dropped row counts as untouched and keeps its values.
    QCOMPARE(plan.untouched, 1);
    // apply returns the rows it changed, and only the two edited rows change.
    QCOMPARE(PointImport::apply(imported, plan),
             (QList<int> {rowOf(imported, "nviSpaceTemp"), rowOf(imported, "nvoSpaceTemp")}));

    Project byHand = exampleProject();
    ProjectTable &list = byHand.projectList;
    const int r = rowOf(byHand, "nviSpaceTemp");
    list.setCell(PrjCol::Address, r, "500");
    list.setCell(PrjCol::MbFormat, r, "S32");
    // S32 occupies two registers, which deriveRegisters sets (checked below).
    byHand.deriveRegisters(r);
    list.setCell(PrjCol::Mul, r, "x10");
    list.setCell(PrjCol::Div, r, "/100");
    list.setCell(PrjCol::Description, r, "Wall sensor; room \"1.12\"");
    const int o = rowOf(byHand, "nvoSpaceTemp");
    list.setCell(PrjCol::TypeReg, o, "INPUT");
    list.setCell(PrjCol::Address, o, "700");

    // Each row must match cell for cell, not just build the same bytes.
    for (int row = 1; row < list.rowCount(); ++row)
        QCOMPARE(imported.projectList.row(row), list.row(row));
    QCOMPARE(list.cell(PrjCol::Registers, r), QStringLiteral("2"));
    const QList<QByteArray> built = recordBytes(imported);
    QVERIFY(!built.isEmpty());
    QCOMPARE(built, recordBytes(byHand));
}

void TstPointImport::problemsNameLineAndColumn_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<bool>("master");
    QTest::addColumn<QStringList>("expected"); // one text part per problem, in order

    // The header lacks Slave and Description; a CSV may carry only some columns.
    const QString head = "Device,NV name,Register type,Address (0-based),Register (1-based),Modbus format,Scaling\r\n";
    QTest::newRow("unknown NV") << head + "Dev,nvoA,INPUT,100,30101,S16,value = raw / 10\r\nDev,nvoX,,,,,\r\n"
                                << false << QStringList {"line 3, NV name: no Project list row of NV Dev.nvoX"};
    QTest::newRow("duplicate row") << head + "Dev,nvoA,INPUT,,,,\r\nDev,nvoA,INPUT,,,,\r\n"
                                   << false << QStringList {"line 3, NV name: NV Dev.nvoA was already given on line 2"};
    // One line with three bad words gives three problems, in column order.
    QTest::newRow("bad words") << head + "Dev,nvoA,HOLD,,,S64,value = raw x 7\r\n"
                               << false
                               << QStringList {"line 2, Register type: \"HOLD\" is not HOLDING or INPUT",
                                               "line 2, Modbus format: \"S64\" is not RAW, S16",
                                               "line 2, Scaling: \"value = raw x 7\" is not"};
    // Addresses must lie within 0..65535.
    QTest::newRow("address out of range")
        << head + "Dev,nvoA,INPUT,65536,,,\r\nDev,nvoB,INPUT,-1,,,\r\n"
        << false << QStringList {"line 2, Address (0-based): \"65536\"", "line 3, Address (0-based): \"-1\""};
    // 30102 names address 101, not 100.
    QTest::newRow("addresses disagree") << head + "Dev,nvoA,INPUT,100,30102,,\r\n"
                                        << false
                                        << QStringList {"line 2, Register (1-based): \"30102\" does not name the "
                                                        "same register as address 100"};
    // 40101 is a HOLDING register, but the row says INPUT.
    QTest::newRow("register of the other type") << head + "Dev,nvoA,INPUT,100,40101,,\r\n"
                                                << false
                                                << QStringList {"line 2, Register (1-based): \"40101\" does not "
                                                                "name the same register as Register type INPUT"};
    QTest::newRow("a quoted break counts as a line")
        << head + "\"Dev\",\"nvoA\",INPUT,,,,\"value\r\nraw\"\r\nDev,nvoB,INPUT,x,,,\r\n"
        << false << QStringList {"line 2, Scaling", "line 4, Address (0-based): \"x\""};
    // Semicolon-separated. In Master mode 248 and 0 are refused as slave addresses.
    QTest::newRow("master slave out of range")
        << "Device;NV name;Slave\r\nDev;nvoA;248\r\nDev;nvoB;0\r\n"
        << true
        << QStringList {"line 2, Slave: \"248\" is not a slave address", "line 3, Slave: \"0\" is not a slave address"};
    QTest::newRow("no NV name column") << QString("Device,Address\r\nDev,1\r\n") << false
                                       << QStringList {"line 1: no column \"NV name\" in the header"};
    // Captions match without regard to case, so Address and address are the same column twice.
    QTest::newRow("column twice") << QString("Device,NV name,Address,address\r\nDev,nvoA,1,2\r\n") << false
                                  << QStringList {"line 1, address: the column \"address\" appears twice"};
}

void TstPointImport::problemsNameLineAndColumn()
{
    QFETCH(QString, csv);
    QFETCH(bool, master);
    QFETCH(QStringList, expected);
    Project project = twoRowProject();
    project.modbusSettings.isMaster = master;
    const PointImport::Plan plan = PointImport::plan(project, csv.toUtf8());
    QCOMPARE(plan.problems.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(plan.problems.at(i).text().startsWith(expected.at(i)), qPrintable(plan.problems.at(i).text()));
}

// What export puts before a formula-like text to keep a spreadsheet from evaluating it comes off
// again; an apostrophe that protects nothing is the user's own text.
void TstPointImport::neutralizedTextComesBack()
{
    Project project = twoRowProject();
    // The leading apostrophe comes off a formula-like text. On 'quoted it protects nothing, so it
    // stays.
    const QByteArray csv = "Device,NV name,Description\r\nDev,nvoA,'=HYPERLINK(\"x\")\r\nDev,nvoB,'quoted\r\n";
    const PointImport::Plan plan = PointImport::plan(project, csv);
    QVERIFY2(plan.problems.isEmpty(), qPrintable(problemTexts(plan)));
    PointImport::apply(project, plan);
    QCOMPARE(project.projectList.cell(PrjCol::Description, 1), QStringLiteral("=HYPERLINK(\"x\")"));
    QCOMPARE(project.projectList.cell(PrjCol::Description, 2), QStringLiteral("'quoted"));
}

// In Slave mode the Slave column shows the gateway's own address: kept, or refused when changed.
void TstPointImport::slaveModeKeepsTheGatewayAddress()
{
    Project project = twoRowProject();
    project.modbusSettings.slaveAddress = "1";
    // The gateway's own address comes back with no change and no problem; any other value is
    // refused.
    const PointImport::Plan same = PointImport::plan(project, "Device,NV name,Slave\r\nDev,nvoA,1\r\n");
    QVERIFY(same.problems.isEmpty());
    QVERIFY(same.changes.isEmpty());
    const PointImport::Plan other = PointImport::plan(project, "Device,NV name,Slave\r\nDev,nvoA,7\r\n");
    QCOMPARE(other.problems.size(), 1);
    QVERIFY(other.problems.first().text().contains("Slave mode"));
}

// In Master mode the Slave column is each row's "Slave#": an edited slave comes back, and builds.
void TstPointImport::masterModeTakesEachRowsSlave()
{
    Project project = twoRowProject();
    project.modbusSettings.isMaster = true;
    // The point list's records read back in bus order, header first.
    QList<QStringList> rows = records(pointListCsv(project));
    const int slave = int(rows.first().indexOf("Slave"));
    // The row last in bus order: Master mode also checks one slave's last block against the next's first.
    QCOMPARE(rows.last().at(slave), QStringLiteral("1"));
    rows.last()[slave] = "17";
    const PointImport::Plan plan = PointImport::plan(project, spreadsheetCsv(rows));
    QVERIFY2(plan.problems.isEmpty(), qPrintable(problemTexts(plan)));
    QCOMPARE(plan.changes.size(), 1);
    PointImport::apply(project, plan);
    // The one change names the Project list row it applies to.
    const int row = plan.changes.first().row;
    QCOMPARE(project.projectList.cell(PrjCol::SlaveNo, row), QStringLiteral("17"));
    const BuildResult result = ProjectBuilder::check(project);
    // The build result must include a record for that row with slave byte 17.
    QVERIFY2(result.passed(), result.errors.isEmpty() ? "" : qPrintable(result.errors.first().text()));
    bool found = false;
    for (const RegisterRecord &r : result.records)
        found = found || (r.row == row && r.slaveByte() == 17);
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TstPointImport)
#include "tst_point_import.moc"
