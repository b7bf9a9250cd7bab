#pragma once

// The gateway's Modbus side in Slave mode, as the simulator answers it: every record of a
// configuration data file is a point whose registers hold a simulated LON device's value of the NV,
// encoded the way the gateway encodes it (MB format, Mul/Div, the register order of the header).
//
// The simulated values follow a fixed pattern, so that a test can tell what it must read: the NV of
// record i (0 for the first record) has, at second s of the simulator's clock, the raw number
// (7 × i + s) mod 100, and a RAW point the bytes (i + s + k) mod 256 for byte k. A HOLDING point
// whose Access lets the gateway write the NV ("W", "WR") reads back what was last written to it.
// Registers outside every point answer exception 2, as do writes to a point the gateway only reads.

#include "link/point_codec.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

struct SimPoint
{
    bool holding = false;
    quint16 address = 0;
    bool writable = false; // "Access" "W" or "WR"
    PointFormat format;
    QList<quint16> written; // the registers last written, empty: none
};

class SimModbusMap
{
public:
    // The map of a data file; nothing when the bytes are not a sound data file (why says which line).
    static std::optional<SimModbusMap> fromDataFile(const QByteArray &bytes, QString *why = nullptr);

    quint8 slaveAddress() const { return m_slave; }
    bool isMaster() const { return m_master; }
    // The rate the header's baud rate index names.
    qint32 baudRate() const { return m_baud; }
    const QList<SimPoint> &points() const { return m_points; }

    // The reply to a Modbus request frame (CRC checked by the caller) addressed to slaveAddress(),
    // at nowMs on the simulator's clock.
    QByteArray answer(const QByteArray &frame, qint64 nowMs);

    // The registers point i holds at nowMs.
    QList<quint16> registersOf(int index, qint64 nowMs) const;
    // The NV value of the pattern for point i at nowMs: its raw number, or for RAW its bytes in hex.
    static QString patternValue(const PointFormat &format, int index, qint64 nowMs);

private:
    // The register at address of a table: the point covering it and the register's place in it.
    std::optional<std::pair<int, int>> find(bool holding, int address) const;

    quint8 m_slave = 1;
    bool m_master = false;
    qint32 m_baud = 9600;
    QList<SimPoint> m_points;
    QHash<quint32, std::pair<int, int>> m_registers; // holding << 16 | address
};
