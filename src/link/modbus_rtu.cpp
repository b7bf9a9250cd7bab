/*
 * Builds Modbus RTU request frames and checks each reply against the request that asked for it.
 * encodeRequest writes slave, function, address and the function's data, then the CRC. While bytes
 * arrive, expectedLength tells the receiver from the first two bytes where the reply ends.
 * readReply then sorts the whole frame into one ReplyFault, taking registers from reads and
 * comparing the echo of writes. isLineFault turns that fault into a repeat decision, and
 * replyFaultText turns it into a line for the user.
 */
#include "link/modbus_rtu.h"

#include "link/framing.h"

namespace ModbusRtu {
namespace {

void appendWord(QByteArray &frame, quint16 word)
{
    frame.append(char(word >> 8));
    frame.append(char(word & 0xFF));
}

// Reads the big-endian word at at and at+1. The caller must keep at+1 inside bytes.
quint16 wordAt(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

bool isRead(Function function)
{
    return function == Function::ReadHolding || function == Function::ReadInput;
}

} // namespace

QByteArray encodeRequest(const Request &request)
{
    QByteArray frame;
    // 9 + 2n covers the longest case. WriteMultiple's slave, function, address, count and byte
    // count take 7 bytes, the CRC takes 2, and each value takes 2 more.
    frame.reserve(9 + 2 * request.values.size());
    frame.append(char(request.slave));
    frame.append(char(request.function));
    appendWord(frame, request.address);
    switch (request.function) {
    case Function::ReadHolding:
    case Function::ReadInput:
        appendWord(frame, request.count);
        break;
    case Function::WriteSingle:
        // QList::value gives 0 for an empty list, so a WriteSingle without values writes 0.
        appendWord(frame, request.values.value(0));
        break;
    case Function::WriteMultiple:
        // The register count comes from values, not request.count. The byte count is one byte, so
        // it holds only up to 127 values.
        appendWord(frame, quint16(request.values.size()));
        frame.append(char(2 * request.values.size()));
        for (const quint16 value : request.values)
            appendWord(frame, value);
        break;
    }
    appendCrc(frame);
    return frame;
}

// Reading 2 registers expects 5 + 4 = 9 bytes.
int replyLength(const Request &request)
{
    // Reads: slave, function, byte count, the registers, CRC. Writes echo address and count/value.
    return isRead(request.function) ? 5 + 2 * request.count : 8;
}

int expectedLength(const Request &request, QByteArrayView received)
{
    // Below two bytes the function byte is not yet known, so 0 leaves the frame to end with
    // silence.
    if (received.size() < 2)
        return 0;
    const quint8 function = quint8(received[1]);
    if (function == (quint8(request.function) | Fn::ExceptionFlag))
        return ExceptionReplyLength;
    if (function == quint8(request.function))
        return replyLength(request);
    // A function byte that matches neither form gives no length. The frame then ends with silence
    // and readReply reports WrongFunction.
    return 0;
}

Reply readReply(const Request &request, QByteArrayView frame)
{
    Reply reply;
    // Under 5 bytes the reply keeps its default fault TooShort. The CRC is checked next, so a
    // garbled frame never reaches the slave or function tests.
    if (frame.size() < ExceptionReplyLength)
        return reply;
    // An oversize frame counts as BadCrc, which is a line fault and so gets repeated.
    if (frame.size() > MaxFrameBytes || !checkFrame(frame)) {
        reply.fault = ReplyFault::BadCrc;
        return reply;
    }
    if (quint8(frame[0]) != request.slave) {
        reply.fault = ReplyFault::WrongSlave;
        return reply;
    }
    const quint8 function = quint8(frame[1]);
    if (function == (quint8(request.function) | Fn::ExceptionFlag)) {
        // An exception reply of any length other than 5 is WrongLength but still carries its code.
        // frame[2] exists because the frame has at least 5 bytes.
        reply.fault = frame.size() == ExceptionReplyLength ? ReplyFault::Exception : ReplyFault::WrongLength;
        reply.exceptionCode = quint8(frame[2]);
        return reply;
    }
    if (function != quint8(request.function)) {
        reply.fault = ReplyFault::WrongFunction;
        return reply;
    }
    // Matching the exact length first keeps every wordAt below inside the frame.
    if (frame.size() != replyLength(request)) {
        reply.fault = ReplyFault::WrongLength;
        return reply;
    }
    if (isRead(request.function)) {
        if (quint8(frame[2]) != 2 * request.count) {
            reply.fault = ReplyFault::WrongLength;
            return reply;
        }
        reply.registers.reserve(request.count);
        for (int i = 0; i < request.count; ++i)
            reply.registers.append(wordAt(frame, 3 + 2 * i));
    } else {
        // A WriteSingle echoes its address and value. A WriteMultiple echoes its address and the
        // number of values written.
        const quint16 second =
            request.function == Function::WriteSingle ? request.values.value(0) : quint16(request.values.size());
        if (wordAt(frame, 2) != request.address || wordAt(frame, 4) != second) {
            reply.fault = ReplyFault::WrongEcho;
            return reply;
        }
    }
    reply.fault = ReplyFault::None;
    return reply;
}

bool isLineFault(ReplyFault fault)
{
    // An exception is a real answer from the slave and is not repeated. Every other fault is,
    // including TooShort after a timeout.
    return fault != ReplyFault::None && fault != ReplyFault::Exception;
}

QString replyFaultText(const Reply &reply)
{
    switch (reply.fault) {
    case ReplyFault::None:
        return QString();
    case ReplyFault::TooShort:
        return QStringLiteral("reply too short");
    case ReplyFault::BadCrc:
        return QStringLiteral("CRC error");
    case ReplyFault::WrongSlave:
        return QStringLiteral("reply from another slave");
    case ReplyFault::WrongFunction:
        return QStringLiteral("reply to another function");
    case ReplyFault::WrongLength:
        return QStringLiteral("reply of the wrong length");
    case ReplyFault::WrongEcho:
        return QStringLiteral("write echo does not match");
    case ReplyFault::Exception:
        return QStringLiteral("exception %1 %2").arg(reply.exceptionCode).arg(exceptionName(reply.exceptionCode));
    }
    return QString();
}

} // namespace ModbusRtu
