#pragma once

// Modbus RTU requests the tool sends as a master to read and write a gateway's mapped points, and
// the check of each reply: pure functions on bytes. A frame is slave address, function, data and
// the CRC-16 low byte first; registers travel high byte first.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace ModbusRtu {

enum class Function : quint8 {
    ReadHolding = 3,
    ReadInput = 4,
    WriteSingle = 6,
    WriteMultiple = 16,
};

constexpr int MaxReadRegisters = 125;  // a read reply carries at most 250 data bytes
constexpr int MaxWriteRegisters = 123; // a write request carries at most 246
constexpr int MaxFrameBytes = 256;     // the longest RTU frame
constexpr quint8 IllegalDataAddress = 2;

struct Request
{
    quint8 slave = 1;
    Function function = Function::ReadHolding;
    quint16 address = 0;
    quint16 count = 1;     // registers to read or write (WriteSingle: 1)
    QList<quint16> values; // the registers written (WriteSingle, WriteMultiple)
};

// The request's frame, CRC included. Counts outside the function's limits are the caller's fault.
QByteArray encodeRequest(const Request &request);

// The length of the reply a request asks for, CRC included.
int replyLength(const Request &request);
constexpr int ExceptionReplyLength = 5;

// How long the reply now arriving will be, from its first bytes: the exception length once its
// function byte carries the exception flag, the normal length for the request's function; 0 while
// that cannot be told (fewer than two bytes, or a function byte that answers nothing asked).
int expectedLength(const Request &request, QByteArrayView received);

enum class ReplyFault : quint8 {
    None,
    TooShort,      // fewer bytes than any reply
    BadCrc,        // the CRC does not match: garbled on the line
    WrongSlave,    // another slave's address
    WrongFunction, // a function byte that answers something else
    WrongLength,   // the length or byte count does not fit the request
    WrongEcho,     // a write's echo names other registers or values
    Exception,     // the slave refused the request with an exception code
};

struct Reply
{
    ReplyFault fault = ReplyFault::TooShort;
    quint8 exceptionCode = 0; // with Exception
    QList<quint16> registers; // a read's registers, in order
};

// Checks a whole frame received after request (it ended by the line's silence or by reaching
// expectedLength) and takes its registers. Nothing past the frame's own bytes is read.
Reply readReply(const Request &request, QByteArrayView frame);

// A fault a repeat may cure: the reply was garbled or belongs to something else.
bool isLineFault(ReplyFault fault);

// One line for the user: "CRC error", "exception 2 ILLEGAL_DATA_ADDRESS", ...
QString replyFaultText(const Reply &reply);

} // namespace ModbusRtu
