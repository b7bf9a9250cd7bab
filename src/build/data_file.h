#pragma once

#include "model/error.h"

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The configuration data file: 20-byte lines, the header line first, then one record line per
// Project list row in ascending register-key order. Byte 19 of every line makes the line's bytes
// add up to 0xAA modulo 256. Multi-byte fields are big-endian.
constexpr int kDataLineSize = 20;
constexpr quint8 kDataLineSum = 0xAA;
using DataLineBytes = std::array<quint8, kDataLineSize>;

// Where each field sits in a line, for the writer (Build) and the readers (download, dump) alike.
// Multi-byte fields are big-endian; the width is given where it is more than one byte.
namespace DataLine {
// Header line
constexpr int DomainId = 0;         // 6 bytes
constexpr int GatewaySubnet = 6;    //
constexpr int GatewayNode = 7;      // node << 1 | 1 when addressing by Neuron ID
constexpr int DomainLengthPoll = 8; // domain length index << 6 | poll period
constexpr int ModbusLine = 9;       // baud rate index << 5 | 0x10 low register first | 0x08 master | timeout
constexpr int SlaveAddress = 10;    //
constexpr int RecordCount = 11;     // 2 bytes: the record lines that follow the header
// Record line
constexpr int NeuronId = 0;            // 6 bytes
constexpr int DeviceSubnet = 6;        //
constexpr int DeviceNodeAccess = 7;    // node << 1 | 1 for "Access" "R"
constexpr int SnvtId = 8;              //
constexpr int NvIndex = 9;             // 2 bytes: NV format index << 12 | NV index
constexpr int NvSize = 11;             //
constexpr int ScaleAB = 12;            // scale A << 4 | scale B, 4-bit two's complement each
constexpr int ScaleC = 13;             // 2 bytes, two's complement
constexpr int Slave = 15;              //
constexpr int Address = 16;            // 2 bytes: register address | HoldingBit
constexpr int MulDivFormat = 18;       // Mul index << 6 | Div index << 4 | MB format index
constexpr int CheckByte = 19;          // makes the line add up to kDataLineSum
constexpr quint16 HoldingBit = 0x4000; // in the address word: a HOLDING register
} // namespace DataLine

// Header line: the gateway's own settings.
struct ConfigHeader
{
    DataLineBytes bytes {};
};

// One record line plus the Project list row it came from (for marks and messages; never written).
struct RegisterRecord
{
    DataLineBytes bytes {};
    int row = 0;

    quint8 slaveByte() const { return bytes[DataLine::Slave]; }
    quint16 addressWord() const { return quint16(bytes[DataLine::Address] << 8 | bytes[DataLine::Address + 1]); }
    // Slave byte * 65536 + address word: the sort key.
    quint32 key() const { return quint32(slaveByte()) << 16 | addressWord(); }
};

// Byte 19 for bytes 0..18 of a line.
quint8 dataLineCheckByte(const DataLineBytes &line);
void sealDataLine(DataLineBytes &line);

// The value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(QChar c);

// Hexadecimal text to bytes, two digits per byte from the start of the text, into at most
// byteCount bytes of out; stops at the first pair that is not two hex digits. Unfilled bytes stay.
void hexTextToBytes(const QString &text, quint8 *out, int byteCount);

// The file's bytes: header, then the records in the order given.
QByteArray dataFileBytes(const ConfigHeader &header, const QList<RegisterRecord> &records);

// Creates or replaces the file at path with dataFileBytes(). A regular file is either fully written
// or left as it was. Something that exists and is not a regular file (a device such as /dev/null, a
// FIFO) is opened and written in place, never replaced. Throws FileError naming the file (or the
// folder that lets no file be created) when it cannot be written.
void writeDataFile(const QString &path, const ConfigHeader &header, const QList<RegisterRecord> &records);

// The data file's bytes onto an open device (standard output); name is used in the error.
void writeDataFileBytes(QFileDevice &device, const QString &name, const ConfigHeader &header,
                        const QList<RegisterRecord> &records);

// --- Reading a data file back (the download and `korvexctl dump`) ---

// A line is good when it is exactly 20 bytes long and its bytes add up to 0xAA modulo 256.
bool checkDataFileLine(const QByteArray &line);

// The header's fields, decoded.
struct DecodedHeader
{
    QByteArray domainId; // 6 bytes
    int subnet = 0;
    int node = 0;
    bool addressingNeuronId = false;
    int domainLengthIndex = 0;
    int pollPeriod = 0; // seconds (Master) or LON poll period / 10 ms (Slave with Buffering)
    int baudRateIndex = 0;
    bool highRegFirst = true;
    bool isMaster = false;
    int masterTimeoutIndex = 0;
    int slaveAddress = 0;
    int recordCount = 0;
};

// A record's fields, decoded.
struct DecodedRecord
{
    QByteArray neuronId; // 6 bytes
    int subnet = 0;
    int node = 0;
    bool readAccess = false; // "Access" "R"
    int snvtId = 0;
    int nvIndex = 0;       // low 12 bits of the index word
    int nvFormatIndex = 0; // high 4 bits of the index word
    int nvSize = 0;
    int scaleA = 0; // 4-bit two's complement
    int scaleB = 0; // 4-bit two's complement
    int scaleC = 0; // 16-bit two's complement
    int slave = 0;
    bool holding = false;
    int address = 0; // without the HOLDING bit
    int mulIndex = 0;
    int divIndex = 0;
    int mbFormatIndex = 0;
};

DecodedHeader decodeHeader(const QByteArray &line);
DecodedRecord decodeRecord(const QByteArray &line);

// A whole data file checked line by line. On failure error names the first bad line (0 = header).
struct DataFileContents
{
    QByteArray header;
    QList<QByteArray> records;
    std::optional<Error> error; // nullopt when the file is sound
    int badLine = -1;
};
DataFileContents parseDataFile(const QByteArray &bytes);

// A download sends line i (0 = the header) to register i x 10, which the gateway takes modulo 65536:
// lines past this one land on wrapped registers (line 6554 on register 4, inside line 0's).
constexpr int kLastUnwrappedLine = 6553;

// The warning for a data file of `records` records whose lines would go to wrapped registers, or an
// empty text when every line has a register of its own. Check and Build pass such a project.
QString registerWrapWarning(qsizetype records);
