// The typical road through the window, from XIF to data file: add a device, import its XIF, mark
// and accept NVs, edit a mapping, number the addresses, compile; the data file beside the saved
// project is byte for byte what the command-line tool writes for the same project.
#include "main_window_fixture.h"
#include "dialogs/device_properties_dialog.h"
#include "views/choice_menu.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "views/project_list_editing.h"
#include "../views/grid_clicks.h"
#include "support/korvexctl_run.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace GridClicks;

class TstWholeRoad : public QObject
{
    Q_OBJECT
private slots:
    void fromXifToDataFile();

private:
    static QByteArray readAll(const QString &path);
    static void choose(MainWindowFixture &f, int col, int row, const QString &caption);
};

QByteArray TstWholeRoad::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TstWholeRoad::choose(MainWindowFixture &f, int col, int row, const QString &caption)
{
    click(f.grid(2), col, row, Qt::RightButton);
    ChoiceMenu *menu = f.window.projectTab()->editing()->popupMenu();
    QTRY_VERIFY(menu->isVisible());
    for (QAction *action : menu->actions()) {
        if (action->text() == caption) {
            QVERIFY2(action->isEnabled(), qPrintable(caption));
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no choice ") + caption));
}

void TstWholeRoad::fromXifToDataFile()
{
    const QString source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
    QFile::remove(QStringLiteral("SNVT.csv"));
    QVERIFY(QFile::copy(source + QStringLiteral("/SNVT.csv"), QStringLiteral("SNVT.csv")));
    QDir(QStringLiteral("road")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("road")));
    const QString prjPath = QDir::current().filePath(QStringLiteral("road/hall.prj"));

    MainWindowFixture f;
    Project &p = f.window.project();

    // 1. The device, through "Add" and its dialog.
    DevicePropertiesDialog *dialog = f.window.deviceTab()->propertiesDialog();
    QTimer::singleShot(0, dialog, [dialog] {
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "deviceNameEdit"), QStringLiteral("Room"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "subnetEdit"), QStringLiteral("1"));
        QTest::keyClicks(requiredChild<QLineEdit>(dialog, "nodeEdit"), QStringLiteral("5"));
        QTest::mouseClick(requiredChild<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    });
    f.clickButton("addButton");
    QCOMPARE(p.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Room"));

    // 2. Its XIF.
    f.dialogs.answers = {source + QStringLiteral("/examples/xif/room_controller.xif")};
    f.clickButton("importXifButton");
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    QCOMPARE(f.window.statusText(), QStringLiteral("File room_controller.xif uploaded successfully"));

    // 3. Three NVs marked and accepted.
    f.showTab(1);
    for (int row : {1, 2, 4})
        click(f.grid(1), 0, row);
    f.clickButton("acceptNvButton");
    QCOMPARE(p.projectList.rowCount(), 4);

    // 4. A mapping edited in place: formats, a register table, a description.
    f.showTab(2);
    GridView *prj = f.grid(2);
    doubleClick(prj, PrjCol::NvName, 1);
    choose(f, PrjCol::MbFormat, 1, QStringLiteral("S16"));
    choose(f, PrjCol::Mul, 1, QStringLiteral("x10"));
    choose(f, PrjCol::TypeReg, 2, QStringLiteral("INPUT")); // ends the edit of row 1, writes row 2
    QCOMPARE(f.window.projectTab()->editing()->editRow(), -1);
    doubleClick(prj, PrjCol::Description, 3);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" (hall)"));
    press(prj, belowLastRow(prj));
    QCOMPARE(f.window.projectTab()->editing()->editRow(), -1);

    // 5. Addresses numbered from 100 with gaps for the three rows.
    click(prj, PrjCol::NvName, 1);
    QTest::mouseClick(prj->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(prj, PrjCol::NvName, 3));
    AutoEnumerationDialog *enumeration = f.window.projectTab()->autoEnumerationDialog();
    bool enumerated = false;
    QTimer::singleShot(0, enumeration, [&] {
        requiredChild<QLineEdit>(enumeration, "startAddressEdit")->selectAll();
        QTest::keyClicks(requiredChild<QLineEdit>(enumeration, "startAddressEdit"), QStringLiteral("100"));
        requiredChild<QCheckBox>(enumeration, "insertGapCheck")->setChecked(true);
        QTest::mouseClick(requiredChild<QPushButton>(enumeration, "applyButton"), Qt::LeftButton);
        enumerated = !enumeration->isVisible();
    });
    click(prj, PrjCol::Address, 2, Qt::RightButton);
    QVERIFY(enumerated);
    QCOMPARE(p.projectList.cell(PrjCol::Address, 1), QStringLiteral("100"));
    QCOMPARE(p.projectList.cell(PrjCol::Address, 2), QStringLiteral("100")); // INPUT: its own numbering
    QVERIFY(!p.projectList.cell(PrjCol::Address, 3).isEmpty());

    // 6. Compile: the project is saved, the data file written beside it.
    f.dialogs.answers = {prjPath};
    f.clickButton("compileButton");
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    QVERIFY2(f.boxes.statusTexts.contains(QStringLiteral("Build succeeded")),
             qPrintable(f.boxes.statusTexts.join(QLatin1Char('|'))));
    QCOMPARE(f.window.statusText(), QStringLiteral("File hall.prj saved successfully, data file hall.dat written"));
    const QByteArray written = readAll(QDir::current().filePath(QStringLiteral("road/hall.dat")));
    QCOMPARE(written.size(), 20 * 4);
    for (int r = 1; r < p.projectList.rowCount(); ++r)
        QCOMPARE(p.projectList.cell(PrjCol::Mark, r), QString());

    // 7. The command-line tool builds the same bytes from the saved project.
    QVERIFY2(QFile::exists(korvexBinary(QStringLiteral("korvexctl"))),
             qPrintable(QStringLiteral("korvexctl is not built: ") + korvexBinary(QStringLiteral("korvexctl"))));
    const QString cliDat = QDir::current().filePath(QStringLiteral("road/cli.dat"));
    const ToolRun cli = runKorvexctl({QStringLiteral("build"), QStringLiteral("-o"), cliDat, prjPath}, 30000);
    QVERIFY2(cli.finished && cli.exitCode == 0, qPrintable(describeRun(cli)));
    QCOMPARE(readAll(cliDat), written);
}

QTEST_MAIN(TstWholeRoad)
#include "tst_whole_road.moc"
