// The main window's commands wired to the logic: devices, XIF import, NV selection, rows,
// counters, project files, Build, and the one top-level fault display. (The link commands:
// tst_link_window and tst_link_simulator.)
#include "main_window_fixture.h"
#include "dialogs/device_properties_dialog.h"
#include "project/project_file.h"
#include "views/choice_menu.h"
#include "views/project_list_editing.h"
#include "../views/grid_clicks.h"

#include "support/fake_outlets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace GridClicks;

// Each case builds its own fixture; the one shared piece is m_source, the source folder set in
// initTestCase.
class TstMainCommands : public QObject
{
    Q_OBJECT
private slots:
    // Fails at once if KORVEX_SOURCE_DIR is unset, as the SNVT.csv copy and the example XIF both
    // come from there.
    void initTestCase();
    void addDeviceThroughTheDialog();
    void addedNameTwiceIsRefusedAndTheDialogStaysOpen();
    void doubleClickEditsTheRowAndRenamesItsNvs();
    void deleteMakesTheFollowingDeviceCurrent();
    void commissionFollowsTheSelectedRow();
    void importXif();
    void importXifRefusesADeviceAlreadyImported();
    void importXifFindsSnvtBesideTheProject();
    void markAcceptAndRemove();
    void countersFollowTheProjectList();
    void mbFormatChoiceDerivesRegisters();
    void upAndDownMoveTheSelectedBlock();
    void upAndDownDoNothingWhileARowIsEdited();
    void saveAndOpenDialogPresets();
    void saveClearsTheEditMark();
    void buildReportsTheFirstErrorAndMarksTheRow();
    void buildWithSaveCancelledWritesNoDataFile();
    void cellFaultIsShownOnceAndTheProgramGoesOn();

private:
    // Runs work while the Device Properties dialog is open, after the command opened it.
    static void whileDialogOpen(DevicePropertiesDialog *dialog, const std::function<void()> &work);
    static void addDevice(MainWindowFixture &f, const QString &name);
    QString m_source;
};

void TstMainCommands::initTestCase()
{
    m_source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
    QVERIFY(!m_source.isEmpty());
    // The import reads SNVT.csv from the working folder, as the program does.
    QFile::remove(QStringLiteral("SNVT.csv"));
    QVERIFY(QFile::copy(m_source + QStringLiteral("/SNVT.csv"), QStringLiteral("SNVT.csv")));
}

// The zero-delay timer runs only once the event loop turns, which happens inside the dialog's
// modal loop after the command opens it, so callers must arm it before clicking. With the dialog
// as context, the timer is dropped if the dialog is destroyed.
void TstMainCommands::whileDialogOpen(DevicePropertiesDialog *dialog, const std::function<void()> &work)
{
    QTimer::singleShot(0, dialog, [dialog, work] {
        QVERIFY(dialog->isVisible());
        work();
        // Rejecting a dialog the work left open ends its modal loop, so the test does not hang.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void TstMainCommands::addDevice(MainWindowFixture &f, const QString &name)
{
    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    whileDialogOpen(dialog, [dialog, name] {
        // Selecting all first makes the typed name replace whatever the dialog still holds.
        requiredChild<QLineEdit>(dialog, "deviceNameEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), name);
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    // The work is armed above; this click opens the dialog it runs in.
    f.clickButton("addButton");
}

void TstMainCommands::addDeviceThroughTheDialog()
{
    MainWindowFixture f;
    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    QString caption;
    whileDialogOpen(dialog, [&] {
        caption = requiredChild<QPushButton>(dialog, "applyButton")->text();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), QStringLiteral("Boiler"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "neuronIdEdit"), QStringLiteral("ab-g01"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "subnetEdit"), QStringLiteral("9a99"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "nodeEdit"), QStringLiteral("12"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "descriptionEdit"), QStringLiteral("Cellar"));
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    f.clickButton("addButton");
    // The Add command labels the apply button "Add Record"; an edit labels it "Save Record".
    QCOMPARE(caption, QStringLiteral("Add Record"));
    QVERIFY(!dialog->isVisible());
    const ProjectTable &devices = f.window.project().deviceList;
    QCOMPARE(devices.rowCount(), 2);
    // The stored row shows the typed fields changed: "ab-g01" ends up as "AB01" and "9a99" as
    // "999".
    QCOMPARE(devices.row(1), (QStringList {"", "Boiler", "", "AB01", "", "999", "12", "Cellar"}));
    // Grid row 0 shows table row 1; table row 0 is not shown.
    QCOMPARE(f.grid(0)->model()->index(0, DevCol::DeviceName).data().toString(), QStringLiteral("Boiler"));

    // Names that differ only in case count as different devices.
    addDevice(f, QStringLiteral("boiler")); // another case, another device
    QCOMPARE(devices.rowCount(), 3);
    // Table row 0 plus two devices gives 3 rows, of which the grid shows the 2 devices.
    QCOMPARE(f.grid(0)->model()->rowCount(), 2);
    QVERIFY(f.boxes.errors.isEmpty());
}

void TstMainCommands::addedNameTwiceIsRefusedAndTheDialogStaysOpen()
{
    MainWindowFixture f;
    addDevice(f, QStringLiteral("Pump"));
    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    bool stillOpen = false;
    QString kept;
    whileDialogOpen(dialog, [&] {
        // The dialog still holds the name from the previous add, so pressing apply adds "Pump"
        // again.
        kept = dialog->fields().name; // the fields as they were left
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
        stillOpen = dialog->isVisible();
    });
    f.clickButton("addButton");
    QCOMPARE(kept, QStringLiteral("Pump"));
    QVERIFY(stillOpen);
    QCOMPARE(f.boxes.errors,
             QStringList {QStringLiteral("#E01\r\nDevice with name: Pump already exists in Device list")});
    // One device, so the refused add changed nothing.
    QCOMPARE(f.window.project().deviceList.rowCount(), 2);
}

void TstMainCommands::doubleClickEditsTheRowAndRenamesItsNvs()
{
    MainWindowFixture f;
    addDevice(f, QStringLiteral("Pump"));
    addDevice(f, QStringLiteral("Fan"));
    Project &p = f.window.project();
    // The subnet is set straight in the table, so the dialog can only show it by loading the row.
    p.deviceList.setCell(DevCol::Subnet, 2, QStringLiteral("3"));
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("Fan"));
    f.fillProjectList({{"Fan", "nvoSpeed", "1"}});

    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    QString caption, subnet;
    DeviceDialogMode mode = DeviceDialogMode::Add;
    whileDialogOpen(dialog, [&] {
        caption = requiredChild<QPushButton>(dialog, "applyButton")->text();
        mode = dialog->mode();
        subnet = dialog->fields().subnet;
        requiredChild<QLineEdit>(dialog, "deviceNameEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), QStringLiteral("Fan 2"));
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    // A double click on any cell of a device row opens the dialog in Save mode for that row.
    doubleClick(f.grid(0), DevCol::Node, 2);
    QCOMPARE(caption, QStringLiteral("Save Record"));
    QCOMPARE(mode, DeviceDialogMode::Save);
    QCOMPARE(subnet, QStringLiteral("3"));
    // The rename reaches every list that names the device, while the subnet and the other device
    // stay as they were.
    QCOMPARE(p.deviceList.cell(DevCol::DeviceName, 2), QStringLiteral("Fan 2"));
    QCOMPARE(p.deviceList.cell(DevCol::Subnet, 2), QStringLiteral("3"));
    QCOMPARE(p.nvList.cell(NvCol::DeviceName, 1), QStringLiteral("Fan 2"));
    QCOMPARE(p.projectList.cell(PrjCol::DeviceName, 1), QStringLiteral("Fan 2"));
    QCOMPARE(p.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Pump"));

    // Save with another row's name is refused.
    whileDialogOpen(dialog, [&] {
        requiredChild<QLineEdit>(dialog, "deviceNameEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), QStringLiteral("Pump"));
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    // The refused save leaves exactly one error, with the duplicate-name code.
    doubleClick(f.grid(0), DevCol::DeviceName, 2);
    QCOMPARE(f.boxes.errors.size(), 1);
    QVERIFY(f.boxes.errors.at(0).startsWith(QLatin1String("#E01\r\n")));
    // The header row opens nothing.
    bool opened = false;
    // If the header opened the modal dialog, this timer would fire inside its loop and see it
    // visible; the reject also keeps such a dialog from blocking the test.
    QTimer::singleShot(0, dialog, [&] {
        opened = dialog->isVisible();
        dialog->reject();
    });
    QHeaderView *header = f.grid(0)->horizontalHeader();
    // Double-clicks the header near its left part, at mid height.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(60, header->height() / 2));
    // With no dialog loop running, the queued timer needs this call to fire at all.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
}

void TstMainCommands::deleteMakesTheFollowingDeviceCurrent()
{
    MainWindowFixture f;
    for (const char *name : {"A", "B", "C"})
        addDevice(f, QLatin1String(name));
    Project &p = f.window.project();
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("B"));
    f.fillProjectList({{"B", "nvoLevel", "1"}});
    click(f.grid(0), DevCol::DeviceName, 2);
    f.clickButton("deleteButton");
    // Table row 0, A and C remain, and C moves up into row 2.
    QCOMPARE(p.deviceList.rowCount(), 3);
    QCOMPARE(p.deviceList.cell(DevCol::DeviceName, 2), QStringLiteral("C"));
    QCOMPARE(f.grid(0)->currentTableRow(), 2);
    // Deleting B also removes the NV and project rows that named B.
    QVERIFY(p.nvList.isEmpty());
    QVERIFY(p.projectList.isEmpty());
    f.clickButton("deleteButton");
    // With no following device, the row before becomes current.
    QCOMPARE(f.grid(0)->currentTableRow(), 1);
    QCOMPARE(p.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("A"));
    f.clickButton("deleteButton");
    QVERIFY(p.deviceList.isEmpty());
    // The grid keeps one row even with no devices left.
    QCOMPARE(f.grid(0)->model()->rowCount(), 1);
    f.clickButton("deleteButton"); // an empty list: nothing
    QVERIFY(f.boxes.errors.isEmpty());
}

void TstMainCommands::commissionFollowsTheSelectedRow()
{
    MainWindowFixture f;
    addDevice(f, QStringLiteral("A"));
    addDevice(f, QStringLiteral("B"));
    // The mark is set straight in the table, so showProject is needed for the grid and the button
    // to see it.
    f.window.project().deviceList.setCell(DevCol::Mark, 2, Mark::Uncommissioned);
    f.window.showProject();
    auto *commission = f.child<QPushButton>("commissionButton");
    // Row 2 carries the mark, so Commission is enabled there.
    click(f.grid(0), DevCol::Description, 2);
    QVERIFY(commission->isEnabled());
    // Moving up to row 1, which has no mark, disables it again.
    QTest::keyClick(f.grid(0), Qt::Key_Up);
    QVERIFY(!commission->isEnabled());
    click(f.grid(0), 0, 2); // the marker column selects nothing
    QVERIFY(!commission->isEnabled());
}

void TstMainCommands::importXif()
{
    MainWindowFixture f;
    // With no device there is nothing to import into, so no file dialog is requested.
    f.clickButton("importXifButton"); // an empty Device list: nothing, not even a dialog
    QVERIFY(f.dialogs.requests.isEmpty());
    addDevice(f, QStringLiteral("Room"));
    // The fake dialog has no answer queued, which acts as Cancel.
    f.clickButton("importXifButton"); // cancelled
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.at(0).filter, QStringLiteral("External Interface file (*.xif *.XIF)"));
    // The first dialog starts in a Projects folder under the working folder, with no file name.
    QCOMPARE(f.dialogs.requests.at(0).folder, QDir::current().filePath(QStringLiteral("Projects")));
    QCOMPARE(f.dialogs.requests.at(0).fileName, QString());
    QVERIFY(f.window.project().nvList.isEmpty());

    const QString xif = m_source + QStringLiteral("/examples/xif/room_controller.xif");
    f.dialogs.answers = {xif};
    f.clickButton("importXifButton");
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    QCOMPARE(f.window.statusText(), QStringLiteral("File room_controller.xif uploaded successfully"));
    // Nine NV rows plus table row 0, which the grid does not show.
    QCOMPARE(f.window.project().nvList.rowCount(), 10);
    QCOMPARE(f.grid(1)->model()->rowCount(), 9);
    // Importing also writes the device's program id.
    QCOMPARE(f.window.project().deviceList.cell(DevCol::ProgramId, 1), QStringLiteral("80:00:0A:51:0C:04:04:10"));
    // The next dialog starts in the folder of the file chosen last.
    f.window.project().nvList.setRowCount(2);
    f.window.project().nvList.clearRow(1);
    f.clickButton("importXifButton");
    QCOMPARE(f.dialogs.requests.last().folder, m_source + QStringLiteral("/examples/xif"));
}

void TstMainCommands::importXifRefusesADeviceAlreadyImported()
{
    MainWindowFixture f;
    addDevice(f, QStringLiteral("Room"));
    f.window.project().nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("Room"));
    f.clickButton("importXifButton");
    // The device already appears in the NV list, so import refuses before asking for a file.
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("#E01\r\nDevice with name: Room already exists in NV-list")});
    QVERIFY(f.dialogs.requests.isEmpty());
}

// Without SNVT.csv in the working folder, the one beside the open project serves; without either, the
// message names the folders searched.
void TstMainCommands::importXifFindsSnvtBesideTheProject()
{
    QVERIFY(QFile::remove(QStringLiteral("SNVT.csv")));
    // The guard puts SNVT.csv back however the test ends, a failed check included, so the later
    // cases find it in the working folder.
    const auto restore =
        qScopeGuard([&] { QFile::copy(m_source + QStringLiteral("/SNVT.csv"), QStringLiteral("SNVT.csv")); });
    QTemporaryDir dir;
    Project project;
    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Room"));
    FakeOutlets saveOutlets;
    // The project is saved into a folder of its own, with no SNVT.csv beside it yet.
    ProjectFile::save(project, dir.filePath(QStringLiteral("site.prj")), QString(), saveOutlets);
    const QString xif = m_source + QStringLiteral("/examples/xif/room_controller.xif");

    MainWindowFixture f;
    f.window.projectFiles()->openProjectFile(dir.filePath(QStringLiteral("site.prj")));
    f.window.showProject();
    f.dialogs.answers = {xif};
    f.clickButton("importXifButton");
    QCOMPARE(f.boxes.errors.size(), 1);
    // The message lines are split on CR LF: code, text, then the folders searched, each indented
    // by two spaces.
    const QStringList lines = f.boxes.errors.first().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.mid(0, 3), (QStringList {"#E03", "File SNVT.csv does not exist", "Searched in:"}));
    QVERIFY2(lines.contains(QStringLiteral("  ") + QDir::toNativeSeparators(QDir::currentPath())),
             qPrintable(lines.join('|')));
    // The project folder may be listed with or without symlinks resolved, so either form is
    // accepted.
    QVERIFY2(lines.contains(QStringLiteral("  ") + QDir::toNativeSeparators(QDir(dir.path()).canonicalPath()))
                 || lines.contains(QStringLiteral("  ") + QDir::toNativeSeparators(dir.path())),
             qPrintable(lines.join('|')));
    QVERIFY(f.window.project().nvList.isEmpty());

    // With SNVT.csv beside the project, the same import now succeeds.
    QVERIFY(QFile::copy(m_source + QStringLiteral("/SNVT.csv"), dir.filePath(QStringLiteral("SNVT.csv"))));
    f.boxes.errors.clear();
    f.dialogs.answers = {xif};
    f.clickButton("importXifButton");
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    QCOMPARE(f.window.project().nvList.rowCount(), 10);
}

void TstMainCommands::markAcceptAndRemove()
{
    MainWindowFixture f;
    Project &p = f.window.project();
    // Table row 0 plus three NVs; the sizes set below are 2, 3 and 4.
    p.nvList.setRowCount(4);
    for (int r = 1; r <= 3; ++r) {
        p.nvList.setCell(NvCol::DeviceName, r, QStringLiteral("D"));
        p.nvList.setCell(NvCol::NvName, r, QStringLiteral("nv%1").arg(r));
        p.nvList.setCell(NvCol::Idx, r, QString::number(r));
        p.nvList.setCell(NvCol::Access, r, QStringLiteral("R"));
        p.nvList.setCell(NvCol::Format, r, QStringLiteral("U16"));
        p.nvList.setCell(NvCol::Size, r, QString::number(r + 1));
    }
    f.window.showProject();
    f.showTab(1);
    GridView *nv = f.grid(1);
    // A click in the mark column chooses the row; rows 1 and 3 are chosen, row 2 is not.
    click(nv, 0, 1);
    click(nv, 0, 3);
    QCOMPARE(p.nvList.cell(0, 1), Mark::Chosen);
    f.clickButton("acceptNvButton");
    QCOMPARE(p.nvList.cell(0, 1), Mark::Accepted);
    QCOMPARE(p.nvList.cell(0, 3), Mark::Accepted);
    // Table row 0 plus the two accepted NVs.
    QCOMPARE(p.projectList.rowCount(), 3);
    QCOMPARE(p.projectList.cell(PrjCol::Registers, 2), QStringLiteral("2")); // size 4
    // Corner: marks the one unmarked row; again: removes "B" only.
    clickHeader(nv, 0);
    QCOMPARE(p.nvList.cell(0, 2), Mark::Chosen);
    clickHeader(nv, 0);
    QCOMPARE(p.nvList.cell(0, 2), QString());
    QCOMPARE(p.nvList.cell(0, 1), Mark::Accepted);

    f.showTab(2);
    GridView *prj = f.grid(2);
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("2"));
    // The accepted NVs take 1 and 2 registers, which sum to 3.
    QCOMPARE(f.child<QLabel>("modbusRegisterCount")->text(), QStringLiteral("3"));
    click(prj, PrjCol::NvName, 2);
    // The row chosen in the mark column is the one removed, not the current row clicked before it.
    click(prj, 0, 1);
    f.clickButton("removeNvButton");
    QCOMPARE(p.projectList.rowCount(), 2);
    QCOMPARE(p.projectList.cell(PrjCol::NvName, 1), QStringLiteral("nv3"));
    // Removing nv1 from the project also clears its mark in the NV list.
    QCOMPARE(p.nvList.cell(0, 1), QString());
    QCOMPARE(prj->currentTableRow(), 1); // row 2 is gone; the grid keeps the last row
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("1"));
    // The header click marks all rows, so the remove that follows empties the list.
    clickHeader(prj, 0);
    f.clickButton("removeNvButton");
    QVERIFY(p.projectList.isEmpty());
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("0"));
    QCOMPARE(f.child<QLabel>("modbusRegisterCount")->text(), QStringLiteral("0"));
}

void TstMainCommands::countersFollowTheProjectList()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "a", "1"}, {"D", "b", "2"}, {"D", "c", "5"}});
    f.showTab(2);
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("3"));
    // The third values, 1, 2 and 5, sum to the 8 shown.
    QCOMPARE(f.child<QLabel>("modbusRegisterCount")->text(), QStringLiteral("8"));
}

void TstMainCommands::mbFormatChoiceDerivesRegisters()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "a", "1"}, {"D", "b", "1"}});
    f.showTab(2);
    GridView *prj = f.grid(2);
    // The right-click comes while row 1 is being edited.
    doubleClick(prj, PrjCol::NvName, 1);
    click(prj, PrjCol::MbFormat, 1, Qt::RightButton);
    ChoiceMenu *menu = f.window.projectTab()->editing()->popupMenu();
    // The popup appears through the event loop, so its visibility is polled.
    QTRY_VERIFY(menu->isVisible());
    menu->actions().at(3)->trigger(); // "S32"
    QCOMPARE(f.window.project().projectList.cell(PrjCol::Registers, 1), QStringLiteral("2"));
    QCOMPARE(prj->model()->index(0, PrjCol::Registers).data().toString(), QStringLiteral("2"));
    // The 2 registers of row 1 plus the 1 of row 2 give 3.
    QCOMPARE(f.child<QLabel>("modbusRegisterCount")->text(), QStringLiteral("3"));
}

void TstMainCommands::upAndDownMoveTheSelectedBlock()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "r1", "1"}, {"D", "r2", "1"}, {"D", "r3", "1"}, {"D", "r4", "1"}, {"D", "r5", "1"}});
    f.showTab(2);
    GridView *prj = f.grid(2);
    const ProjectTable &list = f.window.project().projectList;
    // Reads names from table row 1 on, skipping row 0, as one string for easy comparison.
    auto names = [&] {
        QStringList n;
        for (int r = 1; r < list.rowCount(); ++r)
            n.append(list.cell(PrjCol::NvName, r));
        return n.join(QLatin1Char(' '));
    };
    click(prj, PrjCol::NvName, 3);
    // A shift-click on row 5 extends the selection from row 3, so rows 3 to 5 form the block.
    QTest::mouseClick(prj->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(prj, PrjCol::NvName, 5));
    f.clickButton("upButton");
    // The block moves up one row, the row above it drops below it, and the selection follows as
    // rows 2 to 4.
    QCOMPARE(names(), QStringLiteral("r1 r3 r4 r5 r2"));
    QCOMPARE(prj->selectedBlock(), qMakePair(2, 4));
    f.clickButton("upButton");
    QCOMPARE(names(), QStringLiteral("r3 r4 r5 r1 r2"));
    f.clickButton("upButton"); // row 1 in the block: nothing
    QCOMPARE(names(), QStringLiteral("r3 r4 r5 r1 r2"));
    QCOMPARE(prj->selectedBlock(), qMakePair(1, 3));
    // Two steps down take the block from rows 1 to 3 to rows 3 to 5, which restores the first
    // order.
    f.clickButton("downButton");
    f.clickButton("downButton");
    QCOMPARE(names(), QStringLiteral("r1 r2 r3 r4 r5"));
    QCOMPARE(prj->selectedBlock(), qMakePair(3, 5));
    f.clickButton("downButton"); // the last row in the block: nothing
    QCOMPARE(names(), QStringLiteral("r1 r2 r3 r4 r5"));
    // Moving rows leaves the counter unchanged.
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("5"));
}

void TstMainCommands::upAndDownDoNothingWhileARowIsEdited()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "r1", "1"}, {"D", "r2", "1"}, {"D", "r3", "1"}});
    f.showTab(2);
    // A double click on row 2 starts its edit.
    doubleClick(f.grid(2), PrjCol::NvName, 2);
    f.clickButton("upButton");
    f.clickButton("downButton");
    QCOMPARE(f.window.project().projectList.cell(PrjCol::NvName, 2), QStringLiteral("r2"));
    // The edit of row 2 is still going on after both buttons.
    QCOMPARE(f.window.projectTab()->editing()->editRow(), 2);
}

void TstMainCommands::saveAndOpenDialogPresets()
{
    MainWindowFixture f;
    // The folder must exist before the save writes into it.
    QDir().mkpath(QStringLiteral("presets"));
    const QString path = QDir::current().filePath(QStringLiteral("presets/hall.prj"));
    f.dialogs.answers = {path};
    // Ctrl+S with nothing saved or opened asks for a file.
    QTest::keyClick(&f.window, Qt::Key_S, Qt::ControlModifier);
    const FileDialogRequest first = f.dialogs.requests.at(0);
    QCOMPARE(first.folder, QDir::current().filePath(QStringLiteral("Projects")));
    QCOMPARE(first.fileName, QString());
    QCOMPARE(first.filter, QStringLiteral("Project file (*prj)"));
    QCOMPARE(first.defaultSuffix, QStringLiteral("prj"));
    QCOMPARE(f.window.statusText(), QStringLiteral("File hall.prj saved successfully"));
    // The save writes five files that share the base name.
    for (const char *suffix : {"prj", "sg1", "sg2", "sg3", "csv"})
        QVERIFY(QFile::exists(QDir::current().filePath(QStringLiteral("presets/hall.") + QLatin1String(suffix))));
    // The place of the file saved last is kept.
    QCOMPARE(f.window.filePlaces().saveDialogFile(), path);

    // Saving asks the open dialog: only after a project was opened do both start at its file.
    f.dialogs.answers = {path, QString()};
    f.window.projectFiles()->openProject();
    // The open dialog has no file preset yet, since no project had been opened.
    QCOMPARE(f.dialogs.requests.at(1).fileName, QString());
    f.window.projectFiles()->saveProject();
    // After the open, the save dialog starts in that project's folder with its file name.
    QCOMPARE(f.dialogs.requests.at(2).folder, QDir::current().filePath(QStringLiteral("presets")));
    QCOMPARE(f.dialogs.requests.at(2).fileName, QStringLiteral("hall.prj"));
    QCOMPARE(f.window.statusText(), QStringLiteral("File hall.prj saved successfully")); // cancel: unchanged
}

void TstMainCommands::saveClearsTheEditMark()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "r1", "1"}, {"D", "r2", "1"}});
    f.window.project().projectList.setCell(PrjCol::Mark, 2, Mark::Error);
    f.showTab(2);
    // A double click on row 1 starts an edit there.
    doubleClick(f.grid(2), PrjCol::Address, 1);
    QVERIFY(f.grid(2)->isEditing());
    f.dialogs.answers = {QDir::current().filePath(QStringLiteral("marks.prj"))};
    f.window.projectFiles()->saveProject();
    // Saving ends the edit and clears row 1's mark, while the Error mark on row 2 stays.
    QCOMPARE(f.window.project().projectList.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(f.window.project().projectList.cell(PrjCol::Mark, 2), Mark::Error);
    QVERIFY(f.grid(2)->isRowSelection());
    QVERIFY(!f.grid(2)->isEditing());
}

void TstMainCommands::buildReportsTheFirstErrorAndMarksTheRow()
{
    MainWindowFixture f;
    // An empty project gives neither a message nor a dialog.
    QTest::keyClick(&f.window, Qt::Key_F9); // an empty project: nothing at all
    QVERIFY(f.boxes.errors.isEmpty());
    QVERIFY(f.dialogs.requests.isEmpty());

    f.fillProjectList({{"D", "nvoA", "1"}});
    f.window.project().deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("D"));
    f.window.project().deviceList.setCell(DevCol::Subnet, 1, QStringLiteral("1"));
    f.window.project().deviceList.setCell(DevCol::Node, 1, QStringLiteral("2"));
    f.window.showProject();
    QTest::keyClick(&f.window, Qt::Key_F9);
    // The row has no address, so the error lists it as device.nv on its own line.
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("#E04\r\nNo address assigned:\r\n D.nvoA")});
    QCOMPARE(f.window.project().projectList.cell(PrjCol::Mark, 1), Mark::Error);
    // Grid row 0 is table row 1, so the mark shows there as well.
    QCOMPARE(f.grid(2)->model()->index(0, 0).data().toString(), Mark::Error);
    // A build that fails does not ask where to save.
    QVERIFY(f.dialogs.requests.isEmpty());
    QCOMPARE(f.window.statusText(), QString());
}

void TstMainCommands::buildWithSaveCancelledWritesNoDataFile()
{
    MainWindowFixture f;
    f.fillProjectList({{"D", "nvoA", "1"}});
    Project &p = f.window.project();
    p.projectList.setCell(PrjCol::Address, 1, QStringLiteral("0"));
    p.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("D"));
    p.deviceList.setCell(DevCol::Subnet, 1, QStringLiteral("1"));
    p.deviceList.setCell(DevCol::Node, 1, QStringLiteral("2"));
    f.window.showProject();
    // Any old dat file is removed, so its absence afterwards shows that nothing was written.
    QFile::remove(QStringLiteral("dat"));
    f.clickButton("compileButton");
    // With the address set, the build succeeds.
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    // The one request is the save dialog, which has no answer queued and so is cancelled.
    QCOMPARE(f.dialogs.requests.size(), 1);
    // statusTexts keeps every status shown; "Build succeeded" was among them but is not the last.
    QVERIFY(f.boxes.statusTexts.contains(QStringLiteral("Build succeeded")));
    QVERIFY(!QFile::exists(QStringLiteral("dat")));
    QVERIFY(f.window.statusText() != QLatin1String("Build succeeded"));
}

void TstMainCommands::cellFaultIsShownOnceAndTheProgramGoesOn()
{
    MainWindowFixture f;
    Project &p = f.window.project();
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("D"));
    p.nvList.setCell(NvCol::Idx, 1, QStringLiteral("0"));
    // "two" cannot be read as a number, so accepting this row fails at that cell.
    p.nvList.setCell(NvCol::Size, 1, QStringLiteral("two"));
    p.nvList.setCell(NvCol::Mark, 1, Mark::Chosen);
    f.window.showProject();
    f.clickButton("acceptNvButton");
    // One box for the fault, although redrawing the half-written row meets the same cell again.
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("'two' is not a valid integer value")});
    // The failed accept leaves the row as Chosen.
    QCOMPARE(p.nvList.cell(NvCol::Mark, 1), Mark::Chosen);
    // The window still works.
    f.clickButton("masterModeRadio");
    QVERIFY(f.window.project().modbusSettings.isMaster);
}

QTEST_MAIN(TstMainCommands)
#include "tst_main_commands.moc"
