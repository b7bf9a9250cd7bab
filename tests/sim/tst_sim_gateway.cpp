// The simulated gateway's answers, frame by frame: what a tool relies on (rates, reply layouts the
// link reads), the faults it injects, and its command line.

#include "sim_gateway.h"
#include "sim_options.h"

#include <QTest>

namespace {

// Turns a hex literal into raw bytes, so each byte of a test frame stays readable in the source.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Appends the frame check with appendCrc, so an expected reply can be written without its CRC and
// then compared byte for byte with what the gateway sends; the frame is taken by value, so the
// caller's bytes are left alone.
QByteArray sealed(QByteArray frame)
{
    appendCrc(frame);
    return frame;
}

// Points into the frame at offset `at` for the text helpers that read a fixed-width field; nothing
// checks bounds, so the caller must know the reply is long enough.
const quint8 *bytes(const QByteArray &frame, int at)
{
    return reinterpret_cast<const quint8 *>(frame.constData() + at);
}

// Stops the whole run with qFatal on a spec that fails to parse, because such a spec is a mistake
// in the test and not a result of the gateway.
SimDevice device(const char *spec)
{
    SimDevice device;
    QString error;
    if (!parseSimDevice(QString::fromLatin1(spec), device, error))
        qFatal("bad device spec in test: %s", qPrintable(error));
    return device;
}

// Builds a framed request for one operation, addressed to a Neuron ID given as text; the `{}`
// initialiser keeps the ID defined before neuronIdFromText fills it.
QByteArray lonRequest(quint8 op, const char *neuronId)
{
    NeuronId id {};
    neuronIdFromText(QString::fromLatin1(neuronId), id);
    FrameBuffer tx;
    buildLonRequest(tx, op, id);
    return tx.bytes();
}

// Every byte of the line is `fill`, so a test can later tell which copy of a line was kept, for
// example 0x22 against 0x23.
QByteArray configLine(quint16 index, quint8 fill)
{
    quint8 line[Frame::LineSize];
    std::fill(std::begin(line), std::end(line), fill);
    FrameBuffer tx;
    buildConfigLine(tx, index, line);
    return tx.bytes();
}

// Line 0 of a data file announcing `records` lines after it (bytes 11-12, big-endian).
QByteArray headerLine(quint16 records)
{
    // Zero-initialised so that only the two count bytes are set; configLinesAreKeptByIndex expects
    // receivedConfig to start with exactly this line.
    quint8 line[Frame::LineSize] = {};
    line[11] = quint8(records >> 8);
    line[12] = quint8(records);
    FrameBuffer tx;
    buildConfigLine(tx, 0, line);
    return tx.bytes();
}

// The single device has the Neuron ID that the lonRequest calls and the hand-written Query Domain
// and Query Status frames address; 9600 is the default gateway rate that the probe tests use.
SimGatewaySetup gatewaySetup(int baud = 9600)
{
    SimGatewaySetup setup;
    setup.baud = baud;
    setup.devices.append(device("000102030405,0123456789ABCDEF,A1B2C3,17,99,2"));
    return setup;
}

} // namespace

// Data-driven QTest: each `_data` slot adds rows, and the slot of the same name runs once per row,
// reading the row's columns with QFETCH.
class TstSimGateway : public QObject
{
    Q_OBJECT

private slots:
    void probeOnlyAtItsOwnRate_data();
    void probeOnlyAtItsOwnRate();
    void otherRequestsOnlyAtTheServiceRate();
    void repliesAreLongEnoughForTheLink_data();
    void repliesAreLongEnoughForTheLink();
    void configLinesAreKeptByIndex();
    void configLineAcknowledgements_data();
    void configLineAcknowledgements();
    void configLineFaultsAnswerWithExceptions_data();
    void configLineFaultsAnswerWithExceptions();
    void discoveryRepliesCarryTheDevice_data();
    void discoveryRepliesCarryTheDevice();
    void commissioningConfiguresTheDevice();
    void unknownNeuronIdGetsNoReply();
    void requestLength_data();
    void requestLength();
    void dropIgnoresEveryNthRequest();
    void corruptBreaksEveryNthReply();
    void exceptionAnswersAllButTheProbe();
    void lateWaitsPastTheToolsTimeout_data();
    void lateWaitsPastTheToolsTimeout();
    void unplugMarksTheNthRequest();
    void deviceSpec_data();
    void deviceSpec();
    void options_data();
    void options();
};

// The probe is answered only when the tool's rate equals the gateway's, and a mismatch in either
// direction gets nothing.
void TstSimGateway::probeOnlyAtItsOwnRate_data()
{
    QTest::addColumn<int>("gatewayBaud");
    QTest::addColumn<int>("toolBaud");
    QTest::addColumn<bool>("answered");
    QTest::newRow("own rate 9600") << 9600 << 9600 << true;
    QTest::newRow("own rate 1200") << 1200 << 1200 << true;
    QTest::newRow("faster than the gateway") << 1200 << 115200 << false;
    QTest::newRow("slower than the gateway") << 9600 << 4800 << false;
}

void TstSimGateway::probeOnlyAtItsOwnRate()
{
    QFETCH(int, gatewayBaud);
    QFETCH(int, toolBaud);
    QFETCH(bool, answered);
    SimGatewaySetup setup = gatewaySetup(gatewayBaud);
    // Version 0x12 must read back as "1.2" from byte 4 of the reply.
    setup.version = 0x12;
    SimGateway gateway(setup);
    // The probe's bytes as the protocol fixes them.
    const SimAnswer answer = gateway.handleRequest(hex("0004FFFF0001303F"), toolBaud);
    // A wrong rate leaves the frame unheard, not just unanswered, so `heard` follows the rate as
    // well as `probeAnswered`.
    QCOMPARE(answer.heard, answered);
    QCOMPARE(answer.probeAnswered, answered);
    if (answered) {
        QVERIFY(checkFrame(answer.reply));
        QCOMPARE(quint8(answer.reply[1]), Fn::ReadInputRegisters);
        QCOMPARE(versionText(quint8(answer.reply[4])), QStringLiteral("1.2"));
    } else {
        QVERIFY(answer.reply.isEmpty());
    }
}

// The restart request is ignored at 1200, the gateway's probe rate, and answered at 115200; a
// requestCount of 1 shows that the unheard request was not counted.
void TstSimGateway::otherRequestsOnlyAtTheServiceRate()
{
    SimGateway gateway(gatewaySetup(1200));
    QVERIFY(gateway.handleRequest(hex("007E8190"), 1200).reply.isEmpty());
    QCOMPARE(gateway.handleRequest(hex("007E8190"), 115200).reply, sealed(hex("007E")));
    QCOMPARE(gateway.requestCount(), 1);
}

// One row for each kind of request the gateway answers; only the probe goes at the gateway's own
// rate of 9600, and the others go at 115200.
void TstSimGateway::repliesAreLongEnoughForTheLink_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("baud");
    QTest::newRow("probe") << hex("0004FFFF0001303F") << 9600;
    QTest::newRow("configuration line") << configLine(3, 0x11) << 115200;
    QTest::newRow("restart") << hex("007E8190") << 115200;
    QTest::newRow("query domain") << lonRequest(LonOp::QueryDomain, "000102030405") << 115200;
    QTest::newRow("query status") << lonRequest(LonOp::QueryStatus, "000102030405") << 115200;
    QTest::newRow("write memory") << lonRequest(LonOp::WriteMemory, "000102030405") << 115200;
    QTest::newRow("change state") << lonRequest(LonOp::ChangeState, "000102030405") << 115200;
    QTest::newRow("set online") << lonRequest(LonOp::SetOnline, "000102030405") << 115200;
}

void TstSimGateway::repliesAreLongEnoughForTheLink()
{
    QFETCH(QByteArray, request);
    QFETCH(int, baud);
    SimGateway gateway(gatewaySetup());
    const QByteArray reply = gateway.handleRequest(request, baud).reply;
    QVERIFY(checkFrame(reply));
    QCOMPARE(quint8(reply[0]), Frame::Address);
    // A minimum of 0 would mean the link does not read this function at all, so this check gives
    // the length comparison below its meaning.
    QVERIFY2(minimumReplyLength(quint8(reply[1])) > 0, "a reply the link understands");
    QVERIFY(reply.size() >= minimumReplyLength(quint8(reply[1])));
    // Frame::BufferSize caps every reply, so the link's receive buffer can never overflow.
    QVERIFY(reply.size() <= Frame::BufferSize);
}

void TstSimGateway::configLinesAreKeptByIndex()
{
    SimGateway gateway(gatewaySetup());
    QVERIFY(!gateway.handleRequest(headerLine(2), 115200).configComplete);
    // A line sent twice (its acknowledgement was lost) is stored once.
    gateway.handleRequest(configLine(2, 0x22), 115200);
    // A second copy with a different fill replaces the first; the expected data below holds 0x23,
    // the later copy.
    gateway.handleRequest(configLine(2, 0x23), 115200);
    QVERIFY(!gateway.configComplete());
    const SimAnswer last = gateway.handleRequest(configLine(1, 0x11), 115200);
    QVERIFY(last.configComplete);
    // The acknowledgement echoes start register and quantity, as Modbus does: line 1 is register 10.
    QCOMPARE(last.reply, sealed(hex("0010000A000A")));
    QByteArray expected = QByteArray(20, '\0');
    expected[11] = 0;
    expected[12] = 2;
    expected += QByteArray(20, '\x11') + QByteArray(20, '\x23');
    QCOMPARE(gateway.receivedConfig(), expected);
}

void TstSimGateway::configLineAcknowledgements_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("ack");    // the acknowledgement of line 1 (register 10)
    QTest::addColumn<QList<bool>>("twice"); // lines 0 to 3: answered twice
    QTest::newRow("echo") << QStringList {} << sealed(hex("0010000A000A")) << QList<bool> {false, false, false, false};
    QTest::newRow("short") << QStringList {"--ack", "short"} << sealed(hex("0010"))
                           << QList<bool> {false, false, false, false};
    QTest::newRow("every 2nd twice") << QStringList {"--double-ack", "2"} << sealed(hex("0010000A000A"))
                                     << QList<bool> {false, true, false, true};
    QTest::newRow("short, every line twice") << QStringList {"--ack", "short", "--double-ack", "1"}
                                             << sealed(hex("0010")) << QList<bool> {true, true, true, true};
}

void TstSimGateway::configLineAcknowledgements()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, ack);
    QFETCH(QList<bool>, twice);
    SimOptions options;
    QString error;
    // The program name goes first, as in a real argv, so the parser sees the options exactly as
    // the simulator would receive them.
    QVERIFY2(parseSimOptions(QStringList {"korvex-sim"} + arguments, options, error), qPrintable(error));
    SimGateway gateway(options.gateway);
    QList<bool> seen;
    for (quint16 line = 0; line < 4; ++line) {
        const SimAnswer answer = gateway.handleRequest(line == 0 ? headerLine(3) : configLine(line, 0x11), 115200);
        seen << answer.twice;
        if (line == 1)
            QCOMPARE(answer.reply, ack);
    }
    QCOMPARE(seen, twice);
    // Double or short acknowledgements do not keep the data file from completing.
    QVERIFY(gateway.configComplete());
}

void TstSimGateway::configLineFaultsAnswerWithExceptions_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("register not on a line")
        << sealed(hex("00100005000A14") + QByteArray(20, '\0')) << sealed(hex("009002"));
    // Line i goes to register i x 10 modulo 65536: line 6554's register wraps to 4, not on a line.
    QTest::newRow("line 6554, its register wrapped") << configLine(6554, 0x11) << sealed(hex("009002"));
    // Exception replies follow Modbus: the function code with its top bit set (0x10 becomes 0x90,
    // 0x03 becomes 0x83), then the code, which is 2 for a bad address, 3 for a bad quantity and 1
    // for an unknown function.
    QTest::newRow("quantity not 10") << sealed(hex("0010000000091400") + QByteArray(19, '\0')) << sealed(hex("009003"));
    QTest::newRow("unknown function") << sealed(hex("0003FFFF0001")) << sealed(hex("008301"));
    QTest::newRow("probe of another register") << sealed(hex("000400000001")) << sealed(hex("008402"));
}

void TstSimGateway::configLineFaultsAnswerWithExceptions()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    // The gateway's own rate is 115200, the rate every row is sent at, so the probe-function row
    // is heard too; an empty configLines shows that no refused request stored a line.
    SimGateway gateway(gatewaySetup(115200));
    QCOMPARE(gateway.handleRequest(request, 115200).reply, reply);
    QVERIFY(gateway.configLines().isEmpty());
}

void TstSimGateway::discoveryRepliesCarryTheDevice_data()
{
    // Spec fields, in order: Neuron ID, Program ID, domain, subnet, node, node state; `configured`
    // is what isNodeConfigured makes of that state.
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("domainText");
    QTest::addColumn<QString>("subnet");
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("configured");
    QTest::newRow("3-byte domain, unconfigured") << "000102030405,0123456789ABCDEF,A1B2C3,17,99,2"
                                                 << "A1B2C3"
                                                 << "17"
                                                 << "99" << false;
    QTest::newRow("1-byte domain, configured") << "000102030405,01:23:45:67:89:AB:CD:EF,2C,1,127,0x04"
                                               << "2C"
                                               << "1"
                                               << "127" << true;
    // An empty domain field is accepted and reads back as FFFFFFFFFFFF.
    QTest::newRow("no domain") << "000102030405,0123456789ABCDEF,,255,0,6"
                               << "FFFFFFFFFFFF"
                               << "255"
                               << "0" << true;
}

void TstSimGateway::discoveryRepliesCarryTheDevice()
{
    QFETCH(QString, spec);
    QFETCH(QString, domainText);
    QFETCH(QString, subnet);
    QFETCH(QString, node);
    QFETCH(bool, configured);
    // Only the spec's device is added, so the hand-written frames below address it alone.
    SimGatewaySetup setup;
    setup.devices.append(device(spec.toLatin1().constData()));
    SimGateway gateway(setup);

    // The service-pin message is produced without a request and carries the Neuron ID at offset 3
    // and the Program ID at offset 9.
    const QByteArray pin = gateway.servicePinMessage();
    QVERIFY(checkFrame(pin));
    QCOMPARE(quint8(pin[1]), Fn::ServicePin);
    QCOMPARE(neuronIdText(bytes(pin, 3)), QStringLiteral("000102030405"));
    QCOMPARE(programIdText(bytes(pin, 9)), QStringLiteral("01:23:45:67:89:AB:CD:EF"));

    // Query Domain exactly as the protocol spells it for this Neuron ID.
    const QByteArray domain = gateway.handleRequest(hex("006A0700010203040500DD87"), 115200).reply;
    QCOMPARE(quint8(domain[1]), Fn::QueryDomainAnswer);
    // In the domain reply the domain bytes start at 3, their length is byte 11, the subnet is byte
    // 9 and the node is byte 10.
    QCOMPARE(domainIdText(bytes(domain, 3), quint8(domain[11])), domainText);
    QCOMPARE(subnetText(quint8(domain[9])), subnet);
    QCOMPARE(nodeText(quint8(domain[10])), node);

    // Written out byte by byte like the Query Domain frame above, so these checks do not rest on
    // buildLonRequest.
    const QByteArray status = gateway.handleRequest(hex("005106000102030405A6BB"), 115200).reply;
    QCOMPARE(quint8(status[1]), Fn::QueryStatusAnswer);
    QCOMPARE(isNodeConfigured(quint8(status[14])), configured);
}

void TstSimGateway::commissioningConfiguresTheDevice()
{
    // The device starts unconfigured (state 2, as the first discovery row shows), and the three
    // requests run in commissioning order: write memory, change state, set online.
    SimGateway gateway(gatewaySetup());
    const char *id = "000102030405";
    QCOMPARE(quint8(gateway.handleRequest(lonRequest(LonOp::WriteMemory, id), 115200).reply[1]), Fn::WriteMemoryAnswer);
    QCOMPARE(quint8(gateway.handleRequest(lonRequest(LonOp::ChangeState, id), 115200).reply[1]), Fn::SetNodeModeAnswer);
    // The set-online request is answered with function 0: a 44 would make the tool send it again.
    QCOMPARE(quint8(gateway.handleRequest(lonRequest(LonOp::SetOnline, id), 115200).reply[1]), Fn::SetOnlineAnswer);
    QVERIFY(isNodeConfigured(gateway.devices().first().state));
    QVERIFY(gateway.devices().first().online);
    // The change must also show on the line, through the status byte at offset 14, and not only in
    // devices().
    const QByteArray status = gateway.handleRequest(lonRequest(LonOp::QueryStatus, id), 115200).reply;
    QVERIFY(isNodeConfigured(quint8(status[14])));
}

void TstSimGateway::unknownNeuronIdGetsNoReply()
{
    SimGateway gateway(gatewaySetup());
    // Sent at the service rate, the request is heard and counted, but no device matches, so the
    // tool gets silence and will time out.
    const SimAnswer answer = gateway.handleRequest(lonRequest(LonOp::QueryDomain, "FFEEDDCCBBAA"), 115200);
    QVERIFY(answer.heard);
    QVERIFY(answer.reply.isEmpty());
}

void TstSimGateway::requestLength_data()
{
    // requestLength reports how many bytes the whole request needs, given what has arrived: 0
    // means more bytes are needed to tell, and -1 means an unknown function.
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<int>("length");
    QTest::newRow("one byte") << hex("00") << 0;
    QTest::newRow("probe") << hex("0004") << 8;
    QTest::newRow("restart") << hex("007E") << 4;
    QTest::newRow("config line, count unknown yet") << hex("00100000000A") << 0;
    // The byte count 0x14 (20) follows 7 header bytes, so 7 + 20 + 2 CRC bytes = 29; likewise the
    // write-registers row below gives 7 + 4 + 2 = 13.
    QTest::newRow("config line") << hex("00100000000A14") << 29;
    QTest::newRow("query domain") << hex("006A07") << 12;
    // The third byte sets these lengths: 7 gives 12 and 0x0C (12) gives 17, each that byte plus 5.
    QTest::newRow("write memory") << hex("006E0C") << 17;
    QTest::newRow("Modbus read holding registers") << hex("0103") << 8;
    QTest::newRow("Modbus write one register") << hex("0106") << 8;
    QTest::newRow("Modbus write registers") << hex("01100010000204") << 13;
    QTest::newRow("unknown function") << hex("0005") << -1;
}

void TstSimGateway::requestLength()
{
    QFETCH(QByteArray, pending);
    QFETCH(int, length);
    // The `::` prefix reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::requestLength(pending), length);
}

void TstSimGateway::dropIgnoresEveryNthRequest()
{
    SimGatewaySetup setup = gatewaySetup(115200);
    setup.faults.drop = 3;
    SimGateway gateway(setup);
    QList<bool> answered;
    for (int i = 0; i < 7; ++i)
        answered << !gateway.handleRequest(configLine(quint16(i), 1), 115200).reply.isEmpty();
    QCOMPARE(answered, (QList<bool> {true, true, false, true, true, false, true}));
    // A dropped line was never taken.
    QVERIFY(!gateway.configLines().contains(2));
}

void TstSimGateway::corruptBreaksEveryNthReply()
{
    SimGatewaySetup setup = gatewaySetup(115200);
    // corrupt = 2 breaks the frame check of every second reply, the 2nd and the 4th.
    setup.faults.corrupt = 2;
    SimGateway gateway(setup);
    QList<bool> sound;
    for (int i = 0; i < 4; ++i)
        sound << checkFrame(gateway.handleRequest(hex("007E8190"), 115200).reply);
    QCOMPARE(sound, (QList<bool> {true, false, true, false}));
}

void TstSimGateway::exceptionAnswersAllButTheProbe()
{
    SimGatewaySetup setup = gatewaySetup(9600);
    // Here `exception` is the code sent back (options refuse 256, so it fits a byte), and the
    // probe is exempt, so a tool can still find the gateway.
    setup.faults.exception = 2;
    SimGateway gateway(setup);
    QCOMPARE(quint8(gateway.handleRequest(hex("0004FFFF0001303F"), 9600).reply[1]), Fn::ReadInputRegisters);
    QCOMPARE(gateway.handleRequest(configLine(0, 0), 115200).reply, sealed(hex("009002")));
    QCOMPARE(gateway.handleRequest(lonRequest(LonOp::SetOnline, "000102030405"), 115200).reply, sealed(hex("00EC02")));
    // The refused configuration line is not stored.
    QVERIFY(gateway.configLines().isEmpty());
}

void TstSimGateway::lateWaitsPastTheToolsTimeout_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("baud");
    // toolTimeout is the wait, in ms, that the delayed reply must outlast for each kind of
    // request.
    QTest::addColumn<int>("toolTimeout");
    QTest::newRow("probe at 1200") << hex("0004FFFF0001303F") << 1200 << 400;
    QTest::newRow("configuration line") << configLine(0, 0) << 115200 << 100;
    QTest::newRow("write memory while commissioning")
        << lonRequest(LonOp::WriteMemory, "000102030405") << 115200 << 1000;
}

void TstSimGateway::lateWaitsPastTheToolsTimeout()
{
    QFETCH(QByteArray, request);
    QFETCH(int, baud);
    QFETCH(int, toolTimeout);
    SimGatewaySetup setup = gatewaySetup(baud);
    // late = 2 delays every second request, so the first answer has no delay and the second does.
    setup.faults.late = 2;
    SimGateway gateway(setup);
    // The delay is reported in delayMs rather than waited out, so the caller schedules the reply
    // itself (SimLine adds it to its push time).
    QCOMPARE(gateway.handleRequest(request, baud).delayMs, 0);
    const SimAnswer late = gateway.handleRequest(request, baud);
    // A late reply is still sent, only after the tool has given up.
    QVERIFY(!late.reply.isEmpty());
    QVERIFY2(late.delayMs > toolTimeout, qPrintable(QString::number(late.delayMs)));
}

void TstSimGateway::unplugMarksTheNthRequest()
{
    SimGatewaySetup setup = gatewaySetup(115200);
    // unplugAfter = 2 marks the second heard request as the last before the unplug.
    setup.faults.unplugAfter = 2;
    SimGateway gateway(setup);
    QVERIFY(!gateway.handleRequest(hex("007E8190"), 115200).lastBeforeUnplug);
    // A probe at 9600 does not reach a gateway running at 115200, so it is not counted and the
    // next restart is the second heard request.
    QVERIFY(!gateway.handleRequest(hex("0004FFFF0001303F"), 9600).heard); // not heard: not counted
    QVERIFY(gateway.handleRequest(hex("007E8190"), 115200).lastBeforeUnplug);
}

void TstSimGateway::deviceSpec_data()
{
    // An empty error means the spec must parse; otherwise parsing fails and the message must
    // contain the given text.
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("error");
    QTest::newRow("good") << "04A1B2C3D4E5,9FFFFF0500040401,2C,1,5,2"
                          << "";
    QTest::newRow("six-byte domain, hex state") << "04a1b2c3d4e5,9F:FF:FF:05:00:04:04:01,112233445566,255,127,0x0c"
                                                << "";
    QTest::newRow("too few fields") << "04A1B2C3D4E5,9FFFFF0500040401,2C,1,5"
                                    << "expected NEURONID";
    QTest::newRow("short Neuron ID") << "04A1B2C3D4,9FFFFF0500040401,2C,1,5,2"
                                     << "Neuron ID";
    QTest::newRow("non-hex Program ID") << "04A1B2C3D4E5,9FFFFF05000404G1,2C,1,5,2"
                                        << "Program ID";
    QTest::newRow("odd domain") << "04A1B2C3D4E5,9FFFFF0500040401,2C3,1,5,2"
                                << "domain ID";
    QTest::newRow("domain too long") << "04A1B2C3D4E5,9FFFFF0500040401,11223344556677,1,5,2"
                                     << "domain ID";
    QTest::newRow("subnet 256") << "04A1B2C3D4E5,9FFFFF0500040401,2C,256,5,2"
                                << "subnet";
    QTest::newRow("node 128") << "04A1B2C3D4E5,9FFFFF0500040401,2C,1,128,2"
                              << "node";
    QTest::newRow("state not a number") << "04A1B2C3D4E5,9FFFFF0500040401,2C,1,5,x"
                                        << "node state";
}

void TstSimGateway::deviceSpec()
{
    QFETCH(QString, spec);
    QFETCH(QString, error);
    SimDevice device;
    QString message;
    QCOMPARE(parseSimDevice(spec, device, message), error.isEmpty());
    // contains("") is true, so for good rows only the return value is checked.
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TstSimGateway::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    // `error` is a substring the message must contain; unknown options come back quoted.
    QTest::addColumn<QString>("error");
    QTest::newRow("defaults") << QStringList {} << "";
    QTest::newRow("everything") << QStringList {"--baud",
                                                "1200",
                                                "--firmware",
                                                "2.15",
                                                "--drop",
                                                "3",
                                                "--corrupt",
                                                "4",
                                                "--exception",
                                                "2",
                                                "--split",
                                                "--late",
                                                "5",
                                                "--noise",
                                                "--unplug-after",
                                                "6",
                                                "--service-pin-after",
                                                "0",
                                                "--ack",
                                                "short",
                                                "--double-ack",
                                                "7",
                                                "--chatter",
                                                "60"}
                                << "";
    QTest::newRow("baud zero") << QStringList {"--baud", "0"} << "--baud";
    QTest::newRow("firmware without minor") << QStringList {"--firmware", "1"} << "--firmware";
    QTest::newRow("firmware nibble overflow") << QStringList {"--firmware", "16.0"} << "--firmware";
    QTest::newRow("drop not a number") << QStringList {"--drop", "x"} << "--drop";
    QTest::newRow("exception 256") << QStringList {"--exception", "256"} << "--exception";
    QTest::newRow("bad device") << QStringList {"--device", "1,2"} << "--device";
    QTest::newRow("unknown ack mode") << QStringList {"--ack", "long"} << "--ack";
    QTest::newRow("double-ack zero") << QStringList {"--double-ack", "0"} << "--double-ack";
    QTest::newRow("chatter not a number") << QStringList {"--chatter", "often"} << "--chatter";
    QTest::newRow("stray argument") << QStringList {"extra"} << "unexpected";
    QTest::newRow("unknown option") << QStringList {"--bogus"} << "'--bogus'";
    QTest::newRow("unknown short option") << QStringList {"-q"} << "'-q'";
}

void TstSimGateway::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    SimOptions options;
    QString message;
    QCOMPARE(parseSimOptions(QStringList {"korvex-sim"} + arguments, options, message), error.isEmpty());
    QVERIFY2(message.contains(error), qPrintable(message));
    // Parsed values are checked only for the rows tagged here; the other rows test just success
    // and the message.
    if (QTest::currentDataTag() == QLatin1String("defaults")) {
        QCOMPARE(options.gateway.baud, 9600);
        QCOMPARE(options.gateway.serviceBaud, 115200);
        QCOMPARE(options.gateway.version, quint8(0x12));
        QCOMPARE(options.gateway.faults.exception, -1);
    } else if (QTest::currentDataTag() == QLatin1String("everything")) {
        QCOMPARE(options.gateway.version, quint8(0x2F));
        QCOMPARE(options.gateway.faults.late, 5);
        QVERIFY(options.gateway.faults.split && options.gateway.faults.noise);
        QCOMPARE(options.servicePinAfterMs, 0);
        QVERIFY(options.gateway.faults.shortAck);
        QCOMPARE(options.gateway.faults.doubleAck, 7);
        QCOMPARE(options.gateway.faults.chatterMs, 60);
    } else if (QTest::currentDataTag() == QLatin1String("defaults")) {
        QVERIFY(!options.gateway.faults.shortAck);
        QCOMPARE(options.gateway.faults.chatterMs, 0);
    }
}

// Runs the test class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstSimGateway)
#include "tst_sim_gateway.moc"
