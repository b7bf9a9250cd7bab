// The Monitor panel in the window, on a fake port whose far side is the simulated gateway holding
// the example project's map, and a virtual clock: the values per row, a dropped answer, writing a
// point with its confirmation, Master mode, and the port shared with the link's commands.
#include "main_window_fixture.h"
#include "../link/link_rig.h"
#include "../support/example_project.h"
#include "app/monitor_side.h"
#include "build/project_builder.h"
#include "link/modbus_rtu.h"
#include "sim_gateway.h"
#include "views/find_bar.h"
#include "views/monitor_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// The window with its link and monitor on the virtual clock; the port's far side is the simulated
// gateway, loaded with the map of the project's data file.
struct MonitorWindow
{
    VirtualClock clock;
    FakePort port {clock};
    FakeTimer timer {clock};
    FakeOutlets boxes;
    FakeDialogs dialogs;
    MainWindow window {boxes, dialogs,
                       MainWindow::LinkDevices {port, timer, [this] { return std::make_unique<FakeTimer>(clock); }}};
    // Stays empty when ProjectBuilder::check fails for the project; then nothing answers the port,
    // and noStartWhileALinkCommandRuns empties it on purpose to get a silent line.
    std::optional<SimGateway> gateway;
    // When set, the gateway still handles each request, so a write still changes its map, but the
    // reply is never queued and the monitor sees no answer.
    bool dropAnswers = false;
    // Only frames whose first byte is the map's slave address are kept, so tests can count the
    // monitor's Modbus traffic apart from the link's other frames on the same port.
    QList<QByteArray> modbusRequests; // frames to the project's slave

    // Defaults to the example project; masterModeDoesNotPoll passes a copy with Master mode set.
    explicit MonitorWindow(const Project &project = exampleProject())
    {
        // An empty port lister and a silent beep keep the link panel away from real ports; the one
        // path added is the name startShowsTheValueOfEveryRow expects the port to be opened on.
        window.linkPanel()->setPortLister([] { return QList<SerialPortInfo> {}; });
        window.linkPanel()->setBeep([] {});
        window.linkPanel()->addPortPaths({QStringLiteral("ttySIM")});
        window.project() = project;
        window.showProject();
        // The gateway's map is built from the same data file the builder makes from this project,
        // so values read through the window can be compared with the map's own registers.
        const BuildResult built = ProjectBuilder::check(window.project());
        if (built.passed()) {
            SimGatewaySetup setup;
            setup.map = SimModbusMap::fromDataFile(dataFileBytes(built.header, built.records));
            gateway.emplace(setup);
        }
        // Each frame the window writes is handed to the gateway with the port's rate and the
        // current virtual time; a reply is queued 2 ms plus the gateway's delay later, so it
        // arrives only during a later run().
        port.onWrite = [this](const QByteArray &frame) {
            if (!gateway)
                return;
            if (!frame.isEmpty() && quint8(frame.at(0)) == gateway->modbusMap()->slaveAddress())
                modbusRequests.append(frame);
            const SimAnswer answer = gateway->handleRequest(frame, port.rate, clock.now());
            if (!answer.reply.isEmpty() && !dropAnswers)
                port.pushLater(2 + answer.delayMs, answer.reply);
        };
        // The window is shown and made active so keys and clicks reach it; a failed activation
        // only prints a warning.
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the main window did not become active");
    }

    MonitorSide *monitor() { return window.monitorSide(); }
    MonitorPanel *panel() { return monitor()->panel(); }
    MonitorModel *model() { return panel()->model(); }
    // The display text of a model cell; line is a model line, not a project row.
    QString cell(int line, int column) const
    {
        return window.monitorSide()->panel()->model()->index(line, column).data().toString();
    }
    // Advances virtual time in 10 ms steps and processes events after each, so timers and queued
    // replies fire in order; run(500) is 50 steps, and a time that is not a multiple of 10 rounds
    // up, so run(5) is one 10 ms step.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
    void clickStart() { QTest::mouseClick(requiredChild<QPushButton>(&window, "monitorStartButton"), Qt::LeftButton); }
    // The index of a row's record in the data file (the simulator's point).
    int pointOf(int row) const
    {
        // The const_cast only lets project() be called from a const method; the project is read,
        // not changed.
        const BuildResult built = ProjectBuilder::check(const_cast<MainWindow &>(window).project());
        // The record's index is the point number the simulator takes in registersOf and
        // patternValue; -1 when no record belongs to the row.
        for (int i = 0; i < built.records.size(); ++i)
            if (built.records.at(i).row == row)
                return i;
        return -1;
    }
    // A HOLDING row the gateway writes, or 0.
    int writableRow() const
    {
        // Assumes the map's points line up with the builder's records index by index, and needs
        // the gateway to be present.
        const auto &points = gateway->modbusMap()->points();
        const BuildResult built = ProjectBuilder::check(const_cast<MainWindow &>(window).project());
        for (int i = 0; i < points.size(); ++i)
            if (points.at(i).holding && points.at(i).writable)
                return built.records.at(i).row;
        return 0;
    }
};

} // namespace

class TstMonitorWindow : public QObject
{
    Q_OBJECT
private slots:
    void startShowsTheValueOfEveryRow();
    void droppedAnswersShowAsTheRowsErrorAndPollingGoesOn();
    void rowsWatched_data();
    void rowsWatched();
    void writeAsksFirst_data();
    void writeAsksFirst();
    void masterModeDoesNotPoll();
    void linkCommandStopsTheMonitor_data();
    void linkCommandStopsTheMonitor();
    void noStartWhileALinkCommandRuns();
    void portTroubles_data();
    void portTroubles();
    void panelFromItsKeyAndButton();
};

void TstMonitorWindow::startShowsTheValueOfEveryRow()
{
    MonitorWindow w;
    QVERIFY(w.gateway);
    // The panel is opened through its action before Start is clicked.
    w.window.monitorSide()->panelAction()->trigger();
    w.clickStart();
    QVERIFY(w.monitor()->isRunning());
    QVERIFY(w.port.isOpen());
    // Start opens the port at the map's baud rate, on the one path the fixture listed.
    QCOMPARE(w.port.rate, w.gateway->modbusMap()->baudRate());
    QCOMPARE(w.port.name, QStringLiteral("ttySIM"));
    w.run(500); // within second 0 of the simulator's pattern
    const int lines = w.model()->rowCount();
    QCOMPARE(lines, ProjectBuilder::check(w.window.project()).records.size());
    for (int line = 0; line < lines; ++line) {
        const PointReading *r = w.model()->reading(line);
        QVERIFY(r);
        QVERIFY2(w.cell(line, MonitorModel::LastError).isEmpty(),
                 qPrintable(QStringLiteral("row %1: %2").arg(r->row).arg(w.cell(line, MonitorModel::LastError))));
        // The words at time 0 are printed as four upper-case hex digits each, joined by spaces;
        // words 0x12 and 0xab give "0012 00AB".
        const QList<quint16> registers = w.gateway->modbusMap()->registersOf(w.pointOf(r->row), 0);
        QStringList hex;
        for (const quint16 word : registers)
            hex << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(w.cell(line, MonitorModel::Registers), hex.join(QLatin1Char(' ')));
        QVERIFY(!w.cell(line, MonitorModel::ModbusValue).isEmpty());
        QVERIFY(!w.cell(line, MonitorModel::NvValue).isEmpty());
        QCOMPARE(w.cell(line, MonitorModel::Device), w.window.project().projectList.cell(PrjCol::DeviceName, r->row));
        QCOMPARE(w.cell(line, MonitorModel::Nv), w.window.project().projectList.cell(PrjCol::NvName, r->row));
        // Only non-raw formats with no multiplier or divisor are checked against the pattern's
        // value, because scaling changes the text shown.
        if (r->format.mbFormat != MbFormat::Raw && r->format.mul == 1 && r->format.div == 1)
            QCOMPARE(w.cell(line, MonitorModel::NvValue), SimModbusMap::patternValue(r->format, w.pointOf(r->row), 0));
    }
    // Every request went to the project's slave address; the cycles go on at the period.
    const int requests = int(w.modbusRequests.size());
    QVERIFY(requests > 0);
    // Two more seconds must bring at least twice the requests again, so polling keeps cycling.
    w.run(2000);
    QVERIFY(w.modbusRequests.size() >= 3 * requests);
    // The values are the list the monitor keeps: a second later they follow the pattern's second 2.
    const PointReading *first = w.model()->reading(0);
    // The reading's own readAtMs is passed, so the comparison holds whichever second the last poll
    // fell in.
    QCOMPARE(first->value.registers, w.gateway->modbusMap()->registersOf(w.pointOf(first->row), first->readAtMs));
}

void TstMonitorWindow::droppedAnswersShowAsTheRowsErrorAndPollingGoesOn()
{
    MonitorWindow w;
    w.clickStart();
    w.run(500);
    QVERIFY(w.cell(0, MonitorModel::LastError).isEmpty());
    const QString value = w.cell(0, MonitorModel::Registers);
    // From here the gateway still handles requests, but no answer comes back.
    w.dropAnswers = true;
    // Three seconds of unanswered polls must mark every line "timeout" while the monitor keeps
    // running.
    w.run(3000);
    QVERIFY(w.monitor()->isRunning());
    for (int line = 0; line < w.model()->rowCount(); ++line)
        QCOMPARE(w.cell(line, MonitorModel::LastError), QStringLiteral("timeout"));
    // The last good value stays, with its age.
    QVERIFY(!w.cell(0, MonitorModel::Registers).isEmpty());
    QVERIFY(w.cell(0, MonitorModel::Age).endsWith(QStringLiteral(" s")));
    QVERIFY(w.cell(0, MonitorModel::Age) != QStringLiteral("0.0 s"));
    // After answers come back, more requests must go out and every line's error must clear.
    const int sent = int(w.modbusRequests.size());
    w.dropAnswers = false;
    w.run(3000);
    QVERIFY(w.modbusRequests.size() > sent);
    for (int line = 0; line < w.model()->rowCount(); ++line)
        QCOMPARE(w.cell(line, MonitorModel::LastError), QString());
}

void TstMonitorWindow::rowsWatched_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("selected block") << int(MonitorRows::Selected) << QList<int> {2, 3, 4};
    // The found rows are filled in by the test from what the find bar leaves visible.
    QTest::newRow("found rows") << int(MonitorRows::Found) << QList<int> {};
}

void TstMonitorWindow::rowsWatched()
{
    QFETCH(int, choice);
    QFETCH(QList<int>, rows);
    MonitorWindow w;
    // Tab 2 holds the Project list grid, which the selection and the find box act on.
    requiredChild<QTabWidget>(&w.window, "tabs")->setCurrentIndex(2);
    if (MonitorRows(choice) == MonitorRows::Selected) {
        w.window.grid(2)->selectBlock(rows.first(), rows.last());
    } else {
        // The rows of the first device, as the find box shows them.
        const ProjectTable &list = w.window.project().projectList;
        w.window.findBar()->setText(list.cell(PrjCol::DeviceName, 1));
        // Grid row r - 1 shows project row r, since project rows start at 1, so each visible grid
        // row adds its project row.
        for (int r = 1; r < list.rowCount(); ++r)
            if (!w.window.grid(2)->isRowHidden(r - 1))
                rows.append(r);
        QVERIFY(!rows.isEmpty());
        // The filter must hide some rows, or found rows could not be told apart from all rows.
        QVERIFY(rows.size() < list.rowCount() - 1);
    }
    auto *choices = requiredChild<QComboBox>(&w.window, "monitorRows");
    // The combo's item data are the MonitorRows values.
    choices->setCurrentIndex(choices->findData(choice));
    w.clickStart();
    w.run(500);
    QList<int> shown;
    for (int line = 0; line < w.model()->rowCount(); ++line)
        shown << w.model()->reading(line)->row;
    QCOMPARE(shown, rows);
    QVERIFY(!choices->isEnabled()); // the choice waits while the monitor runs
}

void TstMonitorWindow::writeAsksFirst_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    // Columns: the typed value, the answer to the question, whether the question is expected, and
    // whether a write frame is expected; bad input is refused with a panel message before any
    // question.
    QTest::newRow("No sends nothing") << "42" << false << true << false;
    QTest::newRow("Yes writes and reads back") << "42" << true << true << true;
    QTest::newRow("not a number: refused before asking") << "4x2" << true << false << false;
    QTest::newRow("nothing typed") << "" << true << false << false;
    QTest::newRow("beyond the format") << "1e300" << true << false << false;
}

void TstMonitorWindow::writeAsksFirst()
{
    QFETCH(QString, value);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    MonitorWindow w;
    // 0 means the map has no writable holding point.
    const int row = w.writableRow();
    QVERIFY2(row > 0, "the example project maps a holding register the gateway writes");
    w.clickStart();
    w.run(500);
    const int line = w.model()->lineOf(row);
    QVERIFY(line >= 0);
    auto *write = requiredChild<QPushButton>(&w.window, "monitorWriteButton");
    QVERIFY(!write->isEnabled()); // no line chosen yet
    w.panel()->view()->setCurrentIndex(w.model()->index(line, 0));
    QVERIFY(write->isEnabled());
    requiredChild<QLineEdit>(&w.window, "monitorValue")->setText(value);
    // "42" must not already be shown, or the last check would prove nothing.
    QVERIFY(w.cell(line, MonitorModel::NvValue) != QStringLiteral("42"));
    w.boxes.answers = {yes};
    // Cleared so that only frames after the click are counted.
    w.modbusRequests.clear();
    QTest::mouseClick(write, Qt::LeftButton);
    QCOMPARE(w.boxes.warnings.size(), asked ? 1 : 0);
    if (asked) {
        // The question names the device, the NV and the address.
        const ProjectTable &list = w.window.project().projectList;
        for (const int column : {PrjCol::DeviceName, PrjCol::NvName, PrjCol::Address})
            QVERIFY2(w.boxes.warnings.first().contains(list.cell(column, row)), qPrintable(w.boxes.warnings.first()));
    } else {
        QVERIFY2(w.panel()->message().contains(QStringLiteral("not written"), Qt::CaseInsensitive),
                 qPrintable(w.panel()->message()));
    }
    w.run(400);
    int writes = 0;
    for (const QByteArray &frame : std::as_const(w.modbusRequests))
        writes += frame.at(1) == 6 || frame.at(1) == 16;
    QCOMPARE(writes, written ? 1 : 0);
    w.run(3000); // the pattern moved on; a written point keeps its value
    // Only when a write went out does the line show 42; otherwise it follows the pattern.
    QCOMPARE(w.cell(line, MonitorModel::NvValue) == QStringLiteral("42"), written);
    QCOMPARE(w.cell(line, MonitorModel::LastError), QString());
}

void TstMonitorWindow::masterModeDoesNotPoll()
{
    Project project = exampleProject();
    // In Master mode, Start is refused with a message naming master, and the port is neither
    // opened nor written.
    project.modbusSettings.isMaster = true;
    MonitorWindow w(project);
    w.clickStart();
    w.run(2000);
    QVERIFY(!w.monitor()->isRunning());
    QVERIFY(w.panel()->message().contains(QStringLiteral("master")));
    QCOMPARE(w.port.openCount, 0);
    QVERIFY(w.port.writes.isEmpty());
}

void TstMonitorWindow::linkCommandStopsTheMonitor_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::newRow("Load CFG") << QStringLiteral("loadCfgButton") << QStringLiteral("Load CFG");
    // Each row names a link button and the command text expected in the panel message and in the
    // status line.
    QTest::newRow("Reset KORVEX") << QStringLiteral("resetButton") << QStringLiteral("Reset KORVEX");
}

void TstMonitorWindow::linkCommandStopsTheMonitor()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    MonitorWindow w;
    w.clickStart();
    w.run(500);
    QVERIFY(w.monitor()->isRunning());
    const int modbusBefore = int(w.modbusRequests.size());
    // The click stops the monitor at once, before any virtual time passes.
    QTest::mouseClick(requiredChild<QWidget>(&w.window, qPrintable(button)), Qt::LeftButton);
    QVERIFY(!w.monitor()->isRunning());
    QVERIFY2(w.panel()->message().contains(command), qPrintable(w.panel()->message()));
    QVERIFY(w.boxes.statusTexts.join('\n').contains(command + QStringLiteral(" uses the port")));
    // The link has the port: its frames go out, the monitor's do not.
    const int written = int(w.port.writes.size());
    w.dialogs.answers = {QString()}; // Load CFG: cancel the data file dialog if it comes
    w.run(1000);
    // Port writes grow while the frames to the slave stay the same, so all new traffic is the
    // link's.
    QVERIFY(w.port.writes.size() > written);
    QCOMPARE(w.modbusRequests.size(), modbusBefore);
    // The link panel is either idle again or still inside an operation.
    QVERIFY(!w.window.linkPanel()->isBusy() || w.window.linkPanel()->link().operation() != LinkOperation::None);
}

void TstMonitorWindow::noStartWhileALinkCommandRuns()
{
    MonitorWindow w;
    w.gateway.reset(); // a silent line: the restart request waits for its answer
    QTest::mouseClick(requiredChild<QWidget>(&w.window, "resetButton"), Qt::LeftButton);
    // One 10 ms step lets the reset request go out and the link become busy.
    w.run(10);
    QVERIFY(w.window.linkPanel()->isBusy());
    const int written = int(w.port.writes.size());
    // Start is refused while the link is busy, with a message saying so.
    w.clickStart();
    QVERIFY(!w.monitor()->isRunning());
    QVERIFY(w.panel()->message().contains(QStringLiteral("busy")));
    w.run(5);
    // The link's request is repeated on its own schedule; no Modbus frame joins it.
    for (int i = written; i < w.port.writes.size(); ++i)
        QVERIFY(w.port.writes.at(i).bytes.at(0) != 1);
}

void TstMonitorWindow::portTroubles_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("said"); // in an error box, or else in the panel
    // "none" leaves no port chosen, "open" makes the fake port fail to open, and "gone" reports
    // the adapter lost once polling has started.
    QTest::newRow("no port chosen") << "none"
                                    << "Select a serial port";
    QTest::newRow("port that cannot be opened") << "open"
                                                << "Permission denied";
    QTest::newRow("adapter unplugged while polling") << "gone"
                                                     << "USB adapter unplugged";
}

void TstMonitorWindow::portTroubles()
{
    QFETCH(QString, trouble);
    QFETCH(QString, said);
    MonitorWindow w;
    if (trouble == QLatin1String("none"))
        requiredChild<QComboBox>(&w.window, "portCombo")->setCurrentIndex(-1);
    if (trouble == QLatin1String("open"))
        w.port.openError = QStringLiteral("Permission denied");
    w.clickStart();
    if (trouble == QLatin1String("gone")) {
        w.run(500);
        QVERIFY(w.monitor()->isRunning());
        // The port's listener is told the device went away, so the monitor stops and says why in
        // its panel.
        w.port.listener->onPortGone(QStringLiteral("USB adapter unplugged"));
        QVERIFY(w.panel()->message().contains(said));
    } else {
        // The first two troubles show at Start in one error box.
        QCOMPARE(w.boxes.errors.size(), 1);
        QVERIFY2(w.boxes.errors.first().contains(said), qPrintable(w.boxes.errors.first()));
    }
    QVERIFY(!w.monitor()->isRunning());
    QVERIFY(!w.port.isOpen());
    // The button reading Start again shows that the panel left its running state.
    QCOMPARE(requiredChild<QPushButton>(&w.window, "monitorStartButton")->text(), QStringLiteral("Start"));
    // The next command finds the port free.
    const int written = int(w.port.writes.size());
    // No writes in a further second, so polling has stopped for good.
    w.run(1000);
    QCOMPARE(w.port.writes.size(), written);
}

void TstMonitorWindow::panelFromItsKeyAndButton()
{
    MonitorWindow w;
    QVERIFY(!w.panel()->isVisible());
    // F8 shows the panel, and the monitor button hides it again.
    QTest::keyClick(&w.window, Qt::Key_F8);
    QVERIFY(w.panel()->isVisible());
    QTest::mouseClick(requiredChild<QWidget>(&w.window, "monitorButton"), Qt::LeftButton);
    QVERIFY(!w.panel()->isVisible());
}

QTEST_MAIN(TstMonitorWindow)
#include "tst_monitor_window.moc"
