// The Modbus master that reads and writes mapped points: its frames, the check of each reply, the
// grouping of rows into reads, and the master and a poll cycle on a fake port and a virtual clock.
//
// The frames are the well-known examples of the Modbus RTU literature, their CRCs worked out by a
// separate bitwise CRC-16 (polynomial 0xA001, start 0xFFFF), not by the table the tool uses; the
// version probe is the gateway's own.
#include "link/modbus_master.h"
#include "link/point_poll.h"
#include "link_rig.h"
#include "modbus_slave_rig.h"
#include "model/columns.h"

#include <QTest>

using namespace ModbusRtu;

// Registering these types lets QTest data columns carry requests and fault kinds through QFETCH.
Q_DECLARE_METATYPE(ModbusRtu::Request)
Q_DECLARE_METATYPE(ModbusRtu::ReplyFault)

namespace {

// Builds a read request; the trailing list is empty because a read carries no values.
Request read(Function f, quint8 slave, quint16 address, quint16 count)
{
    return Request {slave, f, address, count, {}};
}

// Lets frames be written as spaced hex bytes; the spaces are removed before decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A master and a scripted slave share one fake port, all driven by a single virtual clock, so each
// test moves time only through clock.advance().
struct MasterRig
{
    // The slave is given slaveAddress; the poll rig passes 7 to match the project's slave address.
    explicit MasterRig(quint8 slaveAddress = 1)
        : slave(port, slaveAddress)
    {
        // The port is marked open before attach(), so the master starts on an open port.
        port.opened = true;
        master.attach();
    }
    // Members are built in declaration order: the clock must exist before the timer and port that
    // take it, and the port before the master and slave that are built on it.
    VirtualClock clock;
    FakeTimer timer {clock};
    FakePort port {clock};
    ModbusMaster master {port, timer};
    FakeSlave slave;
};

} // namespace

class TstModbusMaster : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void replies_data();
    void replies();
    void expectedLength();
    void planning_data();
    void planning();

    void readsThroughRepeats_data();
    void readsThroughRepeats();
    void lineSilentBeforeEveryFrame();
    void exceptionIsNotRepeated();
    void noiseEndsWithSilence();
    void replyInPieces_data();
    void replyInPieces();
    void droppedRequestIsNotSentAgain_data();
    void droppedRequestIsNotSentAgain();

    void pollDecodesEveryRow();
    void refusedBlockReadsRowsAlone_data();
    void refusedBlockReadsRowsAlone();
    void droppedAnswerIsThatBlocksError();
    void writeReadsBack();
};

// Each row pairs a request with the whole RTU frame expected, with the CRC at the end, low byte
// first.
void TstModbusMaster::frames_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("frame");
    // Slave 1, function 3, start 0x0000 and count 0x000A, followed by the CRC 0xCDC5 sent as C5
    // CD.
    QTest::newRow("read holding 0..9") << read(Function::ReadHolding, 1, 0, 10) << hex("01 03 00 00 00 0A C5 CD");
    QTest::newRow("read holding 107..109, slave 17")
        << read(Function::ReadHolding, 0x11, 0x6B, 3) << hex("11 03 00 6B 00 03 76 87");
    QTest::newRow("read input 0") << read(Function::ReadInput, 1, 0, 1) << hex("01 04 00 00 00 01 31 CA");
    QTest::newRow("the gateway's version probe")
        << read(Function::ReadInput, 0, 0xFFFF, 1) << hex("00 04 FF FF 00 01 30 3F");
    // A single write carries the register address and then the value, where a read would carry a
    // count.
    QTest::newRow("write one register") << Request {1, Function::WriteSingle, 1, 1, {3}}
                                        << hex("01 06 00 01 00 03 98 0B");
    // A multiple write adds a byte count of 4 for two registers, then the values, high byte first.
    QTest::newRow("write two registers") << Request {1, Function::WriteMultiple, 1, 2, {0x000A, 0x0102}}
                                         << hex("01 10 00 01 00 02 04 00 0A 01 02 92 30");
    // Made by pymodbus 3.0.0's RTU framer: ModbusRtuFramer(ClientDecoder()).buildPacket() of
    // ReadHoldingRegistersRequest(10, 6, unit=7), ReadInputRegistersRequest(0, 2, unit=7),
    // WriteSingleRegisterRequest(10, 0xFFFB, unit=7), WriteMultipleRegistersRequest(11, [0x0001,
    // 0x1170], unit=7) and ReadHoldingRegistersRequest(0xFF83, 125, unit=247).
    QTest::newRow("pymodbus: read holding 10..15, slave 7")
        << read(Function::ReadHolding, 7, 10, 6) << hex("07 03 00 0A 00 06 E5 AC");
    QTest::newRow("pymodbus: read input 0..1, slave 7")
        << read(Function::ReadInput, 7, 0, 2) << hex("07 04 00 00 00 02 71 AD");
    QTest::newRow("pymodbus: write one register")
        << Request {7, Function::WriteSingle, 10, 1, {0xFFFB}} << hex("07 06 00 0A FF FB A9 DD");
    QTest::newRow("pymodbus: write two registers") << Request {7, Function::WriteMultiple, 11, 2, {0x0001, 0x1170}}
                                                   << hex("07 10 00 0B 00 02 04 00 01 11 70 F0 E0");
    // 125 registers is the most one read frame may ask for, here near the top of the address
    // range.
    QTest::newRow("pymodbus: the longest read, slave 247")
        << read(Function::ReadHolding, 247, 0xFF83, 125) << hex("F7 03 FF 83 00 7D 50 81");
}

void TstModbusMaster::frames()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, frame);
    // The frames are compared as hex text, so a failing row prints both frames byte by byte.
    QCOMPARE(encodeRequest(request).toHex(' '), frame.toHex(' '));
}

// Each row gives a request, the reply bytes, the fault readReply should find, and the registers it
// should return when no fault is found.
void TstModbusMaster::replies_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyFault>("fault");
    QTest::addColumn<QList<quint16>>("registers");
    const Request holding3 = read(Function::ReadHolding, 0x11, 0x6B, 3);
    const Request holding2 = read(Function::ReadHolding, 1, 0, 2);
    const Request write2 {1, Function::WriteMultiple, 1, 2, {0x000A, 0x0102}};
    QTest::newRow("three registers") << holding3 << hex("11 03 06 02 2B 00 00 00 64 C8 BA") << ReplyFault::None
                                     << QList<quint16> {0x022B, 0, 0x64};
    QTest::newRow("two registers") << holding2 << hex("01 03 04 00 0A 01 02 5A 60") << ReplyFault::None
                                   << QList<quint16> {0x000A, 0x0102};
    // 0x83 is function 3 with the exception bit set, followed by exception code 2.
    QTest::newRow("exception 2") << holding2 << hex("01 83 02 C0 F1") << ReplyFault::Exception << QList<quint16>();
    // One data bit is changed while the CRC is left as it was, so only the CRC check fails.
    QTest::newRow("a bit flipped") << holding2 << hex("01 03 04 00 0B 01 02 5A 60") << ReplyFault::BadCrc
                                   << QList<quint16>();
    // This is the same good reply, but the request went to slave 2.
    QTest::newRow("another slave") << read(Function::ReadHolding, 2, 0, 2) << hex("01 03 04 00 0A 01 02 5A 60")
                                   << ReplyFault::WrongSlave << QList<quint16>();
    QTest::newRow("input asked, holding answered")
        << read(Function::ReadInput, 1, 0, 2) << hex("01 03 04 00 0A 01 02 5A 60") << ReplyFault::WrongFunction
        << QList<quint16>();
    // The byte count 04 covers two registers, while three were asked for.
    QTest::newRow("three asked, two answered")
        << read(Function::ReadHolding, 1, 0, 3) << hex("01 03 04 00 0A 01 02 5A 60") << ReplyFault::WrongLength
        << QList<quint16>();
    // A multiple write is answered by an echo of its address and count, so the register list stays
    // empty.
    QTest::newRow("write echoed") << write2 << hex("01 10 00 01 00 02 10 08") << ReplyFault::None << QList<quint16>();
    // The echo says address 1, while the request wrote from address 2.
    QTest::newRow("write echo of other registers")
        << Request {1, Function::WriteMultiple, 2, 2, {0x000A, 0x0102}} << hex("01 10 00 01 00 02 10 08")
        << ReplyFault::WrongEcho << QList<quint16>();
    // Four bytes are fewer than even the shortest frame, an exception, needs.
    QTest::newRow("four bytes") << holding2 << hex("01 83 02 C0") << ReplyFault::TooShort << QList<quint16>();
    // Made by pymodbus 3.0.0's RTU framer (buildPacket) of ReadHoldingRegistersResponse([0xFF38, 1,
    // 0xE240, 0, 0x01A0, 0xFF00], unit=7), ReadInputRegistersResponse([0x3FC0, 0], unit=7),
    // WriteSingleRegisterResponse(10, 0xFFFB, unit=7), WriteMultipleRegistersResponse(11, 2, unit=7)
    // and ExceptionResponse(3, 2, unit=7), ExceptionResponse(16, 2, unit=7).
    const Request pyHolding = read(Function::ReadHolding, 7, 10, 6);
    const Request pyWrite16 {7, Function::WriteMultiple, 11, 2, {0x0001, 0x1170}};
    QTest::newRow("pymodbus: six holding registers")
        << pyHolding << hex("07 03 0C FF 38 00 01 E2 40 00 00 01 A0 FF 00 14 EC") << ReplyFault::None
        << QList<quint16> {0xFF38, 0x0001, 0xE240, 0, 0x01A0, 0xFF00};
    QTest::newRow("pymodbus: two input registers")
        << read(Function::ReadInput, 7, 0, 2) << hex("07 04 04 3F C0 00 00 91 AC") << ReplyFault::None
        << QList<quint16> {0x3FC0, 0};
    QTest::newRow("pymodbus: one register written")
        << Request {7, Function::WriteSingle, 10, 1, {0xFFFB}} << hex("07 06 00 0A FF FB A9 DD") << ReplyFault::None
        << QList<quint16>();
    QTest::newRow("pymodbus: two registers written")
        << pyWrite16 << hex("07 10 00 0B 00 02 30 6C") << ReplyFault::None << QList<quint16>();
    QTest::newRow("pymodbus: a read refused with exception 2")
        << pyHolding << hex("07 83 02 20 F0") << ReplyFault::Exception << QList<quint16>();
    QTest::newRow("pymodbus: a write refused with exception 2")
        << pyWrite16 << hex("07 90 02 2D C0") << ReplyFault::Exception << QList<quint16>();
    // A reply longer or shorter than asked is refused whole, never read past its own length.
    QTest::newRow("pymodbus: six registers when five were asked")
        << read(Function::ReadHolding, 7, 10, 5) << hex("07 03 0C FF 38 00 01 E2 40 00 00 01 A0 FF 00 14 EC")
        << ReplyFault::WrongLength << QList<quint16>();
    // The same reply cut to five registers and sealed again with its own CRC (bitwise CRC-16): once
    // still claiming twelve bytes, once saying ten.
    QTest::newRow("pymodbus: cut short, claiming twelve bytes")
        << pyHolding << hex("07 03 0C FF 38 00 01 E2 40 00 00 01 A0 32 AF") << ReplyFault::WrongLength
        << QList<quint16>();
    QTest::newRow("pymodbus: cut short, saying ten bytes")
        << pyHolding << hex("07 03 0A FF 38 00 01 E2 40 00 00 01 A0 2C 27") << ReplyFault::WrongLength
        << QList<quint16>();
}

void TstModbusMaster::replies()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyFault, fault);
    QFETCH(QList<quint16>, registers);
    // readReply does the whole check, and its slave, function, length, echo and CRC tests all end
    // in one fault value.
    const Reply r = readReply(request, reply);
    QCOMPARE(r.fault, fault);
    QCOMPARE(r.registers, registers);
    // Every exception row in the table carries code 2, so one expected text serves them all.
    if (fault == ReplyFault::Exception)
        QCOMPARE(replyFaultText(r), QStringLiteral("exception 2 ILLEGAL_DATA_ADDRESS"));
}

void TstModbusMaster::expectedLength()
{
    // This reads 125 registers, the most allowed, so the expected length has to reach the 255
    // checked below.
    const Request r = read(Function::ReadHolding, 1, 0, 125);
    // With only the slave byte received, the function is not yet known, so no length can be given.
    QCOMPARE(ModbusRtu::expectedLength(r, hex("01")), 0);
    // 3 header bytes + 250 data bytes + 2 CRC bytes = 255.
    QCOMPARE(ModbusRtu::expectedLength(r, hex("01 03")), 255); // the longest reply still fits a frame
    // An exception reply holds the slave, the function, the code and a two-byte CRC, 5 bytes in
    // all.
    QCOMPARE(ModbusRtu::expectedLength(r, hex("01 83")), 5);
    // Function 4 is not the function that was asked for, so its length cannot be worked out.
    QCOMPARE(ModbusRtu::expectedLength(r, hex("01 04")), 0); // unknown: the silence ends it
}

using Places = QList<PointPlace>;
using Spans = QList<QList<int>>; // per block: holding, address, count, then the rows

// Each place gives row, holding flag, address and register count; each expected block lists
// holding, address and count, then the rows it covers in address order.
void TstModbusMaster::planning_data()
{
    QTest::addColumn<Places>("places");
    QTest::addColumn<QList<int>>("alone");
    QTest::addColumn<Spans>("blocks");
    QTest::newRow("adjacent rows, one read")
        << Places {{1, true, 0, 1}, {2, true, 1, 2}, {3, true, 3, 2}} << QList<int>() << Spans {{1, 0, 5, 1, 2, 3}};
    // Inside a block, points are sorted by address, so row 2 at 0 comes first and row 1 at 3 comes
    // last.
    QTest::newRow("rows out of order") << Places {{1, true, 3, 2}, {2, true, 0, 1}, {3, true, 1, 2}} << QList<int>()
                                       << Spans {{1, 0, 5, 2, 3, 1}};
    // Rows at 0 and 5 leave four unread registers between them and share one read of 0..5; row 3
    // at 11 is five registers past row 2, so it gets a read of its own.
    QTest::newRow("a gap of four bridged, of five not")
        << Places {{1, false, 0, 1}, {2, false, 5, 1}, {3, false, 11, 1}} << QList<int>()
        << Spans {{0, 0, 6, 1, 2}, {0, 11, 1, 3}};
    // The input rows form a read that comes before the holding rows, and sharing address 0 does
    // not join the two kinds.
    QTest::newRow("input and holding apart, input first") << Places {{1, true, 0, 2}, {2, false, 0, 2}, {3, true, 2, 1}}
                                                          << QList<int>() << Spans {{0, 0, 2, 2}, {1, 0, 3, 1, 3}};
    // Rows 1 and 2 fill 0..124 exactly; adding row 3 would make 126 registers, so row 3 starts a
    // new read.
    QTest::newRow("a read stops at 125 registers") << Places {{1, true, 0, 100}, {2, true, 100, 25}, {3, true, 125, 1}}
                                                   << QList<int>() << Spans {{1, 0, 125, 1, 2}, {1, 125, 1, 3}};
    // Rows at 10-11 and 11-12 become one read of 10..12, with register 11 read once.
    QTest::newRow("overlapping rows share registers")
        << Places {{1, true, 10, 2}, {2, true, 11, 2}} << QList<int>() << Spans {{1, 10, 3, 1, 2}};
    // With an entry in the alone set, a run that would otherwise be one read comes out as three
    // single-register reads.
    QTest::newRow("a row read alone") << Places {{1, true, 0, 1}, {2, true, 1, 1}, {3, true, 2, 1}} << QList<int> {2}
                                      << Spans {{1, 0, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 3}};
}

void TstModbusMaster::planning()
{
    QFETCH(Places, places);
    QFETCH(QList<int>, alone);
    QFETCH(Spans, blocks);
    Spans got;
    for (const ReadBlock &b : planReads(places, kBridgedGap, QSet<int>(alone.begin(), alone.end()))) {
        QList<int> span {int(b.holding), b.address, b.count};
        // Block points are indexes into places, so they are turned back into row numbers for the
        // comparison.
        for (const int p : b.points)
            span.append(places.at(p).row);
        got.append(span);
    }
    QCOMPARE(got, blocks);
}

void TstModbusMaster::readsThroughRepeats_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("garbled");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("transmissions");
    QTest::newRow("answered at once") << 0 << 0 << true << 1;
    QTest::newRow("one answer lost") << 1 << 0 << true << 2;
    QTest::newRow("one answer garbled") << 0 << 1 << true << 2;
    QTest::newRow("lost, then garbled") << 1 << 1 << true << 3;
    // Three lost answers use up all three transmissions, and the outcome fails.
    QTest::newRow("every answer lost") << 3 << 0 << false << 3;
}

void TstModbusMaster::readsThroughRepeats()
{
    QFETCH(int, dropped);
    QFETCH(int, garbled);
    QFETCH(bool, ok);
    QFETCH(int, transmissions);
    MasterRig rig;
    rig.slave.holding = {{0, 0x1234}, {1, 0xABCD}};
    rig.slave.dropNext = dropped;
    rig.slave.garbleNext = garbled;
    // Three transmissions with 100 ms waits each end well inside the 1000 ms advanced below.
    rig.master.setTransmissions(3);
    rig.master.setReplyTimeoutMs(100);
    std::optional<ModbusOutcome> outcome;
    rig.master.submit(read(Function::ReadHolding, 1, 0, 2), [&](const ModbusOutcome &o) { outcome = o; });
    QVERIFY(!outcome); // never inside submit
    rig.clock.advance(1000);
    QVERIFY(outcome);
    QCOMPARE(outcome->ok(), ok);
    QCOMPARE(outcome->transmissions, transmissions);
    // The number of port writes equals the transmissions, because each repeat sends the same
    // request again and nothing else goes out.
    QCOMPARE(rig.port.writes.size(), transmissions);
    if (ok)
        QCOMPARE(outcome->reply.registers, (QList<quint16> {0x1234, 0xABCD}));
    else
        QCOMPARE(outcome->errorText(), QStringLiteral("timeout"));
    // Once the outcome is reported, the master has nothing queued or in flight.
    QVERIFY(!rig.master.isBusy());
}

void TstModbusMaster::lineSilentBeforeEveryFrame()
{
    // At 9600 baud 3.5 characters take 3.65 ms: every frame waits 4 ms after the last byte heard.
    MasterRig rig;
    rig.port.rate = 9600;
    rig.slave.input = {{0, 1}, {1, 2}};
    // The slave answers 10 ms after a request, so each request completes some time after it was
    // sent.
    rig.slave.answerDelayMs = 10;
    QList<qint64> doneAt;
    // All three requests are queued at once; their addresses alternate 0, 1, 0, and both addresses
    // are in the input map.
    for (int i = 0; i < 3; ++i)
        rig.master.submit(read(Function::ReadInput, 1, quint16(i % 2), 1),
                          [&](const ModbusOutcome &o) { doneAt.append(o.doneAtMs); });
    rig.clock.advance(1000);
    QCOMPARE(doneAt.size(), 3);
    QCOMPARE(rig.port.writes.size(), 3);
    // The line has been silent since time 0, yet the first frame still waits the full 4 ms.
    QCOMPARE(rig.port.writes.at(0).at, 4);
    for (int i = 1; i < 3; ++i)
        QCOMPARE(rig.port.writes.at(i).at, doneAt.at(i - 1) + 4);
}

void TstModbusMaster::exceptionIsNotRepeated()
{
    MasterRig rig;
    std::optional<ModbusOutcome> outcome;
    rig.master.submit(read(Function::ReadHolding, 1, 500, 1), [&](const ModbusOutcome &o) { outcome = o; });
    rig.clock.advance(1000);
    QVERIFY(outcome);
    QCOMPARE(outcome->reply.fault, ReplyFault::Exception);
    QCOMPARE(outcome->reply.exceptionCode, quint8(2));
    // A refusal is a definite answer, so unlike a lost or garbled reply it is not sent again.
    QCOMPARE(outcome->transmissions, 1);
}

void TstModbusMaster::noiseEndsWithSilence()
{
    // A line full of noise: the master keeps no more than a frame of it, waits for the silence,
    // counts it as a garbled answer and tries again.
    MasterRig rig;
    // The first request is answered by ten bursts of 100 bytes of 0x01, arriving at 1 to 10 ms;
    // any later request gets a proper one-register reply after 2 ms.
    rig.port.onWrite = [&](const QByteArray &) {
        if (rig.port.writes.size() == 1)
            for (int i = 0; i < 10; ++i)
                rig.port.pushLater(1 + i, QByteArray(100, char(0x01)));
        else
            rig.port.pushLater(2, hex("01 03 02 00 2A 39 9B"));
    };
    std::optional<ModbusOutcome> outcome;
    rig.master.submit(read(Function::ReadHolding, 1, 0, 1), [&](const ModbusOutcome &o) { outcome = o; });
    rig.clock.advance(1000);
    QVERIFY(outcome);
    QVERIFY2(outcome->ok(), qPrintable(outcome->errorText()));
    QCOMPARE(outcome->reply.registers, QList<quint16> {42});
    // The noise costs exactly one transmission, and the repeat succeeds.
    QCOMPARE(outcome->transmissions, 2);
}

void TstModbusMaster::replyInPieces_data()
{
    // A reply of known length handed over in two pieces (a USB adapter's latency timer, a busy
    // machine): a pause of many character times inside it is waited out, up to 20 ms.
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QString>("error");
    QTest::newRow("3 ms, 30 characters at 115200") << 3 << QString();
    QTest::newRow("15 ms") << 15 << QString();
    // A 40 ms pause is longer than the 20 ms the master waits inside a reply, so the reply ends
    // after its first four bytes.
    QTest::newRow("40 ms: the reply ended short") << 40 << QStringLiteral("reply too short");
}

void TstModbusMaster::replyInPieces()
{
    QFETCH(int, pauseMs);
    QFETCH(QString, error);
    MasterRig rig;
    // With a single transmission, a reply that breaks off shows up as its own error instead of
    // being hidden by a repeat.
    rig.master.setTransmissions(1);
    // The six-register reply is 17 bytes long, and its byte count 0x0C tells the master how many
    // bytes to wait for.
    const QByteArray reply = hex("07 03 0C FF 38 00 01 E2 40 00 00 01 A0 FF 00 14 EC");
    rig.port.onWrite = [&](const QByteArray &) {
        // The first four bytes arrive 2 ms after the request, and the other 13 after the pause.
        rig.port.pushLater(2, reply.left(4));
        rig.port.pushLater(2 + pauseMs, reply.mid(4));
    };
    std::optional<ModbusOutcome> outcome;
    rig.master.submit(read(Function::ReadHolding, 7, 10, 6), [&](const ModbusOutcome &o) { outcome = o; });
    rig.clock.advance(1000);
    QVERIFY(outcome);
    // An empty expected text means the outcome carries no error.
    QCOMPARE(outcome->errorText(), error);
    if (error.isEmpty())
        QCOMPARE(outcome->reply.registers.size(), 6);
}

void TstModbusMaster::droppedRequestIsNotSentAgain_data()
{
    QTest::addColumn<bool>("portGone");
    QTest::newRow("all requests dropped") << false;
    QTest::newRow("the port gone") << true;
}

void TstModbusMaster::droppedRequestIsNotSentAgain()
{
    // A write on the line when its request is dropped: the next request goes out as itself, not as
    // a repeat of the write.
    QFETCH(bool, portGone);
    MasterRig rig;
    // The slave takes 50 ms to answer, so at 10 ms the write has been sent but not yet answered.
    rig.slave.answerDelayMs = 50;
    rig.slave.holding = {{0, 1}};
    // The write puts 0x0BAD into holding register 0, which the read later returns.
    rig.master.submit(Request {1, Function::WriteSingle, 0, 1, {0x0BAD}}, [](const ModbusOutcome &) {});
    rig.clock.advance(10);
    QCOMPARE(rig.port.writes.size(), 1);
    // Both ways of dropping the pending work must lead to the same result.
    if (portGone)
        rig.master.onPortGone(QStringLiteral("gone"));
    else
        rig.master.cancelAll();
    // The 100 ms let the slave's late answer to the write arrive and pass.
    rig.clock.advance(100);
    std::optional<ModbusOutcome> outcome;
    rig.master.submit(read(Function::ReadHolding, 1, 0, 1), [&](const ModbusOutcome &o) { outcome = o; });
    rig.clock.advance(1000);
    // There are two writes in all: the write once and then the read, with no repeat of the write.
    QCOMPARE(rig.port.writes.size(), 2);
    QCOMPARE(rig.port.writes.at(1).bytes.toHex(' '), hex("01 03 00 00 00 01 84 0A").toHex(' '));
    QVERIFY(outcome && outcome->ok());
    // The read returns the written value, so the dropped write did reach the slave.
    QCOMPARE(outcome->reply.registers, QList<quint16> {0x0BAD});
}

namespace {
// Four rows of one device, mapped in Slave mode at slave 7: a holding S16 at 10, a holding U32 at
// 11-12, an input F32 at 0-1 and a holding RAW of three bytes at 14-15 (13 unmapped).
Project pollProject()
{
    Project p;
    p.writeHeaders();
    p.modbusSettings.slaveAddress = QStringLiteral("7");
    // High register first: the U32 123456 is 0x0001E240, held as 0x0001 at 11 and 0xE240 at 12.
    p.modbusSettings.highRegFirst = true;
    struct Row
    {
        const char *nv, *nvFormat, *size, *mb, *type, *address, *registers;
    };
    // Each entry gives NV name, NV format, NV size, Modbus format, register type, address and
    // register count.
    const Row rows[] = {
        {"nvoTemp", "S16", "2", "S16", "HOLDING", "10", "1"},
        {"nvoCount", "U32", "4", "U32", "HOLDING", "11", "2"},
        {"nvoFlow", "F32", "4", "F32", "INPUT", "0", "2"},
        {"nvoState", "U8", "3", "RAW", "HOLDING", "14", "2"},
    };
    ProjectTable &t = p.projectList;
    for (const Row &r : rows) {
        const int n = t.rowForNewEntry();
        t.setCell(PrjCol::DeviceName, n, QStringLiteral("Dev"));
        t.setCell(PrjCol::NvName, n, QString::fromLatin1(r.nv));
        t.setCell(PrjCol::NvFormat, n, QString::fromLatin1(r.nvFormat));
        t.setCell(PrjCol::NvSize, n, QString::fromLatin1(r.size));
        t.setCell(PrjCol::MbFormat, n, QString::fromLatin1(r.mb));
        t.setCell(PrjCol::TypeReg, n, QString::fromLatin1(r.type));
        t.setCell(PrjCol::Address, n, QString::fromLatin1(r.address));
        t.setCell(PrjCol::Registers, n, QString::fromLatin1(r.registers));
        // A multiplier of x1 and a divisor of /1 leave the values unscaled, so the readings show
        // the decoded numbers as they are.
        t.setCell(PrjCol::Mul, n, QStringLiteral("x1"));
        t.setCell(PrjCol::Div, n, QStringLiteral("/1"));
    }
    return p;
}

struct PollRig : MasterRig
{
    PollRig()
        : MasterRig(7)
    {
        // -200, 123456, 1.5f, bytes 01 A0 FF (and the unused low byte of the last register 0)
        slave.holding = {{10, 0xFF38}, {11, 0x0001}, {12, 0xE240}, {13, 0}, {14, 0x01A0}, {15, 0xFF00}};
        slave.input = {{0, 0x3FC0}, {1, 0x0000}};
    }
    // Runs one poll cycle, lets 5000 ms pass, and returns one line per reading: its value, or
    // "error: " followed by the error text.
    QStringList cycle(PointPoll &poll)
    {
        bool done = false;
        poll.runCycle([&] { done = true; });
        clock.advance(5000);
        // A cycle whose callback never fired gives a single line, so the comparison fails instead
        // of the test waiting forever.
        if (!done)
            return {QStringLiteral("cycle did not end")};
        QStringList out;
        for (const PointReading &r : poll.readings())
            out << (r.error.isEmpty() ? r.value.modbusValue : QStringLiteral("error: ") + r.error);
        return out;
    }
};
} // namespace

void TstModbusMaster::pollDecodesEveryRow()
{
    PollRig rig;
    const Project project = pollProject();
    PointPoll poll(rig.master);
    poll.setRows(project);
    // The poll takes its slave address from the project's Modbus settings.
    QCOMPARE(poll.slave(), quint8(7));
    QCOMPARE(rig.cycle(poll), (QStringList {"-200", "123456", "1.5", "01A0FF"}));
    QCOMPARE(poll.requestsLastCycle(), 2); // input 0-1, holding 10-15 across the gap at 13
    // Every reading is stamped with the clock time at which it was read, which here is past 0.
    for (const PointReading &r : poll.readings())
        QVERIFY(r.readAtMs > 0);
}

void TstModbusMaster::refusedBlockReadsRowsAlone_data()
{
    // The holding rows sit at 10, 11-12 and 14-15; the block 10-15 reads register 13 across.
    QTest::addColumn<bool>("gapMapped");
    QTest::addColumn<bool>("refuseBlocks");
    QTest::addColumn<int>("firstCycle");
    QTest::addColumn<int>("laterCycles");
    // Exception 2 for the unmapped register: the rows next to each other are still read together.
    QTest::newRow("a gap refused") << false << false << 2 + 2 << 3;
    // Exception 2 for any read of more than two registers: in the end each row alone.
    QTest::newRow("every block refused") << true << true << 2 + 2 + 2 << 4;
    QTest::newRow("both") << false << true << 2 + 2 + 2 << 4;
}

void TstModbusMaster::refusedBlockReadsRowsAlone()
{
    QFETCH(bool, gapMapped);
    QFETCH(bool, refuseBlocks);
    QFETCH(int, firstCycle);
    QFETCH(int, laterCycles);
    PollRig rig;
    rig.slave.refuseBlocks = refuseBlocks;
    // With register 13 removed, a read across the gap is refused, while the rows on either side
    // are still answered.
    if (!gapMapped)
        rig.slave.holding.remove(13);
    const Project project = pollProject();
    PointPoll poll(rig.master);
    poll.setRows(project);
    QCOMPARE(rig.cycle(poll), (QStringList {"-200", "123456", "1.5", "01A0FF"}));
    // With the gap unmapped, the first cycle reads input, is refused 10-15, then reads 10-12 and
    // 14-15, making 4; later cycles read input, 10-12 and 14-15, making 3. When every block of
    // more than two registers is refused, 10-12 is refused as well and split into 10 and 11-12,
    // giving 6 at first and 4 later, one read for the input block and one for each holding row.
    QCOMPARE(poll.requestsLastCycle(), firstCycle);
    // The next cycles remember: nothing refused is tried again.
    for (int i = 0; i < 2; ++i) {
        // The list is cleared so that the slave's count covers only this cycle, to be matched
        // against the poll's own count.
        rig.slave.requests.clear();
        QCOMPARE(rig.cycle(poll), (QStringList {"-200", "123456", "1.5", "01A0FF"}));
        QCOMPARE(poll.requestsLastCycle(), laterCycles);
        QCOMPARE(rig.slave.requests.size(), laterCycles);
    }
}

void TstModbusMaster::droppedAnswerIsThatBlocksError()
{
    PollRig rig;
    // Two transmissions per request, so two drops use up the input block's request completely.
    rig.master.setTransmissions(2);
    const Project project = pollProject();
    PointPoll poll(rig.master);
    poll.setRows(project);
    rig.slave.dropNext = 2; // the input block's request and its repeat
    // Only the row in the failed block carries the error, while the holding block is read as
    // usual.
    QCOMPARE(rig.cycle(poll), (QStringList {"-200", "123456", "error: timeout", "01A0FF"}));
    // The next cycle reads it again, and the error goes.
    QCOMPARE(rig.cycle(poll), (QStringList {"-200", "123456", "1.5", "01A0FF"}));
}

void TstModbusMaster::writeReadsBack()
{
    PollRig rig;
    std::optional<ModbusOutcome> written;
    // Writes 0x0000 and 0x0102 to registers 11-12, where the U32 row lives.
    rig.master.submit(Request {7, Function::WriteMultiple, 11, 2, {0x0000, 0x0102}},
                      [&](const ModbusOutcome &o) { written = o; });
    rig.clock.advance(1000);
    QVERIFY(written && written->ok());
    PointPoll poll(rig.master);
    // Polling only the row set passed here, the U32 row is read back as 0x00000102, which is 258.
    poll.setRows(pollProject(), {2});
    QCOMPARE(rig.cycle(poll), QStringList {"258"});
}

QTEST_APPLESS_MAIN(TstModbusMaster)
#include "tst_modbus_master.moc"
