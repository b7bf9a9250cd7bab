// The simulated gateway's Modbus side against the tool's own Modbus master: the example project's
// data file loaded as the gateway's map, every row read by a poll cycle, decoded, and compared with
// the simulator's documented pattern; writes, refusals and the Master-mode silence.
#include "../link/link_rig.h"
#include "../support/example_project.h"
#include "build/project_builder.h"
#include "link/point_poll.h"
#include "model/columns.h"
#include "sim_gateway.h"

#include <QTest>

namespace {

// Runs the project check and returns the encoded data file, or an empty array if the check fails;
// when `records` is given it receives the checked records, whose order the callers use to index
// map points.
QByteArray exampleDataFile(Project &project, QList<RegisterRecord> *records = nullptr)
{
    const BuildResult result = ProjectBuilder::check(project);
    if (!result.passed())
        return {};
    if (records)
        *records = result.records;
    return dataFileBytes(result.header, result.records);
}

// The tool's master on a fake port whose far side is the simulated gateway.
struct SimLine
{
    explicit SimLine(SimModbusMap map)
        : gateway([&] {
            SimGatewaySetup setup;
            setup.map = std::move(map);
            return setup;
        }())
    {
        port.opened = true;
        // The port runs at the map's baud rate, so every request is heard.
        port.rate = gateway.modbusMap()->baudRate();
        // Every frame the master writes goes straight to the gateway with the virtual time; a
        // reply is queued 2 ms plus the gateway's delay later, and an empty reply leaves the
        // master to time out.
        port.onWrite = [this](const QByteArray &frame) {
            const SimAnswer answer = gateway.handleRequest(frame, port.rate, clock.now());
            if (!answer.reply.isEmpty())
                port.pushLater(2 + answer.delayMs, answer.reply);
        };
        master.attach();
        // 100 ms of waiting unless a test sets another value.
        master.setReplyTimeoutMs(100);
    }
    // Declaration order sets construction order: the clock comes before the timer and port that
    // hold it, and those two come before the master that uses them.
    VirtualClock clock;
    FakeTimer timer {clock};
    FakePort port {clock};
    SimGateway gateway;
    ModbusMaster master {port, timer};

    // Advancing the virtual clock by 2000 ms lets the reply or the timeout fire the callback
    // before returning; if neither happened, a default ModbusOutcome comes back.
    ModbusOutcome send(const ModbusRtu::Request &request)
    {
        ModbusOutcome result;
        master.submit(request, [&](const ModbusOutcome &o) { result = o; });
        clock.advance(2000);
        return result;
    }
};

} // namespace

class TstSimModbus : public QObject
{
    Q_OBJECT
private slots:
    void everyRowReadsThePattern();
    void writtenHoldingReadsBack();
    void refusals_data();
    void refusals();
    void masterModeAnswersNothing();
    void faultsActOnModbusAnswers_data();
    void faultsActOnModbusAnswers();
};

void TstSimModbus::everyRowReadsThePattern()
{
    Project project = exampleProject();
    QList<RegisterRecord> records;
    const QByteArray data = exampleDataFile(project, &records);
    QVERIFY(!data.isEmpty());
    auto map = SimModbusMap::fromDataFile(data);
    QVERIFY(map);
    SimLine line(*map);
    PointPoll poll(line.master);
    poll.setRows(project);
    bool done = false;
    poll.runCycle([&] { done = true; });
    // 5000 ms of virtual time is enough for the whole cycle to finish.
    line.clock.advance(5000);
    QVERIFY(done);
    QCOMPARE(poll.readings().size(), records.size());
    // Fewer requests than records proves that neighbouring rows were merged into one read.
    QVERIFY2(poll.requestsLastCycle() < records.size(), "rows next to each other are read together");
    for (const PointReading &r : poll.readings()) {
        QVERIFY2(r.problem.isEmpty() && r.error.isEmpty(),
                 qPrintable(QStringLiteral("row %1: %2%3").arg(r.row).arg(r.problem, r.error)));
        int index = 0;
        // Each reading's row must be among the records, or at() runs past the end.
        while (records.at(index).row != r.row)
            ++index;
        // The whole cycle ran inside second 0 of the simulator's clock.
        QCOMPARE(r.value.registers, line.gateway.modbusMap()->registersOf(index, 0));
        const PointFormat &f = r.format;
        // nvValue is compared only when there is no scaling, because mul or div change the decoded
        // value; raw rows compare the Modbus value directly.
        if (f.mbFormat != MbFormat::Raw && f.mul == 1 && f.div == 1)
            QCOMPARE(r.value.nvValue, SimModbusMap::patternValue(f, index, 0));
        if (f.mbFormat == MbFormat::Raw)
            QCOMPARE(r.value.modbusValue, SimModbusMap::patternValue(f, index, 0));
    }
}

void TstSimModbus::writtenHoldingReadsBack()
{
    Project project = exampleProject();
    QList<RegisterRecord> records;
    auto map = SimModbusMap::fromDataFile(exampleDataFile(project, &records));
    QVERIFY(map);
    int writable = -1;
    // Takes the first point that is both writable and a holding register; the same index is then
    // used in records, so points and records must be indexed alike.
    for (int i = 0; i < map->points().size() && writable < 0; ++i)
        if (map->points().at(i).writable && map->points().at(i).holding)
            writable = i;
    if (writable < 0)
        QSKIP("the example project maps no holding register the gateway writes");
    const SimPoint point = map->points().at(writable);
    SimLine line(*map);
    // "42" is encoded in the point's own format, so it decodes back to "42" through the same
    // format.
    const auto registers = encodePoint(point.format, QStringLiteral("42"), nullptr);
    QVERIFY(registers);
    const quint8 slave = line.gateway.modbusMap()->slaveAddress();
    const ModbusOutcome write =
        line.send({slave, ModbusRtu::Function::WriteMultiple, point.address, quint16(registers->size()), *registers});
    QVERIFY2(write.ok(), qPrintable(write.errorText()));
    PointPoll poll(line.master);
    // Only the written row is polled.
    poll.setRows(project, {records.at(writable).row});
    poll.runCycle([] {});
    line.clock.advance(60000); // a minute later the pattern has moved on; the written value stays
    QCOMPARE(poll.readings().first().value.nvValue, QStringLiteral("42"));
}

void TstSimModbus::refusals_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");
    QTest::newRow("holding register outside the map")
        << 3 << 9000 << 1 << QStringLiteral("exception 2 ILLEGAL_DATA_ADDRESS");
    QTest::newRow("input register outside the map")
        << 4 << 9000 << 1 << QStringLiteral("exception 2 ILLEGAL_DATA_ADDRESS");
    // 126 is one more than the 125 registers a single Modbus read may return, which gives
    // exception 3.
    QTest::newRow("more than one read carries") << 3 << 0 << 126 << QStringLiteral("exception 3 ILLEGAL_DATA_VALUE");
    QTest::newRow("write outside the map") << 16 << 9000 << 1 << QStringLiteral("exception 2 ILLEGAL_DATA_ADDRESS");
}

void TstSimModbus::refusals()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QString, error);
    Project project = exampleProject();
    auto map = SimModbusMap::fromDataFile(exampleDataFile(project));
    QVERIFY(map);
    SimLine line(*map);
    ModbusRtu::Request request {
        line.gateway.modbusMap()->slaveAddress(), ModbusRtu::Function(function), quint16(address), quint16(count), {}};
    if (function == 16)
        request.values = QList<quint16>(count, 7);
    QCOMPARE(line.send(request).errorText(), error);
}

void TstSimModbus::masterModeAnswersNothing()
{
    // A gateway configured as the master polls its slaves: it answers no requests on that line.
    Project project = exampleProject();
    project.modbusSettings.isMaster = true;
    // Every row from 1 onwards gets a slave number.
    for (int r = 1; r < project.projectList.rowCount(); ++r)
        project.projectList.setCell(PrjCol::SlaveNo, r, QStringLiteral("1"));
    auto map = SimModbusMap::fromDataFile(exampleDataFile(project));
    QVERIFY(map);
    QVERIFY(map->isMaster());
    SimLine line(*map);
    // With a single transmission, one silent wait ends the request as "timeout".
    line.master.setTransmissions(1);
    QCOMPARE(line.send({map->slaveAddress(), ModbusRtu::Function::ReadHolding, 0, 1, {}}).errorText(),
             QStringLiteral("timeout"));
}

void TstSimModbus::faultsActOnModbusAnswers_data()
{
    // Every second request meets the fault; the first and the third are answered as ever.
    QTest::addColumn<int>("drop");
    QTest::addColumn<int>("corrupt");
    QTest::addColumn<int>("late");
    QTest::addColumn<QString>("error");
    QTest::newRow("dropped") << 2 << 0 << 0 << QStringLiteral("timeout");
    QTest::newRow("garbled") << 0 << 2 << 0 << QStringLiteral("CRC error");
    QTest::newRow("late, past the master's wait") << 0 << 0 << 2 << QStringLiteral("timeout");
}

void TstSimModbus::faultsActOnModbusAnswers()
{
    QFETCH(int, drop);
    QFETCH(int, corrupt);
    QFETCH(int, late);
    QFETCH(QString, error);
    Project project = exampleProject();
    auto map = SimModbusMap::fromDataFile(exampleDataFile(project));
    QVERIFY(map);
    SimLine line(*map);
    // Replacing the gateway by assignment works because port.onWrite reaches it through `this`, so
    // later writes go to the new gateway with its faults.
    line.gateway = SimGateway([&] {
        SimGatewaySetup setup;
        setup.map = *map;
        setup.faults.drop = drop;
        setup.faults.corrupt = corrupt;
        setup.faults.late = late;
        return setup;
    }());
    line.master.setTransmissions(1);
    // The master's real reply wait replaces SimLine's 100 ms, so a "late" reply has to outlast the
    // wait the tool actually uses.
    line.master.setReplyTimeoutMs(kModbusReplyTimeoutMs);
    const ModbusRtu::Request read {map->slaveAddress(), ModbusRtu::Function::ReadHolding, 0, 1, {}};
    QCOMPARE(line.send(read).errorText(), QString());
    QCOMPARE(line.send(read).errorText(), error);
    // The third request is not a multiple of 2 and is answered normally, which shows that the
    // fault hits only every second request.
    QCOMPARE(line.send(read).errorText(), QString());
}

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TstSimModbus)
#include "tst_sim_modbus.moc"
