// The main window as an engineer uses it every day: a double click that edits the row it shows, keys
// that do only what they say, the window titles, the file dialogs' presets, mark tool tips, copying
// rows to a spreadsheet, and the window-wide keys.
#include "main_window_fixture.h"
#include "app/gui_outlets.h"
#include "dialogs/device_properties_dialog.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "dialogs/new_device_wizard.h"
#include "project/project_file.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"
#include "../views/grid_clicks.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace GridClicks;

class TstWindowUse : public QObject
{
    Q_OBJECT
private slots:
    void doubleClickEditsTheRowItShows_data();
    void doubleClickEditsTheRowItShows();
    void typedKeysMoveNothing_data();
    void typedKeysMoveNothing();
    void typingInTheEditRow();
    void titlesAreTheCaptions();
    void saveDialogReplacesWithoutAsking();
    void projectOpenedAtStartPresetsTheDialogs();
    void markToolTips();
    void copySelectedRowsAsText();
    void windowKeys();
    void logoReadableOnADarkPalette();
};

namespace {
// Three devices; the second has its own values in every field the dialog shows.
void threeDevices(MainWindowFixture &f)
{
    ProjectTable &devices = f.window.project().deviceList;
    devices.setRowCount(4);
    const char *names[] = {"Pump", "Fan", "Valve"};
    for (int r = 1; r <= 3; ++r) {
        devices.setCell(DevCol::DeviceName, r, QLatin1String(names[r - 1]));
        devices.setCell(DevCol::Subnet, r, QString::number(r));
        devices.setCell(DevCol::Node, r, QString::number(10 + r));
        devices.setCell(DevCol::NeuronId, r, QStringLiteral("00000000000%1").arg(r));
        devices.setCell(DevCol::Description, r, QStringLiteral("Room %1").arg(r));
    }
    f.window.showProject();
}

// Runs work once the modal dialog is open, then closes it if work did not.
void whileOpen(QDialog *dialog, const std::function<void()> &work)
{
    QTimer::singleShot(0, dialog, [dialog, work] {
        if (dialog->isVisible())
            work();
        if (dialog->isVisible())
            dialog->reject();
    });
}
} // namespace

void TstWindowUse::doubleClickEditsTheRowItShows_data()
{
    QTest::addColumn<int>("col");
    for (int col = 0; col < deviceListColumns().size(); ++col)
        if (col != DevCol::DomainId) // hidden in Subnet/Node addressing
            QTest::newRow(qPrintable(deviceListColumns().at(col).caption.isEmpty()
                                         ? QStringLiteral("marker column")
                                         : deviceListColumns().at(col).caption))
                << col;
}

void TstWindowUse::doubleClickEditsTheRowItShows()
{
    QFETCH(int, col);
    MainWindowFixture f;
    threeDevices(f);
    Project &p = f.window.project();
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("Pump"));
    f.fillProjectList({{"Pump", "nvoSpeed", "1"}, {"Valve", "nvoPos", "1"}});
    f.grid(0)->setCurrentCell(1, 1);

    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    QString shown;
    whileOpen(dialog, [&] {
        shown = requiredChild<QLineEdit>(dialog, "deviceNameEdit")->text();
        requiredChild<QLineEdit>(dialog, "descriptionEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "descriptionEdit"), QStringLiteral("Plant room"));
        requiredChild<QLineEdit>(dialog, "deviceNameEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), QStringLiteral("Valve 2"));
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    doubleClick(f.grid(0), col, 3);
    QCOMPARE(shown, QStringLiteral("Valve"));
    QVERIFY(f.boxes.errors.isEmpty());
    QCOMPARE(f.grid(0)->currentTableRow(), 3);
    QCOMPARE(p.deviceList.row(3), (QStringList {"", "Valve 2", "", "000000000003", "", "3", "13", "Plant room"}));
    // The device that was current is untouched, and so are its rows elsewhere.
    QCOMPARE(p.deviceList.row(1), (QStringList {"", "Pump", "", "000000000001", "", "1", "11", "Room 1"}));
    QCOMPARE(p.nvList.cell(NvCol::DeviceName, 1), QStringLiteral("Pump"));
    QCOMPARE(p.projectList.cell(PrjCol::DeviceName, 1), QStringLiteral("Pump"));
    QCOMPARE(p.projectList.cell(PrjCol::DeviceName, 2), QStringLiteral("Valve 2"));
}

void TstWindowUse::typedKeysMoveNothing_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("editCol"); // Project list: the edit row's current column, 0 for normal mode
    QTest::newRow("Device list") << 0 << 0;
    QTest::newRow("NV list") << 1 << 0;
    QTest::newRow("Project list") << 2 << 0;
    QTest::newRow("Project list, editing NV Name") << 2 << int(PrjCol::NvName);
    QTest::newRow("Project list, editing Type Reg") << 2 << int(PrjCol::TypeReg);
}

void TstWindowUse::typedKeysMoveNothing()
{
    QFETCH(int, tab);
    QFETCH(int, editCol);
    MainWindowFixture f;
    threeDevices(f);
    // Rows whose first letters are what gets typed: a type-ahead search would jump to them.
    Project &p = f.window.project();
    p.nvList.setRowCount(4);
    for (int r = 1; r <= 3; ++r) {
        p.nvList.setCell(NvCol::DeviceName, r, QStringLiteral("Boiler %1").arg(r));
        p.nvList.setCell(NvCol::NvName, r, QStringLiteral("nv%1").arg(r));
    }
    f.fillProjectList({{"Boiler", "nvoA", "1"}, {"Fan", "nvoB", "1"}, {"Valve", "1nvo", "1"}});
    f.showTab(tab);
    GridView *grid = f.grid(tab);
    const QStringList before = {p.deviceList.row(1).join(u'|'), p.nvList.row(1).join(u'|'),
                                p.projectList.row(2).join(u'|')};
    if (editCol > 0) {
        doubleClick(grid, editCol, 2);
        QCOMPARE(f.window.projectTab()->editing()->editRow(), 2);
    } else {
        click(grid, 2, 2);
    }
    const int col = grid->currentTableColumn();
    grid->setFocus();
    QTest::keyClicks(grid, QStringLiteral("BbFfVv1 3nz"));
    QCOMPARE(grid->currentTableRow(), 2);
    QCOMPARE(grid->currentTableColumn(), col);
    QCOMPARE(f.window.projectTab()->editing()->editRow(), editCol > 0 ? 2 : -1);
    if (editCol > 0)
        QCOMPARE(p.projectList.cell(PrjCol::Mark, 2), Mark::Editing);
    // Escape closes what is open and moves nothing either; typing after it still moves nothing.
    QTest::keyClick(grid, Qt::Key_Escape);
    QTest::keyClicks(grid, QStringLiteral("Vv"));
    QCOMPARE(grid->currentTableRow(), 2);
    QCOMPARE(f.window.projectTab()->editing()->editRow(), editCol > 0 ? 2 : -1);
    QCOMPARE(p.projectList.cell(PrjCol::NvName, 2), QStringLiteral("nvoB"));
    QCOMPARE(p.deviceList.row(1).join(u'|'), before.at(0));
    QCOMPARE(p.nvList.row(1).join(u'|'), before.at(1));
}

void TstWindowUse::typingInTheEditRow()
{
    MainWindowFixture f;
    f.fillProjectList({{"Fan", "nvoA", "1"}, {"Fan", "nvoB", "1"}});
    ProjectTable &list = f.window.project().projectList;
    list.setCell(PrjCol::Address, 2, QStringLiteral("0"));
    f.showTab(2);
    GridView *grid = f.grid(2);
    // Opened by the double click with its text selected: typing replaces it.
    doubleClick(grid, PrjCol::Address, 2);
    QVERIFY(grid->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("77"));
    QCOMPARE(list.cell(PrjCol::Address, 2), QStringLiteral("77"));
    // Closed by Escape, the typed cell opens again at the next key, which again replaces the text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!grid->isEditing());
    QTest::keyClick(grid, Qt::Key_1);
    QVERIFY(grid->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QCOMPARE(list.cell(PrjCol::Address, 2), QStringLiteral("12"));
    // A click that opens another typed cell selects its text too.
    list.setCell(PrjCol::Description, 2, QStringLiteral("old"));
    f.window.showProject();
    click(grid, PrjCol::Description, 2);
    QVERIFY(grid->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new"));
    QCOMPARE(list.cell(PrjCol::Description, 2), QStringLiteral("new"));
    QCOMPARE(f.window.projectTab()->editing()->editRow(), 2);
}

void TstWindowUse::titlesAreTheCaptions()
{
    MainWindowFixture f;
    // A display name of the application would be appended to every title by the window system.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QCOMPARE(f.window.windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("untitled - KORVEX Tool 1.2"));
    QCOMPARE(f.window.deviceTab()->propertiesDialog()->windowTitle(), QStringLiteral("Device Properties"));
    QCOMPARE(f.window.linkPanel()->newDeviceWizard()->windowTitle(), QStringLiteral("New Device Wizard"));
    QCOMPARE(f.window.projectTab()->autoEnumerationDialog()->windowTitle(), QStringLiteral("Auto Enumeration"));
}

void TstWindowUse::saveDialogReplacesWithoutAsking()
{
    // The real dialog, as the program shows it.
    QDir().mkpath(QStringLiteral("replace"));
    QFile existing(QStringLiteral("replace/hall.prj"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    QtFileDialogs dialogs;
    bool asksNothing = false;
    QString folder, name;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        asksNothing = dialog->testOption(QFileDialog::DontConfirmOverwrite);
        folder = dialog->directory().absolutePath();
        name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // The preset name, an existing file: no question comes between (were one to come, the
        // dialog would wait for it, so it is only accepted when none will).
        if (asksNothing)
            static_cast<QDialog *>(dialog)->accept(); // virtual: QFileDialog::accept
        else
            dialog->reject();
    });
    const QString path =
        dialogs.saveFileName({QStringLiteral("Save Project"), QDir(QStringLiteral("replace")).absolutePath(),
                              QStringLiteral("hall.prj"), kProjectDialogFilter, kProjectDefaultSuffix});
    QVERIFY(asksNothing);
    QCOMPARE(folder, QDir(QStringLiteral("replace")).absolutePath());
    QCOMPARE(name, QStringLiteral("hall.prj"));
    QCOMPARE(path, QDir(QStringLiteral("replace")).absoluteFilePath(QStringLiteral("hall.prj")));
}

void TstWindowUse::projectOpenedAtStartPresetsTheDialogs()
{
    QDir().mkpath(QStringLiteral("start"));
    {
        Project project;
        FakeOutlets outlets;
        ProjectFile::save(project, QStringLiteral("start/site.prj"), QString(), outlets);
    }
    // Once through the Open dialog, once from the command line (a path relative to the working folder).
    QList<FileDialogRequest> viaDialog, atStart;
    {
        MainWindowFixture f;
        f.dialogs.answers = {QDir::current().absoluteFilePath(QStringLiteral("start/site.prj"))};
        f.window.projectFiles()->openProject();
        f.window.projectFiles()->saveProject();
        viaDialog = f.dialogs.requests.mid(1);
    }
    {
        MainWindowFixture f;
        f.window.projectFiles()->openProjectFile(QStringLiteral("start/site.prj"));
        f.window.projectFiles()->saveProject();
        f.window.projectFiles()->openProject();
        atStart = f.dialogs.requests;
    }
    QCOMPARE(atStart.size(), 2);
    QCOMPARE(viaDialog.size(), 1);
    for (const FileDialogRequest &request : atStart) {
        QCOMPARE(QDir(request.folder).absolutePath(), QDir::current().absoluteFilePath(QStringLiteral("start")));
        QCOMPARE(request.fileName, QStringLiteral("site.prj"));
    }
    QCOMPARE(atStart.at(0).folder, viaDialog.at(0).folder);
}

void TstWindowUse::markToolTips()
{
    MainWindowFixture f;
    threeDevices(f);
    Project &p = f.window.project();
    p.deviceList.setCell(DevCol::Mark, 2, Mark::Uncommissioned);
    p.nvList.setRowCount(3);
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("Fan"));
    p.nvList.setCell(NvCol::DeviceName, 2, QStringLiteral("Fan"));
    p.nvList.setCell(NvCol::Mark, 1, Mark::Chosen);
    p.nvList.setCell(NvCol::Mark, 2, Mark::Accepted);
    f.fillProjectList({{"Fan", "nvoA", "1"}, {"Fan", "nvoB", "1"}, {"Fan", "nvoC", "1"}});
    p.projectList.setCell(PrjCol::Address, 1, QStringLiteral("0"));
    p.projectList.setCell(PrjCol::Address, 3, QStringLiteral("7"));
    f.window.showProject();
    QTest::keyClick(&f.window, Qt::Key_F9); // row 2 has no address
    QCOMPARE(f.boxes.errors.size(), 1);
    QCOMPARE(p.projectList.cell(PrjCol::Mark, 2), Mark::Error);
    p.projectList.setCell(PrjCol::Mark, 3, Mark::Remove);
    f.showTab(2);
    doubleClick(f.grid(2), PrjCol::NvName, 1);

    auto tip = [&](int tab, int row) {
        return f.grid(tab)->model()->index(row - 1, 0).data(Qt::ToolTipRole).toString();
    };
    QVERIFY(tip(0, 2).contains(QLatin1String("Commission")));
    QCOMPARE(tip(0, 1), QString());
    QVERIFY(tip(1, 1).contains(QLatin1String("Accept NV")));
    QVERIFY(tip(1, 2).contains(QLatin1String("Project list")));
    QVERIFY(tip(2, 1).contains(QLatin1String("edited")));
    QCOMPARE(tip(2, 2), QString(f.boxes.errors.at(0)).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QVERIFY(tip(2, 3).contains(QLatin1String("Remove NV")));
    // A data cell carries no tip.
    QCOMPARE(f.grid(2)->model()->index(1, PrjCol::NvName).data(Qt::ToolTipRole).toString(), QString());
}

void TstWindowUse::copySelectedRowsAsText()
{
    MainWindowFixture f;
    threeDevices(f);
    f.window.project().deviceList.setCell(DevCol::Description, 3, QStringLiteral("tab\there"));
    f.window.showProject();
    GridView *grid = f.grid(0);
    click(grid, DevCol::Node, 3);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // The shown columns, the marker column and the hidden "Domain ID" left out.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Device Name\tProgram ID\tNeuron ID\tSubnet\tNode\tDescription\n"
                            "Valve\t\t000000000003\t3\t13\ttab here\n"));

    // Several rows of the Project list, in row order.
    f.fillProjectList({{"Fan", "nvoA", "1"}, {"Fan", "nvoB", "2"}, {"Fan", "nvoC", "1"}});
    f.showTab(2);
    GridView *projectGrid = f.grid(2);
    click(projectGrid, PrjCol::NvName, 3);
    QTest::mouseClick(projectGrid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      centre(projectGrid, PrjCol::NvName, 2));
    QTest::keyClick(projectGrid, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    QCOMPARE(lines.size(), 4); // header, two rows, and the empty text after the last line break
    QVERIFY(lines.at(0).startsWith(QLatin1String("Device Name\tNV Name\t")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("Fan\tnvoB\t")));
    QVERIFY(lines.at(2).startsWith(QLatin1String("Fan\tnvoC\t")));
    QCOMPARE(lines.at(1).count(u'\t'), lines.at(0).count(u'\t'));

    // While a row is edited the selection is one cell, and so is the copy.
    doubleClick(projectGrid, PrjCol::NvName, 1);
    QTest::keyClick(projectGrid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("nvoA"));
}

void TstWindowUse::windowKeys()
{
    MainWindowFixture f;
    threeDevices(f);
    auto *tabs = f.child<QTabWidget>("tabs");
    GridView *grid = f.grid(0);
    grid->setFocus();
    // Tab and Shift+Tab leave the grid for the next control; the current cell stays.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != grid);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != grid);
    QCOMPARE(grid->currentTableRow(), 1);
    // The tabs switch from a grid too.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    QTest::keyClick(f.grid(1), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 2);
    QTest::keyClick(f.grid(2), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    QTest::keyClick(f.grid(1), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(grid->currentTableRow(), 1);
    // Ctrl+Q closes the window the way its close box does.
    QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!f.window.isVisible());
}

void TstWindowUse::logoReadableOnADarkPalette()
{
    MainWindowFixture f;
    auto *logo = f.child<QLabel>("logoLabel");
    // The brightest pixel of the name "KORVEX", right of the sign.
    auto brightestOfName = [logo] {
        const QImage image = logo->pixmap().toImage();
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() * 36 / 88; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    brightest = qMax(brightest, QColor(image.pixel(x, y)).lightness());
        return brightest;
    };
    QVERIFY(brightestOfName() < 128); // dark letters on a light window
    QPalette dark = f.window.palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    f.window.setPalette(dark);
    QVERIFY(brightestOfName() > 200);
}

QTEST_MAIN(TstWindowUse)
#include "tst_window_use.moc"
