/*
 * Builds a one-line readable text for a link frame through describeFrame. The text always carries
 * the CRC verdict and an address when it is not the default one. Its description is chosen by the
 * function byte at offset 1, with one table for frames sent and another for frames received.
 * Fields beyond the function byte are shown only when the frame is long enough to hold them, so a
 * truncated frame gets the bare name.
 */
#include "link/frame_text.h"

#include "link/framing.h"

namespace {

quint8 at(const QByteArray &bytes, int i)
{
    // Casts to unsigned so that bytes of 0x80 and above are not sign-extended.
    return quint8(bytes.at(i));
}

const quint8 *data(const QByteArray &bytes, int from)
{
    // Raw pointer into the frame; callers check the length first.
    return reinterpret_cast<const quint8 *>(bytes.constData()) + from;
}

quint16 bigEndian16(const QByteArray &bytes, int from)
{
    // High byte first: bytes 0x00 0x1E give 30.
    return quint16(at(bytes, from) << 8 | at(bytes, from + 1));
}

// The Neuron ID a LON request addresses (bytes 3-8), when the frame is long enough to hold it.
QString toDevice(const QByteArray &bytes)
{
    return bytes.size() >= 9 ? QStringLiteral(" to ") + neuronIdText(data(bytes, 3)) : QString();
}

QString describeSent(const QByteArray &bytes)
{
    const quint8 fn = at(bytes, 1);
    switch (fn) {
    case Fn::ReadInputRegisters:
        return bytes == versionProbe() ? QStringLiteral("Version probe") : QStringLiteral("Read input registers");
    case Fn::WriteMultipleRegisters: {
        const quint16 reg = bigEndian16(bytes, 2);
        if (reg % 10 == 0)
            return QStringLiteral("Configuration line %1").arg(reg / 10);
        return QStringLiteral("Write multiple registers at %1").arg(reg);
    }
    case Fn::QueryStatus:
        return QStringLiteral("Query Status") + toDevice(bytes);
    case Fn::QueryDomain:
        return QStringLiteral("Query Domain") + toDevice(bytes);
    case Fn::SetNodeMode: {
        // The mode byte at offset 9 is read only when the frame has at least 12 bytes. Modes 3 and
        // 1 have names; any other mode shows the bare command.
        const int mode = bytes.size() >= 12 ? at(bytes, 9) : -1;
        const QString what = mode == 3 ? QStringLiteral("Set Node Mode: configured")
            : mode == 1                ? QStringLiteral("Set Node Mode: online")
                                       : QStringLiteral("Set Node Mode");
        return what + toDevice(bytes);
    }
    case Fn::WriteMemory:
        return QStringLiteral("Write Memory") + toDevice(bytes);
    case Fn::Restart:
        return QStringLiteral("Restart");
    default:
        return QStringLiteral("Function %1").arg(fn);
    }
}

QString describeReceived(const QByteArray &bytes)
{
    const quint8 fn = at(bytes, 1);
    // Each function has its own minimum reply length, and shorter replies get just the name.
    const bool complete = bytes.size() >= minimumReplyLength(fn);
    switch (fn) {
    case Fn::ReadInputRegisters:
        return complete ? QStringLiteral("Version answer ") + versionText(at(bytes, 4))
                        : QStringLiteral("Version answer");
    case Fn::WriteMultipleRegisters:
        // The echoed register is decoded like the sent one when the echo is long enough.
        if (bytes.size() >= ConfigAckEchoLength && bigEndian16(bytes, 2) % 10 == 0)
            return QStringLiteral("Line %1 acknowledged").arg(bigEndian16(bytes, 2) / 10);
        return QStringLiteral("Configuration line acknowledged");
    case Fn::ServicePin:
        if (!complete)
            return QStringLiteral("Service pin");
        return QStringLiteral("Service pin: NID ") + neuronIdText(data(bytes, 3)) + QStringLiteral(", PID ")
            + programIdText(data(bytes, 9));
    case Fn::QueryDomainAnswer:
        if (!complete)
            return QStringLiteral("Domain answer");
        return QStringLiteral("Domain answer: domain %1, subnet %2, node %3")
            .arg(domainIdText(data(bytes, 3), at(bytes, 11)), subnetText(at(bytes, 9)), nodeText(at(bytes, 10)));
    case Fn::QueryStatusAnswer:
        if (!complete)
            return QStringLiteral("Status answer");
        return isNodeConfigured(at(bytes, 14)) ? QStringLiteral("Status answer: configured")
                                               : QStringLiteral("Status answer: not configured");
    case Fn::WriteMemoryAnswer:
        return QStringLiteral("Write Memory done");
    case Fn::SetNodeModeAnswer:
        return QStringLiteral("Set Node Mode done");
    case Fn::SetOnlineAnswer:
        return QStringLiteral("Set online done");
    case Fn::Restart:
        return QStringLiteral("Restart acknowledged");
    default:
        break;
    }
    // Reached only for functions the switch did not match. Values at or above the exception flag
    // name the function they answer, with the flag subtracted.
    if (fn >= Fn::ExceptionFlag) {
        const QString head = QStringLiteral("Exception to function %1").arg(fn - Fn::ExceptionFlag);
        if (bytes.size() < ExceptionReplyMinLength)
            return head;
        const QString name = exceptionName(at(bytes, 2));
        return head + QStringLiteral(": ") + (name.isEmpty() ? QStringLiteral("code 0") : name);
    }
    return QStringLiteral("Function %1").arg(fn);
}

} // namespace

QString describeFrame(FrameDirection direction, const QByteArray &bytes)
{
    // The CRC verdict is computed before the length test, so even a fragment reports it.
    const QString crc = checkFrame(bytes) ? QStringLiteral(", CRC good") : QStringLiteral(", CRC bad");
    // Address, function and a two-byte CRC at the least.
    if (bytes.size() < 4)
        return QStringLiteral("Fragment of %1 byte(s)").arg(bytes.size()) + crc;
    // The address is shown only when it differs from Frame::Address.
    const QString address =
        at(bytes, 0) == Frame::Address ? QString() : QStringLiteral("address %1: ").arg(at(bytes, 0));
    const QString what = direction == FrameDirection::Sent ? describeSent(bytes) : describeReceived(bytes);
    return address + what + crc;
}
