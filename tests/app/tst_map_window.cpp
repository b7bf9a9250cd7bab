// The Problems panel, the register map and the point list export in the main window.
#include "build/build_fixture.h"
#include "build/problem_list.h"
#include "export/point_list.h"
#include "main_window_fixture.h"
#include "views/problems_panel.h"
#include "views/table_model.h"
#include "views/register_map_view.h"
#include "support/read_file.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

using namespace BuildFixture;

namespace {
// Rows 1 and 2 overlap, row 3 has no address, row 4 is sound; the subnet is out of range.
void faultyProject(Project &p)
{
    addDevice(p);
    addRow(p, "nvoA", "10", "INPUT", "1");
    p.projectList.setCell(PrjCol::MbFormat, 1, "S32");
    addRow(p, "nvoB", "11");
    addRow(p, "nvoC", "");
    addRow(p, "nvoD", "20", "HOLDING");
    for (int r = 1; r <= 4; ++r)
        p.projectList.setCell(PrjCol::Idx, r, QString::number(r)); // an NV is its device and index
    p.lonSettings.gatewaySubnet = "300";
}

} // namespace

class TstMapWindow : public QObject
{
    Q_OBJECT

private slots:
    void checkAndCompileListEveryProblem_data();
    void checkAndCompileListEveryProblem();
    void registerMapSelectsAndFollows();
    void exportPointList();
};

void TstMapWindow::checkAndCompileListEveryProblem_data()
{
    QTest::addColumn<bool>("compile");
    QTest::newRow("Check (F7)") << false;
    QTest::newRow("Compile Project") << true;
}

void TstMapWindow::checkAndCompileListEveryProblem()
{
    QFETCH(bool, compile);
    MainWindowFixture f;
    faultyProject(f.form.project());
    f.form.showProject();
    Project copy = f.form.project();
    QStringList expected;
    for (const Problem &p : findProblems(copy).problems)
        expected << problemText(p).replace("\r\n", " ").simplified();
    QCOMPARE(expected.size(), 3);

    auto *panel = f.child<ProblemsPanel>("problemsPanel");
    QVERIFY(!panel->isVisible());
    if (compile)
        f.clickButton("compileButton");
    else
        QTest::keyClick(&f.form, Qt::Key_F7);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->lines(), expected);
    // Compile still shows its first problem in a box; Check shows none.
    QCOMPARE(f.boxes.errors.size(), compile ? 1 : 0);

    // Every faulty row carries "!", telling its problem.
    QAbstractItemModel *model = f.grid(2)->model();
    for (int row : {1, 2, 3}) {
        const QModelIndex mark = model->index(row - 1, 0);
        QCOMPARE(model->data(mark, Qt::DisplayRole).toString(), QStringLiteral("!"));
        const QString tip = model->data(mark, Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(row == 3 ? "#E04\nNo address assigned" : "#E05\nRegister intersection"),
                 qPrintable(tip));
        QCOMPARE(tip.count("#E0"), 1);
    }
    QCOMPARE(model->data(model->index(3, 0), Qt::DisplayRole).toString(), QString());

    // A double click on the overlap shows its first row on the Project list tab.
    f.showTab(0);
    QTableView *list = panel->view();
    const QRect cell = list->visualRect(list->model()->index(1, 3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.child<QTabWidget>("tabs")->currentIndex(), 2);
    QCOMPARE(f.grid(2)->currentTableRow(), panel->problems().problems.at(1).rows.first());
}

void TstMapWindow::registerMapSelectsAndFollows()
{
    MainWindowFixture f;
    faultyProject(f.form.project());
    f.form.showProject();
    auto *mapPanel = qobject_cast<RegisterMapPanel *>(f.child<QDockWidget>("registerMapPanel"));
    QVERIFY(mapPanel);
    QVERIFY(!mapPanel->isVisible());
    f.clickButton("registerMapButton");
    QVERIFY(mapPanel->isVisible());
    RegisterMapView *map = mapPanel->view();
    QCOMPARE(map->map().blocks.size(), 3); // row 3 has no address

    QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, map->blockCentre(4));
    QCOMPARE(f.child<QTabWidget>("tabs")->currentIndex(), 2);
    QCOMPARE(f.grid(2)->currentTableRow(), 4);

    // An address typed into the grid moves the block; selecting a row outlines its block.
    const int before = map->blockCentre(2).x();
    TableModel *model = f.grid(2)->tableModel();
    model->table().setCell(PrjCol::Address, 2, "15");
    model->cellChanged(PrjCol::Address, 2);
    QTRY_VERIFY(map->blockCentre(2).x() > before);
    QTRY_COMPARE(map->map().blocks.at(0).overlap, false);
    f.grid(2)->setCurrentCell(1, 2);
    QCOMPARE(map->selectedRow(), 2);
}

void TstMapWindow::exportPointList()
{
    MainWindowFixture f;
    faultyProject(f.form.project());
    f.form.showProject();
    QTemporaryDir dir;
    const QString comma = dir.filePath("points.csv");
    f.dialogs.answers = {comma};
    QTest::keySequence(&f.form, QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(readFile(comma), pointListCsv(f.form.project(), ','));
    QVERIFY(f.form.statusText().contains(comma));

    // The menu's choice is remembered for the next Ctrl+E.
    auto *button = f.child<QToolButton>("exportPointsButton");
    QMenu *menu = button->defaultAction()->menu();
    const QString semicolon = dir.filePath("points-semicolon.csv");
    const QString html = dir.filePath("points.html");
    f.dialogs.answers = {semicolon, html};
    menu->actions().at(1)->trigger();
    QCOMPARE(readFile(semicolon), pointListCsv(f.form.project(), ';'));
    menu->actions().at(2)->trigger();
    QVERIFY(readFile(html).contains("<td>nvoD</td>"));
    QCOMPARE(f.dialogs.requests.last().defaultSuffix, QStringLiteral("html"));

    // Cancel writes nothing.
    f.dialogs.answers = {QString()};
    QTest::keySequence(&f.form, QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QVERIFY(f.boxes.errors.isEmpty());
}

QTEST_MAIN(TstMapWindow)
#include "tst_map_window.moc"
