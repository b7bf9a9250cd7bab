// The Problems panel, the register map and the point list export in the main window.
#include "build/build_fixture.h"
#include "build/problem_list.h"
#include "export/point_list.h"
#include "main_window_fixture.h"
#include "app/map_side.h"
#include "app/window_history.h"
#include "views/problems_panel.h"
#include "views/table_model.h"
#include "views/register_map_view.h"
#include "support/read_file.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

using namespace BuildFixture;

namespace {
// Rows 1 and 2 overlap, row 3 has no address, row 4 is sound; the subnet is out of range.
void faultyProject(Project &p)
{
    addDevice(p);
    addRow(p, "nvoA", "10", "INPUT", "1");
    // S32 makes row 1 take two registers, 10 and 11, so it meets row 2 at register 11; the import
    // test later shows S32 setting Registers to 2.
    p.projectList.setCell(PrjCol::MbFormat, 1, "S32");
    addRow(p, "nvoB", "11");
    addRow(p, "nvoC", "");
    addRow(p, "nvoD", "20", "HOLDING");
    for (int r = 1; r <= 4; ++r)
        p.projectList.setCell(PrjCol::Idx, r, QString::number(r)); // an NV is its device and index
    // After this, findProblems is expected to report exactly three problems; the checks below rely
    // on that count.
    p.lonSettings.gatewaySubnet = "300";
}

} // namespace

// Qt Test case for the Problems panel, the register map panel, point list export and import, and
// map picture export. Each test builds a fresh MainWindowFixture, loads faultyProject or its own
// rows, and drives the window through buttons, keys and menu actions. Save dialogs are answered
// from f.dialogs.answers, and message boxes are collected in f.boxes so they can be checked. Each
// slot ending in _data supplies the rows for the slot of the same name.
class TstMapWindow : public QObject
{
    Q_OBJECT

private slots:
    void checkAndCompileListEveryProblem_data();
    void checkAndCompileListEveryProblem();
    void registerMapSelectsAndFollows();
    void exportPointList();
    void exportFollowsTheTypedName_data();
    void exportFollowsTheTypedName();
    void mapPictureFollowsTheTypedName_data();
    void mapPictureFollowsTheTypedName();
    void cancelledExportKeepsTheOldFile();
    void importPointListIsOneStep();
    void importPointListProblemsChangeNothing();
};

// The same test runs once for the F7 key and once for the Compile Project button.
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
    faultyProject(f.window.project());
    f.window.showProject();
    // The expected lines come from the problem finder itself, run on a copy of the shown project,
    // so the panel is compared with the same source.
    Project copy = f.window.project();
    QStringList expected;
    for (const Problem &p : findProblems(copy).problems)
        expected << problemText(p).replace("\r\n", " ").simplified();
    QCOMPARE(expected.size(), 3);

    auto *panel = f.child<ProblemsPanel>("problemsPanel");
    // The panel stays hidden until a check or compile runs.
    QVERIFY(!panel->isVisible());
    if (compile)
        f.clickButton("compileButton");
    else
        QTest::keyClick(&f.window, Qt::Key_F7);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->lines(), expected);
    // Compile still shows its first problem in a box; Check shows none.
    QCOMPARE(f.boxes.errors.size(), compile ? 1 : 0);

    // Every faulty row carries "!", telling its problem.
    QAbstractItemModel *model = f.grid(2)->model();
    for (int row : {1, 2, 3}) {
        // Model rows start at 0 and project rows at 1, so project row 1 is model row 0.
        const QModelIndex mark = model->index(row - 1, 0);
        QCOMPARE(model->data(mark, Qt::DisplayRole).toString(), QStringLiteral("!"));
        const QString tip = model->data(mark, Qt::ToolTipRole).toString();
        // A tip starts with the problem code, then a newline, then its title.
        QVERIFY2(tip.startsWith(row == 3 ? "#E04\nNo address assigned" : "#E05\nRegister intersection"),
                 qPrintable(tip));
        // Rows 1 and 2 share one overlap, yet each row's tip names only one problem.
        QCOMPARE(tip.count("#E0"), 1);
    }
    // Model row 3 is project row 4, which is sound and so carries no mark.
    QCOMPARE(model->data(model->index(3, 0), Qt::DisplayRole).toString(), QString());

    // A double click on the overlap shows its first row on the Project list tab.
    f.showTab(0);
    QTableView *list = panel->view();
    // Panel row 1 is the second problem, the overlap; column 3 is where its text is shown.
    const QRect cell = list->visualRect(list->model()->index(1, 3));
    // A plain click comes before the double click, as it would from a user.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.child<QTabWidget>("tabs")->currentIndex(), 2);
    // The grid's current row must be the first row the overlap problem names.
    QCOMPARE(f.grid(2)->currentTableRow(), panel->problems().problems.at(1).firstRow());
}

void TstMapWindow::registerMapSelectsAndFollows()
{
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    auto *mapPanel = qobject_cast<RegisterMapPanel *>(f.child<QDockWidget>("registerMapPanel"));
    QVERIFY(mapPanel);
    // The dock stays hidden until its toolbar button is pressed.
    QVERIFY(!mapPanel->isVisible());
    f.clickButton("registerMapButton");
    QVERIFY(mapPanel->isVisible());
    RegisterMapView *map = mapPanel->view();
    QCOMPARE(map->map().blocks.size(), 3); // row 3 has no address

    // Clicking the block drawn for project row 4 jumps to the Project list tab and selects that
    // row.
    QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, map->blockCentre(4));
    QCOMPARE(f.child<QTabWidget>("tabs")->currentIndex(), 2);
    QCOMPARE(f.grid(2)->currentTableRow(), 4);

    // An address typed into the grid moves the block; selecting a row outlines its block.
    const int before = map->blockCentre(2).x();
    TableModel *model = f.grid(2)->tableModel();
    model->table().setCell(PrjCol::Address, 2, "15");
    // setCell alone only changes the data; cellChanged announces it, and that is what lets the map
    // redraw.
    model->cellChanged(PrjCol::Address, 2);
    // QTRY_ waits through the event loop because the map updates later, not inside cellChanged.
    QTRY_VERIFY(map->blockCentre(2).x() > before);
    // With row 2 moved to 15, row 1's registers 10 and 11 meet nothing, so the first block loses
    // its overlap flag.
    QTRY_COMPARE(map->map().blocks.at(0).overlap, false);
    f.grid(2)->setCurrentCell(1, 2);
    QCOMPARE(map->selectedRow(), 2);
}

void TstMapWindow::exportPointList()
{
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    QTemporaryDir dir;
    const QString comma = dir.filePath("points.csv");
    // The fixture answers the next save dialog with this path.
    f.dialogs.answers = {comma};
    // Ctrl+E uses the default choice, comma CSV, and its output must match pointListCsv built
    // straight from the project.
    QTest::keySequence(&f.window, QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(readFile(comma), pointListCsv(f.window.project(), ','));
    QVERIFY(f.window.statusText().contains(comma));

    // The menu's choice is remembered for the next Ctrl+E.
    auto *button = f.child<QToolButton>("exportPointsButton");
    // The menu's actions are the formats in the order listed in the data columns below: 0 comma, 1
    // semicolon, 2 HTML, 3 PDF.
    QMenu *menu = button->defaultAction()->menu();
    const QString semicolon = dir.filePath("points-semicolon.csv");
    const QString html = dir.filePath("points.html");
    // Two answers for the two triggers that follow, taken in order.
    f.dialogs.answers = {semicolon, html};
    menu->actions().at(1)->trigger();
    QCOMPARE(readFile(semicolon), pointListCsv(f.window.project(), ';'));
    menu->actions().at(2)->trigger();
    QVERIFY(readFile(html).contains("<td>nvoD</td>"));
    // The dialog for the HTML export asked for the html suffix.
    QCOMPARE(f.dialogs.requests.last().defaultSuffix, QStringLiteral("html"));

    // Cancel writes nothing.
    f.dialogs.answers = {QString()};
    QTest::keySequence(&f.window, QKeySequence(Qt::CTRL | Qt::Key_E));
    // Only the three files written above are there: points.csv, points-semicolon.csv and
    // points.html.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QVERIFY(f.boxes.errors.isEmpty());
}

// The typed name's extension decides what is written, whatever the menu offered; a name without one
// of the formats' extensions is written in the offered format. The status names what was written,
// and the next Ctrl+E offers it.
void TstMapWindow::exportFollowsTheTypedName_data()
{
    QTest::addColumn<int>("offered"); // the menu's choice: 0 CSV comma, 1 CSV semicolon, 2 HTML, 3 PDF
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("starts");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("nextSuffix");
    QTest::newRow("PDF offered, .html typed") << 3 << "report.html" << QByteArray("<!DOCTYPE html>") << "HTML report"
                                              << "html";
    // The extension is matched without regard to case.
    QTest::newRow("PDF offered, .CSV typed")
        << 3 << "master.CSV" << QByteArray("\xEF\xBB\xBFSlave,") << "CSV (comma separated)"
        << "csv";
    QTest::newRow("semicolons offered, .csv kept")
        << 1 << "master.csv" << QByteArray("\xEF\xBB\xBFSlave;") << "CSV (semicolon separated)"
        << "csv";
    QTest::newRow("CSV offered, .pdf typed") << 0 << "points.pdf" << QByteArray("%PDF-") << "PDF report"
                                             << "pdf";
    // .htm is taken as HTML, and the next Ctrl+E offers html.
    QTest::newRow("HTML offered, .htm typed") << 2 << "points.htm" << QByteArray("<!DOCTYPE html>") << "HTML report"
                                              << "html";
    // An extension no format uses leaves the offered format and keeps the typed name as it is.
    QTest::newRow("HTML offered, other extension")
        << 2 << "points.txt" << QByteArray("<!DOCTYPE html>") << "HTML report"
        << "html";
    // The dotted folder name must not be read as the file's extension; the file itself has none,
    // so the offered PDF is written.
    QTest::newRow("PDF offered, dotted folder, no extension")
        << 3 << "v1.csv/points" << QByteArray("%PDF-") << "PDF report"
        << "pdf";
}

void TstMapWindow::exportFollowsTheTypedName()
{
    QFETCH(int, offered);
    QFETCH(QString, name);
    QFETCH(QByteArray, starts);
    QFETCH(QString, shown);
    QFETCH(QString, nextSuffix);
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Creates the parent folder for names with a folder part, such as v1.csv/points.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    f.dialogs.answers = {path};
    QMenu *menu = f.child<QToolButton>("exportPointsButton")->defaultAction()->menu();
    menu->actions().at(offered)->trigger();
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
    const QByteArray written = readFile(path);
    // On failure the message shows the first 40 bytes that were written.
    QVERIFY2(written.startsWith(starts), written.left(40).constData());
    QCOMPARE(f.window.statusText(), QStringLiteral("Point list saved as %1: %2").arg(shown, path));

    // This Ctrl+E is cancelled; it is run only to see which suffix its dialog is offered.
    f.dialogs.answers = {QString()};
    QTest::keySequence(&f.window, QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(f.dialogs.requests.last().defaultSuffix, nextSuffix);
}

// The register map's picture follows the typed name's extension too, whichever button was pressed.
void TstMapWindow::mapPictureFollowsTheTypedName_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("starts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("PNG pressed, .svg typed") << "exportMapPngButton"
                                             << "map.svg" << QByteArray("<?xml") << "SVG picture";
    QTest::newRow("SVG pressed, .PNG typed") << "exportMapSvgButton"
                                             << "map.PNG" << QByteArray("\x89PNG") << "PNG picture";
    QTest::newRow("SVG pressed, other extension") << "exportMapSvgButton"
                                                  << "map.pic" << QByteArray("<?xml") << "SVG picture";
}

void TstMapWindow::mapPictureFollowsTheTypedName()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QByteArray, starts);
    QFETCH(QString, shown);
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    // The map panel is opened before either picture button is pressed.
    f.clickButton("registerMapButton");
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    f.dialogs.answers = {path};
    f.clickButton(button.toLatin1().constData());
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
    const QByteArray written = readFile(path);
    // PNG output is binary, so the failure message shows it as hex.
    QVERIFY2(written.startsWith(starts), written.left(40).toHex().constData());
    QCOMPARE(f.window.statusText(), QStringLiteral("Register map saved as %1: %2").arg(shown, path));
}

// A long export shows a progress dialog; its Cancel stops the work and the file already there stays
// as it was.
void TstMapWindow::cancelledExportKeepsTheOldFile()
{
    MainWindowFixture f;
    Project &p = f.window.project();
    addDevice(p);
    // Enough rows that the report takes well past the dialog's delay however fast the machine.
    for (int i = 0; i < 40000; ++i)
        addRow(p, QStringLiteral("nvoPoint%1").arg(i), QString::number(i));
    f.window.showProject();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("points.pdf");
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    bool shown = false;
    // Polls every 20 ms and cancels the progress dialog once it appears; the window is the
    // lambda's context.
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, &f.window, [&] {
        auto *progress = f.window.findChild<QProgressDialog *>("workProgressDialog");
        // The dialog may exist before it is shown, so it is only cancelled when visible.
        if (progress && progress->isVisible()) {
            shown = true;
            progress->cancel();
        }
    });
    cancel.start(20);
    f.dialogs.answers = {pdf};
    QMenu *menu = f.child<QToolButton>("exportPointsButton")->defaultAction()->menu();
    // The export runs the event loop while it works, so the timer fires during this call and shown
    // is already settled when it returns.
    menu->actions().at(3)->trigger(); // PDF report
    QVERIFY(shown);
    QCOMPARE(readFile(pdf), QByteArray("old"));
    // Hidden entries are listed too, so no temporary or partial file may be left beside the old
    // one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {"points.pdf"});
    QVERIFY(f.window.statusText().startsWith("Export cancelled"));
    QVERIFY(f.boxes.errors.isEmpty());
}

namespace {
// Writes the text to edited.csv in the folder and returns its path; a second call overwrites the
// same file, and a failed write stops the whole run with qFatal.
QString writeText(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath("edited.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
} // namespace

// Ctrl+Shift+E: the edited point list is applied as one step, which Ctrl+Z takes back whole.
void TstMapWindow::importPointListIsOneStep()
{
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    const Project before = f.window.project();
    QTemporaryDir dir;
    // Rows are matched by device and NV index: index 2 is nvoB on row 2 and index 3 is nvoC on row
    // 3; the header and rows are separated by semicolons.
    f.dialogs.answers = {writeText(dir,
                                   "Device;NV name;NV index;Address (0-based);Modbus format\r\n"
                                   "Dev;nvoB;2;12;S32\r\nDev;nvoC;3;30;\r\n")};
    QTest::keySequence(&f.window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
    const ProjectTable &list = f.window.project().projectList;
    QCOMPARE(list.cell(PrjCol::Address, 2), QStringLiteral("12"));
    QCOMPARE(list.cell(PrjCol::MbFormat, 2), QStringLiteral("S32"));
    // Registers is not in the file, yet S32 sets it to 2.
    QCOMPARE(list.cell(PrjCol::Registers, 2), QStringLiteral("2"));
    QCOMPARE(list.cell(PrjCol::Address, 3), QStringLiteral("30"));
    // Four changes: on row 2 the address, format and registers, and on row 3 the address.
    QVERIFY(f.window.statusText().startsWith("Imported 4 changes in 2 rows"));
    // Grid model row 1 is project row 2, so the grid shows the new address as well.
    QCOMPARE(f.grid(2)->model()->data(f.grid(2)->model()->index(1, PrjCol::Address)).toString(), QStringLiteral("12"));

    QUndoStack *stack = f.window.history()->stack();
    // The whole import is a single undo command.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), QStringLiteral("Import point list"));
    stack->undo();
    // Project rows are compared from 1 on, as the test numbers its rows.
    for (int row = 1; row < before.projectList.rowCount(); ++row)
        QCOMPARE(f.window.project().projectList.row(row), before.projectList.row(row));
}

// One bad record stops the whole import; its problems are listed in the Problems panel by line.
void TstMapWindow::importPointListProblemsChangeNothing()
{
    MainWindowFixture f;
    faultyProject(f.window.project());
    f.window.showProject();
    const Project before = f.window.project();
    QTemporaryDir dir;
    const QString path = writeText(dir,
                                   "Device,NV name,NV index,Address (0-based)\r\nDev,nvoA,1,40\r\n"
                                   "Dev,nvoX,9,41\r\nDev,nvoD,4,70000\r\n");
    f.dialogs.answers = {path};
    // The import is started from the map side's action instead of the key.
    f.window.mapSide()->importAction()->trigger();
    auto *panel = f.child<ProblemsPanel>("problemsPanel");
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->lines().size(), 2);
    QVERIFY2(panel->lines().at(0).contains("line 3, NV name"), qPrintable(panel->lines().at(0)));
    QVERIFY2(panel->lines().at(1).contains("line 4, Address (0-based)"), qPrintable(panel->lines().at(1)));
    // Each is told by the import's own text, after the file's name, and names no row.
    const QAbstractItemModel *shown = panel->view()->model();
    for (int i = 0; i < 2; ++i) {
        // The file path is shown with the platform's separators.
        QVERIFY(panel->lines().at(i).startsWith(QDir::toNativeSeparators(path) + ": "));
        QCOMPARE(shown->data(shown->index(i, 3)).toString(), panel->lines().at(i));
        QCOMPARE(shown->data(shown->index(i, 3), Qt::ToolTipRole).toString(), panel->lines().at(i));
        // Column 0 holds the row mark, and it stays empty because these problems belong to no row.
        QCOMPARE(shown->data(shown->index(i, 0)).toString(), QString());
        // Import problems carry no problem code.
        QCOMPARE(panel->problems().problems.at(i).error.codeText(), QString());
    }
    QVERIFY(f.window.statusText().contains("nothing was imported"));
    for (int row = 1; row < before.projectList.rowCount(); ++row)
        QCOMPARE(f.window.project().projectList.row(row), before.projectList.row(row));
    // A refused import leaves no undo entry.
    QCOMPARE(f.window.history()->stack()->count(), 0);
}

// Creates the application object and runs every test slot.
QTEST_MAIN(TstMapWindow)
#include "tst_map_window.moc"
