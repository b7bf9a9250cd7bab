// The main window shows the state it holds: Save lands on the project in the window and asks
// before it replaces another one, the title names the project file, the settings panel, the
// Problems panel, Commission and the selection follow every change, and a cell's editor cancels
// and undoes exactly.
#include "build/build_fixture.h"
#include "main_window_fixture.h"
#include "project/project_file.h"
#include "support/read_file.h"
#include "views/find_bar.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"
#include "../views/grid_clicks.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace GridClicks;

namespace {
// The enabled state of the mode-dependent controls, one digit each (ModBus group | LON group),
// then the columns "Slave#" (Project list) and "Domain ID" (Device list): 1 shown, 0 hidden.
QString panelState(MainWindowFixture &f)
{
    QString s;
    for (const char *name :
         {"slaveAddressEdit", "masterTimeoutCombo", "pollPeriodEdit", "bufferingCheck", "lonPollPeriodEdit"})
        s += f.child<QWidget>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    s += QLatin1Char('|');
    for (const char *name : {"gatewaySubnetEdit", "gatewayNodeEdit", "domainIdEdit", "domainLengthCombo"})
        s += f.child<QWidget>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    s += QLatin1Char('|');
    s += f.grid(2)->isColumnHidden(PrjCol::SlaveNo) ? QLatin1Char('0') : QLatin1Char('1');
    s += f.grid(0)->isColumnHidden(DevCol::DomainId) ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

// A key to the window as the active window, where its shortcuts work.
void windowKey(MainWindowFixture &f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QApplication::setActiveWindow(&f.window);
    QTest::keyClick(&f.window, key, modifiers);
}

// Saves project as path with the given port.
void saveAs(Project project, const QString &path, const QString &port = {})
{
    FakeOutlets outlets;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    ProjectFile::save(project, path, port, outlets);
}

// Device "Dev" and two Project list rows at Address 100 and 200 that build; rows 1..3 of "nvo" rows
// when more are wanted.
Project buildableProject(int extraRows = 0)
{
    Project p = BuildFixture::twoRowProject();
    p.writeHeaders();
    for (int i = 0; i < extraRows; ++i)
        BuildFixture::addRow(p, QStringLiteral("nvx%1").arg(i), QString::number(300 + i));
    return p;
}
} // namespace

class TstWindowState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toLocal8Bit());
        m_source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
        QVERIFY(!m_source.isEmpty());
    }

    // Every road to Save starts at the project in the window, also after an XIF was chosen; a name
    // that is another project asks before replacing it, and No goes back to the dialog there.
    void saveLandsOnTheProjectInTheWindow_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("target");    // own, other, fresh
        QTest::addColumn<int>("replaceAnswer"); // -1 no question expected, 0 No, 1 Yes
        QTest::newRow("button, own project") << "button"
                                             << "own" << -1;
        QTest::newRow("Ctrl+S, own project") << "ctrl+s"
                                             << "own" << -1;
        QTest::newRow("F9, own project") << "f9"
                                         << "own" << -1;
        QTest::newRow("question's Save, own project") << "question"
                                                      << "own" << -1;
        QTest::newRow("button, another project, No") << "button"
                                                     << "other" << 0;
        QTest::newRow("Ctrl+S, another project, No") << "ctrl+s"
                                                     << "other" << 0;
        QTest::newRow("F9, another project, No") << "f9"
                                                 << "other" << 0;
        QTest::newRow("question's Save, another project, No") << "question"
                                                              << "other" << 0;
        QTest::newRow("Ctrl+S, another project, Yes") << "ctrl+s"
                                                      << "other" << 1;
        QTest::newRow("Ctrl+S, a name of no project") << "ctrl+s"
                                                      << "fresh" << -1;
    }
    void saveLandsOnTheProjectInTheWindow()
    {
        QFETCH(QString, road);
        QFETCH(QString, target);
        QFETCH(int, replaceAnswer);
        const QString own = QDir::current().absoluteFilePath(QStringLiteral("P2/copy.prj"));
        const QString other = QDir::current().absoluteFilePath(QStringLiteral("Projects/example.prj"));
        const QString fresh = QDir::current().absoluteFilePath(QStringLiteral("Projects/fresh.prj"));
        QFile::remove(fresh);
        saveAs(buildableProject(), own);
        Project example;
        example.writeHeaders();
        BuildFixture::addDevice(example, QStringLiteral("Example"));
        saveAs(example, other);
        const QByteArray exampleBytes = readFile(ProjectFile::tableFileName(other, 1));

        MainWindowFixture f;
        f.window.projectFiles()->openProjectFile(own);
        f.window.showProject();
        QVERIFY(f.window.windowTitle().startsWith(QLatin1String("copy.prj[*]")));
        // An XIF chosen (and refused: Dev's rows are in the project) is the last file of the dialogs.
        f.grid(0)->setCurrentCell(DevCol::DeviceName, 1);
        f.dialogs.answers = {m_source + QStringLiteral("/examples/xif/valve_actuator.xif")};
        f.clickButton("importXifButton");
        f.boxes.errors.clear();
        // A change to be saved: Slave address 7.
        auto *address = f.child<QLineEdit>("slaveAddressEdit");
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("7"));
        QVERIFY(f.window.isWindowModified());

        const QString chosen = target == "own" ? own : target == "other" ? other : fresh;
        f.dialogs.requests.clear();
        f.dialogs.answers = {chosen};
        if (replaceAnswer >= 0)
            f.boxes.answers = {replaceAnswer == 1};
        f.boxes.warnings.clear();
        if (road == "button") {
            f.clickButton("saveButton");
        } else if (road == "ctrl+s") {
            windowKey(f, Qt::Key_S, Qt::ControlModifier);
        } else if (road == "f9") {
            windowKey(f, Qt::Key_F9);
        } else {
            f.boxes.saveAnswers = {SaveChoice::Save};
            windowKey(f, Qt::Key_N, Qt::ControlModifier);
        }
        QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
        QVERIFY(!f.dialogs.requests.isEmpty());
        QCOMPARE(f.dialogs.requests.first().folder, QFileInfo(own).absolutePath());
        QCOMPARE(f.dialogs.requests.first().fileName, QStringLiteral("copy.prj"));
        if (replaceAnswer < 0) {
            QCOMPARE(f.boxes.warnings, QStringList());
            QCOMPARE(f.dialogs.requests.size(), 1);
        } else {
            QCOMPARE(f.boxes.warnings, QStringList {QStringLiteral("example.prj already exists. Replace it?")});
        }
        if (replaceAnswer == 0) {
            // Back in the dialog at the file chosen; cancelled there, nothing was written.
            QCOMPARE(f.dialogs.requests.size(), 2);
            QCOMPARE(f.dialogs.requests.at(1).folder, QFileInfo(other).absolutePath());
            QCOMPARE(f.dialogs.requests.at(1).fileName, QStringLiteral("example.prj"));
            QCOMPARE(readFile(ProjectFile::tableFileName(other, 1)), exampleBytes);
            QVERIFY(f.window.windowTitle().startsWith(QLatin1String("copy.prj[*]")));
            return;
        }
        Project saved;
        ProjectFile::open(saved, chosen);
        QCOMPARE(saved.modbusSettings.slaveAddress, QStringLiteral("7"));
        QCOMPARE(saved.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Dev"));
        if (road != "question") {
            QVERIFY(f.window.windowTitle().startsWith(QFileInfo(chosen).fileName() + QStringLiteral("[*]")));
            QVERIFY(!f.window.isWindowModified());
        }
    }

    // The title names the project file in the window, "untitled" before its first save.
    void titleNamesTheProjectFile()
    {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("titles/hall.prj"));
        saveAs(buildableProject(), path);
        MainWindowFixture f;
        QCOMPARE(f.window.windowTitle(), QStringLiteral("untitled[*] - KORVEX Tool 1.2"));
        f.window.projectFiles()->openProjectFile(path);
        QCOMPARE(f.window.windowTitle(), QStringLiteral("hall.prj[*] - KORVEX Tool 1.2"));
        QVERIFY(!f.window.isWindowModified());
        f.dialogs.answers = {QDir::current().absoluteFilePath(QStringLiteral("titles/other.prj"))};
        QVERIFY(!f.window.projectFiles()->saveProject().isEmpty());
        QCOMPARE(f.window.windowTitle(), QStringLiteral("other.prj[*] - KORVEX Tool 1.2"));
        windowKey(f, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.window.windowTitle(), QStringLiteral("untitled[*] - KORVEX Tool 1.2"));
    }

    // Which settings controls are enabled and which columns are shown follow the settings after
    // every change, never the focus: a radio button taking the focus again changes nothing.
    void settingsPanelFollowsTheSettings_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("master");
        const QString master = QStringLiteral("01100|1111|10"), slave = QStringLiteral("10010|1111|00");
        QTest::newRow("Slave clicked, Master project opened on another tab")
            << QStringList {"click slaveModeRadio", "tab 2", "open master", "tab 0"} << master << true;
        QTest::newRow("... and the Slave button takes the focus again")
            << QStringList {"click slaveModeRadio", "tab 2", "open master", "tab 0", "focus slaveModeRadio"} << master
            << true;
        QTest::newRow("Master clicked, undone on another tab")
            << QStringList {"click masterModeRadio", "tab 2", "undo", "tab 0", "focus masterModeRadio"} << slave
            << false;
        QTest::newRow("Master clicked, undone and redone")
            << QStringList {"click masterModeRadio", "tab 2", "undo", "redo", "tab 0", "focus slaveModeRadio"} << master
            << true;
        QTest::newRow("Master project, then New")
            << QStringList {"open master", "focus masterModeRadio", "new", "focus masterModeRadio"} << slave << false;
        QTest::newRow("Neuron ID clicked, undone")
            << QStringList {"click neuronIdRadio", "undo", "focus neuronIdRadio"} << slave << false;
        QTest::newRow("Buffering on, then Master by keyboard")
            << QStringList {"click bufferingCheck", "click slaveModeRadio", "key right"} << master << true;
    }
    void settingsPanelFollowsTheSettings()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, state);
        QFETCH(bool, master);
        const QString masterProject = QDir::current().absoluteFilePath(QStringLiteral("modes/master.prj"));
        Project p = buildableProject();
        p.modbusSettings.isMaster = true;
        saveAs(p, masterProject);
        MainWindowFixture f;
        for (const QString &action : actions) {
            const QString what = action.section(' ', 1);
            if (action.startsWith("click ")) {
                f.clickButton(what.toLatin1().constData());
            } else if (action.startsWith("focus ")) {
                f.child<QWidget>(what.toLatin1().constData())->setFocus(Qt::TabFocusReason);
            } else if (action.startsWith("tab ")) {
                f.showTab(what.toInt());
            } else if (action == "open master") {
                f.dialogs.answers = {masterProject};
                windowKey(f, Qt::Key_O, Qt::ControlModifier);
            } else if (action == "undo") {
                f.grid(2)->setFocus();
                windowKey(f, Qt::Key_Z, Qt::ControlModifier);
            } else if (action == "redo") {
                f.grid(2)->setFocus();
                windowKey(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            } else if (action == "new") {
                windowKey(f, Qt::Key_N, Qt::ControlModifier);
            } else if (action == "key right") {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            }
        }
        QCoreApplication::processEvents();
        QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join('\n')));
        QCOMPARE(f.window.project().modbusSettings.isMaster, master);
        QCOMPARE(f.child<QRadioButton>("masterModeRadio")->isChecked(), master);
        QCOMPARE(panelState(f), state);
    }

    // Escape gives the cell back its text; each opening of the editor is one step; Ctrl+Z and
    // Ctrl+Shift+Z in the editor act on its text, the cell following.
    void cellEditorCancelsAndUndoesExactly()
    {
        MainWindowFixture f;
        f.window.project() = buildableProject();
        f.window.showProject();
        Project &p = f.window.project();
        QUndoStack *stack = f.window.history()->stack();
        f.showTab(2);
        GridView *grid = f.grid(2);
        auto typeInto = [&](int row, const QString &text, Qt::Key end) {
            doubleClick(grid, PrjCol::Address, row);
            QTRY_VERIFY(grid->isEditing());
            QWidget *editor = QApplication::focusWidget();
            QTest::keyClicks(editor, text);
            if (end != Qt::Key_unknown)
                QTest::keyClick(editor, end);
        };

        // Escape: the text of the opening, no step, no change mark.
        typeInto(1, QStringLiteral("44"), Qt::Key_unknown);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 1), QStringLiteral("44")); // the cell follows the typing
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!grid->isEditing());
        QCOMPARE(p.projectList.cell(PrjCol::Address, 1), QStringLiteral("100"));
        QCOMPARE(stack->count(), 0);
        QVERIFY(!f.window.isWindowModified());

        // Two openings of one cell with another row between: two steps.
        typeInto(2, QStringLiteral("5"), Qt::Key_Return);
        click(grid, PrjCol::NvName, 1);
        typeInto(2, QStringLiteral("6"), Qt::Key_Return);
        click(grid, PrjCol::NvName, 1);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("6"));
        QCOMPARE(stack->count(), 2);
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("5"));
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("200"));
        windowKey(f, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("5"));

        // Undo and redo inside the editor: its text, not the project's steps.
        const int step = stack->index();
        typeInto(2, QStringLiteral("9"), Qt::Key_unknown);
        QWidget *editor = QApplication::focusWidget();
        QTest::keyClicks(editor, QStringLiteral("1"));
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("91"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(grid->isEditing());
        QVERIFY(qobject_cast<QLineEdit *>(editor)->text() != QStringLiteral("91"));
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), qobject_cast<QLineEdit *>(editor)->text());
        while (qobject_cast<QLineEdit *>(editor)->isUndoAvailable())
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(p.projectList.cell(PrjCol::Address, 2) != QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("5"));
        QCOMPARE(stack->index(), step);
        QCOMPARE(stack->undoText(), QStringLiteral("Edit Address of row 2"));
    }

    // A settings field's own Ctrl+Z that takes the typing back leaves no step and no change mark.
    void settingsFieldUndoLeavesNoStep()
    {
        MainWindowFixture f;
        auto *address = f.child<QLineEdit>("slaveAddressEdit");
        address->setFocus();
        address->end(false);
        QTest::keyClicks(address, QStringLiteral("5"));
        QCOMPARE(f.window.project().modbusSettings.slaveAddress, QStringLiteral("15"));
        QCOMPARE(f.window.history()->stack()->count(), 1);
        QVERIFY(f.window.isWindowModified());
        QTest::keyClick(address, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(address->text(), QStringLiteral("1"));
        QCOMPARE(f.window.project().modbusSettings.slaveAddress, QStringLiteral("1"));
        QCOMPARE(f.window.history()->stack()->count(), 0);
        QVERIFY(!f.window.isWindowModified());
        QVERIFY(!f.window.history()->undoAction()->isEnabled());
    }

    // The Problems panel lists the project as it was checked: any change marks it out of date,
    // a new check makes it current, Open and New empty it.
    void problemsPanelFollowsTheProject()
    {
        const QString other = QDir::current().absoluteFilePath(QStringLiteral("problems/other.prj"));
        saveAs(buildableProject(), other);
        MainWindowFixture f;
        Project faulty = buildableProject();
        faulty.projectList.setCell(PrjCol::Address, 2, QString()); // #E04
        f.window.project() = faulty;
        f.window.showProject();
        auto *panel = f.child<ProblemsPanel>("problemsPanel");
        auto *summary = f.child<QLabel>("problemSummary");
        auto outOfDate = [&] {
            return summary->text().contains(QLatin1String("Press F7 to check again")) && !panel->view()->isEnabled()
                && panel->isOutOfDate();
        };
        windowKey(f, Qt::Key_F7);
        QCOMPARE(panel->problems().problems.size(), 1);
        QVERIFY(!outOfDate());

        f.showTab(2);
        click(f.grid(2), 0, 1); // marked "R": a change
        QVERIFY(outOfDate());
        QCOMPARE(panel->problems().problems.size(), 1); // still listed, greyed
        windowKey(f, Qt::Key_F7);
        QVERIFY(!outOfDate());
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(outOfDate());
        // Compile marks the faulty row and lists the project with its marks: current.
        windowKey(f, Qt::Key_F9);
        QCOMPARE(f.boxes.errors.size(), 1);
        QVERIFY(!outOfDate());
        QCOMPARE(panel->problems().problems.size(), 1);

        f.window.projectFiles()->openProjectFile(other);
        QCOMPARE(panel->problems().problems.size(), 0);
        QCOMPARE(panel->view()->model()->rowCount(), 0);
        QVERIFY(!outOfDate());
        windowKey(f, Qt::Key_F7);
        f.showTab(2);
        click(f.grid(2), 0, 1);
        windowKey(f, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(panel->view()->model()->rowCount(), 0);
        QVERIFY(!outOfDate());
    }

    // A problem or a map block whose row the find box hides: the box is cleared and the row shown.
    void jumpingToARowClearsTheFind_data()
    {
        QTest::addColumn<bool>("fromMap");
        QTest::newRow("problem") << false;
        QTest::newRow("map block") << true;
    }
    void jumpingToARowClearsTheFind()
    {
        QFETCH(bool, fromMap);
        MainWindowFixture f;
        Project p = buildableProject(2);
        p.projectList.setCell(PrjCol::Address, 2, QStringLiteral("100")); // rows 1 and 2 overlap: #E05
        f.window.project() = p;
        f.window.showProject();
        windowKey(f, Qt::Key_F7);
        auto *panel = f.child<ProblemsPanel>("problemsPanel");
        QVERIFY(!panel->problems().problems.isEmpty());
        f.showTab(2);
        FindBar *find = f.window.findBar();
        find->setText(QStringLiteral("nvx1"));
        GridView *grid = f.grid(2);
        for (int hidden : {0, 1, 2})
            QVERIFY(grid->isRowHidden(hidden));
        if (fromMap) {
            f.clickButton("registerMapButton");
            RegisterMapView *map = f.window.mapSide()->registerMapPanel()->view();
            QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, map->blockCentre(3));
        } else {
            QTableView *list = panel->view();
            const QPoint at = list->visualRect(list->model()->index(0, 3)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        const int row = fromMap ? 3 : panel->problems().problems.first().firstRow();
        QVERIFY(find->text().isEmpty());
        QVERIFY(!grid->isRowHidden(row - 1));
        QCOMPARE(grid->currentTableRow(), row);
    }

    // Commission's enabled state and the counters follow undo, redo and Open.
    void commissionAndCountersFollowTheProject()
    {
        const QString other = QDir::current().absoluteFilePath(QStringLiteral("commission/other.prj"));
        saveAs(buildableProject(), other);
        MainWindowFixture f;
        Project p = buildableProject(1);
        p.deviceList.setCell(DevCol::Mark, 1, QStringLiteral("U"));
        f.window.project() = p;
        f.window.showProject();
        auto *commission = f.child<QWidget>("commissionButton");
        auto *registers = f.child<QLabel>("modbusRegisterCount");
        f.grid(0)->setCurrentCell(DevCol::DeviceName, 1);
        QVERIFY(commission->isEnabled());
        // Commissioned: the link clears the mark, a step of its own.
        f.window.project().deviceList.setCell(DevCol::Mark, 1, QString());
        f.window.history()->commitLinkResults();
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.window.project().deviceList.cell(DevCol::Mark, 1), QStringLiteral("U"));
        QVERIFY(commission->isEnabled());
        windowKey(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.window.project().deviceList.cell(DevCol::Mark, 1).isEmpty());
        QVERIFY(!commission->isEnabled());
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(commission->isEnabled());

        f.showTab(2);
        QCOMPARE(registers->text(), QStringLiteral("3"));
        click(f.grid(2), 0, 3);
        f.clickButton("removeNvButton");
        QCOMPARE(registers->text(), QStringLiteral("2"));
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(registers->text(), QStringLiteral("3"));
        QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("3"));

        f.window.projectFiles()->openProjectFile(other);
        QVERIFY(!commission->isEnabled());
        QCOMPARE(registers->text(), QStringLiteral("2"));
    }

    // Undoing or redoing Up or Down selects the rows moved, where they are then.
    void undoingAMoveSelectsTheMovedRows_data()
    {
        QTest::addColumn<bool>("up");
        QTest::newRow("Up") << true;
        QTest::newRow("Down") << false;
    }
    void undoingAMoveSelectsTheMovedRows()
    {
        QFETCH(bool, up);
        MainWindowFixture f;
        f.window.project() = buildableProject(2);
        f.window.showProject();
        f.showTab(2);
        GridView *grid = f.grid(2);
        grid->selectBlock(2, 3);
        f.clickButton(up ? "upButton" : "downButton");
        const QPair<int, int> moved = up ? QPair<int, int> {1, 2} : QPair<int, int> {3, 4};
        QCOMPARE(grid->selectedBlock(), moved);
        grid->selectBlock(4, 4);
        f.window.findBar()->setText(QStringLiteral("nvx1")); // hides the rows moved
        windowKey(f, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->selectedBlock(), (QPair<int, int> {2, 3}));
        QVERIFY(f.window.findBar()->text().isEmpty());
        QCOMPARE(f.window.project().projectList.cell(PrjCol::NvName, 2), QStringLiteral("nvoB"));
        grid->selectBlock(4, 4);
        windowKey(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(grid->selectedBlock(), moved);
    }

    // A port chosen on the command line marks the project changed only when Save would write
    // another port than its file names.
    void commandLinePortMarksOnlyADifference_data()
    {
        QTest::addColumn<QString>("filePort"); // "-" no project file
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("changed");
        QTest::newRow("file names none") << ""
                                         << "/dev/pts/7" << true;
        QTest::newRow("file names an absent port") << "ttyACM9"
                                                   << "/dev/pts/7" << true;
        QTest::newRow("file names the port given") << "/dev/pts/7"
                                                   << "/dev/pts/7" << false;
#ifndef Q_OS_WIN
        // A port the machine has (no COM port is sure to exist on Windows).
        QTest::newRow("file names a present port") << "/dev/ttyS0"
                                                   << "/dev/pts/7" << false;
#endif
        QTest::newRow("no project file") << "-"
                                         << "/dev/pts/7" << false;
    }
    void commandLinePortMarksOnlyADifference()
    {
        QFETCH(QString, filePort);
        QFETCH(QString, given);
        QFETCH(bool, changed);
        MainWindowFixture f;
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("ports/p.prj"));
        if (filePort != "-") {
            saveAs(buildableProject(), path, filePort);
            f.window.projectFiles()->openProjectFile(path);
            f.window.showProject();
        }
        f.window.linkPanel()->addPortPaths({given});
        f.window.projectFiles()->portChosen();
        QCOMPARE(f.window.isWindowModified(), changed);
        QCOMPARE(f.window.history()->hasUnsavedChanges(), changed);
        if (filePort == "-")
            return;
        // Saved, the file names the port of the window and the mark is gone.
        f.dialogs.answers = {path};
        QVERIFY(!f.window.projectFiles()->saveProject().isEmpty());
        QVERIFY(!f.window.isWindowModified());
        QVERIFY(readFile(path).contains("Serial port=" + f.window.linkPanel()->portName().toUtf8()));
    }

private:
    QTemporaryDir m_dir;
    QString m_source;
};

QTEST_MAIN(TstWindowState)
#include "tst_window_state.moc"
