/*
 * Builds, writes, reads back and checks data files made of fixed-size lines: one header line
 * followed by one line per register record. Each line is sealed with a check byte so that its
 * bytes add up to kDataLineSum modulo 256. parseDataFile cuts the bytes into lines, stops at the
 * first short or unsound line, and compares the header's declared record count with the lines
 * found. decodeHeader and decodeRecord unpack the bit fields of lines that passed. Writing throws
 * FileError when it fails.
 */
#include "data_file.h"

#include "model/errors.h"
#include "model/output_file.h"
#include "model/write_whole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The cast makes bytes above 0x7F read as 128..255 instead of negative chars.
quint8 byteAt(const QByteArray &line, int i)
{
    return quint8(line.at(i));
}

// n-bit two's complement field read back as a signed number.
int signExtend(int value, int bits)
{
    // For 4 bits: 0xE has the sign bit 8 set, so it becomes 14 − 16 = −2; 0x7 stays 7.
    const int sign = 1 << (bits - 1);
    return (value & sign) ? value - (1 << bits) : value;
}
} // namespace

quint8 dataLineCheckByte(const DataLineBytes &line)
{
    unsigned sum = 0;
    for (int i = 0; i < kDataLineSize - 1; ++i)
        sum += line[i];
    // Only the low 8 bits of the sum matter: the result wraps so that the line's full sum comes
    // back to kDataLineSum modulo 256.
    return quint8(kDataLineSum - sum);
}

void sealDataLine(DataLineBytes &line)
{
    line[DataLine::CheckByte] = dataLineCheckByte(line);
}

int hexDigitValue(QChar c)
{
    // Only ASCII hex digits count; any other character gives −1.
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

void hexTextToBytes(const QString &text, quint8 *out, int byteCount)
{
    // A final digit that has no partner is ignored: "1A2" with byteCount 2 writes out[0] = 0x1A
    // and leaves out[1] as it was.
    for (int b = 0; b < byteCount && 2 * b + 1 < text.size(); ++b) {
        const int high = hexDigitValue(text.at(2 * b));
        const int low = hexDigitValue(text.at(2 * b + 1));
        // Stops at the first pair that is not hex; bytes written before it stay written and the
        // rest stay unchanged.
        if (high < 0 || low < 0)
            return;
        out[b] = quint8(high << 4 | low);
    }
}

QByteArray dataFileBytes(const ConfigHeader &header, const QList<RegisterRecord> &records)
{
    QByteArray bytes;
    bytes.reserve(kDataLineSize * (records.size() + 1));
    // The header is the first line and the records follow in their list order, each exactly
    // kDataLineSize bytes.
    bytes.append(reinterpret_cast<const char *>(header.bytes.data()), kDataLineSize);
    for (const RegisterRecord &record : records)
        bytes.append(reinterpret_cast<const char *>(record.bytes.data()), kDataLineSize);
    return bytes;
}

namespace {
[[noreturn]] void cannotWrite(const QString &path, const QString &reason)
{
    throw FileError(
        Error {.message = ErrorMessage::CannotWriteFile, .file = QDir::toNativeSeparators(path), .detail = reason});
}

} // namespace

void writeDataFileBytes(QFileDevice &device, const QString &name, const ConfigHeader &header,
                        const QList<RegisterRecord> &records)
{
    // A failed flush fails too, so data still buffered that could not be written is reported here
    // under name.
    if (!writeWhole(device, dataFileBytes(header, records)) || !device.flush())
        cannotWrite(name, device.errorString());
}

void writeDataFile(const QString &path, const ConfigHeader &header, const QList<RegisterRecord> &records)
{
    // An empty path is refused before any bytes are built.
    if (path.isEmpty())
        throw FileError(Error {.message = ErrorMessage::NoDataFileName});
    OutputFile::write(path, dataFileBytes(header, records));
}

bool checkDataFileLine(const QByteArray &line)
{
    // The length is checked first, so a short last line fails here rather than in the sum.
    if (line.size() != kDataLineSize)
        return false;
    unsigned sum = 0;
    for (char c : line)
        sum += quint8(c);
    return quint8(sum) == kDataLineSum;
}

DecodedHeader decodeHeader(const QByteArray &line)
{
    using namespace DataLine;
    // Only full lines reach this; parseDataFile checks every line before decoding the header.
    Q_ASSERT(line.size() == kDataLineSize);
    DecodedHeader h;
    h.domainId = line.mid(DomainId, 6);
    h.subnet = byteAt(line, GatewaySubnet);
    // The node is the upper 7 bits; the low bit is the Neuron ID addressing flag.
    h.node = byteAt(line, GatewayNode) >> 1;
    h.addressingNeuronId = byteAt(line, GatewayNode) & 1;
    h.domainLengthIndex = byteAt(line, DomainLengthPoll) >> 6;
    h.pollPeriod = byteAt(line, DomainLengthPoll) & 0x3F;
    h.baudRateIndex = byteAt(line, ModbusLine) >> 5;
    // A clear bit means the high register comes first.
    h.highRegFirst = !(byteAt(line, ModbusLine) & 0x10);
    h.isMaster = byteAt(line, ModbusLine) & 0x08;
    h.masterTimeoutIndex = byteAt(line, ModbusLine) & 0x07;
    h.slaveAddress = byteAt(line, SlaveAddress);
    // The count is big-endian across two bytes.
    h.recordCount = byteAt(line, RecordCount) << 8 | byteAt(line, RecordCount + 1);
    return h;
}

DecodedRecord decodeRecord(const QByteArray &line)
{
    using namespace DataLine;
    Q_ASSERT(line.size() == kDataLineSize);
    DecodedRecord r;
    r.neuronId = line.mid(NeuronId, 6);
    r.subnet = byteAt(line, DeviceSubnet);
    r.node = byteAt(line, DeviceNodeAccess) >> 1;
    r.readAccess = byteAt(line, DeviceNodeAccess) & 1;
    r.snvtId = byteAt(line, SnvtId);
    const int indexWord = byteAt(line, NvIndex) << 8 | byteAt(line, NvIndex + 1);
    // The low 12 bits are the index and the top 4 the format: 0x3005 gives index 5, format 3.
    r.nvIndex = indexWord & 0x0FFF;
    r.nvFormatIndex = indexWord >> 12;
    r.nvSize = byteAt(line, NvSize);
    r.scaleA = signExtend(byteAt(line, ScaleAB) >> 4, 4);
    r.scaleB = signExtend(byteAt(line, ScaleAB) & 0x0F, 4);
    // A and B are signed nibbles and C is a signed 16-bit word: 0xFFFE gives −2.
    r.scaleC = signExtend(byteAt(line, ScaleC) << 8 | byteAt(line, ScaleC + 1), 16);
    r.slave = byteAt(line, Slave);
    const int addressWord = byteAt(line, Address) << 8 | byteAt(line, Address + 1);
    r.holding = addressWord & HoldingBit;
    // The HoldingBit flag is split off, leaving the bare address.
    r.address = addressWord & ~HoldingBit;
    r.mulIndex = byteAt(line, MulDivFormat) >> 6;
    r.divIndex = (byteAt(line, MulDivFormat) >> 4) & 0x03;
    r.mbFormatIndex = byteAt(line, MulDivFormat) & 0x0F;
    return r;
}

DataFileContents parseDataFile(const QByteArray &bytes)
{
    DataFileContents contents;
    // Rounding up makes a trailing partial line a line of its own, which then fails the length
    // check; only empty input gives zero lines.
    const qsizetype lineCount = (bytes.size() + kDataLineSize - 1) / kDataLineSize;
    if (lineCount == 0) {
        contents.error = Error {.message = ErrorMessage::DataFileEmpty};
        contents.badLine = 0;
        return contents;
    }
    for (qsizetype i = 0; i < lineCount; ++i) {
        const QByteArray line = bytes.mid(i * kDataLineSize, kDataLineSize);
        // Lines before the bad one stay in contents along with the error.
        if (!checkDataFileLine(line)) {
            contents.badLine = int(i);
            contents.error = line.size() != kDataLineSize
                ? Error {.message = ErrorMessage::DataLineLength, .line = int(i), .count = line.size()}
                : Error {.message = ErrorMessage::DataLineCheckByte, .line = int(i)};
            return contents;
        }
        if (i == 0)
            contents.header = line;
        else
            contents.records.append(line);
    }
    const int declared = decodeHeader(contents.header).recordCount;
    if (declared != contents.records.size()) {
        contents.badLine = 0;
        contents.error = Error {.message = ErrorMessage::DataRecordCount,
                                .value = QString::number(declared),
                                .count = contents.records.size()};
    }
    return contents;
}

QString registerWrapWarning(qsizetype records)
{
    // Up to kLastUnwrappedLine records there is nothing to warn about, so the text is empty.
    if (records <= kLastUnwrappedLine)
        return {};
    return QStringLiteral("Warning: the data file has %1 records, more than the %2 a download can address: line i goes "
                          "to register i x 10, which wraps past 65535, so lines %3 to %1 would land on registers "
                          "already used (a gateway refuses them or overwrites earlier lines)")
        .arg(records)
        .arg(kLastUnwrappedLine)
        .arg(kLastUnwrappedLine + 1);
}
