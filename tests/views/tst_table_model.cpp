// The table adapters: one-to-one display of a project table, header row, marker column, edits.
#include "model/project.h"
#include "views/table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TstTableModel : public QObject
{
    Q_OBJECT
private slots:
    void everyTablePassesTheModelTester_data();
    void everyTablePassesTheModelTester();
    void showsTheTableOneToOne();
    void syncFollowsRowsAddedAndRemovedBehindItsBack();
    void onlyChosenCellsTakeTypedText();
    void typedTextNeverCarriesALineBreak_data();
    void typedTextNeverCarriesALineBreak();
};

namespace {
// Picks one of the project's three tables by number: 0 is the device list, 1 the NV list, and any
// other value the project list. The reference points into project, so it is only good while that
// project lives.
ProjectTable &tableOf(Project &project, int which)
{
    return which == 0 ? project.deviceList : which == 1 ? project.nvList : project.projectList;
}
} // namespace

void TstTableModel::everyTablePassesTheModelTester_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("Device list") << 0;
    QTest::newRow("NV list") << 1;
    QTest::newRow("Project list") << 2;
}

void TstTableModel::everyTablePassesTheModelTester()
{
    QFETCH(int, which);
    Project project;
    ProjectTable &table = tableOf(project, which);
    TableModel model(table);
    // Built before any change, so every signal the later syncs emit is checked against the model
    // rules; with QtTest reporting, a broken rule fails this test instead of only printing a
    // warning.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Rows come and go the way the commands change tables: appended, deleted in the middle,
    // cut back to one blank row, and the whole table replaced as Open does.
    table.setCell(1, 1, QStringLiteral("first"));
    // The table holds header row 0 and data row 1, so after five appends it has seven rows; the
    // model leaves the header row out and shows six.
    for (int i = 0; i < 5; ++i)
        table.setCell(1, table.appendRow(), QStringLiteral("row %1").arg(i));
    model.sync();
    QCOMPARE(model.rowCount(), 6);
    table.deleteRow(3);
    model.sync();
    // Cuts the table back to its header row and one blank data row, so the model drops to a single
    // row.
    table.setRowCount(2);
    table.clearRow(1);
    model.sync();
    QCOMPARE(model.rowCount(), 1);
    // Grows the table to 40 rows in one step; without the header row that is 39 model rows.
    table.setRowCount(40);
    model.sync();
    QCOMPARE(model.rowCount(), 39);
}

void TstTableModel::showsTheTableOneToOne()
{
    Project project;
    ProjectTable &list = project.projectList;
    list.setCell(PrjCol::Mark, 1, Mark::Remove);
    list.setCell(PrjCol::DeviceName, 1, QStringLiteral("Boiler"));
    list.setCell(PrjCol::Address, list.appendRow(), QStringLiteral("100"));
    TableModel model(list);

    QCOMPARE(model.columnCount(), int(PrjCol::Count));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.headerData(PrjCol::MbFormat, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("MB Format"));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    QCOMPARE(model.data(model.cellIndex(PrjCol::DeviceName, 1), Qt::DisplayRole).toString(), QStringLiteral("Boiler"));
    QCOMPARE(model.data(model.cellIndex(PrjCol::Mark, 1), Qt::DisplayRole).toString(), Mark::Remove);
    QCOMPARE(model.data(model.cellIndex(PrjCol::Address, 2), Qt::DisplayRole).toString(), QStringLiteral("100"));
    // tableRow gives back the table row number, the same numbering cellIndex takes, whatever the
    // column.
    QCOMPARE(TableModel::tableRow(model.cellIndex(3, 2)), 2);
    // The marker column is a fixed column: never selected, never edited.
    QCOMPARE(model.flags(model.cellIndex(0, 1)), Qt::NoItemFlags);
    // Only selection is checked here; whether a cell may be edited depends on setEditableCells, as
    // a later test shows.
    QVERIFY(model.flags(model.cellIndex(1, 1)) & Qt::ItemIsSelectable);
    // A header row read from a file shows as it is.
    list.setCell(PrjCol::Address, 0, QStringLiteral("Addr"));
    model.sync();
    QCOMPARE(model.headerData(PrjCol::Address, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Addr"));
}

void TstTableModel::syncFollowsRowsAddedAndRemovedBehindItsBack()
{
    Project project;
    TableModel model(project.nvList);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The table grows from two rows to four, so the model goes from one row to three and sync
    // announces rows 1 to 2 in a single insertion, along with exactly one dataChanged.
    project.nvList.appendRow();
    project.nvList.appendRow();
    model.sync();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(changed.count(), 1);

    // Deleting table row 1 leaves three table rows, yet the one removal reported starts at model
    // row 2, the old last row: sync follows the row count at the end, not which row was deleted.
    project.nvList.deleteRow(1);
    model.sync();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(model.rowCount(), 2);

    model.sync(); // nothing new: no rows announced
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 1);
}

void TstTableModel::onlyChosenCellsTakeTypedText()
{
    Project project;
    TableModel model(project.projectList);
    // With no editable cells chosen yet, setData refuses every cell.
    QVERIFY(!model.setData(model.cellIndex(PrjCol::Address, 1), QStringLiteral("7")));
    // The predicate gets the column first, then the table row; here only the Address cell of row 1
    // may be edited.
    model.setEditableCells([](int col, int row) { return row == 1 && col == PrjCol::Address; });
    QVERIFY(!(model.flags(model.cellIndex(PrjCol::NvName, 1)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.cellIndex(PrjCol::NvName, 1), QStringLiteral("x")));
    QVERIFY(model.setData(model.cellIndex(PrjCol::Address, 1), QStringLiteral("7")));
    QCOMPARE(project.projectList.cell(PrjCol::Address, 1), QStringLiteral("7"));
    QCOMPARE(project.projectList.cell(PrjCol::NvName, 1), QString());
}

void TstTableModel::typedTextNeverCarriesALineBreak_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // CR and LF are removed wherever they occur, not replaced by a blank; other whitespace,
    // leading and trailing included, is kept as typed.
    QTest::newRow("CR LF") << QStringLiteral("12\r\n34") << QStringLiteral("1234");
    QTest::newRow("LF only") << QStringLiteral("\nHall 2\n") << QStringLiteral("Hall 2");
    QTest::newRow("CR only") << QStringLiteral("a\rb") << QStringLiteral("ab");
    QTest::newRow("blanks stay") << QStringLiteral("  5 ") << QStringLiteral("  5 ");
}

void TstTableModel::typedTextNeverCarriesALineBreak()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Project project;
    TableModel model(project.projectList);
    // Every cell is made editable so that only the line-break handling decides what is stored.
    model.setEditableCells([](int, int) { return true; });
    QVERIFY(model.setData(model.cellIndex(PrjCol::Description, 1), typed));
    QCOMPARE(project.projectList.cell(PrjCol::Description, 1), stored);
}

// QTEST_MAIN supplies main(), and the .moc include is needed because this Q_OBJECT class is
// declared in the .cpp file.
QTEST_MAIN(TstTableModel)
#include "tst_table_model.moc"
