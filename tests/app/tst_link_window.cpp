// The window's side of the link without a gateway: the port list, the checks before a command
// starts, the New Device Wizard, and the serial traffic panel. (With the simulator:
// tst_link_simulator.)
#include "main_window_fixture.h"
#include "../link/link_rig.h"
#include "support/data_file_maker.h"
#include "dialogs/new_device_wizard.h"
#include "app/traffic_panel.h"
#include "link/framing.h"
#include "link/gateway_link.h"
#include "project/project_file.h"
#include "views/traffic_log.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

namespace {
// Collects the text of every entry in index order, so one QCOMPARE checks the whole list, its
// order included; an empty combo gives an empty list.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Walks the same entries but reads the tooltip role. An entry stored without a tooltip gives an
// empty string, so the result lines up index by index with items().
QStringList tips(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemData(i, Qt::ToolTipRole).toString();
    return list;
}

// Opening the popup is what makes the panel refill the list; closing it at once keeps a popup from
// staying open into the next step.
void dropDown(QComboBox *combo)
{
    combo->showPopup();
    combo->hidePopup();
}

// Names the first device row and makes it current, the state the link commands check before they
// start. showProject comes between the two so that the grid shows the changed table before a cell
// in it is chosen.
void nameFirstDevice(MainWindowFixture &f, const QString &name)
{
    f.window.project().deviceList.setCell(DevCol::DeviceName, 1, name);
    f.window.showProject();
    f.grid(0)->setCurrentCell(1, 1);
}
} // namespace

class TstLinkWindow : public QObject
{
    Q_OBJECT
private slots:
    void portListIsRefilledEachTimeItDropsDown();
    void portPathsFromTheCommandLine();
    void openingAProjectChoosesItsPortWhenOffered();
    void commandsWithoutAChosenPort_data();
    void commandsWithoutAChosenPort();
    void discoverNeedsANamedDevice();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void wizardLayout();
    void wizardCancelGivesDiscoverBack();
    void wizardStaysTheActiveWindow();
    void trafficPanelOpensFromItsToolButton();
    void trafficPanelFollowsTheNewestFrame();
    void trafficPanelCopiesAndSaves();
    void trafficSaveThatFailsLeavesNoFile();
    void fastDownloadIsRememberedPerUser();
    void busyLineGivesTheButtonsBack_data();
    void busyLineGivesTheButtonsBack();
};

void TstLinkWindow::portListIsRefilledEachTimeItDropsDown()
{
    MainWindowFixture f;
    QList<SerialPortInfo> present {{QStringLiteral("ttyUSB1"), QStringLiteral("FT232R USB UART")},
                                   {QStringLiteral("ttyACM0"), QStringLiteral("Arduino Uno")},
                                   {QStringLiteral("ttyS0"), QString()}};
    // The lister captures present by reference, so each later reassignment of present is what the
    // next drop-down reads.
    f.window.linkPanel()->setPortLister([&present] { return present; });
    auto *ports = f.child<QComboBox>("portCombo");
    QCOMPARE(ports->count(), 0);
    dropDown(ports);
    // The lister gives ttyUSB1, ttyACM0, ttyS0, but the combo holds them sorted by name, and no
    // entry exists before the first drop-down.
    QCOMPARE(items(ports), (QStringList {listedPort("ttyACM0"), listedPort("ttyS0"), listedPort("ttyUSB1")}));
    // Tips follow the sorted order; ttyS0 has no description, so its tip is empty.
    QCOMPARE(tips(ports), (QStringList {"Arduino Uno", "", "FT232R USB UART"}));
    // A fill of its own makes no choice.
    QCOMPARE(ports->currentIndex(), -1);

    // The chosen port stays chosen while it is there; a port unplugged meanwhile is gone.
    ports->setCurrentIndex(2);
    // Index 2 above was ttyUSB1, which is still present here, while ttyACM0 is gone and ttyUSB0 is
    // new.
    present = {{QStringLiteral("ttyUSB1"), QStringLiteral("FT232R USB UART")},
               {QStringLiteral("ttyUSB0"), QStringLiteral("CP2102")},
               {QStringLiteral("ttyS0"), QString()}};
    dropDown(ports);
    QCOMPARE(items(ports), (QStringList {listedPort("ttyS0"), listedPort("ttyUSB0"), listedPort("ttyUSB1")}));
    QCOMPARE(ports->currentText(), listedPort(QStringLiteral("ttyUSB1")));
    // removeFirst drops ttyUSB1, the chosen port, so after this refill nothing is chosen.
    present.removeFirst();
    dropDown(ports);
    QCOMPARE(items(ports), (QStringList {listedPort("ttyS0"), listedPort("ttyUSB0")}));
    QCOMPARE(ports->currentIndex(), -1);
}

void TstLinkWindow::portPathsFromTheCommandLine()
{
    // No lister is set in this test, so ttyS0 and ttyUSB0 below are what the fixture's window
    // lists on its own.
    MainWindowFixture f;
    auto *ports = f.child<QComboBox>("portCombo");
    const QString pty = QStringLiteral("/dev/pts/7");
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    // Added paths come after the present ports in the order given, and the first of them becomes
    // the choice.
    f.window.linkPanel()->addPortPaths({pty, byId});
    // One form of names: the ports present are listed by their paths too.
    QCOMPARE(items(ports), (QStringList {listedPort("ttyS0"), listedPort("ttyUSB0"), pty, byId}));
    QCOMPARE(ports->currentText(), pty);
    // Index 2 is the pty path, the first one added.
    QCOMPARE(tips(ports).at(2), QStringLiteral("Given on the command line (--port)"));
    // They stay in the list at every refill, and a choice already made stays.
    ports->setCurrentIndex(3);
    dropDown(ports);
    QCOMPARE(items(ports), (QStringList {listedPort("ttyS0"), listedPort("ttyUSB0"), pty, byId}));
    QCOMPARE(ports->currentText(), byId);
    // A path given again, or the path of a port present, is not listed twice.
    f.window.linkPanel()->addPortPaths({pty, listedPort(QStringLiteral("ttyUSB0"))});
    QCOMPARE(ports->count(), 4);
    QCOMPARE(ports->currentText(), byId);
}

void TstLinkWindow::openingAProjectChoosesItsPortWhenOffered()
{
    QTemporaryDir dir;
    FakeOutlets quiet;
    const QString path = dir.filePath(QStringLiteral("hall.prj"));
    Project project;
    // Saves the port path with the project; the quiet outlets take any messages the save gives.
    ProjectFile::save(project, path, QStringLiteral("/dev/pts/7"), quiet);

    MainWindowFixture f;
    auto *ports = f.child<QComboBox>("portCombo");
    f.window.linkPanel()->addPortPaths({QStringLiteral("/dev/pts/7")});
    // Choosing another port first makes it visible that opening the project replaces the choice.
    ports->setCurrentIndex(ports->findText(listedPort(QStringLiteral("ttyS0"))));
    // The fake dialog answers the open request with the saved file.
    f.dialogs.answers = {path};
    f.window.projectFiles()->openProject();
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/pts/7"));
}

void TstLinkWindow::commandsWithoutAChosenPort_data()
{
    QTest::addColumn<QString>("button");
    // Each row names the object name of the button that the test clicks.
    QTest::newRow("Load CFG") << "loadCfgButton";
    QTest::newRow("Reset KORVEX") << "resetButton";
    QTest::newRow("Discover") << "discoverButton";
}

void TstLinkWindow::commandsWithoutAChosenPort()
{
    QFETCH(QString, button);
    MainWindowFixture f;
    // The device is named, so the check that fails is the port check and not the name check that
    // discoverNeedsANamedDevice meets.
    nameFirstDevice(f, QStringLiteral("Valve"));
    f.clickButton(qPrintable(button));
    // The message reaches the fake outlets; the first line is an error code and the second the
    // text, split by CR LF.
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("#E04\r\nSelect a serial port")});
    QVERIFY(f.child<QToolButton>("loadCfgButton")->isEnabled());
    QVERIFY(f.child<QPushButton>("discoverButton")->isEnabled());
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
}

void TstLinkWindow::discoverNeedsANamedDevice()
{
    MainWindowFixture f;
    // A port is offered here, so the only missing piece is the device name.
    f.window.linkPanel()->addPortPaths({QStringLiteral("/dev/pts/7")});
    f.grid(0)->setCurrentCell(1, 1);
    f.clickButton("discoverButton");
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("#E04\r\nYou need to assign a name to the device")});
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
    // The name check refuses before the port is opened, and no request waits on the link.
    QVERIFY(f.window.linkPanel()->link().isIdle());
}

void TstLinkWindow::portThatCannotBeOpened_data()
{
    // Uses the same three buttons as the test without a chosen port.
    commandsWithoutAChosenPort_data();
}

void TstLinkWindow::portThatCannotBeOpened()
{
    QFETCH(QString, button);
    QTemporaryDir dir;
    // The temporary folder is empty, so this path names a file that does not exist and the open
    // fails.
    const QString missing = dir.filePath(QStringLiteral("ttyGone"));
    MainWindowFixture f;
    nameFirstDevice(f, QStringLiteral("Valve"));
    f.window.linkPanel()->addPortPaths({missing});
    f.clickButton(qPrintable(button));
    QCOMPARE(f.boxes.errors.size(), 1);
    // QVERIFY2 prints the message if it does not name the path.
    QVERIFY2(f.boxes.errors.first().contains(missing), qPrintable(f.boxes.errors.first()));
    // The command did not start: its button stays enabled and nothing waits on the link.
    QVERIFY(f.child<QToolButton>("loadCfgButton")->isEnabled());
    QVERIFY(f.child<QPushButton>("discoverButton")->isEnabled());
    QVERIFY(f.window.linkPanel()->link().isIdle());
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
}

void TstLinkWindow::wizardLayout()
{
    MainWindowFixture f;
    NewDeviceWizard *wizard = f.window.linkPanel()->newDeviceWizard();
    QCOMPARE(wizard->windowTitle(), QStringLiteral("New Device Wizard"));
    QVERIFY(wizard->isWindow());
    QCOMPARE(wizard->windowModality(), Qt::NonModal);
    // Its control names are its own, not the main window's.
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("promptLabel")), nullptr);
    QCOMPARE(requiredChild<QLabel>(wizard, "promptLabel")->text(),
             QStringLiteral("Please press the service pin on device "));
    QCOMPARE(requiredChild<QPushButton>(wizard, "cancelButton")->text(), QStringLiteral("Cancel"));
    // The geometries are fixed pixel values, so any change to the layout shows up here.
    QCOMPARE(requiredChild<QLabel>(wizard, "pictureLabel")->geometry(), QRect(8, 8, 108, 95));
    QCOMPARE(requiredChild<QLabel>(wizard, "promptLabel")->pos(), QPoint(122, 8));
    QCOMPARE(requiredChild<QLabel>(wizard, "deviceLabel")->pos(), QPoint(122, 27));
    QCOMPARE(requiredChild<QPushButton>(wizard, "cancelButton")->geometry(), QRect(170, 78, 89, 25));
    QCOMPARE(wizard->height(), 115);
    // The width is only a lower bound; the label checks that follow make sure the text fits inside
    // it.
    QVERIFY(wizard->width() >= 325);
    QVERIFY(requiredChild<QLabel>(wizard, "promptLabel")->geometry().right() < wizard->width());

    // showFor puts the given text into the device label unchanged, quotes included.
    wizard->showFor(QStringLiteral("'Valve AHU 1'"));
    QVERIFY(wizard->isVisible());
    QCOMPARE(requiredChild<QLabel>(wizard, "deviceLabel")->text(), QStringLiteral("'Valve AHU 1'"));
    QVERIFY(requiredChild<QLabel>(wizard, "deviceLabel")->geometry().right() < wizard->width());
    // The main window stays usable meanwhile.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // closeQuietly hides the wizard without handing Discover back, so the window is left as it
    // was.
    wizard->closeQuietly();
}

void TstLinkWindow::wizardCancelGivesDiscoverBack()
{
    MainWindowFixture f;
    NewDeviceWizard *wizard = f.window.linkPanel()->newDeviceWizard();
    auto *discover = f.child<QPushButton>("discoverButton");
    // Runs once with the Cancel button and once with Escape; both must hide the wizard and enable
    // Discover again.
    for (const bool byEscape : {false, true}) {
        // Discover is disabled by hand, as if a Discover run had taken it.
        discover->setEnabled(false);
        wizard->showFor(QStringLiteral("'Valve'"));
        if (byEscape)
            QTest::keyClick(wizard, Qt::Key_Escape);
        else
            QTest::mouseClick(requiredChild<QPushButton>(wizard, "cancelButton"), Qt::LeftButton);
        QVERIFY(!wizard->isVisible());
        QVERIFY(discover->isEnabled());
    }
    // Closed by the program (the service pin came), it tells no one.
    discover->setEnabled(false);
    wizard->showFor(QStringLiteral("'Valve'"));
    wizard->closeQuietly();
    QVERIFY(!discover->isEnabled());
}

void TstLinkWindow::wizardStaysTheActiveWindow()
{
    MainWindowFixture f;
    NewDeviceWizard *wizard = f.window.linkPanel()->newDeviceWizard();
    wizard->showFor(QStringLiteral("'Valve'"));
    // Window activation arrives through the event loop, so QTRY_COMPARE polls until it does.
    QTRY_COMPARE(QApplication::activeWindow(), wizard);
    // A click into the main window: the wizard takes the focus back.
    QApplication::setActiveWindow(&f.window);
    QTRY_COMPARE(QApplication::activeWindow(), wizard);

    // A message box keeps the focus it needs.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KORVEX Tool"), QStringLiteral("#E06"), QMessageBox::Ok,
                    &f.window);
    // open() shows the box window-modal without blocking, so the test goes on while the box is up.
    box.open();
    QApplication::setActiveWindow(&box);
    QTRY_COMPARE(QApplication::activeWindow(), &box);
    // Two more rounds of events give any deferred attempt by the wizard to take focus back a
    // chance to run before the check.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), &box);
    box.close();
    wizard->closeQuietly();
}

void TstLinkWindow::trafficPanelOpensFromItsToolButton()
{
    MainWindowFixture f;
    TrafficPanel *panel = f.window.linkPanel()->trafficPanel();
    auto *button = f.child<QToolButton>("trafficButton");
    QVERIFY(panel->isHidden());
    QVERIFY(!button->isChecked());
    QCOMPARE(button->toolTip(), QStringLiteral("Show the frames sent to and received from the gateway"));
    // The height before the panel opens, to compare with after.
    const int height = f.window.height();

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QVERIFY(button->isChecked());
    // The window grows to make room for the panel.
    QVERIFY(f.window.height() > height);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(panel->isHidden());
    // The window may shrink only after its layout has been handled, so the height is polled.
    QTRY_COMPARE(f.window.height(), height);

    // Closed by its own close box, the tool button follows.
    QTest::mouseClick(button, Qt::LeftButton);
    panel->close();
    // Closing the panel directly unchecks the tool button.
    QVERIFY(!button->isChecked());
    QTRY_COMPARE(f.window.height(), height);
}

void TstLinkWindow::trafficPanelFollowsTheNewestFrame()
{
    MainWindowFixture f;
    QTest::mouseClick(f.child<QToolButton>("trafficButton"), Qt::LeftButton);
    TrafficLog *log = f.window.linkPanel()->trafficLog();
    QScrollBar *bar =
        requiredChild<QTableView>(f.window.linkPanel()->trafficPanel(), "trafficView")->verticalScrollBar();
    // Appends sent frames stamped with the current time; 300 of them are more than the table can
    // show, so the scroll bar gets a range.
    auto burst = [log](int frames) {
        for (int i = 0; i < frames; ++i)
            log->append({QDateTime::currentDateTime(), TrafficDirection::Sent, versionProbe()});
    };
    burst(300);
    QTRY_VERIFY(bar->maximum() > 0);
    // Following the newest frame means the bar sits at its maximum.
    QTRY_COMPARE(bar->value(), bar->maximum());
    burst(50);
    // The count label is polled because it may update only after the appends have been handled.
    QTRY_COMPARE(requiredChild<QLabel>(f.window.linkPanel()->trafficPanel(), "frameCountLabel")->text(),
                 QStringLiteral("350 frames"));
    QCOMPARE(bar->value(), bar->maximum());
    // Scrolled back by the user, the view stays where it was while frames keep coming.
    bar->setValue(10);
    burst(50);
    QTRY_COMPARE(requiredChild<QLabel>(f.window.linkPanel()->trafficPanel(), "frameCountLabel")->text(),
                 QStringLiteral("400 frames"));
    QCOMPARE(bar->value(), 10);
}

void TstLinkWindow::trafficPanelCopiesAndSaves()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    TrafficLog *log = f.window.linkPanel()->trafficLog();
    const QDateTime at(QDate(2024, 5, 6), QTime(10, 0, 0));
    log->append({at, TrafficDirection::Sent, restartRequest()});
    log->append({at.addMSecs(30), TrafficDirection::Received, QByteArray::fromHex("007e0000")});
    // Each line holds the time to the millisecond, TX or RX, the bytes as spaced upper-case hex,
    // and a description with a CRC verdict. The received frame gives a bad CRC, and the 30 ms
    // offset shows as 10:00:00.030.
    const QString expected = QStringLiteral("10:00:00.000\tTX\t00 7E 81 90\tRestart, CRC good\n"
                                            "10:00:00.030\tRX\t00 7E 00 00\tRestart acknowledged, CRC bad\n");
    TrafficPanel *panel = f.window.linkPanel()->trafficPanel();
    QTest::mouseClick(f.child<QToolButton>("trafficButton"), Qt::LeftButton);
    QCOMPARE(requiredChild<QLabel>(panel, "frameCountLabel")->text(), QStringLiteral("2 frames"));
    QCOMPARE(requiredChild<QTableView>(panel, "trafficView")->model()->rowCount(), 2);

    QTest::mouseClick(requiredChild<QPushButton>(panel, "trafficCopyButton"), Qt::LeftButton);
    // Copy puts on the clipboard the same text that Save writes.
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    f.dialogs.answers = {path};
    QTest::mouseClick(requiredChild<QPushButton>(panel, "trafficSaveButton"), Qt::LeftButton);
    // The save request carries a preset file name and a text-file filter.
    QCOMPARE(f.dialogs.requests.last().fileName, QStringLiteral("serial-traffic.txt"));
    QCOMPARE(f.dialogs.requests.last().filter, QStringLiteral("Text file (*.txt)"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), expected);
    // The status names only the file, not its folder.
    QCOMPARE(f.window.statusText(), QStringLiteral("File traffic.txt saved successfully"));
    QVERIFY(f.boxes.errors.isEmpty());

    // Clearing empties the log as well as the view.
    QTest::mouseClick(requiredChild<QPushButton>(panel, "trafficClearButton"), Qt::LeftButton);
    QCOMPARE(log->frameCount(), 0);
    QCOMPARE(requiredChild<QLabel>(panel, "frameCountLabel")->text(), QStringLiteral("0 frames"));
}

void TstLinkWindow::trafficSaveThatFailsLeavesNoFile()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    f.window.linkPanel()->trafficLog()->append({QDateTime::currentDateTime(), TrafficDirection::Sent, versionProbe()});
    // The folder is never created, so writing to this path fails.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/traffic.txt"));
    f.dialogs.answers = {path};
    QTest::mouseClick(requiredChild<QPushButton>(f.window.linkPanel()->trafficPanel(), "trafficSaveButton"),
                      Qt::LeftButton);
    QCOMPARE(f.boxes.errors.size(), 1);
    // The message names the path with the platform's separators.
    QVERIFY2(f.boxes.errors.first().startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path)),
             qPrintable(f.boxes.errors.first()));
    QVERIFY(!QFile::exists(path));
    // The Hidden flag lists hidden entries too, so no leftover file of any kind may stay in the
    // folder after the failed save.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {
// Answers replies to every request it knows; DeafAfterSearch answers only the version probe, so
// the search finds it but later requests get nothing; Silent never replies.
enum class Gateway { Answers, DeafAfterSearch, Silent };

// The window's link on a virtual clock: a fake port where another device sends three bytes every
// 4 ms (kept 40 ms clear of the gateway's answers, so that the silence ending a frame tells them
// apart), and a gateway at 115200 baud.
struct BusyWindow
{
    // reply() sets the answer 20 ms after the request and lets no chatter through until 40 ms
    // after the answer. For a request at 100 ms, the answer arrives at 120 ms and chatter resumes
    // at the first tick at or after 160 ms.
    static constexpr int kClearance = 40;
    VirtualClock clock;
    FakePort port {clock};
    FakeTimer timer {clock};
    FakeOutlets boxes;
    FakeDialogs dialogs;
    // The window is built on the fake port and timer, so all link timing runs on the virtual clock
    // and runToEnd decides how it passes.
    MainWindow window {boxes, dialogs, MainWindow::LinkDevices {port, timer}};
    Gateway gateway = Gateway::Answers;
    // A fixed seed makes the chatter bytes the same on every run.
    QRandomGenerator random {4};
    // Clock time before which chatter() pushes nothing; at 0 it chatters from the start.
    qint64 quietUntil = 0;

    BusyWindow()
    {
        // An empty lister leaves ttyBUSY as the only port, and as the first path added it becomes
        // the choice.
        window.linkPanel()->setPortLister([] { return QList<SerialPortInfo> {}; });
        // The beep is replaced with a no-op.
        window.linkPanel()->setBeep([] {});
        window.linkPanel()->addPortPaths({QStringLiteral("ttyBUSY")});
        window.show();
        // Every frame the link writes goes to onRequest, which plays the gateway.
        port.onWrite = [this](const QByteArray &frame) { onRequest(frame); };
        clock.schedule(1, [this] { chatter(); });
    }
    void chatter()
    {
        // The quiet check only skips the push. chatter() always schedules itself again, so the
        // chatter carries on after a quiet spell without being restarted.
        if (clock.now() >= quietUntil) {
            QByteArray bytes(3, '\0');
            for (char &b : bytes)
                b = char(random.bounded(256));
            port.push(bytes);
        }
        clock.schedule(4, [this] { chatter(); });
    }
    void reply(const QByteArray &bytes)
    {
        // No chatter from the request on until well after the answer.
        clock.schedule(kClearance / 2, [this, bytes] { port.push(bytes); });
        // Example: a request at 100 ms gives quietUntil = 100 + 20 + 40 = 160.
        quietUntil = clock.now() + kClearance / 2 + kClearance;
    }
    // Silent returns at once, so the fake port never answers.
    void onRequest(const QByteArray &frame)
    {
        if (gateway == Gateway::Silent)
            return;
        if (frame == versionProbe()) {
            // The probe is answered only at 115200 baud, so the search gets no reply at any other
            // rate, in both Answers and DeafAfterSearch.
            if (port.rate == 115200)
                reply(versionAnswer());
            return;
        }
        // A 29-byte frame is acknowledged with a 16-bit number read big-endian from bytes 2 and 3;
        // for example, bytes 0x01 and 0x02 give 0x0102 = 258.
        if (gateway == Gateway::Answers && frame.size() == 29)
            reply(lineAck(quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)))));
        else if (gateway == Gateway::Answers && frame == restartRequest())
            reply(bareReply(Fn::Restart));
    }
    // Runs the clock in steps, letting the window handle its events, until the link is idle.
    qint64 runToEnd(qint64 limit)
    {
        // Each tick is 1 ms followed by processEvents, so the window's queued work runs between
        // ticks just as it would between real milliseconds.
        const qint64 start = clock.now();
        do {
            clock.advance(1);
            QCoreApplication::processEvents();
        } while (!window.linkPanel()->link().isIdle() && clock.now() - start <= limit);
        return clock.now() - start;
    }
};
} // namespace

// QTest columns and QFETCH need Gateway to be registered as a metatype.
Q_DECLARE_METATYPE(Gateway)

// Another device talks on the line from before the command on: each command ends within its bound,
// with its message, the port closed and the buttons it took back.
void TstLinkWindow::busyLineGivesTheButtonsBack_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Gateway>("gateway");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("bound");
    const QString loss = QStringLiteral("#E06\r\nLoss of communication with the device KORVEX");
    const QString notDetected = QStringLiteral("#E06\r\nThe device KORVEX was not detected");
    // The bound for a download, taken from LinkBound with the arguments 0 and 7.
    const qint64 download = LinkBound::downloadMs(0, 7);
    QTest::newRow("Load CFG, gateway answers")
        << "loadCfgButton" << Gateway::Answers << QString()
        << "Download is successful. Please press the reset pin on KORVEX" << download;
    QTest::newRow("Load CFG, gateway deaf after the search")
        << "loadCfgButton" << Gateway::DeafAfterSearch << loss << "Loss of communication with the device KORVEX"
        << download;
    // A search that finds nothing ends on its last step, which is what the status still shows; its
    // bound is searchMs at SearchBaudCount - 1, the highest index counting from zero.
    QTest::newRow("Load CFG, no gateway") << "loadCfgButton" << Gateway::Silent << notDetected
                                          << "Search KORVEX on 1200 baud" << LinkBound::searchMs(SearchBaudCount - 1);
    QTest::newRow("Discover, no gateway") << "discoverButton" << Gateway::Silent << notDetected
                                          << "Search KORVEX on 1200 baud" << LinkBound::searchMs(SearchBaudCount - 1);
    QTest::newRow("Reset, gateway answers") << "resetButton" << Gateway::Answers << QString()
                                            << "KORVEX has been successfully restarted" << LinkBound::restartMs();
    QTest::newRow("Reset, no gateway") << "resetButton" << Gateway::Silent << loss
                                       << "Loss of communication with the device KORVEX" << LinkBound::restartMs();
}

void TstLinkWindow::busyLineGivesTheButtonsBack()
{
    QFETCH(QString, button);
    QFETCH(Gateway, gateway);
    QFETCH(QString, error);
    QFETCH(QString, status);
    QFETCH(qint64, bound);
    QTemporaryDir dir;
    const QString dataPath = dir.filePath(QStringLiteral("plant.dat"));
    // Load CFG reads this data file once the dialog answers with it.
    makeDataFile(dataPath, 6);
    BusyWindow line;
    line.gateway = gateway;
    line.window.project().deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Valve"));
    line.window.showProject();
    line.window.grid(0)->setCurrentCell(1, 1);
    line.dialogs.answers = {dataPath};
    // Chatter fires at 1 ms and 5 ms, so six bytes are already waiting when the command starts.
    line.clock.advance(7); // the other device has been talking for a while
    auto *loadCfg = requiredChild<QToolButton>(&line.window, "loadCfgButton");
    auto *discover = requiredChild<QPushButton>(&line.window, "discoverButton");
    // Load CFG is a tool button and the others push buttons, so the common QWidget type finds any
    // of them.
    QTest::mouseClick(requiredChild<QWidget>(&line.window, qPrintable(button)), Qt::LeftButton);
    QVERIFY(!line.window.linkPanel()->link().isIdle());
    // Only the clicked button is taken while its command runs.
    QCOMPARE(loadCfg->isEnabled(), button != QLatin1String("loadCfgButton"));
    QCOMPARE(discover->isEnabled(), button != QLatin1String("discoverButton"));

    // The extra 5000 ms keeps an overrun from looping forever while still measuring it, so the
    // next check can report by how much the bound was missed.
    const qint64 took = line.runToEnd(bound + 5000);
    QVERIFY2(took <= bound, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(took).arg(bound)));
    // A row with an empty error string expects no message box at all.
    QCOMPARE(line.boxes.errors, error.isEmpty() ? QStringList {} : QStringList {error});
    QCOMPARE(line.window.statusText(), status);
    QVERIFY(loadCfg->isEnabled());
    QVERIFY(discover->isEnabled());
    QVERIFY(!line.window.linkPanel()->isSerialPortOpen());
    QVERIFY(!line.window.linkPanel()->link().dataFileOpen());
    // The progress bar may hide only after queued events, so this is polled.
    QTRY_VERIFY(line.window.linkPanel()->downloadProgress()->isHidden());
}

QTEST_MAIN(TstLinkWindow)
// "Fast" beside Load CFG chooses the pace of the next download and is kept per user (not in the
// project): a window opened later starts with the box as it was left.
void TstLinkWindow::fastDownloadIsRememberedPerUser()
{
    {
        MainWindowFixture f;
        // The box starts unchecked because the previous run left it so.
        auto *fast = f.child<QCheckBox>("fastDownloadCheck");
        QVERIFY(!fast->isChecked());
        f.clickButton("loadCfgButton");
        // Load CFG records the pace when clicked, even though no port is offered here.
        QCOMPARE(f.window.linkPanel()->link().pace(), DownloadPace::Standard);
        // The click lands near the left edge, at mid height, where the indicator is drawn.
        QTest::mouseClick(fast, Qt::LeftButton, {}, QPoint(4, fast->height() / 2));
        QVERIFY(fast->isChecked());
        f.clickButton("loadCfgButton");
        QCOMPARE(f.window.linkPanel()->link().pace(), DownloadPace::Fast);
    }
    // A new fixture reads the stored setting, so its box starts checked.
    MainWindowFixture later;
    auto *fast = later.child<QCheckBox>("fastDownloadCheck");
    QVERIFY(fast->isChecked());
    fast->setChecked(false); // the next test starts from the standard pace again
    // Unchecking stores the setting at once, so this fixture starts unchecked again.
    MainWindowFixture after;
    QVERIFY(!after.child<QCheckBox>("fastDownloadCheck")->isChecked());
}

#include "tst_link_window.moc"
