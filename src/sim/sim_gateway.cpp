#include "sim_gateway.h"

#include "link/modbus_master.h"
#include "link/modbus_rtu.h"

namespace {

constexpr int kLateMarginMs = 50;
constexpr quint16 kProbeRegister = 0xFFFF;
constexpr int kConfigRegisters = 10;
constexpr quint8 kModeOffline = 0, kModeOnline = 1, kModeChangeState = 3;

// Big-endian: bytes 0x00 0x0A at at and at+1 give 10. The caller must make sure at+1 is inside the
// frame.
quint16 word(const QByteArray &frame, int at)
{
    return quint16(quint8(frame[at]) << 8 | quint8(frame[at + 1]));
}

// Takes its own copy of the frame, appends the CRC and returns it.
QByteArray sealed(QByteArray frame)
{
    appendCrc(frame);
    return frame;
}

QByteArray header(quint8 function)
{
    QByteArray frame;
    frame.append(char(Frame::Address));
    frame.append(char(function));
    return frame;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

// The reply carries the request's function code plus Fn::ExceptionFlag, followed by a single code
// byte.
QByteArray exceptionReply(quint8 function, quint8 code)
{
    QByteArray frame = header(quint8(function + Fn::ExceptionFlag));
    frame.append(char(code));
    return sealed(frame);
}

// Returns 0 while too few bytes are buffered to know the length, -1 for a function code the
// gateway does not take, and otherwise the whole length including the CRC.
int requestLength(const QByteArray &pending)
{
    if (pending.size() < 2)
        return 0;
    switch (quint8(pending[1])) {
    case Fn::ReadInputRegisters:
    case quint8(ModbusRtu::Function::ReadHolding):
    case quint8(ModbusRtu::Function::WriteSingle):
        return 8;
    case Fn::Restart:
        return 4;
    case Fn::WriteMultipleRegisters:
        // The byte count sits at index 6. For example, a count of 20 gives 7 + 20 +
        // Frame::CrcSize.
        return pending.size() < 7 ? 0 : 7 + quint8(pending[6]) + Frame::CrcSize;
    case Fn::QueryStatus:
    case Fn::QueryDomain:
    case Fn::SetNodeMode:
    case Fn::WriteMemory:
        // These LON functions carry their data length at index 2.
        return pending.size() < 3 ? 0 : 3 + quint8(pending[2]) + Frame::CrcSize;
    default:
        return -1;
    }
}

SimGateway::SimGateway(SimGatewaySetup setup)
    : m_setup(std::move(setup))
{
    // Always keeps at least one device, so LON requests have something to address.
    if (m_setup.devices.isEmpty())
        m_setup.devices.append(defaultSimDevice());
}

SimAnswer SimGateway::handleRequest(const QByteArray &frame, int baud, qint64 nowMs)
{
    SimAnswer result;
    // A frame shorter than 4 bytes counts as unsound without its CRC being checked.
    const bool sound = frame.size() >= 4 && checkFrame(frame);
    // A Modbus request to the gateway's slave address, in Slave mode, once it has a map.
    const bool modbus = sound && m_setup.map && !m_setup.map->isMaster()
        && m_setup.map->slaveAddress() != Frame::Address && quint8(frame[0]) == m_setup.map->slaveAddress();
    // A map whose slave address equals Frame::Address is not treated as Modbus, so frames to that
    // address always reach the configuration handling.
    if (!sound || (!modbus && quint8(frame[0]) != Frame::Address)) {
        result.note = QStringLiteral("garbage ignored: %1").arg(hex(frame));
        return result;
    }
    const quint8 function = quint8(frame[1]);
    const bool probe = !modbus && function == Fn::ReadInputRegisters;
    // The version probe is heard at m_setup.baud, other configuration functions at serviceBaud,
    // and Modbus requests at the map's rate. For example, a probe at 9600 while m_setup.baud is
    // 19200 gets only a note: no reply, and it is not counted.
    const int listensAt = modbus ? m_setup.map->baudRate() : probe ? m_setup.baud : m_setup.serviceBaud;
    if (baud != listensAt) {
        result.note =
            QStringLiteral("function %1 at %2 baud not heard (listening at %3)").arg(function).arg(baud).arg(listensAt);
        return result;
    }
    result.heard = true;
    // Only heard requests are numbered, starting at 1. The drop, unplug and late faults count
    // against this number.
    const int number = ++m_requests;
    const SimFaults &faults = m_setup.faults;
    result.lastBeforeUnplug = faults.unplugAfter > 0 && number == faults.unplugAfter;
    // With drop = 3, requests 3, 6, 9 and so on get no reply at all.
    if (faults.drop > 0 && number % faults.drop == 0) {
        result.note = QStringLiteral("request %1 (function %2) dropped").arg(number).arg(function);
        return result;
    }
    if (modbus) {
        result.reply = m_setup.map->answer(frame, nowMs);
        result.note = QStringLiteral("Modbus request %1 (function %2, register %3)")
                          .arg(number)
                          .arg(function)
                          .arg(word(frame, 2));
    } else if (faults.exception >= 0 && !probe) {
        result.reply = exceptionReply(function, quint8(faults.exception));
        result.note =
            QStringLiteral("request %1 (function %2): exception %3").arg(number).arg(function).arg(faults.exception);
    } else {
        result.reply = answer(frame, result);
        if (result.note.isEmpty())
            result.note = QStringLiteral("request %1 (function %2)").arg(number).arg(function);
    }
    // An empty reply, for example to an unknown LON device, skips the corrupt and late faults and
    // does not advance m_replies.
    if (result.reply.isEmpty())
        return result;
    // m_replies counts only replies that are sent, apart from the request count. Inverting the
    // last byte always breaks the CRC.
    if (faults.corrupt > 0 && ++m_replies % faults.corrupt == 0) {
        result.reply[result.reply.size() - 1] = char(quint8(result.reply.back()) ^ 0xFF);
        result.note += QStringLiteral(", CRC broken");
    }
    if (faults.late > 0 && number % faults.late == 0) {
        // After the wait of the tool's side that asked: the configuration link's, or a Modbus master's.
        result.delayMs = (modbus ? kModbusReplyTimeoutMs : replyTimeoutMs(function, baud)) + kLateMarginMs;
        result.note += QStringLiteral(", answered %1 ms late").arg(result.delayMs);
    }
    return result;
}

QByteArray SimGateway::answer(const QByteArray &frame, SimAnswer &result)
{
    const quint8 function = quint8(frame[1]);
    switch (function) {
    case Fn::ReadInputRegisters: {
        // The probe must read exactly one register, 0xFFFF; anything else gets exception 2.
        if (frame.size() != 8 || word(frame, 2) != kProbeRegister || word(frame, 4) != 1)
            return exceptionReply(function, 2);
        result.probeAnswered = true;
        result.note = QStringLiteral("version probe answered at %1 baud").arg(m_setup.baud);
        QByteArray reply = header(function);
        // The reply carries byte count 2, then the version as a 16-bit value with high byte 0.
        reply.append(char(2)).append(char(0)).append(char(m_setup.version));
        return sealed(reply);
    }
    case Fn::WriteMultipleRegisters:
        return answerConfigLine(frame, result);
    case Fn::Restart:
        result.restarted = true;
        result.note = QStringLiteral("restart");
        if (configComplete()) {
            // The gateway starts with the configuration it received: its Modbus side answers now.
            QString why;
            // The map is replaced only when the data file builds. On failure any earlier map
            // stays, and the reason goes into the note.
            if (auto map = SimModbusMap::fromDataFile(receivedConfig(), &why)) {
                m_setup.map = std::move(map);
                result.note += QStringLiteral(", answering Modbus at slave %1, %2 baud")
                                   .arg(m_setup.map->slaveAddress())
                                   .arg(m_setup.map->baudRate());
            } else {
                result.note += QStringLiteral(", configuration not used: %1").arg(why);
            }
        }
        return sealed(header(Fn::Restart));
    case Fn::QueryStatus:
    case Fn::QueryDomain:
    case Fn::SetNodeMode:
    case Fn::WriteMemory:
        return answerLon(frame, result);
    default:
        // An unknown function gets exception 1.
        return exceptionReply(function, 1);
    }
}

QByteArray SimGateway::answerConfigLine(const QByteArray &frame, SimAnswer &result)
{
    const quint8 function = quint8(frame[1]);
    // Only a single line of Frame::LineSize bytes, written as 10 registers with a matching byte
    // count, is accepted; anything else gets exception 3.
    if (frame.size() != 9 + Frame::LineSize || word(frame, 4) != kConfigRegisters
        || quint8(frame[6]) != Frame::LineSize)
        return exceptionReply(function, 3);
    const quint16 start = word(frame, 2);
    // A register that wrapped past 65535 (the tool's line 6554 on) is seldom on a line: refused. One
    // that is (lines 32768 to 39321) is kept as the line it names, over what was there.
    if (start % kConfigRegisters != 0)
        return exceptionReply(function, 2);
    const int index = start / kConfigRegisters;
    m_lines.insert(index, frame.mid(7, Frame::LineSize));
    result.configComplete = configComplete();
    result.note = QStringLiteral("configuration line %1").arg(index);
    const SimFaults &faults = m_setup.faults;
    ++m_configLines;
    // doubleAck counts configuration lines only, not all requests. With doubleAck = 2, every
    // second line is acknowledged twice.
    if (faults.doubleAck > 0 && m_configLines % faults.doubleAck == 0) {
        result.twice = true;
        result.note += QStringLiteral(", acknowledged twice");
    }
    // A gateway may acknowledge without echoing the start register and quantity.
    return sealed(faults.shortAck ? header(Fn::WriteMultipleRegisters) : frame.left(6));
}

QByteArray SimGateway::answerLon(const QByteArray &frame, SimAnswer &result)
{
    const quint8 function = quint8(frame[1]);
    const int dataLength = quint8(frame[2]);
    // The first 6 data bytes must hold the target Neuron ID, and the frame must be exactly as long
    // as its length byte says.
    if (dataLength < 6 || frame.size() != 3 + dataLength + Frame::CrcSize)
        return exceptionReply(function, 3);
    const QString target = neuronIdText(reinterpret_cast<const quint8 *>(frame.constData() + 3));
    const int index = deviceIndex(target);
    if (index < 0) {
        // Nobody on the LON network answers: the gateway has nothing to send back.
        result.note = QStringLiteral("no device %1 on the LON network").arg(target);
        return {};
    }
    SimDevice &device = m_setup.devices[index];
    // extra holds whatever follows the Neuron ID: the query selector, the mode bytes or the memory
    // data.
    const QByteArray extra = frame.mid(9, dataLength - 6);
    switch (function) {
    case Fn::QueryStatus: {
        QByteArray reply = header(Fn::QueryStatusAnswer);
        // 15 is the number of data bytes that follow: 10 counters, then reset cause, state,
        // firmware, error log and model.
        reply.append(char(15));
        reply.append(QByteArray(10, '\0')); // error and message counters, bytes 3-12
        reply.append(char(0x01));           // reset cause: power-up
        reply.append(char(device.state));   // byte 14
        reply.append(char(0x0E));           // firmware version
        reply.append(char(0x00));           // error log
        reply.append(char(0x08));           // model number
        result.note = QStringLiteral("status of %1: state 0x%2").arg(target).arg(device.state, 2, 16, QLatin1Char('0'));
        return sealed(reply);
    }
    case Fn::QueryDomain: {
        if (extra.size() != 1 || extra[0] != '\0')
            return exceptionReply(function, 2);
        QByteArray reply = header(Fn::QueryDomainAnswer);
        reply.append(char(15));
        // The domain ID is padded with zeros to 6 bytes, so 2C becomes 2C 00 00 00 00 00; the
        // length byte after node gives its real size. The 6 + 1 + 1 + 1 + 6 bytes add up to the 15
        // announced.
        reply.append(device.domainId.leftJustified(6, '\0', true));
        reply.append(char(device.subnet));
        reply.append(char(device.node | 0x80)); // the top bit marks a domain that is not a clone
        reply.append(char(device.domainId.size()));
        reply.append(QByteArray(6, char(0xFF))); // authentication key
        result.note = QStringLiteral("domain of %1").arg(target);
        return sealed(reply);
    }
    case Fn::SetNodeMode: {
        // No mode byte is mapped to 0xFF, which matches no mode and so falls through to exception
        // 3.
        const quint8 mode = extra.isEmpty() ? 0xFF : quint8(extra[0]);
        // A state change needs mode 3 plus exactly one state byte. Online and offline need the
        // mode byte alone.
        if (mode == kModeChangeState && extra.size() == 2) {
            device.state = quint8(extra[1]);
            result.note =
                QStringLiteral("%1 changed to state 0x%2").arg(target).arg(device.state, 2, 16, QLatin1Char('0'));
            return sealed(header(Fn::SetNodeModeAnswer));
        }
        if ((mode == kModeOnline || mode == kModeOffline) && extra.size() == 1) {
            device.online = mode == kModeOnline;
            result.note = QStringLiteral("%1 set %2")
                              .arg(target, device.online ? QStringLiteral("online") : QStringLiteral("offline"));
            return sealed(header(Fn::SetOnlineAnswer));
        }
        return exceptionReply(function, 3);
    }
    // The write is acknowledged and noted, but the device keeps none of the data.
    case Fn::WriteMemory:
        result.note = QStringLiteral("memory of %1 written: %2").arg(target, hex(extra));
        return sealed(header(Fn::WriteMemoryAnswer));
    }
    // Reached only for a function outside these four; the gateway then sends nothing.
    return {};
}

// The probe's timeout follows the position of baud in searchBaudRates, and a rate that is not in
// the list uses the first position's timeout. ::replyTimeoutMs names the free function, not this
// member.
int SimGateway::replyTimeoutMs(quint8 function, int baud) const
{
    if (function == Fn::WriteMemory || function == Fn::SetNodeMode)
        return 1000; // commissioning waits longer
    if (function == Fn::ReadInputRegisters) {
        const int index = int(searchBaudRates().indexOf(baud));
        return ::replyTimeoutMs(index < 0 ? 0 : index);
    }
    return ::replyTimeoutMs(0);
}

QByteArray SimGateway::servicePinMessage(int index) const
{
    const SimDevice &device = m_setup.devices.at(index);
    QByteArray frame = header(Fn::ServicePin);
    // 14 is 6 Neuron ID bytes plus 8 Program ID bytes.
    frame.append(char(14));
    frame.append(reinterpret_cast<const char *>(device.neuronId.data()), 6);
    frame.append(reinterpret_cast<const char *>(device.programId.data()), 8);
    return sealed(frame);
}

int SimGateway::deviceIndex(const QString &wanted) const
{
    for (int i = 0; i < m_setup.devices.size(); ++i) {
        // Compared as text without regard to case, so hex digits in either case find the same
        // device.
        if (neuronIdText(m_setup.devices[i].neuronId.data()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QByteArray SimGateway::receivedConfig() const
{
    QByteArray bytes;
    // Joins every stored line, including any with an index beyond the record count.
    for (const QByteArray &line : m_lines)
        bytes += line;
    return bytes;
}

bool SimGateway::configComplete() const
{
    const auto header = m_lines.constFind(0);
    if (header == m_lines.cend())
        return false;
    const int lines = configRecordCount(reinterpret_cast<const quint8 *>(header->constData())) + 1;
    if (m_lines.size() < lines)
        return false;
    for (int i = 0; i < lines; ++i) {
        if (!m_lines.contains(i))
            return false;
    }
    return true;
}
