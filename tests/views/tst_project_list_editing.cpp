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

// init wires a project, a TableModel over its project list, a ProjectList grid and the editing
// controller onto one shown, active window. The controller's openAutoEnumeration is replaced so
// that requests are recorded instead of opening a dialog.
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
    Project *m_project = nullptr;
    TableModel *m_model = nullptr;
    GridView *m_grid = nullptr;
    ProjectListEditing *m_editing = nullptr;
    // One (top, bottom) pair per Auto Enumeration request, in table rows.
    QList<QPair<int, int>> m_autoEnumerations;
};

namespace {
struct Row
{
    const char *nv;
    const char *access;
    const char *format;
    const char *snvtId;
};

// Rows 1..4. Row 1 is S16, rows 2 and 3 are both STRUCT but with SNVT ids 0 and 95, and row 4 is
// ENUM. The popup cases tell these formats apart. Rows 2..4 are "R" for the Type Reg cases.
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
    m_project = new Project;
    ProjectTable &list = m_project->projectList;
    // kDataRows + 2 gives six rows: rows 1..4 get data and row 5 stays blank for the blank-row
    // case.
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
    // The model wraps the same list, so what the grid writes is read back from m_project.
    m_model = new TableModel(list);
    m_grid = new GridView(GridKind::ProjectList);
    m_grid->setTableModel(m_model);
    QList<int> widths;
    for (const ColumnInfo &c : projectListColumns())
        widths.append(c.width);
    m_grid->setColumnWidths(widths);
    // Slave# is shown at its own width so the Slave# case can click it.
    m_grid->setColumnShown(PrjCol::SlaveNo, kSlaveNoShownWidth);
    m_editing = new ProjectListEditing(*m_project, m_grid, m_grid);
    m_autoEnumerations.clear();
    // Records the requested block instead of opening a modal dialog that would block the test.
    m_editing->openAutoEnumeration = [this](int top, int bottom) { m_autoEnumerations.append({top, bottom}); };
    m_grid->resize(1400, 300);
    m_grid->show();
    // Shown and active, so key clicks reach the grid and the editor that takes focus.
    QApplication::setActiveWindow(m_grid);
    QVERIFY(QTest::qWaitForWindowActive(m_grid));
}

void TstProjectListEditing::cleanup()
{
    // The grid goes before the model it shows, and the model before the project list it wraps.
    delete m_grid;
    delete m_model;
    delete m_project;
}

void TstProjectListEditing::doubleClickOutsideDataRowsDoesNothing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    // Row kDataRows + 1 = 5 is the blank row, and column 0 is the marker column.
    QTest::newRow("blank row") << int(PrjCol::Address) << kDataRows + 1;
    QTest::newRow("marker column") << 0 << 2;
}

void TstProjectListEditing::doubleClickOutsideDataRowsDoesNothing()
{
    QFETCH(int, col);
    QFETCH(int, row);
    doubleClick(m_grid, col, row);
    // editRow -1 means no row is in edit mode.
    QCOMPARE(m_editing->editRow(), -1);
    QVERIFY(m_grid->isRowSelection());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, row), QString());

    // The header row is no cell of the grid's body.
    QHeaderView *header = m_grid->horizontalHeader();
    // Sent straight to the header's viewport, not to the grid's body.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionViewportPosition(PrjCol::Address) + 5, header->height() / 2));
    QCOMPARE(m_editing->editRow(), -1);
}

void TstProjectListEditing::doubleClickEntersEditMode_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("typing");
    // typing is true where the double click opens an editor. Where it is false, the row still
    // enters edit mode but the cell stays closed.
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
    // Mark Error first, to show that entering edit mode overwrites it with Editing.
    m_project->projectList.setCell(PrjCol::Mark, 2, Mark::Error);
    doubleClick(m_grid, col, 2);
    QCOMPARE(m_editing->editRow(), 2);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 2), Mark::Editing);
    QVERIFY(!m_grid->isRowSelection());
    QCOMPARE(m_grid->currentTableColumn(), col);
    QCOMPARE(m_grid->currentTableRow(), 2);
    QCOMPARE(m_grid->isEditing(), typing);
    // The current cell alone is selected, so that it can be seen.
    QCOMPARE(m_grid->selectionModel()->selectedIndexes(), QModelIndexList {m_model->cellIndex(col, 2)});
}

void TstProjectListEditing::typingReachesTheCellAtOnce()
{
    doubleClick(m_grid, PrjCol::Address, 1);
    QVERIFY(m_grid->isEditing());
    // The editor the double click opened holds the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("120"));
    // No Enter: the cell follows every keystroke, so a command started now reads "120".
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 1), QStringLiteral("120"));
    // A cell that does not take typing gets none, even from the keyboard.
    click(m_grid, PrjCol::NvName, 1);
    QVERIFY(!m_grid->isEditing());
    // NvName is current, and keys sent to the grid are not written into it.
    QTest::keyClicks(m_grid, QStringLiteral("zz"));
    QCOMPARE(m_project->projectList.cell(PrjCol::NvName, 1), QStringLiteral("nviSetpoint"));
}

void TstProjectListEditing::clickInTheEditRowKeepsEditMode()
{
    doubleClick(m_grid, PrjCol::NvName, 1);
    QVERIFY(!m_grid->isEditing());
    // Within the edit row a single click opens an editor in a typing column, and clicking a column
    // without one (Snvt) closes the editor.
    click(m_grid, PrjCol::Address, 1);
    QCOMPARE(m_editing->editRow(), 1);
    QVERIFY(m_grid->isEditing());
    click(m_grid, PrjCol::Snvt, 1);
    QCOMPARE(m_editing->editRow(), 1);
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 1), Mark::Editing);
}

void TstProjectListEditing::movingToAnotherRowEndsEditMode()
{
    doubleClick(m_grid, PrjCol::Description, 1);
    // A single click in another row ends edit mode and clears row 1's mark. selectedBlock is in
    // table rows (3, 3), while the selection model counts from 0 and so marks row 2.
    click(m_grid, PrjCol::Description, 3);
    QCOMPARE(m_editing->editRow(), -1);
    QVERIFY(m_grid->isRowSelection());
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(m_grid->selectedBlock(), qMakePair(3, 3));
    QVERIFY(m_grid->selectionModel()->isRowSelected(2, {}));
}

void TstProjectListEditing::arrowKeyToAnotherRowEndsEditMode()
{
    doubleClick(m_grid, PrjCol::NvName, 2);
    // Down from table row 2 reaches 3, which is model row 2, selected as a whole row.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QCOMPARE(m_editing->editRow(), -1);
    QCOMPARE(m_grid->currentTableRow(), 3);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 2), QString());
    // Whole rows again: the row the arrow reached is selected, all of it.
    QVERIFY(m_grid->isRowSelection());
    QVERIFY(m_grid->selectionModel()->isRowSelected(2, {}));
    QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
}

void TstProjectListEditing::pressBelowTheLastRowEndsEditMode()
{
    doubleClick(m_grid, PrjCol::Address, 2);
    // The press lands below row 4, on no cell. The current row stays 2 but the column goes back to
    // 0.
    press(m_grid, belowLastRow(m_grid));
    QCOMPARE(m_editing->editRow(), -1);
    QVERIFY(m_grid->isRowSelection());
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->currentTableRow(), 2);
    QCOMPARE(m_grid->currentTableColumn(), 0);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 2), QString());
}

void TstProjectListEditing::doubleClickOnAnotherRowMovesTheEdit()
{
    doubleClick(m_grid, PrjCol::Address, 1);
    // The second double click moves edit mode: row 1's mark is cleared and row 3 gets Editing.
    doubleClick(m_grid, PrjCol::Address, 3);
    QCOMPARE(m_editing->editRow(), 3);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 3), Mark::Editing);
    QVERIFY(m_grid->isEditing());
}

void TstProjectListEditing::popupOffersChoicesOfTheClickedCell_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("enabled");
    // enabled has one character per action, 1 for enabled. In the cases below, row 1 (S16) and row
    // 3 (STRUCT, SNVT 95) enable every format, row 2 (STRUCT, SNVT 0) only RAW, and ENUM row 4 no
    // multiplier or divider.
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
    // A double click first, because outside edit mode a choice column gives no menu.
    doubleClick(m_grid, PrjCol::NvName, row);
    click(m_grid, col, row, Qt::RightButton);
    ChoiceMenu *menu = m_editing->popupMenu();
    // QTRY, because the menu may become visible only after events are processed.
    QTRY_VERIFY(menu->isVisible());
    QStringList shown;
    QString states;
    for (QAction *action : menu->actions()) {
        shown.append(action->text());
        states += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        // Each action's data is its own index among the actions.
        QCOMPARE(action->data().toInt(), shown.size() - 1);
    }
    QCOMPARE(shown, captions);
    QCOMPARE(states, enabled);
    menu->hide();
}

void TstProjectListEditing::choiceIsWrittenIntoTheClickedCell()
{
    m_project->modbusSettings.isMaster = true;
    doubleClick(m_grid, PrjCol::NvName, 2);
    click(m_grid, PrjCol::TypeReg, 2, Qt::RightButton);
    ChoiceMenu *menu = m_editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!menu->actions().at(0)->isEnabled()); // Master mode, "R": no INPUT
    QSignalSpy changed(m_editing, &ProjectListEditing::cellsChanged);
    menu->actions().at(1)->trigger();
    QCOMPARE(m_project->projectList.cell(PrjCol::TypeReg, 2), QStringLiteral("HOLDING"));
    // One cellsChanged per written choice.
    QCOMPARE(changed.count(), 1);

    // A second right click rebuilds the menu for its own column.
    click(m_grid, PrjCol::MbFormat, 2, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 6);
    menu->actions().at(0)->trigger();
    QCOMPARE(m_project->projectList.cell(PrjCol::MbFormat, 2), QStringLiteral("RAW"));
    // Writing a choice keeps the row in edit mode.
    QCOMPARE(m_editing->editRow(), 2);
}

void TstProjectListEditing::rightClickInAnotherRowEndsEditAndStillOffersChoices()
{
    doubleClick(m_grid, PrjCol::Address, 1);
    // A right click in another row ends row 1's edit but still opens the menu for row 3's cell.
    // Action 3 is "S32".
    click(m_grid, PrjCol::MbFormat, 3, Qt::RightButton);
    QCOMPARE(m_editing->editRow(), -1);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 1), QString());
    ChoiceMenu *menu = m_editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    menu->actions().at(3)->trigger(); // "S32"
    QCOMPARE(m_project->projectList.cell(PrjCol::MbFormat, 3), QStringLiteral("S32"));
    QCOMPARE(m_project->projectList.cell(PrjCol::MbFormat, 1), QStringLiteral("RAW"));
}

void TstProjectListEditing::disabledChoiceCannotBeClicked()
{
    doubleClick(m_grid, PrjCol::NvName, 4);
    click(m_grid, PrjCol::Mul, 4, Qt::RightButton);
    ChoiceMenu *menu = m_editing->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QAction *x10 = menu->actions().at(1);
    // Clicking the disabled "x10" writes nothing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(x10).center());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mul, 4), QStringLiteral("x1"));
    menu->hide();
}

void TstProjectListEditing::rightClickOutsideEditMode()
{
    // No menu for a choice column.
    click(m_grid, PrjCol::MbFormat, 2, Qt::RightButton);
    QVERIFY(!m_editing->popupMenu()->isVisible());
    // "Address" with one selected row: nothing.
    click(m_grid, PrjCol::NvName, 2);
    click(m_grid, PrjCol::Address, 2, Qt::RightButton);
    QVERIFY(m_autoEnumerations.isEmpty());
    // Rows 2..4 selected: Auto Enumeration for them, even from a row outside the block.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(m_grid, PrjCol::NvName, 4));
    QCOMPARE(m_grid->selectedBlock(), qMakePair(2, 4));
    // The right click is on row 1, outside the block, yet the request is for 2..4 and the
    // selection is not moved.
    click(m_grid, PrjCol::Address, 1, Qt::RightButton);
    QCOMPARE(m_autoEnumerations, (QList<QPair<int, int>> {{2, 4}}));
    QCOMPARE(m_grid->selectedBlock(), qMakePair(2, 4));
    QCOMPARE(m_editing->editRow(), -1);
}

void TstProjectListEditing::markerColumnAndHeaderClicks()
{
    // The click on row 1's marker reports 1, and the click on header section 0 reports 0. The
    // NvName caption reports nothing, which makes two in all.
    QSignalSpy marker(m_grid, &GridView::markerClicked);
    click(m_grid, PrjCol::NvName, 3);
    click(m_grid, 0, 1);
    clickHeader(m_grid, 0);
    clickHeader(m_grid, PrjCol::NvName);
    QCOMPARE(marker.count(), 2);
    QCOMPARE(marker.at(0).at(0).toInt(), 1);
    QCOMPARE(marker.at(1).at(0).toInt(), 0);
    // Neither the marker column nor a caption moves the selection or sorts anything.
    QCOMPARE(m_grid->selectedBlock(), qMakePair(3, 3));
    QCOMPARE(m_project->projectList.cell(PrjCol::NvName, 1), QStringLiteral("nviSetpoint"));
    // A right click selects nothing either.
    click(m_grid, PrjCol::NvName, 1, Qt::RightButton);
    QCOMPARE(m_grid->selectedBlock(), qMakePair(3, 3));
    // While a row is edited, a marker click does not end the edit.
    doubleClick(m_grid, PrjCol::NvName, 2);
    click(m_grid, 0, 4);
    QCOMPARE(m_editing->editRow(), 2);
}

void TstProjectListEditing::returnToRowSelectionLeavesEditRowUntilTheNextMove()
{
    doubleClick(m_grid, PrjCol::Address, 2);
    QVERIFY(m_grid->isEditing());
    m_editing->returnToRowSelection(); // what Build and Save do
    QVERIFY(m_grid->isRowSelection());
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->currentTableColumn(), 0);
    // The grid is back to row selection, but the edit row is kept until the next move.
    QCOMPARE(m_editing->editRow(), 2);
    m_project->projectList.setCell(PrjCol::Mark, 2, Mark::Error); // as Build may have set
    // Moving to row 4 ends edit mode and clears row 2's mark, even though that mark was changed to
    // Error meanwhile.
    click(m_grid, PrjCol::NvName, 4);
    QCOMPARE(m_editing->editRow(), -1);
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 2), QString());
}

QTEST_MAIN(TstProjectListEditing)
#include "tst_project_list_editing.moc"
