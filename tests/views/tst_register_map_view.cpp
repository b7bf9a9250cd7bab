// The register map view and the Problems panel as a user meets them: a click on a block names its
// row, hovering tells it, the map follows an edit, a selected row far away is brought into sight;
// the panel lists the checks' problems and a double click asks for the problem's row.
#include "build/build_fixture.h"
#include "build/problem_list.h"
#include "views/problems_panel.h"
#include "report/register_map_painter.h"
#include "views/register_map_view.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace BuildFixture;

namespace {
// Row 1 HOLDING 0..1, row 2 INPUT 0, row 3 INPUT 5, row 4 INPUT 5 (overlapping row 3).
Project smallProject()
{
    Project p;
    addDevice(p);
    addRow(p, "nviSetpoint", "0", "HOLDING", "2");
    addRow(p, "nvoTemp", "0");
    addRow(p, "nvoFlow", "5");
    addRow(p, "nvoFlowCopy", "5");
    return p;
}
} // namespace

class TstRegisterMapView : public QObject
{
    Q_OBJECT

private slots:
    void clickAndHoverNameTheRow();
    void followsAnEdit();
    void selectedRowComesIntoSight();
    void problemsPanelListsTheChecks();
    void followsThePalette_data();
    void followsThePalette();
};

void TstRegisterMapView::clickAndHoverNameTheRow()
{
    Project project = smallProject();
    RegisterMapView view(project);
    view.resize(700, 200);
    view.show();
    view.rebuild();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &RegisterMapView::rowClicked);
    for (int row : {1, 2, 3}) {
        const QPoint at = view.blockCentre(row);
        QVERIFY2(view.viewport()->rect().contains(at), qPrintable(QString::number(row)));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.takeFirst().at(0).toInt(), view.map().blocks.at(view.blockAt(at)).row);
        QVERIFY(view.blockTip(view.blockAt(at)).startsWith(QStringLiteral("Row %1: Dev.").arg(view.selectedRow())));
    }
    // Rows 3 and 4 share address 5: either may answer there, and its tip names the other.
    const QString tip = view.blockTip(view.blockAt(view.blockCentre(3)));
    QVERIFY2(tip.contains("Overlaps row"), qPrintable(tip));
    QVERIFY(view.blockTip(view.blockAt(view.blockCentre(1))).contains("Slave 1 HOLDING, address 0..1 (40001..40002)"));

    // Between the blocks, in the gutter and on the axis: no row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, view.blockCentre(2).y()));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.blockCentre(2).x(), 5));
    const QPoint gap((view.blockCentre(2).x() + view.blockCentre(3).x()) / 2, view.blockCentre(2).y());
    QCOMPARE(view.blockAt(gap), -1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, gap);
    QCOMPARE(clicked.size(), 0);
}

void TstRegisterMapView::followsAnEdit()
{
    Project project = smallProject();
    RegisterMapView view(project);
    view.resize(700, 200);
    view.show();
    view.rebuild();
    const int before = view.blockCentre(3).x();
    project.projectList.setCell(PrjCol::Address, 3, "9");
    project.projectList.setCell(PrjCol::TypeReg, 4, "HOLDING");
    view.scheduleRebuild();
    QTRY_VERIFY(view.blockCentre(3).x() > before);
    for (const MapBlock &b : view.map().blocks)
        QVERIFY2(!b.overlap, qPrintable(QString::number(b.row)));
    QCOMPARE(view.map().strips.size(), 2);
}

void TstRegisterMapView::selectedRowComesIntoSight()
{
    Project project;
    addDevice(project);
    for (int i = 0; i < 3000; ++i)
        addRow(project, QStringLiteral("nv%1").arg(i), QString::number(i * 2));
    RegisterMapView view(project);
    view.resize(600, 200);
    view.show();
    view.rebuild();
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    for (int row : {2500, 7, 3000}) {
        view.setSelectedRow(row);
        QVERIFY2(view.viewport()->rect().contains(view.blockCentre(row)), qPrintable(QString::number(row)));
        QCOMPARE(view.map().blocks.at(view.blockAt(view.blockCentre(row))).row, row);
    }
    // Zoomed out to the whole range every block is in sight.
    view.fitToWidth();
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    QVERIFY(view.viewport()->rect().contains(view.blockCentre(1)));
    QVERIFY(view.viewport()->rect().contains(view.blockCentre(3000)));
}

void TstRegisterMapView::problemsPanelListsTheChecks()
{
    Project project = smallProject();
    project.projectList.setCell(PrjCol::Address, 2, "");
    project.lonSettings.gatewaySubnet = "300";
    const ProblemList list = findProblems(project);
    ProblemsPanel panel;
    panel.resize(700, 200);
    panel.show();
    panel.setProblems(list);
    QStringList expected;
    for (const Problem &p : list.problems)
        expected << problemText(p).replace("\r\n", " ").simplified();
    QCOMPARE(panel.lines(), expected);
    QCOMPARE(panel.lines().size(), 3); // no address, the overlap, the subnet
    QVERIFY2(panel.lines().at(1).startsWith("Rows 4, 3: #E05"), qPrintable(panel.lines().join("|")));
    QCOMPARE(panel.view()->model()->rowCount(), 3);

    QSignalSpy activated(&panel, &ProblemsPanel::rowActivated);
    QTableView *view = panel.view();
    for (int i = 0; i < 3; ++i) {
        const QRect cell = view->visualRect(view->model()->index(i, 3));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The settings problem has no row to show.
    QCOMPARE(activated.size(), 2);
    QCOMPARE(activated.at(0).at(0).toInt(), 2);
    QCOMPARE(activated.at(1).at(0).toInt(), 4);

    panel.setProblems(ProblemList {});
    QCOMPARE(panel.view()->model()->rowCount(), 0);
}

// The map is drawn on the palette's base colour, its names in the palette's text colour, so that a
// dark palette gets a dark map; the blocks keep their colours.
void TstRegisterMapView::followsThePalette_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(255, 255, 255) << QColor(0, 0, 0);
    QTest::newRow("dark") << QColor(30, 30, 34) << QColor(230, 230, 230);
}

void TstRegisterMapView::followsThePalette()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    Project project = smallProject();
    RegisterMapView view(project);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    view.setPalette(palette);
    view.resize(700, 200);
    view.show();
    view.rebuild();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const int strip = view.blockCentre(1).y();
    // Below the last strip: the background.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 3).rgb(), base.rgb());
    // The gutter beside a strip holds its name in the text colour.
    bool nameInTextColour = false;
    for (int x = 4; x < RegisterMapPainter::kGutter - 4 && !nameInTextColour; ++x)
        for (int y = strip - 6; y <= strip + 6 && !nameInTextColour; ++y)
            nameInTextColour = image.pixelColor(x, y).rgb() == text.rgb();
    QVERIFY(nameInTextColour);
    // A block keeps its own colour.
    const QColor block = image.pixelColor(view.blockCentre(1) + QPoint(0, 8));
    QCOMPARE(block.rgb(), RegisterMapPainter::blockColour().rgb());
}

QTEST_MAIN(TstRegisterMapView)
#include "tst_register_map_view.moc"
