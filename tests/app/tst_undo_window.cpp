// Undo and redo in the main window, the change mark, recent projects, the find box and files
// dropped on the window.
#include "main_window_fixture.h"
#include "app/file_drops.h"
#include "app/project_history.h"
#include "app/recent_projects.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "views/find_bar.h"
#include "../views/grid_clicks.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

using namespace GridClicks;

namespace {
struct Snapshot
{
    QList<QList<QStringList>> tables;
    ModbusSettings modbus;
    LonSettings lon;

    explicit Snapshot(const Project &p)
        : modbus(p.modbusSettings)
        , lon(p.lonSettings)
    {
        for (const ProjectTable *t : {&p.deviceList, &p.nvList, &p.projectList}) {
            QList<QStringList> rows;
            for (int r = 0; r < t->rowCount(); ++r)
                rows.append(t->row(r));
            tables.append(rows);
        }
    }
    bool operator==(const Snapshot &o) const { return tables == o.tables && modbus == o.modbus && lon == o.lon; }
};

// Three devices, NVs of two of them, their Project list rows with addresses; with marks, NV list
// rows 3 and 5 are chosen for Accept NV and Project list rows 1 and 3 for Remove NV.
void fillProject(MainWindowFixture &f, bool marked)
{
    Project &p = f.window.project();
    for (const char *name : {"Room 1.12", "Valve 3", "Pump"}) {
        const int r = p.deviceList.rowForNewEntry();
        p.deviceList.setCell(DevCol::DeviceName, r, QLatin1String(name));
    }
    for (int i = 0; i < 6; ++i) {
        const int r = p.nvList.rowForNewEntry();
        p.nvList.setRow(r,
                        {"", i < 3 ? "Room 1.12" : "Valve 3", QStringLiteral("nv%1").arg(i), QString::number(i), "R",
                         "SNVT_temp", "39", "S16", "2", "1", "0", "0", "d"});
    }
    f.fillProjectList({{"Room 1.12", "nv0", "1"}, {"Valve 3", "nv3", "1"}, {"Room 1.12", "nv1", "2"}});
    if (marked) {
        for (int r : {3, 5})
            p.nvList.setCell(NvCol::Mark, r, QStringLiteral("B"));
        for (int r : {1, 3})
            p.projectList.setCell(PrjCol::Mark, r, QStringLiteral("R"));
    }
    f.window.showProject(); // the project as set up is where undo starts
    QCOMPARE(f.window.history()->stack()->count(), 0);
}

// A shortcut key to the main window, as the active window (a dialog may have been active last).
void sendKey(MainWindowFixture &f, int key, Qt::KeyboardModifiers modifiers)
{
    QApplication::setActiveWindow(&f.window);
    QTest::keyClick(&f.window, Qt::Key(key), modifiers);
}

void drop(QWidget *target, const QPoint &at, const QString &file)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    QCoreApplication::processEvents(); // the drop's work runs after the drop has ended
}
} // namespace

// About what one step of historyBoundedByMemory holds.
constexpr qint64 kStepBytes = 400 * 2 * (60 * 2 + 8);

class TstUndoWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
        QVERIFY(!m_source.isEmpty());
        QFile::copy(m_source + QStringLiteral("/SNVT.csv"), QStringLiteral("SNVT.csv"));
    }

    // The steps together hold at most the memory budget: the oldest go first, the newest stays
    // whatever it holds. Undo of every step left gives the project as it was after the last step
    // dropped, redo the project at the end, and the saved state is where it was or gone.
    void historyBoundedByMemory_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("savedAfter"); // steps made when the project was saved; -1 never
        QTest::addColumn<bool>("drops");
        QTest::newRow("all fit") << ProjectHistory::kDefaultMemoryBudget << 8 << false;
        QTest::newRow("some fit, saved among them") << qint64(3) * kStepBytes << 10 << true;
        QTest::newRow("some fit, saved state dropped") << qint64(3) * kStepBytes << 2 << true;
        QTest::newRow("none fits: the newest alone") << qint64(kStepBytes / 4) << 12 << true;
        QTest::newRow("never saved") << qint64(5) * kStepBytes << -1 << true;
    }
    void historyBoundedByMemory()
    {
        QFETCH(qint64, budget);
        QFETCH(int, savedAfter);
        QFETCH(bool, drops);
        constexpr int kSteps = 12;
        constexpr int kRows = 400;
        Project p;
        p.projectList.setRowCount(kRows + 1);
        ProjectHistory history(p);
        history.setMemoryBudget(budget);
        const auto rows = [&p] {
            QList<QStringList> all;
            for (int r = 0; r < p.projectList.rowCount(); ++r)
                all.append(p.projectList.row(r));
            return all;
        };
        QList<QList<QStringList>> after {rows()};
        history.setClean();
        for (int k = 1; k <= kSteps; ++k) {
            // Each step rewrites every description, and every third one the rows themselves.
            for (int r = 1; r < p.projectList.rowCount(); ++r)
                p.projectList.setCell(
                    PrjCol::Description, r,
                    QStringLiteral("step %1 row %2 %3").arg(k).arg(r).arg(QString(40, QLatin1Char('d'))));
            if (k % 3 == 0)
                p.projectList.removeRows({1 + k, 2 + k});
            QVERIFY(history.commit(QStringLiteral("step %1").arg(k)));
            after.append(rows());
            if (k == savedAfter)
                history.setClean();
            QVERIFY(history.stack()->count() == 1 || history.memoryBytes() <= budget);
        }
        const int kept = history.stack()->count();
        QCOMPARE(kept < kSteps, drops);
        QVERIFY(kept >= 1);
        QCOMPARE(history.stack()->undoText(), QStringLiteral("step %1").arg(kSteps));
        QCOMPARE(history.isClean(), savedAfter == kSteps);
        for (int k = kSteps; k > kSteps - kept; --k) {
            history.undo();
            QCOMPARE(rows(), after.at(k - 1));
            QCOMPARE(history.isClean(), savedAfter == k - 1 && k - 1 >= kSteps - kept);
        }
        QVERIFY(!history.stack()->canUndo());
        while (history.stack()->canRedo())
            history.redo();
        QCOMPARE(rows(), after.at(kSteps));
    }

    // Each command of the window: undo (Ctrl+Z) gives the project before it, cell for cell with
    // its marks, redo (Ctrl+Y and Ctrl+Shift+Z) the project after it; the step has the command's name.
    void commandsUndoAndRedo_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("step");
        QTest::newRow("delete") << 0 << "Delete device Room 1.12";
        QTest::newRow("accept") << 1 << "Accept 2 NVs";
        QTest::newRow("remove") << 2 << "Remove 2 NVs";
        QTest::newRow("up") << 3 << "Move 2 rows up";
        QTest::newRow("mark all") << 4 << "Mark or unmark all rows of the NV list";
        QTest::newRow("typed address") << 5 << "Edit Address of row 2";
        QTest::newRow("settings typed") << 6 << "Change Slave address";
        QTest::newRow("mode") << 7 << "Change ModBus mode";
        QTest::newRow("import xif") << 8 << "Import XIF for Pump";
        QTest::newRow("auto enumeration") << 9 << "Auto Enumeration of 3 rows";
    }
    void commandsUndoAndRedo()
    {
        QFETCH(int, command);
        QFETCH(QString, step);
        MainWindowFixture f;
        fillProject(f, true);
        Project &p = f.window.project();
        const Snapshot before(p);
        switch (command) {
        case 0:
            f.grid(0)->setCurrentCell(1, 1);
            f.clickButton("deleteButton");
            break;
        case 1:
            f.showTab(1);
            f.clickButton("acceptNvButton");
            break;
        case 2:
            f.showTab(2);
            f.clickButton("removeNvButton");
            break;
        case 3:
            f.showTab(2);
            click(f.grid(2), PrjCol::NvName, 2);
            QTest::mouseClick(f.grid(2)->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              centre(f.grid(2), PrjCol::NvName, 3));
            f.clickButton("upButton");
            break;
        case 4:
            f.showTab(1);
            clickHeader(f.grid(1), 0);
            break;
        case 5: {
            f.showTab(2);
            doubleClick(f.grid(2), PrjCol::Address, 2);
            QTRY_VERIFY(f.grid(2)->isEditing());
            QWidget *editor = QApplication::focusWidget();
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("77"));
            QTest::keyClick(editor, Qt::Key_Return);
            QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("77"));
            click(f.grid(2), PrjCol::NvName, 1); // leaves edit mode
            QVERIFY(p.projectList.cell(PrjCol::Mark, 2).isEmpty());
            break;
        }
        case 6: {
            auto *edit = f.child<QLineEdit>("slaveAddressEdit");
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QStringLiteral("12"));
            QCOMPARE(p.modbusSettings.slaveAddress, QStringLiteral("12"));
            f.grid(0)->setFocus();
            break;
        }
        case 7:
            QTest::mouseClick(f.child<QWidget>("masterModeRadio"), Qt::LeftButton);
            QVERIFY(p.modbusSettings.isMaster);
            break;
        case 8:
            f.grid(0)->setCurrentCell(1, 3);
            f.dialogs.answers = {m_source + QStringLiteral("/examples/xif/valve_actuator.xif")};
            f.clickButton("importXifButton");
            QVERIFY(!p.nvList.findRows(NvCol::DeviceName, QStringLiteral("Pump")).isEmpty());
            break;
        case 9: {
            f.showTab(2);
            GridView *prj = f.grid(2);
            click(prj, PrjCol::NvName, 1);
            QTest::mouseClick(prj->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(prj, PrjCol::NvName, 3));
            AutoEnumerationDialog *enumeration = f.window.projectTab()->autoEnumerationDialog();
            QTimer::singleShot(0, enumeration, [enumeration] {
                requiredChild<QLineEdit>(enumeration, "startAddressEdit")->selectAll();
                QTest::keyClicks(requiredChild<QLineEdit>(enumeration, "startAddressEdit"), QStringLiteral("100"));
                QTest::mouseClick(requiredChild<QPushButton>(enumeration, "applyButton"), Qt::LeftButton);
            });
            click(prj, PrjCol::Address, 2, Qt::RightButton);
            QCOMPARE(p.projectList.cell(PrjCol::Address, 1), QStringLiteral("100"));
            break;
        }
        }
        QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
        const Snapshot after(p);
        QVERIFY(!(after == before));
        QUndoStack *stack = f.window.history()->stack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), step);
        QVERIFY(f.window.isWindowModified());

        f.grid(0)->setFocus();
        sendKey(f, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(p) == before);
        QVERIFY(!f.window.isWindowModified());
        QCOMPARE(f.grid(2)->model()->rowCount(), p.projectList.rowCount() - 1);
        sendKey(f, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Snapshot(p) == after);
        sendKey(f, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(p) == before);
        sendKey(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Snapshot(p) == after);
        QCOMPARE(f.grid(0)->model()->rowCount(), p.deviceList.rowCount() - 1);
    }

    // The saved project is the clean state: the change mark goes with Save and comes back with a
    // change, and undoing to the saved state takes it away; Open empties the stack.
    void cleanStateIsTheSavedProject()
    {
        MainWindowFixture f;
        fillProject(f, false);
        QVERIFY(f.window.windowTitle().contains(QLatin1String("[*]")));
        f.grid(0)->setCurrentCell(1, 2);
        f.clickButton("deleteButton");
        QVERIFY(f.window.isWindowModified());
        const QString path = QDir::current().filePath(QStringLiteral("clean.prj"));
        f.dialogs.answers = {path};
        QTest::keyClick(&f.window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!f.window.isWindowModified());
        QVERIFY(!f.window.history()->hasUnsavedChanges());
        f.grid(0)->setCurrentCell(1, 1);
        f.clickButton("deleteButton");
        QVERIFY(f.window.isWindowModified());
        f.window.history()->undo();
        QVERIFY(!f.window.isWindowModified());
        f.window.history()->undo(); // before the saved state
        QVERIFY(f.window.isWindowModified());
        QCOMPARE(f.window.project().deviceList.rowCount(), 4);

        f.window.projectFiles()->openProjectFile(path);
        QCOMPARE(f.window.history()->stack()->count(), 0);
        QVERIFY(!f.window.isWindowModified());
        QCOMPARE(f.window.project().deviceList.rowCount(), 3);
        QCOMPARE(f.window.projectFiles()->recentProjects().paths().value(0), path);
    }

    void recentProjectsOrderLimitAndMissingFile()
    {
        const QString ini = QDir::current().filePath(QStringLiteral("recent.ini"));
        RecentProjects recent(ini);
        // Absolute on this system: "/plant/p1.prj" on Linux, "Z:/plant/p1.prj" (the current drive) on Windows.
        const auto plant = [](int i) { return QFileInfo(QStringLiteral("/plant/p%1.prj").arg(i)).absoluteFilePath(); };
        for (int i = 0; i < 10; ++i)
            recent.add(plant(i));
        recent.add(plant(5));
        QCOMPARE(recent.paths(),
                 QStringList({plant(5), plant(9), plant(8), plant(7), plant(6), plant(4), plant(3), plant(2)}));
        QCOMPARE(RecentProjects(ini).paths().size(), RecentProjects::kMax); // kept

        MainWindowFixture f;
        const QString gone = QDir::current().filePath(QStringLiteral("gone.prj"));
        f.window.projectFiles()->recentProjects().add(gone);
        QCOMPARE(f.window.projectFiles()->recentProjects().paths().value(0), gone);
        f.window.projectFiles()->openRecentProject(gone);
        QCOMPARE(f.boxes.informations.size(), 1);
        QVERIFY(f.boxes.informations.first().contains(gone));
        QVERIFY(!f.window.projectFiles()->recentProjects().paths().contains(gone));
    }

    // The find box shows the matching rows of the current grid; a marker click marks the row
    // clicked, the corner and Up clear the box first and act on the whole list; Escape clears it.
    void findFiltersTheCurrentGrid()
    {
        MainWindowFixture f;
        fillProject(f, false);
        f.showTab(1);
        QTest::keyClick(&f.window, Qt::Key_F, Qt::ControlModifier);
        FindBar *find = f.window.findBar();
        QVERIFY(find->isVisible());
        QTest::keyClicks(find->edit(), QStringLiteral("vALVE"));
        QCOMPARE(find->countText(), QStringLiteral("3 of 6 rows"));
        GridView *nv = f.grid(1);
        for (int row = 1; row <= 6; ++row)
            QCOMPARE(nv->isRowHidden(row - 1), row <= 3);
        click(nv, 0, 5);
        QCOMPARE(f.window.project().nvList.cell(NvCol::Mark, 5), QStringLiteral("B"));
        QCOMPARE(find->countText(), QStringLiteral("3 of 6 rows"));
        clickHeader(nv, 0); // the corner: every row of the list, the box cleared first
        QVERIFY(find->text().isEmpty());
        QVERIFY(!nv->isRowHidden(0));
        QCOMPARE(f.window.project().nvList.findRows(NvCol::Mark, QStringLiteral("B")).size(), 6);

        f.showTab(2);
        find->setText(QStringLiteral("room"));
        QCOMPARE(find->countText(), QStringLiteral("2 of 3 rows"));
        QVERIFY(f.grid(2)->isRowHidden(1));
        QVERIFY(!nv->isRowHidden(0)); // the grid left shows every row
        f.grid(2)->selectBlock(3, 3);
        f.clickButton("upButton");
        QVERIFY(find->text().isEmpty());
        QCOMPARE(f.window.project().projectList.cell(PrjCol::NvName, 2), QStringLiteral("nv1"));

        find->setText(QStringLiteral("nv3"));
        QCOMPARE(find->countText(), QStringLiteral("1 of 3 rows"));
        QTest::keyClick(find->edit(), Qt::Key_Escape);
        QVERIFY(find->text().isEmpty());
        QVERIFY(!find->isVisible());
        QVERIFY(!f.grid(2)->isRowHidden(0));
    }

    // The current device is one the user sees: when the find box hides it, the nearest shown row
    // becomes current, and with no row shown Delete removes nothing it cannot show.
    void findKeepsTheCurrentRowShown()
    {
        MainWindowFixture f;
        fillProject(f, false);
        GridView *devices = f.grid(0);
        devices->setCurrentCell(DevCol::DeviceName, 1);
        QTest::keyClick(&f.window, Qt::Key_F, Qt::ControlModifier);
        FindBar *find = f.window.findBar();
        QTest::keyClicks(find->edit(), QStringLiteral("pump"));
        QCOMPARE(find->countText(), QStringLiteral("1 of 3 rows"));
        QCOMPARE(devices->currentTableRow(), 3);
        find->setText(QStringLiteral("no such device"));
        QVERIFY(!devices->currentIndex().isValid());
        f.clickButton("deleteButton");
        QCOMPARE(f.window.project().deviceList.rowCount(), 4);
        QVERIFY(!f.window.isWindowModified());
    }

    // An XIF file dropped on a Device list row imports it for that row, with Import XIF's checks;
    // a project file dropped on the window opens it after the unsaved-changes question.
    void droppedFiles()
    {
        MainWindowFixture f;
        fillProject(f, false);
        GridView *devices = f.grid(0);
        const QString xif = m_source + QStringLiteral("/examples/xif/valve_actuator.xif");
        drop(devices->viewport(), devices->cellCentre(DevCol::DeviceName, 3), xif);
        QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
        QVERIFY(!f.window.project().nvList.findRows(NvCol::DeviceName, QStringLiteral("Pump")).isEmpty());
        QCOMPARE(devices->currentTableRow(), 3);
        QCOMPARE(f.window.history()->stack()->undoText(), QStringLiteral("Import XIF for Pump"));
        drop(devices->viewport(), devices->cellCentre(DevCol::DeviceName, 1), xif); // Room 1.12 has NVs
        QCOMPARE(f.boxes.errors.size(), 1);
        QVERIFY(f.boxes.errors.first().startsWith(QLatin1String("#E01")));

        const QString path = QDir::current().filePath(QStringLiteral("dropped.prj"));
        f.dialogs.answers = {path};
        QVERIFY(!f.window.projectFiles()->saveProject().isEmpty());
        f.grid(0)->setCurrentCell(1, 1);
        f.clickButton("deleteButton");
        f.boxes.saveAnswers = {SaveChoice::Cancel}; // keep the project
        drop(&f.window, QPoint(10, 10), path);
        QCOMPARE(f.boxes.saveQuestions, QStringList {QStringLiteral("Save changes to dropped.prj?")});
        QCOMPARE(f.window.project().deviceList.rowCount(), 3);
        f.boxes.saveAnswers = {SaveChoice::Discard};
        drop(&f.window, QPoint(10, 10), path);
        QCOMPARE(f.window.project().deviceList.rowCount(), 4);
        QVERIFY(!f.window.isWindowModified());
    }

    // A drag is taken in wherever it enters (through the grid's empty part too) and judged at each
    // position it moves to: over a device's row an XIF file is welcome and the row is outlined;
    // elsewhere it is refused with a status text that says where it goes.
    void dragIsJudgedWhereItMoves_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("enterOnGrid"); // else on the window's tool bar area
        QTest::addColumn<int>("enterRow");     // 0: below the last row
        QTest::addColumn<int>("moveRow");      // -1: over the window, not the grid
        QTest::addColumn<bool>("enterAccepted");
        QTest::addColumn<bool>("moveAccepted");
        QTest::addColumn<int>("outlined");
        QTest::addColumn<QString>("status");
        QTest::newRow("XIF in through the empty part, onto a row")
            << "valve.xif" << true << 0 << 3 << true << true << 3 << "Drop to import the XIF file for Pump";
        QTest::newRow("XIF off the rows") << "valve.XIF" << true << 3 << 0 << true << false << 0
                                          << "Drop the XIF file on a device's row to import it for that device";
        QTest::newRow("XIF over the window") << "valve.xif" << false << 0 << -1 << true << false << 0
                                             << "An XIF file is dropped on a device's row in the Device list";
        QTest::newRow("project anywhere") << "plant.prj" << true << 0 << 0 << true << true << 0 << "";
        QTest::newRow("other file") << "notes.txt" << true << 2 << 2 << false << false << 0
                                    << "Only a project (.prj) or an XIF file (.xif) can be dropped here";
    }

    void dragIsJudgedWhereItMoves()
    {
        QFETCH(QString, file);
        QFETCH(bool, enterOnGrid);
        QFETCH(int, enterRow);
        QFETCH(int, moveRow);
        QFETCH(bool, enterAccepted);
        QFETCH(bool, moveAccepted);
        QFETCH(int, outlined);
        QFETCH(QString, status);
        MainWindowFixture f;
        fillProject(f, false);
        GridView *devices = f.grid(0);
        QWidget *viewport = devices->viewport();
        auto *drops = f.window.findChild<FileDrops *>();
        QVERIFY(drops);
        const QPoint belowRows(20, viewport->height() - 4);
        QVERIFY(devices->cellAt(belowRows).y() < 0);
        auto at = [&](int row) { return row > 0 ? devices->cellCentre(DevCol::DeviceName, row) : belowRows; };
        const QString before = f.window.statusText();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QDir::current().filePath(file))});
        QWidget *enterTarget = enterOnGrid ? viewport : &f.window;
        QDragEnterEvent enter(enterOnGrid ? at(enterRow) : QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(enterTarget, &enter);
        QCOMPARE(enter.isAccepted(), enterAccepted);
        QWidget *moveTarget = moveRow < 0 ? &f.window : viewport;
        QDragMoveEvent move(moveRow < 0 ? QPoint(12, 12) : at(moveRow), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(moveTarget, &move);
        QCOMPARE(move.isAccepted(), moveAccepted);
        QCOMPARE(drops->highlightedRow(), outlined);
        auto *outline = viewport->findChild<QFrame *>("dropRowOutline");
        QVERIFY(outline);
        QCOMPARE(outline->isVisible(), outlined > 0);
        if (outlined > 0)
            QVERIFY(outline->geometry().contains(at(outlined)));
        QCOMPARE(f.window.statusText(), status.isEmpty() ? before : status);

        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(moveTarget, &leave);
        QVERIFY(!outline->isVisible());
    }

private:
    QTemporaryDir m_dir;
    QString m_source;
};

QTEST_MAIN(TstUndoWindow)
#include "tst_undo_window.moc"
