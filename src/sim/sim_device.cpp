/*
 * Turns the text of the --device option into a SimDevice, and supplies the default device.
 * parseSimDevice splits the text on commas and checks each of the six fields with hexToBytes or
 * byteField, filling a local copy as it goes. The caller's device is assigned only when every
 * field passes, so a failure leaves it unchanged, with error naming the first faulty field.
 */
#include "sim_device.h"

#include <QStringList>

#include <cctype>

namespace {

bool hexToBytes(QString text, int minBytes, int maxBytes, QByteArray &out)
{
    // Colons are removed before counting. For example, "04:A1" counts as 4 digits, and with
    // minBytes = maxBytes = 6 exactly 12 digits are needed.
    text.remove(QLatin1Char(':'));
    if (text.size() % 2 != 0 || text.size() < 2 * minBytes || text.size() > 2 * maxBytes)
        return false;
    // fromHex quietly skips what it cannot read, so every digit is checked first.
    for (const QChar c : std::as_const(text)) {
        // Characters above 127 are rejected before isxdigit is called, because isxdigit is only
        // defined for byte values.
        if (c.unicode() > 127 || !std::isxdigit(int(c.unicode())))
            return false;
    }
    out = QByteArray::fromHex(text.toLatin1());
    return true;
}

bool byteField(const QString &text, int max, quint8 &out)
{
    bool ok = false;
    const int value =
        text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok || value < 0 || value > max)
        return false;
    out = quint8(value);
    return true;
}

} // namespace

SimDevice defaultSimDevice()
{
    SimDevice device;
    device.neuronId = {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    device.programId = {0x9F, 0xFF, 0xFF, 0x05, 0x00, 0x04, 0x04, 0x01};
    device.domainId = QByteArray::fromHex("2C");
    device.subnet = 1;
    device.node = 5;
    // 0x02 & 0x0C is 0, not 0x04, so this default device counts as unconfigured.
    device.state = 0x02;
    return device;
}

bool parseSimDevice(const QString &text, SimDevice &device, QString &error)
{
    // split keeps empty fields, so "a,,b,c,d,e" still has six fields and the empty one fails in
    // its own check.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 6) {
        error = QStringLiteral("--device '%1': expected NEURONID,PROGRAMID,DOMAIN,SUBNET,NODE,STATE").arg(text);
        return false;
    }
    SimDevice parsed;
    QByteArray bytes;
    if (!hexToBytes(fields[0].trimmed(), 6, 6, bytes)) {
        error = QStringLiteral("--device: Neuron ID '%1' is not 12 hexadecimal digits").arg(fields[0]);
        return false;
    }
    // hexToBytes only succeeds with exactly 6 bytes here, so the copy fills neuronId exactly.
    std::copy(bytes.cbegin(), bytes.cend(), parsed.neuronId.begin());
    if (!hexToBytes(fields[1].trimmed(), 8, 8, bytes)) {
        error = QStringLiteral("--device: Program ID '%1' is not 16 hexadecimal digits").arg(fields[1]);
        return false;
    }
    std::copy(bytes.cbegin(), bytes.cend(), parsed.programId.begin());
    // An empty domain field is accepted and leaves domainId empty, a domain of length 0. Otherwise
    // it must hold 1 to 6 bytes.
    if (!fields[2].trimmed().isEmpty() && !hexToBytes(fields[2].trimmed(), 1, 6, parsed.domainId)) {
        error =
            QStringLiteral("--device: domain ID '%1' is not 2 to 12 hexadecimal digits (an even count)").arg(fields[2]);
        return false;
    }
    if (!byteField(fields[3].trimmed(), 255, parsed.subnet)) {
        error = QStringLiteral("--device: subnet '%1' is not a number from 0 to 255").arg(fields[3]);
        return false;
    }
    if (!byteField(fields[4].trimmed(), 127, parsed.node)) {
        error = QStringLiteral("--device: node '%1' is not a number from 0 to 127").arg(fields[4]);
        return false;
    }
    if (!byteField(fields[5].trimmed(), 255, parsed.state)) {
        error = QStringLiteral("--device: node state '%1' is not a number from 0 to 255").arg(fields[5]);
        return false;
    }
    // online keeps its default of false, because the text has no field for it.
    device = parsed;
    return true;
}
