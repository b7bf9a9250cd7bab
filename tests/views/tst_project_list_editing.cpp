// In-place editing of the Project list, driven by mouse and keys on the real grid.
#include "grid_clicks.h"
#include "model/project.h"
#include "views/choice_menu.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace GridClicks;

class TstProjectListEditing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void doubleClickOutsideDataRowsDoesNothing_data();
    void doubleClickOutsideDataRowsDoesNothing();
    void doubleClickEntersEditMode_data();
    void doubleClickEntersEditMode();
    void typingReachesTheCellAtOnce();
    void clickInTheEditRowKeepsEditMode();
    void movingToAnotherRowEndsEditMode();
    void arrowKeyToAnotherRowEndsEditMode();
    void pressBelowTheLastRowEndsEditMode();
    void doubleClickOnAnotherRowMovesTheEdit();
    void popupOffersChoicesOfTheClickedCell_data();
    void popupOffersChoicesOfTheClickedCell();
    void choiceIsWrittenIntoTheClickedCell();
    void rightClickInAnotherRowEndsEditAndStillOffersChoices();
    void disabledChoiceCannotBeClicked();
    void rightClickOutsideEditMode();
    void markerColumnAndHeaderClicks();
    void returnToRowSelectionLeavesEditRowUntilTheNextMove();

private:
    Project *project = nullptr;
    TableModel *model = nullptr;
    GridView *grid = nullptr;
    ProjectListEditing *editing = nullptr;
    QList<QPair<int, int>> autoEnumerations;
};

namespace {
struct Row
{
    const char *nv;
    const char *access;
    const char *format;
    const char *snvtId;
};

const Row kRows[] = {
    {"nviSetpoint", "W", "S16", "8"},
    {"nvoState", "R", "STRUCT", "0"},
    {"nvoAlarm", "R", "STRUCT", "95"},
    {"nvoMode", "R", "ENUM", "22"},
};
constexpr int kDataRows = 4; // then one blank row
} // namespace

void TstProjectListEditing::init()
{
    project = new Project;
    ProjectTable &list = project->ProjectList;
    list.setRowCount(kDataRows + 2);
    for (int r = 1; r <= kDataRows; ++r) {
        const Row &row = kRows[r - 1];
        list.setCell(PrjCol::DeviceName, r, QStringLiteral("Room"));
        list.setCell(PrjCol::NvName, r, QLatin1String(row.nv));
        list.setCell(PrjCol::Idx, r, QString::number(r));
        list.setCell(PrjCol::Access, r, QLatin1String(row.access));
        list.setCell(PrjCol::NvFormat, r, QLatin1String(row.format));
        list.setCell(PrjCol::SnvtId, r, QLatin1String(row.snvtId));
        list.setCell(PrjCol::NvSize, r, QStringLiteral("2"));
        list.setCell(PrjCol::SlaveNo, r, QStringLiteral("1"));
        list.setCell(PrjCol::MbFormat, r, QStringLiteral("RAW"));
        list.setCell(PrjCol::TypeReg, r, QStringLiteral("HOLDING"));
        list.setCell(PrjCol::Registers, r, QStringLiteral("1"));
        list.setCell(PrjCol::Mul, r, QStringLiteral("x1"));
        list.setCell(PrjCol::Div, r, QStringLiteral("/1"));
    }
    model = new TableModel(list);
    grid = new GridView(GridKind::ProjectList);
    grid->setTableModel(model);
    QList<int> widths;
    for (const ColumnInfo &c : projectListColumns())
        widths.append(c.width);
    grid->setColumnWidths(widths);
    grid->setColumnShown(PrjCol::SlaveNo, kSlaveNoShownWidth);
    editing = new ProjectListEditing(*project, grid, grid);
    autoEnumerations.clear();
    editing->openAutoEnumeration = [this](int top, int bottom) { autoEnumerations.append({top, bottom}); };
    grid->resize(1400, 300);
    grid->show();
    QApplication::setActiveWindow(grid);
    QVERIFY(QTest::qWaitForWindowActive(grid));
}

void TstProjectListEditing::cleanup()
{
    delete grid;
    delete model;
    delete project;
}

void TstProjectListEditing::doubleClickOutsideDataRowsDoesNothing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::newRow("blank row") << int(PrjCol::Address) << kDataRows + 1;
    QTest::newRow("marker column") << 0 << 2;
}

void TstProjectListEditing::doubleClickOutsideDataRowsDoesNothing()
{
    QFETCH(int, col);
    QFETCH(int, row);
    doubleClick(grid, col, row);
    QCOMPARE(editing->editRow(), -1);
    QVERIFY(grid->isRowSelection());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, row), QString());

    // The header row is no cell of the grid's body.
    QHeaderView *header = grid->horizontalHeader();
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionViewportPosition(PrjCol::Address) + 5, header->height() / 2));
    QCOMPARE(editing->editRow(), -1);
}

void TstProjectListEditing::doubleClickEntersEditMode_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("typing");
    QTest::newRow("Slave#") << int(PrjCol::SlaveNo) << true;
    QTest::newRow("Address") << int(PrjCol::Address) << true;
    QTest::newRow("Description") << int(PrjCol::Description) << true;
    QTest::newRow("NV Name") << int(PrjCol::NvName) << false;
    QTest::newRow("MB Format") << int(PrjCol::MbFormat) << false;
    QTest::newRow("Registers") << int(PrjCol::Registers) << false;
}

void TstProjectListEditing::doubleClickEntersEditMode()
{
    QFETCH(int, col);
    QFETCH(bool, typing);
    project->ProjectList.setCell(PrjCol::Mark, 2, Mark::Error);
    doubleClick(grid, col, 2);
    QCOMPARE(editing->editRow(), 2);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 2), Mark::Editing);
    QVERIFY(!grid->isRowSelection());
    QCOMPARE(grid->currentTableColumn(), col);
    QCOMPARE(grid->currentTableRow(), 2);
    QCOMPARE(grid->isEditing(), typing);
    // The current cell alone is selected, so that it can be seen.
    QCOMPARE(grid->selectionModel()->selectedIndexes(), QModelIndexList {model->cellIndex(col, 2)});
}

void TstProjectListEditing::typingReachesTheCellAtOnce()
{
    doubleClick(grid, PrjCol::Address, 1);
    QVERIFY(grid->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("120"));
    // No Enter: the cell follows every keystroke, so a command started now reads "120".
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 1), QStringLiteral("120"));
    // A cell that does not take typing gets none, even from the keyboard.
    click(grid, PrjCol::NvName, 1);
    QVERIFY(!grid->isEditing());
    QTest::keyClicks(grid, QStringLiteral("zz"));
    QCOMPARE(project->ProjectList.cell(PrjCol::NvName, 1), QStringLiteral("nviSetpoint"));
}

void TstProjectListEditing::clickInTheEditRowKeepsEditMode()
{
    doubleClick(grid, PrjCol::NvName, 1);
    QVERIFY(!grid->isEditing());
    click(grid, PrjCol::Address, 1);
    QCOMPARE(editing->editRow(), 1);
    QVERIFY(grid->isEditing());
    click(grid, PrjCol::Snvt, 1);
    QCOMPARE(editing->editRow(), 1);
    QVERIFY(!grid->isEditing());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 1), Mark::Editing);
}

void TstProjectListEditing::movingToAnotherRowEndsEditMode()
{
    doubleClick(grid, PrjCol::Description, 1);
    click(grid, PrjCol::Description, 3);
    QCOMPARE(editing->editRow(), -1);
    QVERIFY(grid->isRowSelection());
    QVERIFY(!grid->isEditing());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(grid->selectedBlock(), qMakePair(3, 3));
    QVERIFY(grid->selectionModel()->isRowSelected(2, {}));
}

void TstProjectListEditing::arrowKeyToAnotherRowEndsEditMode()
{
    doubleClick(grid, PrjCol::NvName, 2);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(editing->editRow(), -1);
    QCOMPARE(grid->currentTableRow(), 3);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 2), QString());
    // Whole rows again: the row the arrow reached is selected, all of it.
    QVERIFY(grid->isRowSelection());
    QVERIFY(grid->selectionModel()->isRowSelected(2, {}));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
}

void TstProjectListEditing::pressBelowTheLastRowEndsEditMode()
{
    doubleClick(grid, PrjCol::Address, 2);
    press(grid, belowLastRow(grid));
    QCOMPARE(editing->editRow(), -1);
    QVERIFY(grid->isRowSelection());
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->currentTableRow(), 2);
    QCOMPARE(grid->currentTableColumn(), 0);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 2), QString());
}

void TstProjectListEditing::doubleClickOnAnotherRowMovesTheEdit()
{
    doubleClick(grid, PrjCol::Address, 1);
    doubleClick(grid, PrjCol::Address, 3);
    QCOMPARE(editing->editRow(), 3);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 3), Mark::Editing);
    QVERIFY(grid->isEditing());
}

void TstProjectListEditing::popupOffersChoicesOfTheClickedCell_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("MB Format, S16") << int(PrjCol::MbFormat) << 1
                                    << QStringList {"RAW", "S16", "U16", "S32", "U32", "F32"} << "111111";
    QTest::newRow("MB Format, foreign STRUCT")
        << int(PrjCol::MbFormat) << 2 << QStringList {"RAW", "S16", "U16", "S32", "U32", "F32"} << "100000";
    QTest::newRow("MB Format, SNVT 95") << int(PrjCol::MbFormat) << 3
                                        << QStringList {"RAW", "S16", "U16", "S32", "U32", "F32"} << "111111";
    QTest::newRow("Type Reg, Slave mode") << int(PrjCol::TypeReg) << 2 << QStringList {"INPUT", "HOLDING"} << "11";
    QTest::newRow("Mul, ENUM") << int(PrjCol::Mul) << 4 << QStringList {"x1", "x10", "x100", "x1000"} << "0000";
    QTest::newRow("Div, ENUM") << int(PrjCol::Div) << 4 << QStringList {"/1", "/10", "/100", "/1000"} << "0000";
}

void TstProjectListEditing::popupOffersChoicesOfTheClickedCell()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QStringList, captions);
    QFETCH(QString, enabled);
    doubleClick(grid, PrjCol::NvName, row);
    click(grid, col, row, Qt::RightButton);
    ChoiceMenu *menu = editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList shown;
    QString states;
    for (QAction *action : menu->actions()) {
        shown.append(action->text());
        states += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(action->data().toInt(), shown.size() - 1);
    }
    QCOMPARE(shown, captions);
    QCOMPARE(states, enabled);
    menu->hide();
}

void TstProjectListEditing::choiceIsWrittenIntoTheClickedCell()
{
    project->modbusSettings.isMaster = true;
    doubleClick(grid, PrjCol::NvName, 2);
    click(grid, PrjCol::TypeReg, 2, Qt::RightButton);
    ChoiceMenu *menu = editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!menu->actions().at(0)->isEnabled()); // Master mode, "R": no INPUT
    QSignalSpy changed(editing, &ProjectListEditing::cellsChanged);
    menu->actions().at(1)->trigger();
    QCOMPARE(project->ProjectList.cell(PrjCol::TypeReg, 2), QStringLiteral("HOLDING"));
    QCOMPARE(changed.count(), 1);

    // A second right click rebuilds the menu for its own column.
    click(grid, PrjCol::MbFormat, 2, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 6);
    menu->actions().at(0)->trigger();
    QCOMPARE(project->ProjectList.cell(PrjCol::MbFormat, 2), QStringLiteral("RAW"));
    QCOMPARE(editing->editRow(), 2);
}

void TstProjectListEditing::rightClickInAnotherRowEndsEditAndStillOffersChoices()
{
    doubleClick(grid, PrjCol::Address, 1);
    click(grid, PrjCol::MbFormat, 3, Qt::RightButton);
    QCOMPARE(editing->editRow(), -1);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 1), QString());
    ChoiceMenu *menu = editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    menu->actions().at(3)->trigger(); // "S32"
    QCOMPARE(project->ProjectList.cell(PrjCol::MbFormat, 3), QStringLiteral("S32"));
    QCOMPARE(project->ProjectList.cell(PrjCol::MbFormat, 1), QStringLiteral("RAW"));
}

void TstProjectListEditing::disabledChoiceCannotBeClicked()
{
    doubleClick(grid, PrjCol::NvName, 4);
    click(grid, PrjCol::Mul, 4, Qt::RightButton);
    ChoiceMenu *menu = editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QAction *x10 = menu->actions().at(1);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(x10).center());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mul, 4), QStringLiteral("x1"));
    menu->hide();
}

void TstProjectListEditing::rightClickOutsideEditMode()
{
    // No menu for a choice column.
    click(grid, PrjCol::MbFormat, 2, Qt::RightButton);
    QVERIFY(!editing->popupMenu()->isVisible());
    // "Address" with one selected row: nothing.
    click(grid, PrjCol::NvName, 2);
    click(grid, PrjCol::Address, 2, Qt::RightButton);
    QVERIFY(autoEnumerations.isEmpty());
    // Rows 2..4 selected: Auto Enumeration for them, even from a row outside the block.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(grid, PrjCol::NvName, 4));
    QCOMPARE(grid->selectedBlock(), qMakePair(2, 4));
    click(grid, PrjCol::Address, 1, Qt::RightButton);
    QCOMPARE(autoEnumerations, (QList<QPair<int, int>> {{2, 4}}));
    QCOMPARE(grid->selectedBlock(), qMakePair(2, 4));
    QCOMPARE(editing->editRow(), -1);
}

void TstProjectListEditing::markerColumnAndHeaderClicks()
{
    QSignalSpy marker(grid, &GridView::markerClicked);
    click(grid, PrjCol::NvName, 3);
    click(grid, 0, 1);
    clickHeader(grid, 0);
    clickHeader(grid, PrjCol::NvName);
    QCOMPARE(marker.count(), 2);
    QCOMPARE(marker.at(0).at(0).toInt(), 1);
    QCOMPARE(marker.at(1).at(0).toInt(), 0);
    // Neither the marker column nor a caption moves the selection or sorts anything.
    QCOMPARE(grid->selectedBlock(), qMakePair(3, 3));
    QCOMPARE(project->ProjectList.cell(PrjCol::NvName, 1), QStringLiteral("nviSetpoint"));
    // A right click selects nothing either.
    click(grid, PrjCol::NvName, 1, Qt::RightButton);
    QCOMPARE(grid->selectedBlock(), qMakePair(3, 3));
    // While a row is edited, a marker click does not end the edit.
    doubleClick(grid, PrjCol::NvName, 2);
    click(grid, 0, 4);
    QCOMPARE(editing->editRow(), 2);
}

void TstProjectListEditing::returnToRowSelectionLeavesEditRowUntilTheNextMove()
{
    doubleClick(grid, PrjCol::Address, 2);
    QVERIFY(grid->isEditing());
    editing->returnToRowSelection(); // what Build and Save do
    QVERIFY(grid->isRowSelection());
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->currentTableColumn(), 0);
    QCOMPARE(editing->editRow(), 2);
    project->ProjectList.setCell(PrjCol::Mark, 2, Mark::Error); // as Build may have set
    click(grid, PrjCol::NvName, 4);
    QCOMPARE(editing->editRow(), -1);
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 2), QString());
}

QTEST_MAIN(TstProjectListEditing)
#include "tst_project_list_editing.moc"
