// The point monitor on a fake port and a virtual clock: its cycles and their pacing, the rows it
// watches, writes with their read-back and refusals, Master mode, and stopping at any moment.
#include "link/point_monitor.h"
#include "link_rig.h"
#include "model/columns.h"
#include "modbus_slave_rig.h"

#include <QTest>

namespace {

// Rows of one device at slave 7: 1 holding S16 at 10 (WR), 2 holding U32 at 11-12 (WR), 3 input F32
// at 0-1, 4 holding S16 at 30 with Access R, 5 holding RAW of three bytes at 14-15 (WR).
Project monitorProject()
{
    // Row 0 holds the captions (writeRefused expects row 0 to be refused), so the five rows below
    // become rows 1 to 5.
    Project p;
    p.writeHeaders();
    // Kept as text; lineNotPolled replaces it with "0", "248" and "" to get the refusal.
    p.modbusSettings.slaveAddress = QStringLiteral("7");
    p.modbusSettings.highRegFirst = true;
    struct Row
    {
        const char *nv, *access, *nvFormat, *size, *mb, *type, *address, *registers;
    };
    // nviState is three U8 bytes carried as RAW in two registers, 14 and 15; its last byte is
    // padded with 0.
    const Row rows[] = {
        {"nviSetpoint", "WR", "S16", "2", "S16", "HOLDING", "10", "1"},
        {"nviCount", "WR", "U32", "4", "U32", "HOLDING", "11", "2"},
        {"nvoFlow", "R", "F32", "4", "F32", "INPUT", "0", "2"},
        {"nvoTemp", "R", "S16", "2", "S16", "HOLDING", "30", "1"},
        {"nviState", "WR", "U8", "3", "RAW", "HOLDING", "14", "2"},
    };
    ProjectTable &t = p.projectList;
    for (const Row &r : rows) {
        const int n = t.rowForNewEntry();
        t.setCell(PrjCol::DeviceName, n, QStringLiteral("Dev"));
        t.setCell(PrjCol::NvName, n, QString::fromLatin1(r.nv));
        t.setCell(PrjCol::Access, n, QString::fromLatin1(r.access));
        t.setCell(PrjCol::NvFormat, n, QString::fromLatin1(r.nvFormat));
        t.setCell(PrjCol::NvSize, n, QString::fromLatin1(r.size));
        t.setCell(PrjCol::MbFormat, n, QString::fromLatin1(r.mb));
        t.setCell(PrjCol::TypeReg, n, QString::fromLatin1(r.type));
        t.setCell(PrjCol::Address, n, QString::fromLatin1(r.address));
        t.setCell(PrjCol::Registers, n, QString::fromLatin1(r.registers));
        t.setCell(PrjCol::Mul, n, QStringLiteral("x1"));
        t.setCell(PrjCol::Div, n, QStringLiteral("/1"));
    }
    return p;
}

// A listener that stands for the link the port belongs to when the monitor is idle.
struct Bystander : ISerialPortListener
{
    // Counts the receive events that reach the link; stopMidCycle expects the late answer to land
    // here.
    void onReceive(qint64) override { ++received; }
    void onTransmitEmpty() override { }
    void onPortGone(const QString &) override { }
    int received = 0;
};

struct MonitorRig
{
    // The FakeSlave answers at address 7, the same as the project's Slave address.
    MonitorRig()
        : slave(port, 7)
    {
        port.opened = true;
        port.setListener(&bystander);
        // The bystander holds the port before the monitor starts, and it is given as the one to
        // hand the port back to. The tests check that port.listener returns to it after each
        // write, stop or refusal.
        monitor.setHandBack(&bystander);
        // -200, 123456, 1.5f, -3, bytes 01 A0 FF
        slave.holding = {{10, 0xFF38}, {11, 0x0001}, {12, 0xE240}, {13, 0}, {14, 0x01A0}, {15, 0xFF00}, {30, 0xFFFD}};
        slave.input = {{0, 0x3FC0}, {1, 0x0000}};
        // Records the virtual time at which each cycle's callback ran, and keeps that cycle's
        // readings for values().
        monitor.setCycleCallback([this](const QList<PointReading> &readings) {
            cycles.append(clock.now());
            last = readings;
        });
    }
    // Each reading becomes one string. A problem is listed before an error, which is listed before
    // the NV value, so one list can compare rows that failed in different ways.
    QStringList values() const
    {
        QStringList out;
        for (const PointReading &r : last) {
            if (!r.problem.isEmpty())
                out << QStringLiteral("problem: ") + r.problem;
            else if (!r.error.isEmpty())
                out << QStringLiteral("error: ") + r.error;
            else
                out << r.value.nvValue;
        }
        return out;
    }

    // Members are built in declaration order. The project, clock, timers, port and slave therefore
    // exist before the monitor is built from references to them; placing monitor above them would
    // hand it objects not yet constructed.
    Project project = monitorProject();
    VirtualClock clock;
    FakeTimer lineTimer {clock};
    FakeTimer cycleTimer {clock};
    FakePort port {clock};
    FakeSlave slave;
    Bystander bystander;
    PointMonitor monitor {project, port, lineTimer, cycleTimer};
    QList<qint64> cycles; // when each cycle's callback ran
    // The readings of the most recent cycle.
    QList<PointReading> last;
};

} // namespace

// A test of the point monitor; each slot is defined below, and each *_data slot feeds the slot of
// the same name.
class TstPointMonitor : public QObject
{
    Q_OBJECT
private slots:
    void cyclesArePaced_data();
    void cyclesArePaced();
    void rowsWatched_data();
    void rowsWatched();
    void failingRowDoesNotStopTheMonitor();
    void rowsChangedMidCycle();

    void writeReadsBack_data();
    void writeReadsBack();
    void writeRefused_data();
    void writeRefused();
    void writeFails_data();
    void writeFails();

    void lineNotPolled_data();
    void lineNotPolled();
    void stopMidCycle();
    void portGoneMidCycle();
};

void TstPointMonitor::cyclesArePaced_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("answerDelay");
    QTest::newRow("quick answers, a long period") << 500 << 3;
    QTest::newRow("slow answers, a short period") << 20 << 40;
    QTest::newRow("the shortest period") << 0 << 1;
}

void TstPointMonitor::cyclesArePaced()
{
    // A cycle starts one period after the one before it started, or when that one ends if it ran
    // longer: never two at once, and a slow cycle is not made up for by a burst.
    QFETCH(int, period);
    QFETCH(int, answerDelay);
    MonitorRig rig;
    rig.slave.answerDelayMs = answerDelay;
    QList<qint64> requestAt;
    // The slave's answering handler is kept and called from the wrapper, so the wrapper can record
    // time and count requests in flight.
    const auto answer = rig.port.onWrite;
    int inFlight = 0, mostInFlight = 0;
    rig.port.onWrite = [&](const QByteArray &frame) {
        requestAt.append(rig.clock.now());
        mostInFlight = qMax(mostInFlight, ++inFlight);
        answer(frame);
        // The count falls once the answer delay has passed, so mostInFlight stays at 1 only if no
        // request goes out while another is waiting.
        rig.clock.schedule(answerDelay, [&] { --inFlight; });
    };
    QVERIFY(rig.monitor.start(period));
    QVERIFY(rig.cycles.isEmpty()); // nothing inside start()
    rig.clock.advance(3000);
    QVERIFY(rig.cycles.size() >= 3);
    QCOMPARE(mostInFlight, 1);
    const qint64 cycleMs = rig.monitor.lastCycleMs();
    QVERIFY(cycleMs > 0);
    // The expected distance between cycles: the period, but never less than 10 ms (period 0 gives
    // 10), and the cycle's own length when that is longer, e.g. period 20 with 40 ms answers.
    const qint64 spacing = qMax<qint64>(qMax(period, 10), cycleMs);
    for (int i = 1; i < rig.cycles.size(); ++i)
        QCOMPARE(rig.cycles.at(i) - rig.cycles.at(i - 1), spacing);
    // Three reads a cycle (input 0-1, holding 10-15, holding 30), and the cycle under way at the end.
    QVERIFY(requestAt.size() >= 3 * rig.cycles.size() && requestAt.size() <= 3 * rig.cycles.size() + 3);
    QCOMPARE(rig.values(), (QStringList {"-200", "123456", "1.5", "-3", "01A0FF"}));
}

void TstPointMonitor::rowsWatched_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("requests");
    // An empty list means every row, read in three requests.
    QTest::newRow("every row") << QList<int>() << QStringList {"-200", "123456", "1.5", "-3", "01A0FF"} << 3;
    QTest::newRow("some rows, in the order asked")
        << QList<int> {4, 1} << QStringList {"-3", "-200"} << 2; // 30 is too far from 10 to bridge
    // Rows 0 and 6, -1 and the largest int are reported as "no such row" in the place they were
    // asked, and only row 3 needs a read: one request.
    QTest::newRow("rows that are not rows") << QList<int> {0, 3, 6, -1, 2147483647}
                                            << QStringList {"problem: no such row", "1.5", "problem: no such row",
                                                            "problem: no such row", "problem: no such row"}
                                            << 1;
}

void TstPointMonitor::rowsWatched()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, values);
    QFETCH(int, requests);
    MonitorRig rig;
    rig.monitor.setRows(rows);
    QVERIFY(rig.monitor.start(1000));
    // Half of a 1000 ms period: exactly one cycle has run.
    rig.clock.advance(500);
    QCOMPARE(rig.cycles.size(), 1);
    QCOMPARE(rig.values(), values);
    QCOMPARE(rig.monitor.requestsLastCycle(), requests);
    QCOMPARE(rig.slave.requests.size(), requests);
}

void TstPointMonitor::failingRowDoesNotStopTheMonitor()
{
    MonitorRig rig;
    // Only row 3's reading fails; the other rows of the same cycle still get their values.
    rig.slave.dropNext = 1; // the first block (input 0-1): not repeated within the cycle
    QVERIFY(rig.monitor.start(1000));
    rig.clock.advance(900);
    QCOMPARE(rig.values(), (QStringList {"-200", "123456", "error: timeout", "-3", "01A0FF"}));
    // A row whose read failed has readAtMs -1.
    QCOMPARE(rig.last.at(2).readAtMs, -1);
    // The next cycle reads row 3 again, and this time it succeeds.
    rig.clock.advance(1000);
    QCOMPARE(rig.cycles.size(), 2);
    QCOMPARE(rig.values(), (QStringList {"-200", "123456", "1.5", "-3", "01A0FF"}));
    QVERIFY(rig.monitor.isRunning());
}

void TstPointMonitor::rowsChangedMidCycle()
{
    // New rows while a cycle's answers are still to come: that cycle ends with its own rows, the
    // next one reads the new ones.
    MonitorRig rig;
    // With three reads of 50 ms each, the first cycle is still waiting for answers when the rows
    // change at 20 ms.
    rig.slave.answerDelayMs = 50;
    QVERIFY(rig.monitor.start(200));
    rig.clock.advance(20);
    rig.monitor.setRows({3});
    rig.clock.advance(180);
    QCOMPARE(rig.cycles.size(), 1);
    // The first cycle still reports all five rows; the new row list is used only from the next
    // cycle on.
    QCOMPARE(rig.last.size(), 5);
    rig.clock.advance(200);
    QCOMPARE(rig.cycles.size(), 2);
    QCOMPARE(rig.values(), QStringList {"1.5"});
}

void TstPointMonitor::writeReadsBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("frame"); // the write request without its CRC
    QTest::addColumn<QString>("readBack");
    // Slave 07, function 06, register 000A, value FFFB = -5 (0x10000 - 5).
    QTest::newRow("S16, one register: function 06") << 1 << "-5" << QByteArray::fromHex("0706000AFFFB") << "-5";
    // Function 16 (0x10) at 000B for 2 registers and 4 bytes; 0x00011170 = 70000.
    QTest::newRow("U32, two registers: function 16")
        << 2 << "70000" << QByteArray::fromHex("0710000B00020400011170") << "70000";
    // The bytes 7F 01 02 fill registers 14-15 as 7F01 and 0200, with a padding byte of 0; the
    // read-back shows the hex in upper case.
    QTest::newRow("RAW bytes") << 5 << "7f0102" << QByteArray::fromHex("0710000E0002047F010200") << "7F0102";
}

void TstPointMonitor::writeReadsBack()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QByteArray, frame);
    QFETCH(QString, readBack);
    MonitorRig rig;
    std::optional<PointWriteResult> result;
    QString why;
    QVERIFY2(rig.monitor.write(
                 row, value, [&](const PointWriteResult &r) { result = r; }, &why),
             qPrintable(why));
    // A write that has been accepted stays under way until its answers or their timeouts.
    QVERIFY(rig.monitor.isWriting());
    rig.clock.advance(1000);
    QVERIFY(result);
    QVERIFY2(result->error.isEmpty(), qPrintable(result->error));
    QCOMPARE(result->row, row);
    QCOMPARE(result->readBack.modbusValue, readBack);
    // A write, and then a read of the same register to read it back.
    QCOMPARE(rig.slave.requests.size(), 2);
    // chopped(2) drops the two CRC bytes, so the frame is compared without them.
    QCOMPARE(rig.slave.requests.at(0).chopped(2).toHex(), frame.toHex());
    // Byte 1 of a request is its function code; 3 reads holding registers.
    QCOMPARE(quint8(rig.slave.requests.at(1).at(1)), quint8(3)); // the read-back
    QVERIFY(!rig.monitor.isWriting());
    QCOMPARE(rig.port.listener, &rig.bystander); // idle again: the port's events go back
}

void TstPointMonitor::writeRefused_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("why");
    QTest::newRow("an input register") << false << 3 << "1"
                                       << "Row 3 cannot be written: it is not a HOLDING register.";
    QTest::newRow("Access R") << false << 4 << "1"
                              << "Row 4 cannot be written: its Access has no W.";
    QTest::newRow("no such row") << false << 9 << "1"
                                 << "Row 9 is not a row of the Project list.";
    // Row 0 holds the captions, so it is refused like a row that does not exist.
    QTest::newRow("row 0, the captions") << false << 0 << "1"
                                         << "Row 0 is not a row of the Project list.";
    QTest::newRow("too big for S16") << false << 1 << "32768"
                                     << "Row 1: \"32768\": the value does not fit the point's Modbus format.";
    QTest::newRow("negative for U32") << false << 2 << "-1"
                                      << "Row 2: \"-1\": the value does not fit the point's Modbus format.";
    QTest::newRow("not a number") << false << 1 << "12abc"
                                  << "Row 1: \"12abc\": the value is not a number of the point's form.";
    QTest::newRow("NaN") << false << 1 << "nan"
                         << "Row 1: \"nan\": the value is not a number of the point's form.";
    QTest::newRow("huge") << false << 2 << "1e300"
                          << "Row 2: \"1e300\": the value does not fit the point's Modbus format.";
    QTest::newRow("RAW, too few bytes") << false << 5 << "0102"
                                        << "Row 5: \"0102\": the value is not a number of the point's form.";
    QTest::newRow("RAW, not hex") << false << 5 << "zz0102"
                                  << "Row 5: \"zz0102\": the value is not a number of the point's form.";
    QTest::newRow("Master mode") << true << 1 << "1" << PointMonitor::masterModeText();
}

void TstPointMonitor::writeRefused()
{
    QFETCH(bool, master);
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QString, why);
    MonitorRig rig;
    rig.project.modbusSettings.isMaster = master;
    bool called = false;
    QString reason;
    // A refused write returns false with the reason at once. Its callback is never called, and no
    // frame goes out even after time passes.
    QVERIFY(!rig.monitor.write(
        row, value, [&](const PointWriteResult &) { called = true; }, &reason));
    QCOMPARE(reason, why);
    rig.clock.advance(1000);
    QVERIFY(!called);
    QVERIFY(rig.port.writes.isEmpty());
    QVERIFY(!rig.monitor.isWriting());
}

void TstPointMonitor::writeFails_data()
{
    QTest::addColumn<bool>("dropWrites");
    QTest::addColumn<bool>("dropReads");
    QTest::addColumn<QString>("error");
    QTest::newRow("the write unanswered") << true << false << "timeout";
    QTest::newRow("the read-back unanswered") << false << true << "written, but the read-back failed: timeout";
}

void TstPointMonitor::writeFails()
{
    QFETCH(bool, dropWrites);
    QFETCH(bool, dropReads);
    QFETCH(QString, error);
    MonitorRig rig;
    const auto answer = rig.port.onWrite;
    rig.port.onWrite = [&](const QByteArray &frame) {
        // Requests are told apart by their function code: 3 is the read-back, and the write of the
        // U32 row uses 16.
        const bool isRead = quint8(frame.at(1)) == 3;
        if (isRead ? !dropReads : !dropWrites)
            answer(frame);
    };
    std::optional<PointWriteResult> result;
    QVERIFY(rig.monitor.write(2, QStringLiteral("5"), [&](const PointWriteResult &r) { result = r; }));
    // 5000 ms is long enough for either timeout. The error text shows which of the two requests
    // went unanswered.
    rig.clock.advance(5000);
    QVERIFY(result);
    QCOMPARE(result->error, error);
    QVERIFY(!rig.monitor.isWriting());
    QCOMPARE(rig.port.listener, &rig.bystander);
}

void TstPointMonitor::lineNotPolled_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("slaveAddress");
    QTest::addColumn<QString>("why");
    QTest::newRow("Master mode") << true << "7" << PointMonitor::masterModeText();
    // Address 0 is the Modbus broadcast, which no slave answers; 248 is above the range of 1 to
    // 247.
    QTest::newRow("slave 0, the broadcast")
        << false << "0"
        << "The Slave address \"0\" names no slave: it must be a number from 1 to 247.";
    QTest::newRow("slave 248") << false << "248"
                               << "The Slave address \"248\" names no slave: it must be a number from 1 to 247.";
    QTest::newRow("no slave address") << false << ""
                                      << "The Slave address \"\" names no slave: it must be a number from 1 to 247.";
}

void TstPointMonitor::lineNotPolled()
{
    QFETCH(bool, master);
    QFETCH(QString, slaveAddress);
    QFETCH(QString, why);
    MonitorRig rig;
    rig.project.modbusSettings.isMaster = master;
    rig.project.modbusSettings.slaveAddress = slaveAddress;
    // refusal() gives the same text as start, without trying to start.
    QCOMPARE(rig.monitor.refusal(), why);
    QString reason;
    QVERIFY(!rig.monitor.start(100, &reason));
    QCOMPARE(reason, why);
    QVERIFY(!rig.monitor.isRunning());
    rig.clock.advance(1000);
    QVERIFY(rig.port.writes.isEmpty());
    QVERIFY(rig.cycles.isEmpty());
    QCOMPARE(rig.port.listener, &rig.bystander);
}

void TstPointMonitor::stopMidCycle()
{
    // Stopped while an answer is on its way: nothing more goes out, the late answer is not taken
    // for anything, a write under way ends with "stopped", and the port goes back to its link.
    MonitorRig rig;
    rig.slave.answerDelayMs = 30;
    std::optional<PointWriteResult> result;
    QVERIFY(rig.monitor.start(100));
    // The write is asked for while the first cycle has just begun.
    QVERIFY(rig.monitor.write(1, QStringLiteral("9"), [&](const PointWriteResult &r) { result = r; }));
    rig.clock.advance(15);
    // At 15 ms only one frame has gone out, and its answer is due at 30 ms. The later check that
    // row 1 reads 9 shows that this single frame was the write.
    QCOMPARE(rig.port.writes.size(), 1);
    rig.monitor.stop();
    // stop ends the write under way and calls its callback before returning.
    QVERIFY(result);
    QCOMPARE(result->error, QStringLiteral("stopped"));
    QVERIFY(!rig.monitor.isRunning());
    QCOMPARE(rig.port.listener, &rig.bystander);
    rig.clock.advance(2000);
    QCOMPARE(rig.port.writes.size(), 1);
    QVERIFY(rig.cycles.isEmpty());
    QCOMPARE(rig.bystander.received, 1); // the late answer reached the link, not the monitor
    // And it starts again from a clean line.
    QVERIFY(rig.monitor.start(1000));
    rig.clock.advance(500);
    QCOMPARE(rig.cycles.size(), 1);
    QCOMPARE(rig.values(), (QStringList {"9", "123456", "1.5", "-3", "01A0FF"})); // the write was carried out
}

void TstPointMonitor::portGoneMidCycle()
{
    MonitorRig rig;
    rig.slave.answerDelayMs = 30;
    QString gone;
    rig.monitor.setPortGoneCallback([&](const QString &reason) { gone = reason; });
    QVERIFY(rig.monitor.start(100));
    rig.clock.advance(10);
    // Calls the listener the monitor put on the port, as the port would when it disappears.
    rig.port.listener->onPortGone(QStringLiteral("Serial port ttyS0 was removed."));
    QCOMPARE(gone, QStringLiteral("Serial port ttyS0 was removed."));
    QVERIFY(!rig.monitor.isRunning());
    rig.clock.advance(1000);
    // Only the first request went out; nothing follows it after the port is gone.
    QCOMPARE(rig.port.writes.size(), 1);
}

// No application object is created; the rig's virtual clock, not an event loop, moves time
// forward.
QTEST_APPLESS_MAIN(TstPointMonitor)
#include "tst_point_monitor.moc"
