/*
 * Builds, checks and reads the Modbus RTU frames of the gateway link, using byte buffers and no
 * state beyond constant tables. modbusCrc16 works from two CRC tables computed at compile time,
 * and putCrc, appendCrc and checkFrame all put the CRC low byte first. The builders fill a
 * FrameBuffer and finish through putCrc, which also sets its length. On receipt, checkFrame,
 * joinedRepliesSplit and minimumReplyLength decide whether a block can be read. The text helpers
 * then turn the read reply fields into display strings.
 */
#include "link/framing.h"

#include "build/data_file.h"

#include <QStringList>

namespace {

// The two 256-entry tables of the Modbus RTU table method, one per CRC byte: for each index, the
// low and the high byte of eight reflected shifts with polynomial 0xA001. Built at compile time.
constexpr quint16 reflectedRemainder(unsigned index)
{
    // Index 1 gives remainder 0xC0C1 after eight shifts, so its low byte 0xC1 goes into the first
    // table and its high byte 0xC0 into the second, as the static_assert checks.
    unsigned crc = index;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    return quint16(crc);
}

template<bool HighByte> constexpr std::array<quint8, 256> makeCrcTable()
{
    std::array<quint8, 256> table {};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = quint8(HighByte ? reflectedRemainder(i) >> 8 : reflectedRemainder(i) & 0xFF);
    return table;
}

// Named as in the Modbus reference CRC code: kCrcHi feeds the new low byte, kCrcLo the new high byte.
constexpr auto kCrcHi = makeCrcTable<false>();
constexpr auto kCrcLo = makeCrcTable<true>();
static_assert(kCrcHi[1] == 0xC1 && kCrcLo[1] == 0xC0 && kCrcHi[255] == 0x40 && kCrcLo[255] == 0x40);

// Computes the CRC over the first position bytes, writes it after them low byte first, and sets
// length to include it. The longest request, a configuration line, ends at 7 + 20 + 2 = 29 bytes,
// within the 32-byte buffer.
void putCrc(FrameBuffer &tx, int position)
{
    const quint16 crc = modbusCrc16(tx.data.data(), quint8(position));
    tx.data[position] = quint8(crc & 0xFF);
    tx.data[position + 1] = quint8(crc >> 8);
    tx.length = quint8(position + Frame::CrcSize);
}

const char kHexDigits[] = "0123456789ABCDEF";

// Two upper-case digits per byte, high nibble first: 0x3A gives "3A".
QString hexBytes(const quint8 *bytes, int count)
{
    QString text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        text += QLatin1Char(kHexDigits[bytes[i] >> 4]);
        text += QLatin1Char(kHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace

quint16 modbusCrc16(const quint8 *data, quint8 length)
{
    quint8 hi = 0xFF;
    quint8 lo = 0xFF;
    // With no bytes the loop does not run and the result is 0xFFFF.
    for (int i = 0; i < length; ++i) {
        const quint8 index = lo ^ data[i];
        lo = hi ^ kCrcHi[index];
        hi = kCrcLo[index];
    }
    return quint16(hi << 8 | lo);
}

quint16 modbusCrc16(QByteArrayView bytes)
{
    Q_ASSERT(bytes.size() <= 255);
    return modbusCrc16(reinterpret_cast<const quint8 *>(bytes.data()), quint8(bytes.size()));
}

quint16 swapBytes16(quint16 value)
{
    // The shift happens in int and the cast drops the bits above 16, so 0x1234 becomes 0x3412.
    return quint16((value << 8) | (value >> 8));
}

void appendCrc(QByteArray &frame)
{
    const quint16 crc = modbusCrc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

const QByteArray &versionProbe()
{
    // Built on the first call; later calls return the same object.
    static const QByteArray probe = QByteArray::fromHex("0004FFFF0001303F");
    return probe;
}

const QByteArray &restartRequest()
{
    static const QByteArray restart = QByteArray::fromHex("007E8190");
    return restart;
}

bool buildLonRequest(FrameBuffer &tx, quint8 opCode, const NeuronId &neuronId)
{
    quint8 function = 0;
    QByteArray extra;
    switch (opCode) {
    case LonOp::QueryStatus:
        function = Fn::QueryStatus;
        break;
    case LonOp::QueryDomain:
        function = Fn::QueryDomain;
        extra = QByteArray::fromHex("00");
        break;
    case LonOp::ChangeState:
        function = Fn::SetNodeMode;
        extra = QByteArray::fromHex("0304");
        break;
    case LonOp::SetOnline:
        function = Fn::SetNodeMode;
        extra = QByteArray::fromHex("01");
        break;
    case LonOp::WriteMemory:
        function = Fn::WriteMemory;
        extra = QByteArray::fromHex("030018010000");
        break;
    // Returns before any byte of tx is written, so an unknown code leaves tx as it was.
    default:
        return false;
    }
    tx.data[0] = Frame::Address;
    tx.data[1] = function;
    // Counts the bytes between this one and the CRC: the 6 Neuron ID bytes plus the extra bytes, 9
    // for SetOnline.
    tx.data[2] = quint8(neuronId.size() + extra.size());
    int pos = 3;
    for (quint8 b : neuronId)
        tx.data[pos++] = b;
    for (char b : std::as_const(extra))
        tx.data[pos++] = quint8(b);
    putCrc(tx, pos);
    return true;
}

quint16 configLineRegister(quint16 lineIndex)
{
    return quint16(quint32(lineIndex) * 10u);
}

void buildConfigLine(FrameBuffer &tx, quint16 lineIndex, const quint8 *line20)
{
    const quint16 reg = configLineRegister(lineIndex);
    tx.data[0] = Frame::Address;
    tx.data[1] = Fn::WriteMultipleRegisters;
    // Register high byte first, then a count of 10 registers carried in 20 data bytes.
    tx.data[2] = quint8(reg >> 8);
    tx.data[3] = quint8(reg & 0xFF);
    tx.data[4] = 0x00;
    tx.data[5] = 0x0A; // 10 registers
    tx.data[6] = Frame::LineSize;
    for (int i = 0; i < Frame::LineSize; ++i)
        tx.data[7 + i] = line20[i];
    putCrc(tx, 7 + Frame::LineSize);
}

bool checkFrame(const quint8 *data, quint8 count)
{
    // With exactly two bytes, n is 0 and the CRC of nothing is 0xFFFF, so only FF FF passes.
    if (count < Frame::CrcSize)
        return false;
    const quint8 n = quint8(count - Frame::CrcSize);
    const quint16 received = quint16(data[n] | (data[n + 1] << 8));
    return received == modbusCrc16(data, n);
}

bool checkFrame(QByteArrayView frame)
{
    // Longer views are rejected before the quint8 cast could wrap their size.
    if (frame.size() > 255)
        return false;
    return checkFrame(reinterpret_cast<const quint8 *>(frame.data()), quint8(frame.size()));
}

qsizetype joinedRepliesSplit(QByteArrayView block)
{
    constexpr qsizetype shortest = 2 + Frame::CrcSize; // address, function, CRC
    // Both parts must hold at least 4 bytes, so a 12-byte block tries splits at 4 through 8, and
    // any block under 8 bytes returns 0. The first split where both parts pass is returned.
    for (qsizetype at = shortest; at + shortest <= block.size(); ++at) {
        const QByteArrayView first = block.first(at), second = block.sliced(at);
        if (quint8(first[0]) == Frame::Address && quint8(second[0]) == Frame::Address && checkFrame(first)
            && checkFrame(second))
            return at;
    }
    return 0;
}

int minimumReplyLength(quint8 function)
{
    switch (function) {
    case Fn::ReadInputRegisters:
        // Each length is the index of the highest byte read, plus one, plus the CRC. For a status
        // answer that is 14 + 1 + 2 = 17.
        return 4 + 1 + Frame::CrcSize; // version in byte 4
    case Fn::ServicePin:
        return 16 + 1 + Frame::CrcSize; // Program ID ends at byte 16
    case Fn::QueryDomainAnswer:
        return 11 + 1 + Frame::CrcSize; // domain length in byte 11
    case Fn::QueryStatusAnswer:
        return 14 + 1 + Frame::CrcSize; // node state in byte 14
    case Fn::WriteMultipleRegisters:
    case Fn::WriteMemoryAnswer:
    case Fn::SetNodeModeAnswer:
    case Fn::SetOnlineAnswer:
    case Fn::Restart:
        return 1 + 1 + Frame::CrcSize; // the function byte alone
    default:
        return 0;
    }
}

QString neuronIdText(const quint8 *bytes6)
{
    return hexBytes(bytes6, 6);
}

QString programIdText(const quint8 *bytes8)
{
    QStringList pairs;
    for (int i = 0; i < 8; ++i)
        pairs << hexBytes(bytes8 + i, 1);
    return pairs.join(QLatin1Char(':'));
}

QString domainIdText(const quint8 *bytes6, quint8 length)
{
    // A length of 3 gives six digits from the first three bytes. A length of 0 or above 6 gives
    // twelve F digits.
    if (length < 1 || length > 6)
        return QStringLiteral("FFFFFFFFFFFF");
    return hexBytes(bytes6, length);
}

QString subnetText(quint8 subnet)
{
    return QString::number(subnet);
}

QString nodeText(quint8 nodeByte)
{
    // The top bit is dropped, so 0x85 reads as "5".
    return QString::number(nodeByte & 0x7F);
}

QString versionText(quint8 versionByte)
{
    // Each nibble is printed in decimal, so 0x1A reads as "1.10".
    return QString::number(versionByte >> 4) + QLatin1Char('.') + QString::number(versionByte & 0x0F);
}

bool isNodeConfigured(quint8 state)
{
    // Only bits 2 and 3 count: 0x04 and 0x05 are configured, 0x0C is not.
    return (state & 0x0C) == 0x04;
}

QString exceptionName(quint8 code)
{
    static const QStringList names = {
        QString(),
        QStringLiteral("ILLEGAL_FUNCTION"),
        QStringLiteral("ILLEGAL_DATA_ADDRESS"),
        QStringLiteral("ILLEGAL_DATA_VALUE"),
        QStringLiteral("SLAVE_DEVICE_FAILURE"),
        QStringLiteral("ACKNOWLEDGE"),
        QStringLiteral("SLAVE_DEVICE_BUSY"),
        QStringLiteral("NEGATIVE_ACKNOWLEDGE"),
        QStringLiteral("MEMORY_PARITY_ERROR"),
    };
    // Code 0 gives the empty first entry, and 9 gives "UNKNOWN_EXCEPTION_9".
    if (code < names.size())
        return names.at(code);
    return QStringLiteral("UNKNOWN_EXCEPTION_") + QString::number(code);
}

int neuronIdFromText(const QString &text, NeuronId &neuronId)
{
    int written = 0;
    // Stops after six bytes or when fewer than two characters remain, so in "ABCDE" the trailing
    // "E" is ignored and 2 is returned.
    for (int i = 0; written < int(neuronId.size()) && i + 1 < text.size(); i += 2) {
        const int hi = hexDigitValue(text.at(i));
        const int lo = hexDigitValue(text.at(i + 1));
        if (hi < 0 || lo < 0)
            break;
        neuronId[written++] = quint8(hi << 4 | lo);
    }
    return written;
}

bool isFullNeuronIdText(const QString &text)
{
    if (text.size() != 12)
        return false;
    for (QChar c : text) {
        if (hexDigitValue(c) < 0)
            return false;
    }
    return true;
}

const QList<qint32> &searchBaudRates()
{
    static const QList<qint32> rates = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200};
    return rates;
}

int replyTimeoutMs(int baudIndex)
{
    static constexpr int timeouts[SearchBaudCount] = {100, 100, 100, 100, 100, 100, 200, 400};
    // An index outside the table falls back to the first timeout, 100 ms.
    if (baudIndex < 0 || baudIndex >= SearchBaudCount)
        return timeouts[0];
    return timeouts[baudIndex];
}

quint16 configRecordCount(const quint8 *line0)
{
    // The high byte comes first, in the field at DataLine::RecordCount.
    return quint16(line0[DataLine::RecordCount] << 8 | line0[DataLine::RecordCount + 1]);
}
