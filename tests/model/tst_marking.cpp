// Marking rows in the marker column, "Commission" enabling, and the pop-up's enabled choices.
#include "model/project.h"
#include "model/marking.h"

#include <QTest>

// Each slot with the _data suffix feeds rows to the slot of the same name without it, and QtTest
// runs that slot once per row.
class TstMarking : public QObject
{
    Q_OBJECT
private slots:
    void markerClicks_data();
    void markerClicks();
    void emptyTableIgnoresClicks();
    void commissionNeedsTheUMark();
    void choiceStates_data();
    void choiceStates();
};

namespace {
// Column 0 of rows 1.. as one string, "." for an empty mark.
QString marks(const ProjectTable &table)
{
    // Starts at row 1, so row 0, whose column 0 cell the clicks treat as the corner, is left out;
    // cells "", "B", "" read as ".B.".
    QString s;
    for (int r = 1; r < table.rowCount(); ++r)
        s += table.cell(0, r).isEmpty() ? QStringLiteral(".") : table.cell(0, r);
    return s;
}

void setMarks(ProjectTable &table, const QString &pattern)
{
    // One row per pattern character plus row 0: "..." gives four rows.
    table.setRowCount(int(pattern.size()) + 1);
    for (int r = 1; r <= pattern.size(); ++r) {
        // Puts text in column 1 of each row so the rows are not blank; emptyTableIgnoresClicks
        // expects a table without content to refuse clicks.
        table.setCell(1, r, QStringLiteral("dev"));
        const QString m = pattern.mid(r - 1, 1);
        // "." becomes an empty cell; any other character is stored as the mark itself.
        table.setCell(0, r, m == QLatin1String(".") ? QString() : m);
    }
}
} // namespace

void TstMarking::markerClicks_data()
{
    QTest::addColumn<bool>("projectList");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("clicks"); // rows clicked in turn; 0 is the corner
    QTest::addColumn<QString>("after");

    QTest::newRow("NV row toggles B") << false << "..." << QList<int> {2} << ".B.";
    QTest::newRow("NV row toggles back") << false << ".B." << QList<int> {2} << "...";
    QTest::newRow("NV G row stays") << false << ".G." << QList<int> {2} << ".G.";
    // The expected results show the corner rule: if any row has an empty mark, the corner marks
    // every empty row and leaves marked rows as they are; with no empty row it unmarks instead.
    QTest::newRow("NV corner marks unmarked") << false << ".GB" << QList<int> {0} << "BGB";
    // The second corner click finds no empty row and unmarks; with OwnMark it clears only the "B"
    // marks, so "G" survives.
    QTest::newRow("NV corner twice keeps G") << false << ".GB" << QList<int> {0, 0} << ".G.";
    QTest::newRow("NV corner three times") << false << ".GB" << QList<int> {0, 0, 0} << "BGB";
    // With WholeColumn the unmarking clears every mark in the column, as "RE!" to "..." also
    // shows.
    QTest::newRow("Project all R, corner clears") << true << "RRR" << QList<int> {0} << "...";
    QTest::newRow("Project corner leaves !") << true << ".!." << QList<int> {0} << "R!R";
    QTest::newRow("Project corner clears E and !") << true << "RE!" << QList<int> {0} << "...";
    // A row holding another list's mark such as "E" or "!" does not toggle when clicked.
    QTest::newRow("Project E row stays") << true << "E.." << QList<int> {1} << "E..";
    QTest::newRow("Project ! row stays") << true << "!.." << QList<int> {1} << "!..";
    // Clicks apply in turn: row 3 gets "R", row 1 gets "R", then row 3 toggles back.
    QTest::newRow("Project row toggles R") << true << "..." << QList<int> {3, 1, 3} << "R..";
}

void TstMarking::markerClicks()
{
    QFETCH(bool, projectList);
    QFETCH(QString, before);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, after);
    Project project;
    // The Project list pairs Mark::Remove with WholeColumn and the NV list pairs Mark::Chosen with
    // OwnMark; the expected strings show these as "R" and "B".
    ProjectTable &table = projectList ? project.projectList : project.nvList;
    setMarks(table, before);
    for (int row : clicks)
        markerClick(table, row, projectList ? Mark::Remove : Mark::Chosen,
                    projectList ? UnmarkAll::WholeColumn : UnmarkAll::OwnMark);
    QCOMPARE(marks(table), after);
}

void TstMarking::emptyTableIgnoresClicks()
{
    Project project;
    // Row 0 of the empty NV list and row 1 of the empty Project list both report no change and add
    // no rows.
    QVERIFY(!markerClick(project.nvList, 0, Mark::Chosen, UnmarkAll::OwnMark));
    QVERIFY(!markerClick(project.projectList, 1, Mark::Remove, UnmarkAll::WholeColumn));
    QVERIFY(project.nvList.isEmpty());
    QVERIFY(project.projectList.isEmpty());
}

void TstMarking::commissionNeedsTheUMark()
{
    Project project;
    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("A"));
    const int second = project.deviceList.appendRow();
    project.deviceList.setCell(DevCol::DeviceName, second, QStringLiteral("B"));
    project.deviceList.setCell(DevCol::Mark, second, Mark::Uncommissioned);
    // Row 1 has a name but no mark, so only the row marked Mark::Uncommissioned can commission,
    // and row 0 never can.
    QVERIFY(!canCommission(project, 1));
    QVERIFY(canCommission(project, second));
    QVERIFY(!canCommission(project, 0));
}

void TstMarking::choiceStates_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("nvFormat");
    QTest::addColumn<QString>("snvtId");
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("enabled"); // one digit per choice

    // A STRUCT whose SNVT id is not 95 enables only the first choice.
    QTest::newRow("MB Format of a foreign STRUCT: RAW only") << int(PrjCol::MbFormat) << "STRUCT"
                                                             << "0"
                                                             << "R" << false << "100000";
    QTest::newRow("MB Format of SNVT 95 STRUCT: all") << int(PrjCol::MbFormat) << "STRUCT"
                                                      << "95"
                                                      << "R" << false << "111111";
    // The id is matched as text as it stands, so a leading blank keeps " 95" from counting as 95.
    QTest::newRow("MB Format of ' 95': not 95") << int(PrjCol::MbFormat) << "STRUCT"
                                                << " 95"
                                                << "R" << false << "100000";
    QTest::newRow("MB Format of S16: all") << int(PrjCol::MbFormat) << "S16"
                                           << "8"
                                           << "R" << false << "111111";
    // A master with read access disables the first Type Reg choice; write access, or slave mode,
    // enables both.
    QTest::newRow("Type Reg, Master, R: no INPUT") << int(PrjCol::TypeReg) << "S16"
                                                   << "8"
                                                   << "R" << true << "01";
    QTest::newRow("Type Reg, Slave, R: both") << int(PrjCol::TypeReg) << "S16"
                                              << "8"
                                              << "R" << false << "11";
    QTest::newRow("Type Reg, Master, W: both") << int(PrjCol::TypeReg) << "S16"
                                               << "8"
                                               << "W" << true << "11";
    QTest::newRow("Mul of ENUM: none") << int(PrjCol::Mul) << "ENUM"
                                       << "22"
                                       << "R" << false << "0000";
    QTest::newRow("Div of ENUM: none") << int(PrjCol::Div) << "ENUM"
                                       << "22"
                                       << "R" << false << "0000";
    QTest::newRow("Div of foreign STRUCT: none") << int(PrjCol::Div) << "STRUCT"
                                                 << "0"
                                                 << "R" << false << "0000";
    QTest::newRow("Mul of SNVT 95 STRUCT: all") << int(PrjCol::Mul) << "STRUCT"
                                                << "95"
                                                << "R" << false << "1111";
    QTest::newRow("Mul of U16: all") << int(PrjCol::Mul) << "U16"
                                     << "9"
                                     << "R" << true << "1111";
    // The Address column has no choices, so both the flag list and choiceItems must be empty.
    QTest::newRow("Address offers nothing") << int(PrjCol::Address) << "U16"
                                            << "9"
                                            << "R" << false << "";
}

void TstMarking::choiceStates()
{
    QFETCH(int, col);
    QFETCH(QString, nvFormat);
    QFETCH(QString, snvtId);
    QFETCH(QString, access);
    QFETCH(bool, master);
    QFETCH(QString, enabled);
    Project project;
    project.modbusSettings.isMaster = master;
    // Only row 1 is filled, and choiceEnabled reads it together with the master flag set above.
    project.projectList.setCell(PrjCol::NvFormat, 1, nvFormat);
    project.projectList.setCell(PrjCol::SnvtId, 1, snvtId);
    project.projectList.setCell(PrjCol::Access, 1, access);
    QString got;
    // One flag per choice becomes one digit, in choice order.
    for (bool on : choiceEnabled(project, col, 1))
        got += on ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, enabled);
    // Checks that the flags line up one to one with the pop-up's items.
    QCOMPARE(choiceItems(col).size(), enabled.size());
}

QTEST_MAIN(TstMarking)
#include "tst_marking.moc"
