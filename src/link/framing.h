#pragma once

// Framing of the gateway's serial protocol: Modbus RTU frames (address byte, function byte, data,
// CRC-16 low byte first) that also carry LonWorks network-management messages. Pure functions on
// byte buffers; the link engine and the gateway simulator both use them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace Frame {
constexpr int BufferSize = 32;      // transmit and receive buffer
constexpr int LineSize = 20;        // one configuration data file line
constexpr int HighestReadByte = 16; // no reply is read beyond this byte
constexpr int CrcSize = 2;
constexpr quint8 Address = 0; // every frame, both directions
} // namespace Frame

// Function bytes of the frames on the line.
namespace Fn {
constexpr quint8 ReadInputRegisters = 4;      // version probe and its answer
constexpr quint8 WriteMultipleRegisters = 16; // configuration line and its acknowledgement
constexpr quint8 SetOnlineAnswer = 0;         // success answer to the set-online request
constexpr quint8 QueryDomainAnswer = 42;
constexpr quint8 SetNodeModeAnswer = 44;
constexpr quint8 WriteMemoryAnswer = 46;
constexpr quint8 QueryStatusAnswer = 49;
constexpr quint8 QueryStatus = 81;
constexpr quint8 QueryDomain = 106;
constexpr quint8 SetNodeMode = 108;
constexpr quint8 WriteMemory = 110;
constexpr quint8 Restart = 126;
constexpr quint8 ServicePin = 127;
constexpr int ExceptionFlag = 128; // exception reply = request function + 128
} // namespace Fn

// Operation codes accepted by buildLonRequest: the function code, except SetOnline (function 108).
namespace LonOp {
constexpr quint8 SetOnline = 4;
constexpr quint8 QueryStatus = 81;
constexpr quint8 QueryDomain = 106;
constexpr quint8 ChangeState = 108; // set node mode: change state to configured
constexpr quint8 WriteMemory = 110;
} // namespace LonOp

using NeuronId = std::array<quint8, 6>;

// A transmit or receive buffer: 32 bytes and an 8-bit length.
struct FrameBuffer
{
    std::array<quint8, Frame::BufferSize> data {};
    quint8 length = 0;

    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(data.data()), length); }
};

// Modbus RTU CRC-16 (init 0xFFFF, reflected polynomial 0xA001), table method. The low byte of the
// result goes on the wire first.
quint16 modbusCrc16(const quint8 *data, quint8 length);
quint16 modbusCrc16(QByteArrayView bytes); // bytes.size() <= 255
quint16 swapBytes16(quint16 value);
// Appends the CRC of frame, low byte first (the simulator builds its replies with it).
void appendCrc(QByteArray &frame);

// The two constant requests.
const QByteArray &versionProbe();   // 00 04 FF FF 00 01 30 3F
const QByteArray &restartRequest(); // 00 7E 81 90

// Fills tx with the LON request of opCode (4, 81, 106, 108 or 110) addressed to neuronId, CRC
// included. Any other code leaves tx unchanged and returns false.
bool buildLonRequest(FrameBuffer &tx, quint8 opCode, const NeuronId &neuronId);
// Fills tx with configuration line lineIndex (write multiple registers at lineIndex * 10).
void buildConfigLine(FrameBuffer &tx, quint16 lineIndex, const quint8 *line20);
// Register a configuration line is written to: lineIndex * 10, modulo 65536.
quint16 configLineRegister(quint16 lineIndex);

// True when the last two bytes, low byte first, are the CRC of the bytes before them. Fewer than
// two bytes fail.
bool checkFrame(const quint8 *data, quint8 count);
bool checkFrame(QByteArrayView frame);

// Where a block that fails the check splits into two whole frames, each addressed 0 with a good CRC:
// two replies sent less than 20 ms apart (a slow gateway answering a request and then its repeat)
// arrive as one block. 0 when there is no such split.
qsizetype joinedRepliesSplit(QByteArrayView block);

// Shortest reply of a kind that may be read: its highest byte read plus the CRC. 0 when the
// function is none the link understands. Exception replies: ExceptionReplyMinLength.
int minimumReplyLength(quint8 function);
constexpr int ExceptionReplyMinLength = 5; // byte 2 + CRC
// A write-multiple-registers reply this long echoes its start register in bytes 2-3.
constexpr int ConfigAckEchoLength = 8;

// --- Text forms of reply fields ---
QString neuronIdText(const quint8 *bytes6);                // 12 upper-case hex digits
QString programIdText(const quint8 *bytes8);               // "01:23:45:67:89:AB:CD:EF"
QString domainIdText(const quint8 *bytes6, quint8 length); // 2 x length digits, or "FFFFFFFFFFFF"
QString subnetText(quint8 subnet);                         // decimal
QString nodeText(quint8 nodeByte);                         // low 7 bits, decimal
QString versionText(quint8 versionByte);                   // "1.2" for 0x12
bool isNodeConfigured(quint8 state);                       // (state & 0x0C) == 0x04
// "" for 0, the Modbus names for 1..8, "UNKNOWN_EXCEPTION_<code>" above.
QString exceptionName(quint8 code);

// Pairs of hex digits (either case) fill neuronId in order; stops at the first non-hex character,
// leaving the remaining bytes as they were. Returns the number of whole bytes written.
int neuronIdFromText(const QString &text, NeuronId &neuronId);
// True when text is exactly 12 hexadecimal digits.
bool isFullNeuronIdText(const QString &text);

// Search rates, fastest first: 115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200.
const QList<qint32> &searchBaudRates();
constexpr int SearchBaudCount = 8;
// Reply timeout at a search index: 100 ms down to 4800 baud, 200 at 2400, 400 at 1200.
int replyTimeoutMs(int baudIndex);

// Big-endian bytes 11-12 of line 0: the number of record lines that follow it.
quint16 configRecordCount(const quint8 *line0);
