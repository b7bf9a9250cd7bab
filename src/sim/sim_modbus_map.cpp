/*
 * Builds the simulated Slave-mode register map from a configuration data file and answers Modbus
 * read and write requests against it. fromDataFile decodes the header and each record into a
 * SimPoint with its PointFormat. It also fills a hash that maps a table flag and register address
 * to the point's index and the register's offset inside that point. answer looks up each requested
 * register through find and takes its value from registersOf, which returns either the last
 * written registers or the encoded clock-driven pattern, then appends the CRC. Writes are gathered
 * per point and stored only after every register of the request has proved writable, so a refused
 * write leaves every point unchanged.
 */
#include "sim_modbus_map.h"

#include "build/data_file.h"
#include "link/framing.h"
#include "link/modbus_rtu.h"
#include "model/vocabularies.h"

namespace {

// High byte first, as Modbus sends words: bytes 0x01 0x2C give 300.
quint16 wordAt(const QByteArray &frame, int at)
{
    return quint16(quint8(frame[at]) << 8 | quint8(frame[at + 1]));
}

// Slave address, the function with Fn::ExceptionFlag or-ed in, the code, then the CRC: three bytes
// before the CRC.
QByteArray exception(quint8 slave, quint8 function, quint8 code)
{
    QByteArray reply;
    reply.append(char(slave)).append(char(function | Fn::ExceptionFlag)).append(char(code));
    appendCrc(reply);
    return reply;
}

} // namespace

std::optional<SimModbusMap> SimModbusMap::fromDataFile(const QByteArray &bytes, QString *why)
{
    // A parse error gives no map; its text goes to why only when the caller passed a place for it.
    const DataFileContents file = parseDataFile(bytes);
    if (file.error) {
        if (why)
            *why = file.error->text();
        return std::nullopt;
    }
    const DecodedHeader header = decodeHeader(file.header);
    SimModbusMap map;
    map.m_slave = quint8(header.slaveAddress);
    map.m_master = header.isMaster;
    // The header's baud index picks a rate text from the vocabulary; an index the vocabulary
    // doesn't hold falls back to 9600.
    map.m_baud = Vocab::baudRates().value(header.baudRateIndex, QStringLiteral("9600")).toInt();
    for (const QByteArray &line : file.records) {
        const DecodedRecord r = decodeRecord(line);
        SimPoint p;
        p.holding = r.holding;
        p.address = quint16(r.address);
        // A record flagged readAccess takes no Modbus writes; every other record does.
        p.writable = !r.readAccess;
        PointFormat &f = p.format;
        // Format indices outside 0..5 are clamped rather than refused, and Mul and Div keep only
        // their low two bits, so index 6 selects the same factor as 2.
        f.mbFormat = MbFormat(qBound(0, r.mbFormatIndex, 5));
        f.nvFormat = Vocab::nvFormats().value(r.nvFormatIndex);
        f.nvSize = r.nvSize;
        f.highRegFirst = header.highRegFirst;
        f.mul = Vocab::factor(Multiplier(r.mulIndex & 3));
        f.div = Vocab::factor(Divisor(r.divIndex & 3));
        // A RAW point needs one register per two NV bytes, rounded up (nvSize 3 gives 2); other
        // formats take the vocabulary's fixed count for the format.
        f.registers =
            f.mbFormat == MbFormat::Raw ? (r.nvSize + 1) / 2 : Vocab::registersPerFormat().at(int(f.mbFormat));
        // A zero scaleA marks a record without scaling.
        f.hasScaling = r.scaleA != 0;
        f.scaleA = r.scaleA;
        f.scaleB = r.scaleB;
        f.scaleC = r.scaleC;
        const int index = int(map.m_points.size());
        map.m_points.append(p);
        // Each register of the point gets its own key; one that would pass 0xFFFF ends the loop,
        // so a four-register point at 0xFFFE maps only 0xFFFE and 0xFFFF.
        for (int k = 0; k < f.registers; ++k) {
            const int address = r.address + k;
            if (address > 0xFFFF)
                break;
            // Where points overlap, the first one holds the register, as a check would have said.
            map.m_registers.insert(quint32(r.holding) << 16 | quint32(address), {index, k});
        }
    }
    return map;
}

std::optional<std::pair<int, int>> SimModbusMap::find(bool holding, int address) const
{
    // The table flag sits in bit 16 above the 16-bit address, so holding register 40 and input
    // register 40 are separate keys.
    const auto it = m_registers.constFind(quint32(holding) << 16 | quint32(address));
    if (it == m_registers.cend())
        return std::nullopt;
    return *it;
}

QString SimModbusMap::patternValue(const PointFormat &format, int index, qint64 nowMs)
{
    // Only whole seconds drive the pattern, so a value holds steady for a full second of the
    // clock.
    const qint64 second = nowMs / 1000;
    if (format.mbFormat == MbFormat::Raw) {
        QByteArray bytes;
        // Point 2 at second 5 with nvSize 2 gives bytes 07 08, the text "0708".
        for (int k = 0; k < format.nvSize; ++k)
            bytes.append(char((index + second + k) % 256));
        return QString::fromLatin1(bytes.toHex().toUpper());
    }
    // Point 3 at second 10: (21 + 10) mod 100 = 31.
    return QString::number((7 * qint64(index) + second) % 100);
}

QList<quint16> SimModbusMap::registersOf(int index, qint64 nowMs) const
{
    const SimPoint &p = m_points.at(index);
    // Once written, a point keeps returning those registers, whatever the clock says.
    if (!p.written.isEmpty())
        return p.written;
    PointProblem problem = PointProblem::None;
    // The pattern text goes through the same encoder as real values, so Mul/Div, scaling and
    // register order all apply.
    const auto registers = encodePoint(p.format, patternValue(p.format, index, nowMs), &problem);
    // A value the format cannot hold (a Mul too large for it) reads as zero.
    return registers ? *registers : QList<quint16>(p.format.registers, 0);
}

QByteArray SimModbusMap::answer(const QByteArray &frame, qint64 nowMs)
{
    const quint8 function = quint8(frame[1]);
    // Anything shorter than slave, function, address, count and CRC (8 bytes) answers exception 3,
    // illegal data value.
    if (frame.size() < 8)
        return exception(m_slave, function, 3);
    // For reads and multiple writes the second word is a register count; for a single write it is
    // the value itself.
    const int address = wordAt(frame, 2);
    const int count = wordAt(frame, 4);
    QByteArray reply;
    reply.append(char(m_slave)).append(char(function));
    switch (function) {
    case quint8(ModbusRtu::Function::ReadHolding):
    case quint8(ModbusRtu::Function::ReadInput): {
        if (count < 1 || count > ModbusRtu::MaxReadRegisters)
            return exception(m_slave, function, 3);
        const bool holding = function == quint8(ModbusRtu::Function::ReadHolding);
        // The byte count goes out before the registers are checked; an unmapped register drops
        // this partial reply and sends an exception instead.
        reply.append(char(2 * count));
        // One read may span several points: each address is looked up on its own, and its offset
        // picks the word from that point's registers.
        for (int a = address; a < address + count; ++a) {
            const auto place = find(holding, a);
            if (!place)
                return exception(m_slave, function, ModbusRtu::IllegalDataAddress);
            const quint16 value = registersOf(place->first, nowMs).value(place->second);
            reply.append(char(value >> 8)).append(char(value & 0xFF));
        }
        break;
    }
    case quint8(ModbusRtu::Function::WriteSingle):
    case quint8(ModbusRtu::Function::WriteMultiple): {
        const bool single = function == quint8(ModbusRtu::Function::WriteSingle);
        const int n = single ? 1 : count;
        // A multiple write must carry its byte count at offset 6 and exactly 2 × n data bytes, so
        // n = 2 needs 13 bytes in all.
        if (!single
            && (n < 1 || n > ModbusRtu::MaxWriteRegisters || frame.size() != 9 + 2 * n || quint8(frame[6]) != 2 * n))
            return exception(m_slave, function, 3);
        // Every register written must be a writable point's; the points change together.
        QHash<int, QList<quint16>> changed;
        for (int k = 0; k < n; ++k) {
            // Writes only ever reach the holding table.
            const auto place = find(true, address + k);
            if (!place || !m_points.at(place->first).writable)
                return exception(m_slave, function, ModbusRtu::IllegalDataAddress);
            QList<quint16> &regs = changed[place->first];
            // The first register touched in a point seeds the list with the point's current
            // registers, so a write to part of a multi-register point keeps the other words.
            if (regs.isEmpty())
                regs = registersOf(place->first, nowMs);
            regs[place->second] = single ? quint16(count) : wordAt(frame, 7 + 2 * k);
        }
        // Reached only when every register passed, so a refused request changes no point.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            m_points[it.key()].written = it.value();
        reply.append(frame.mid(2, 4)); // the echo: address, and the value or the count
        break;
    }
    default:
        // Any other function answers exception 1, illegal function.
        return exception(m_slave, function, 1);
    }
    appendCrc(reply);
    return reply;
}
