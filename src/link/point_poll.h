#pragma once

// Reading a project's mapped points from the gateway: the rows are grouped into read requests
// (rows next to each other in one register table read together), one cycle sends them through the
// Modbus master, and each row's registers are decoded by its own format.

#include "link/modbus_master.h"
#include "link/point_codec.h"

#include <QList>
#include <QSet>

class Project;

// Where one row's point sits in the gateway's registers.
struct PointPlace
{
    int row = 0; // Project list row
    bool holding = false;
    int address = 0;
    int registers = 0;
};

// One read request: registers address .. address + count - 1 of one table, covering its points.
struct ReadBlock
{
    bool holding = false;
    int address = 0;
    int count = 0;
    QList<int> points; // indexes into the places planned
};

// Unmapped registers a block may read across to join two rows: a gap costs two bytes of reply each,
// less than the eight bytes and the silence of another request.
constexpr int kBridgedGap = 4;

// Blocks for places: sorted by table and address, a place joins the block before it when it starts
// at most maxGap registers after the block's end and the block stays within one read's 125
// registers. A row in readAlone gets a block of its own (the gateway refused it in a block); a row
// in noGaps joins a block only where no unmapped register lies between (the gateway refused a
// block that read across a gap).
QList<ReadBlock> planReads(const QList<PointPlace> &places, int maxGap = kBridgedGap, const QSet<int> &readAlone = {},
                           const QSet<int> &noGaps = {});
// Whether a block reads registers that none of its places covers.
bool bridgesGaps(const ReadBlock &block, const QList<PointPlace> &places);

// What the monitor knows of one row.
struct PointReading
{
    int row = 0;
    PointFormat format;
    PointPlace place;
    QString problem;      // the row cannot be read (its cells); no request is made for it
    QString error;        // the last read failed: "timeout", "CRC error", "exception 2 ...", ...
    PointValue value;     // the last good read
    qint64 readAtMs = -1; // when value was read, on the timer's clock; -1 never
};

// A row's reading before any read: its format and place, or the problem that keeps it from being
// read ("no such row" for a row outside the Project list or blank).
PointReading pointReading(const Project &project, int row);

class PointPoll
{
public:
    explicit PointPoll(ModbusMaster &master);

    // The rows to read (Project list rows; empty: every row with an address), at the project's
    // Slave address. Readings start empty.
    void setRows(const Project &project, const QList<int> &rows = {});
    const QList<PointReading> &readings() const { return m_readings; }
    quint8 slave() const { return m_slave; }

    // Reads every row once; done runs when each block has its answer or its error. A block the
    // gateway refuses with exception 2 (a register in it is not mapped) is read again: first in
    // parts without the unmapped registers between its rows, where it read across any (those rows
    // are not joined across a gap again); a block without gaps row by row, and those rows stay
    // single from then on.
    void runCycle(std::function<void()> done);
    // How often a read goes out at most (0: the master's setting).
    void setTransmissions(int count) { m_transmissions = count; }
    bool isRunning() const { return m_blocksLeft > 0; }
    // Forgets the cycle under way (after the master dropped its requests): done will not run.
    void abandonCycle();
    int requestsLastCycle() const { return m_requests; }
    int blockCount() const { return int(planReads(places(), kBridgedGap, m_readAlone, m_noGaps).size()); }

private:
    QList<PointPlace> places() const;
    void send(const ReadBlock &block, const QList<PointPlace> &places);
    void blockDone();

    ModbusMaster &m_master;
    QList<PointReading> m_readings;
    QList<int> m_readable; // indexes into m_readings of rows a request is made for
    QSet<int> m_readAlone;
    QSet<int> m_noGaps;
    quint8 m_slave = 1;
    int m_blocksLeft = 0;
    int m_requests = 0;
    int m_transmissions = 0;
    std::function<void()> m_done;
};
