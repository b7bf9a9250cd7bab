// The window's link commands against the real korvex-sim over a pseudo-terminal, through the real
// QSerialPort and QTimer: Load CFG of the compiled example project, the ways a download ends,
// Discover and Commission, Reset, a gateway that does not answer, and Cancel in the wizard. Real
// processes run in real time; every wait is on a condition, with a generous limit.
#include "main_window_fixture.h"
#include "dialogs/new_device_wizard.h"
#include "build/data_file.h"
#include "link/framing.h"
#include "link/gateway_link.h"
#include "views/traffic_log.h"
#include "support/data_file_maker.h"
#include "support/sim_process.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QUndoStack>
#include <QFileInfo>
#include <QLabel>
#include <QElapsedTimer>
#include <QUndoStack>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {
// The limit for every QTRY wait on the simulator. It is generous because the real process and the
// serial search run in real time.
constexpr int kLinkWaitMs = 30000;
// The device the simulator is given with --device. discoverThenCommission finds its first five
// fields back in the Valve row of the Device list.
const QString kDevice = QStringLiteral("0A1B2C3D4E5F,9000010203040A0B,A1B2C3,23,45,2");

// Keeps the texts that start with head, in their original order.
QStringList startingWith(const QStringList &texts, const QString &head)
{
    QStringList found;
    for (const QString &text : texts)
        if (text.startsWith(head))
            found << text;
    return found;
}

// Counts the logged frames whose description starts with head. The bool from startsWith adds as 0
// or 1.
int framesDescribed(const TrafficLog &log, const QString &head)
{
    int n = 0;
    for (int i = 0; i < log.frameCount(); ++i)
        n += describeFrame(log.frame(i).direction, log.frame(i).bytes).startsWith(head);
    return n;
}

// The download progress as the bar showed it: "value/maximum" each time its value changed while
// it was shown.
struct ProgressWatch
{
    // Values are recorded only while the bar is visible, so a value set on a hidden bar is not
    // counted as progress shown.
    QStringList seen;
    QList<qint64> atMs; // when each value was seen
    QElapsedTimer clock;
    explicit ProgressWatch(QProgressBar *bar)
    {
        clock.start();
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar](int value) {
            if (bar->isVisible()) {
                seen << QStringLiteral("%1/%2").arg(value).arg(bar->maximum());
                atMs << clock.elapsed();
            }
        });
    }
};
} // namespace

// Each test starts its own simulator in a fresh temporary folder. The folder holds the simulator's
// log, the configuration it received, and any data file the test writes.
class TstLinkSimulator : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loadCfgSendsTheCompiledExample();
    void downloadEndsHoweverItEnds_data();
    void downloadEndsHoweverItEnds();
    void discoverThenCommission();
    void resetRestartsTheGateway();
    void gatewayThatIsNotThere_data();
    void gatewayThatIsNotThere();
    void wizardCancelLeavesThePortOpenAndTheLinkIdle();

private:
    // Starts the simulator and offers its port to the window, chosen.
    bool connectSim(MainWindowFixture &f, SimProcess &sim, const QStringList &arguments);
    // Names two devices, Other in row 1 and Valve in row 2, and selects one in the grid. The tests
    // can then check that only the selected device receives link results.
    static void discoverDevice(MainWindowFixture &f, int row);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Every test here is skipped when the simulator binary is not executable.
void TstLinkSimulator::init()
{
    if (!QFileInfo(SimProcess::binary()).isExecutable())
        QSKIP("korvex-sim is not built");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns false if the simulator printed no port. Otherwise it reports whether the port combo
// actually selected the offered port.
bool TstLinkSimulator::connectSim(MainWindowFixture &f, SimProcess &sim, const QStringList &arguments)
{
    if (sim.start(arguments).isEmpty())
        return false;
    f.window.linkPanel()->addPortPaths({sim.port});
    return f.child<QComboBox>("portCombo")->currentText() == sim.port;
}

void TstLinkSimulator::discoverDevice(MainWindowFixture &f, int row)
{
    ProjectTable &devices = f.window.project().deviceList;
    devices.setCell(DevCol::DeviceName, 1, QStringLiteral("Other"));
    devices.setRowCount(3);
    devices.setCell(DevCol::DeviceName, 2, QStringLiteral("Valve"));
    f.window.showProject();
    f.grid(0)->setCurrentCell(1, row);
}

void TstLinkSimulator::loadCfgSendsTheCompiledExample()
{
    // The example project, compiled by the window into a data file of its own.
    const QString source = qEnvironmentVariable("KORVEX_SOURCE_DIR") + QStringLiteral("/Projects/");
    // Copies the project and its three companion files into the temporary folder, so Compile
    // writes there and not into the source tree.
    for (const char *ext : {"prj", "sg1", "sg2", "sg3"})
        QVERIFY(QFile::copy(source + QStringLiteral("example.") + QLatin1String(ext),
                            m_dir->filePath(QStringLiteral("example.") + QLatin1String(ext))));
    MainWindowFixture f;
    // The first answer opens example.prj. The second is taken by the save dialog, so the project
    // is saved as plant.prj and Compile writes plant.dat beside it.
    f.dialogs.answers = {m_dir->filePath(QStringLiteral("example.prj")), m_dir->filePath(QStringLiteral("plant.prj"))};
    f.window.projectFiles()->openProject();
    f.clickButton("compileButton");
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n'))));
    const QString dataPath = m_dir->filePath(QStringLiteral("plant.dat"));
    QFile dataFile(dataPath);
    QVERIFY(dataFile.open(QIODevice::ReadOnly));
    const QByteArray data = dataFile.readAll();
    // For example, six records of kDataLineSize bytes give lines = 6. The status then runs from 1
    // lines of 6 to 5 lines of 6 uploaded, followed by the success text.
    const int lines = int(data.size() / kDataLineSize);
    QVERIFY(lines > 2);

    SimProcess sim(m_dir->path());
    QVERIFY(connectSim(f, sim, {}));
    ProgressWatch progress(f.window.linkPanel()->downloadProgress());
    // Only status texts shown after this point are compared, which leaves out those from opening
    // and compiling.
    const int statusFrom = int(f.boxes.statusTexts.size());
    f.dialogs.answers = {dataPath};
    f.clickButton("loadCfgButton");
    // The download runs asynchronously. The button is disabled at once and enabled again only when
    // the download ends.
    QVERIFY(!f.child<QToolButton>("loadCfgButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(f.child<QToolButton>("loadCfgButton")->isEnabled(), kLinkWaitMs);
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n')) + sim.logTail()));

    // The data file dialog offered the data file Compile just wrote for the project (saved as plant.prj).
    QCOMPARE(f.dialogs.requests.last().folder, m_dir->path());
    QCOMPARE(f.dialogs.requests.last().fileName, QStringLiteral("plant.dat"));
    QCOMPARE(f.dialogs.requests.last().filter, QStringLiteral("Data file (*dat)"));

    QStringList expected;
    // Without --baud the simulator is found at 9600, the last rate listed. Each faster rate first
    // gets a plain search status.
    for (int rate : {115200, 57600, 38400, 19200, 9600})
        expected << QStringLiteral("Search KORVEX on %1 baud").arg(rate);
    expected << QStringLiteral("Search KORVEX on 9600 baud-OK; Version: 1.2");
    for (int n = 1; n < lines; ++n)
        expected << QStringLiteral("%1 lines of %2 lines uploaded").arg(n).arg(lines);
    expected << QStringLiteral("Download is successful. Please press the reset pin on KORVEX");
    QCOMPARE(f.boxes.statusTexts.mid(statusFrom), expected);
    QCOMPARE(f.window.statusText(), expected.last());

    // A QTRY wait, because the simulator saves what it received on its own schedule. The saved
    // bytes must equal plant.dat exactly.
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), data, kLinkWaitMs);
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
    QVERIFY(f.window.linkPanel()->downloadProgress()->isHidden());
    // The bar starts at 0 and then moves on at most ten times a second, never backwards.
    QVERIFY(!progress.seen.isEmpty());
    // The first value seen is 0. Each later value is higher than the one before and below lines. A
    // gap of at least 90 ms between values allows for timer slack against ten updates a second.
    QCOMPARE(progress.seen.first(), QStringLiteral("0/%1").arg(lines));
    int last = -1;
    for (int k = 0; k < progress.seen.size(); ++k) {
        const int value = progress.seen.at(k).section(QLatin1Char('/'), 0, 0).toInt();
        QVERIFY2(value > last && value < lines, qPrintable(progress.seen.join(QLatin1Char(' '))));
        last = value;
        if (k > 0)
            QVERIFY2(progress.atMs.at(k) - progress.atMs.at(k - 1) >= 90,
                     qPrintable(progress.seen.join(QLatin1Char(' '))));
    }

    // The traffic panel saw the whole conversation.
    const TrafficLog &log = *f.window.linkPanel()->trafficLog();
    // The first frame in the traffic log is the version probe the window sent.
    QCOMPARE(log.frame(0).bytes, versionProbe());
    QCOMPARE(log.frame(0).direction, TrafficDirection::Sent);
    QCOMPARE(framesDescribed(log, QStringLiteral("Version answer 1.2, CRC good")), 1);
    // One Configuration line frame per data line, as many frames described as Line, and no frame
    // split into fragments.
    QCOMPARE(framesDescribed(log, QStringLiteral("Configuration line")), lines);
    QCOMPARE(framesDescribed(log, QStringLiteral("Line ")), lines);
    QCOMPARE(framesDescribed(log, QStringLiteral("Fragment")), 0);
}

void TstLinkSimulator::downloadEndsHoweverItEnds_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("present");
    QTest::addColumn<QString>("error");
    // present is how many records the file really holds, against the six its header claims.
    // --exception 2 makes the simulator reply with exception code 2, which the window shows by
    // name.
    QTest::newRow("exception reply") << QStringList {"--baud", "115200", "--exception", "2"} << 6
                                     << "#E07\r\nReceived exception code: ILLEGAL_DATA_ADDRESS";
    // Checked whole before its first line: nothing is sent, so no progress is shown.
    QTest::newRow("file shorter than it says")
        << QStringList {"--baud", "115200"} << 3
        << "#E03\r\nData file 'plant.dat' is corrupted at line 0 (header): record count 6, but the file holds 3 "
           "records";
    // The gateway disappears partway through the download. Only the start of the error is matched,
    // because the rest depends on the port.
    QTest::newRow("gateway unplugged") << QStringList {"--baud", "115200", "--unplug-after", "4"} << 6
                                       << "#E06\r\nThe serial port ";
}

void TstLinkSimulator::downloadEndsHoweverItEnds()
{
    QFETCH(QStringList, simArguments);
    QFETCH(int, present);
    QFETCH(QString, error);
    const QString dataPath = m_dir->filePath(QStringLiteral("plant.dat"));
    // Writes a header claiming 6 records, followed by present records.
    makeDataFile(dataPath, 6, present);
    MainWindowFixture f;
    SimProcess sim(m_dir->path());
    QVERIFY(connectSim(f, sim, simArguments));
    ProgressWatch progress(f.window.linkPanel()->downloadProgress());
    f.dialogs.answers = {dataPath};
    f.clickButton("loadCfgButton");
    QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.errors.isEmpty(), kLinkWaitMs);
    QVERIFY2(f.boxes.errors.first().startsWith(error), qPrintable(f.boxes.errors.first() + sim.logTail()));
    // #E03 is the one row checked before anything is sent. For it, no progress may appear and the
    // simulator log must hold no configuration line.
    const bool sent = !error.startsWith(QLatin1String("#E03"));
    QCOMPARE(!progress.seen.isEmpty(), sent);
    if (!sent)
        QVERIFY2(!sim.log().contains(QLatin1String("configuration line")), qPrintable(sim.logTail()));
    // However the download ends, the bar is hidden, the button enabled, the port closed and the
    // data file closed.
    QVERIFY(f.window.linkPanel()->downloadProgress()->isHidden());
    QVERIFY(f.child<QToolButton>("loadCfgButton")->isEnabled());
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
    QVERIFY(!f.window.linkPanel()->link().dataFileOpen());
}

void TstLinkSimulator::discoverThenCommission()
{
    MainWindowFixture f;
    SimProcess sim(m_dir->path());
    // With --device, the simulator has a device it reports when the service pin is pressed.
    QVERIFY(connectSim(f, sim, {"--baud", "115200", "--device", kDevice}));
    discoverDevice(f, 2);
    NewDeviceWizard *wizard = f.window.linkPanel()->newDeviceWizard();
    auto *discover = f.child<QPushButton>("discoverButton");
    auto *commission = f.child<QPushButton>("commissionButton");

    f.clickButton("discoverButton");
    QVERIFY(!discover->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), kLinkWaitMs);
    // The wizard names the selected device. The status shows the gateway found at 115200, the rate
    // the simulator was given.
    QCOMPARE(requiredChild<QLabel>(wizard, "deviceLabel")->text(), QStringLiteral("'Valve'"));
    QCOMPARE(f.window.statusText(), QStringLiteral("Search KORVEX on 115200 baud-OK; Version: 1.2"));
    QCOMPARE(f.beeps, 0);

    const ProjectTable &devices = f.window.project().deviceList;
    const QStringList rowBefore = devices.row(2);
    // The undo count before the service pin, so the test can show that the link results add
    // exactly one step.
    const int steps = f.window.history()->stack()->count();
    sim.pressServicePin();
    // Waits until the gateway's report has been written into row 2, which sets its Mark to U. This
    // also produces exactly one beep.
    QTRY_COMPARE_WITH_TIMEOUT(devices.cell(DevCol::Mark, 2), QStringLiteral("U"), kLinkWaitMs);
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n')) + sim.logTail()));
    QCOMPARE(f.beeps, 1);
    QVERIFY(!wizard->isVisible());
    QVERIFY(discover->isEnabled());
    QVERIFY(commission->isEnabled());
    QCOMPARE(f.window.statusText(), QStringLiteral("Device detected: NID: 0A1B2C3D4E5F  PID: 90:00:01:02:03:04:0A:0B"));
    QCOMPARE(devices.cell(DevCol::NeuronId, 2), QStringLiteral("0A1B2C3D4E5F"));
    QCOMPARE(devices.cell(DevCol::ProgramId, 2), QStringLiteral("90:00:01:02:03:04:0A:0B"));
    QCOMPARE(devices.cell(DevCol::DomainId, 2), QStringLiteral("A1B2C3"));
    QCOMPARE(devices.cell(DevCol::Subnet, 2), QStringLiteral("23"));
    QCOMPARE(devices.cell(DevCol::Node, 2), QStringLiteral("45"));
    QCOMPARE(devices.cell(DevCol::NeuronId, 1), QString());
    // The grid shows what came in.
    QCOMPARE(f.grid(0)->model()->index(1, DevCol::NeuronId).data().toString(), QStringLiteral("0A1B2C3D4E5F"));
    QVERIFY(f.window.linkPanel()->isSerialPortOpen());
    // The replies written into the row are one step: undo takes them back together.
    QCOMPARE(f.window.history()->stack()->count(), steps + 1);
    QCOMPARE(f.window.history()->stack()->undoText(), QStringLiteral("Link results for Valve"));
    const QStringList rowDiscovered = devices.row(2);
    // Undo brings row 2 back to its state before discovery, and redo restores the discovered
    // values.
    f.window.history()->undo();
    QCOMPARE(devices.row(2), rowBefore);
    f.window.history()->redo();
    QCOMPARE(devices.row(2), rowDiscovered);

    f.clickButton("commissionButton");
    QTRY_COMPARE_WITH_TIMEOUT(f.window.statusText(), QStringLiteral("Device Valve commission successfully"),
                              kLinkWaitMs);
    QVERIFY2(f.boxes.errors.isEmpty(), qPrintable(f.boxes.errors.join(QLatin1Char('\n')) + sim.logTail()));
    // Commissioning clears the Mark that discovery set.
    QCOMPARE(devices.cell(DevCol::Mark, 2), QString());
    QCOMPARE(f.window.history()->stack()->count(), steps + 2); // the commissioning is a step of its own
    QVERIFY(!commission->isEnabled());
    QVERIFY(f.window.linkPanel()->isSerialPortOpen());
    const TrafficLog &log = *f.window.linkPanel()->trafficLog();
    // Each stage of commissioning appears once in the traffic log.
    for (const char *step : {"Write Memory done", "Set Node Mode done", "Set online done"})
        QCOMPARE(framesDescribed(log, QLatin1String(step)), 1);
}

void TstLinkSimulator::resetRestartsTheGateway()
{
    MainWindowFixture f;
    SimProcess sim(m_dir->path());
    QVERIFY(connectSim(f, sim, {"--baud", "115200"}));
    f.clickButton("resetButton");
    // The status is set synchronously by the click, before the gateway answers.
    QCOMPARE(f.window.statusText(), QStringLiteral("Restart KORVEX ... "));
    QVERIFY(f.child<QToolButton>("resetButton")->isEnabled());
    const QString restarted = QStringLiteral("KORVEX has been successfully restarted");
    // The restart message is the only information box, and the port is closed afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes.informations, QStringList {restarted}, kLinkWaitMs);
    QCOMPARE(f.window.statusText(), restarted);
    QVERIFY(f.boxes.errors.isEmpty());
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
}

void TstLinkSimulator::gatewayThatIsNotThere_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Load CFG") << "loadCfgButton";
    QTest::newRow("Discover") << "discoverButton";
}

void TstLinkSimulator::gatewayThatIsNotThere()
{
    QFETCH(QString, button);
    MainWindowFixture f;
    SimProcess sim(m_dir->path());
    // Its gateway answers at a rate the search never tries.
    QVERIFY(connectSim(f, sim, {"--baud", "300"}));
    discoverDevice(f, 2);
    f.clickButton(qPrintable(button));
    QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.errors.isEmpty(), kLinkWaitMs);
    QCOMPARE(f.boxes.errors, QStringList {QStringLiteral("#E06\r\nThe device KORVEX was not detected")});
    // The whole search ran first, every rate in turn.
    QStringList searched;
    // All eight rates from 115200 down to 1200 are tried, and none of them matches the simulator's
    // 300.
    for (int rate : {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200})
        searched << QStringLiteral("Search KORVEX on %1 baud").arg(rate);
    QCOMPARE(startingWith(f.boxes.statusTexts, QStringLiteral("Search KORVEX")), searched);
    QVERIFY(f.child<QToolButton>("loadCfgButton")->isEnabled());
    QVERIFY(f.child<QPushButton>("discoverButton")->isEnabled());
    QVERIFY(!f.window.linkPanel()->isSerialPortOpen());
    QVERIFY(!f.window.linkPanel()->newDeviceWizard()->isVisible());
    // 48 version probes in all: the eight searched rates times six.
    QCOMPARE(framesDescribed(*f.window.linkPanel()->trafficLog(), QStringLiteral("Version probe")), 6 * 8);
}

// Cancel hides the wizard but keeps the port open and the link idle. A later service pin is
// logged, but writes no Neuron ID, gives no beep and leaves the status unchanged.
void TstLinkSimulator::wizardCancelLeavesThePortOpenAndTheLinkIdle()
{
    MainWindowFixture f;
    SimProcess sim(m_dir->path());
    QVERIFY(connectSim(f, sim, {"--baud", "115200", "--device", kDevice}));
    discoverDevice(f, 2);
    NewDeviceWizard *wizard = f.window.linkPanel()->newDeviceWizard();
    f.clickButton("discoverButton");
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), kLinkWaitMs);
    const QString status = f.window.statusText();

    QTest::mouseClick(requiredChild<QPushButton>(wizard, "cancelButton"), Qt::LeftButton);
    QVERIFY(!wizard->isVisible());
    QVERIFY(f.child<QPushButton>("discoverButton")->isEnabled());
    QVERIFY(f.window.linkPanel()->isSerialPortOpen());
    QVERIFY(f.window.linkPanel()->link().isIdle());

    // A service pin pressed now is heard and changes nothing.
    sim.pressServicePin();
    QTRY_COMPARE_WITH_TIMEOUT(framesDescribed(*f.window.linkPanel()->trafficLog(), QStringLiteral("Service pin")), 1,
                              kLinkWaitMs);
    // After the service pin frame, the link must return to idle.
    QTRY_VERIFY_WITH_TIMEOUT(f.window.linkPanel()->link().isIdle(), kLinkWaitMs);
    QCOMPARE(f.window.project().deviceList.cell(DevCol::NeuronId, 2), QString());
    QCOMPARE(f.beeps, 0);
    QVERIFY(!wizard->isVisible());
    QCOMPARE(f.window.statusText(), status);
    QVERIFY(f.boxes.errors.isEmpty());
    QVERIFY(f.window.linkPanel()->isSerialPortOpen());
}

QTEST_MAIN(TstLinkSimulator)
#include "tst_link_simulator.moc"
