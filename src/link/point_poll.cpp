/*
 * Turns Project list rows into decoded point readings: pointReading checks a row's cells, setRows
 * builds the readings and the indexes of the readable ones, and runCycle groups those into
 * ReadBlocks and submits one Modbus read per block. Each answer is decoded into its rows' readings
 * by offset from the block's start, and m_blocksLeft counts the blocks not yet answered so done
 * runs when it reaches zero. A block refused with exception 2 is split and sent again within the
 * same cycle, and its rows are remembered in m_noGaps or m_readAlone so later plans avoid that
 * shape.
 */
#include "link/point_poll.h"

#include "model/columns.h"
#include "model/project.h"
#include "model/vocabularies.h"

#include <algorithm>

// Input registers sort before holding ones, then by address; the stable sort keeps places at equal
// addresses in input order.
QList<ReadBlock> planReads(const QList<PointPlace> &places, int maxGap, const QSet<int> &readAlone,
                           const QSet<int> &noGaps)
{
    QList<int> order(places.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const PointPlace &x = places.at(a), &y = places.at(b);
        if (x.holding != y.holding)
            return !x.holding;
        return x.address < y.address;
    });
    QList<ReadBlock> blocks;
    // After a place in readAlone this stays false, so the next place opens a block of its own.
    bool open = false; // whether the last block takes more places
    for (const int i : order) {
        const PointPlace &p = places.at(i);
        const bool alone = readAlone.contains(p.row);
        if (open && !alone) {
            ReadBlock &b = blocks.last();
            const int end = b.address + b.count;
            const int newEnd = std::max(end, p.address + p.registers);
            // Only the new place and the place last added to the block are looked at for noGaps.
            const bool bridge = !noGaps.contains(p.row) && !noGaps.contains(places.at(b.points.last()).row);
            // Holding 10 (2 registers) then 14 (1) with maxGap 4: end 12, and 14 <= 16 joins,
            // giving count 15 - 10 = 5; a place at 20 is past 15 + 4 and opens a new block.
            // Overlapping places always satisfy the address test.
            if (b.holding == p.holding && p.address <= end + (bridge ? maxGap : 0)
                && newEnd - b.address <= ModbusRtu::MaxReadRegisters) {
                b.count = newEnd - b.address;
                b.points.append(i);
                continue;
            }
        }
        blocks.append({p.holding, p.address, p.registers, {i}});
        open = !alone;
    }
    return blocks;
}

// Block 10, count 5, spans [10,12) and [14,15): 14 is past end 12, so it bridges a gap. The last
// test catches registers after the last span.
bool bridgesGaps(const ReadBlock &block, const QList<PointPlace> &places)
{
    QList<std::pair<int, int>> spans; // address, end
    for (const int p : block.points)
        spans.append({places.at(p).address, places.at(p).address + places.at(p).registers});
    std::sort(spans.begin(), spans.end());
    int end = block.address;
    for (const auto &[address, spanEnd] : spans) {
        if (address > end)
            return true;
        end = std::max(end, spanEnd);
    }
    return end < block.address + block.count;
}

PointPoll::PointPoll(ModbusMaster &master)
    : m_master(master)
{ }

// The first problem found wins; row 0 is never a data row. An address of 65535 with 2 registers
// ends at 65537, past 0x10000, so it gives "no address".
PointReading pointReading(const Project &project, int row)
{
    const ProjectTable &list = project.projectList;
    PointReading reading;
    reading.row = row;
    if (row < 1 || row >= list.rowCount() || list.isBlankRow(row)) {
        reading.problem = QStringLiteral("no such row");
        return reading;
    }
    PointProblem problem = PointProblem::None;
    const auto format = pointFormat(project, row, &problem);
    const auto type = Vocab::typeReg(list.cell(PrjCol::TypeReg, row));
    bool addressOk = false;
    const int address = list.cell(PrjCol::Address, row).toInt(&addressOk);
    if (!format) {
        reading.problem = pointProblemText(problem);
    } else if (!type) {
        reading.problem = QStringLiteral("no register type");
    } else if (!addressOk || address < 0 || address + format->registers > 0x10000) {
        reading.problem = QStringLiteral("no address");
    } else if (format->registers > ModbusRtu::MaxReadRegisters) {
        reading.problem = QStringLiteral("more registers than one read carries");
    } else {
        reading.format = *format;
        reading.place = {row, *type == RegisterType::Holding, address, format->registers};
    }
    return reading;
}

// The readAlone and noGaps sets are cleared too, so what the gateway refused is learned again
// after each change of rows.
void PointPoll::setRows(const Project &project, const QList<int> &rows)
{
    const ProjectTable &list = project.projectList;
    QList<int> wanted = rows;
    if (wanted.isEmpty()) {
        for (int r = 1; r < list.rowCount(); ++r)
            if (!list.isBlankRow(r))
                wanted.append(r);
    }
    m_slave = quint8(project.modbusSettings.slaveAddress.toInt());
    m_readings.clear();
    m_readable.clear();
    m_readAlone.clear();
    m_noGaps.clear();
    m_readings.reserve(wanted.size());
    for (const int r : wanted) {
        m_readings.append(pointReading(project, r));
        if (m_readings.last().problem.isEmpty())
            m_readable.append(int(m_readings.size()) - 1);
    }
}

// Position i in the result belongs to m_readings[m_readable[i]]; send() maps a block's point
// indexes back that way.
QList<PointPlace> PointPoll::places() const
{
    QList<PointPlace> list;
    list.reserve(m_readable.size());
    for (const int i : m_readable)
        list.append(m_readings.at(i).place);
    return list;
}

void PointPoll::runCycle(std::function<void()> done)
{
    m_done = std::move(done);
    m_requests = 0;
    const QList<PointPlace> list = places();
    const QList<ReadBlock> blocks = planReads(list, kBridgedGap, m_readAlone, m_noGaps);
    // Set before any block is sent, so blockDone cannot count down to zero while blocks are still
    // going out.
    m_blocksLeft = int(blocks.size());
    // With no readable rows, done runs at once, inside runCycle.
    if (blocks.isEmpty()) {
        if (m_done)
            m_done();
        return;
    }
    for (const ReadBlock &block : blocks)
        send(block, list);
}

// The block and the place list are captured by value, so a split block can still map its indexes
// after the cycle's locals are gone. m_requests also counts the requests resent by a split.
void PointPoll::send(const ReadBlock &block, const QList<PointPlace> &list)
{
    ModbusRtu::Request request;
    request.slave = m_slave;
    request.function = block.holding ? ModbusRtu::Function::ReadHolding : ModbusRtu::Function::ReadInput;
    request.address = quint16(block.address);
    request.count = quint16(block.count);
    ++m_requests;
    m_master.submit(
        request,
        [this, block, list](const ModbusOutcome &outcome) {
            // Only a block of more than one point is split; a single point refused with exception
            // 2 falls through and gets the error.
            if (!outcome.ok() && outcome.reply.fault == ModbusRtu::ReplyFault::Exception
                && outcome.reply.exceptionCode == ModbusRtu::IllegalDataAddress && block.points.size() > 1) {
                if (bridgesGaps(block, list)) {
                    // The gateway does not read the unmapped registers between the rows: the rows
                    // next to each other are read together, without gaps, from now on, starting
                    // with this cycle.
                    QList<PointPlace> own;
                    for (const int p : block.points) {
                        m_noGaps.insert(list.at(p).row);
                        own.append(list.at(p));
                    }
                    // The parts index into own; each index is mapped back through block.points, so
                    // a part [0] becomes block.points[0] in the cycle's list.
                    for (ReadBlock part : planReads(own, 0, m_readAlone, m_noGaps)) {
                        for (int &p : part.points)
                            p = block.points.at(p);
                        // Every resent part is counted before the refused block is counted off, so
                        // the cycle cannot end while parts are out.
                        ++m_blocksLeft;
                        send(part, list);
                    }
                    blockDone();
                    return;
                }
                // A register of a row is not mapped as the project says (or the gateway reads no
                // blocks): each row on its own from now on, starting with this cycle.
                for (const int p : block.points) {
                    m_readAlone.insert(list.at(p).row);
                    ++m_blocksLeft;
                    send({block.holding, list.at(p).address, list.at(p).registers, {p}}, list);
                }
                blockDone();
                return;
            }
            // On failure only the error changes; value and readAtMs keep the last good read.
            for (const int p : block.points) {
                PointReading &reading = m_readings[m_readable.at(p)];
                if (!outcome.ok()) {
                    reading.error = outcome.errorText();
                    continue;
                }
                // A place at 14 in a block starting at 10 takes reply registers 4 onward, as many
                // as the place has.
                const int offset = reading.place.address - block.address;
                PointProblem problem = PointProblem::None;
                const auto value =
                    decodePoint(reading.format, outcome.reply.registers.mid(offset, reading.place.registers), &problem);
                if (!value) {
                    reading.error = pointProblemText(problem);
                    continue;
                }
                reading.error.clear();
                reading.value = *value;
                reading.readAtMs = outcome.doneAtMs;
            }
            blockDone();
        },
        m_transmissions);
}

void PointPoll::blockDone()
{
    if (--m_blocksLeft == 0 && m_done)
        m_done();
}

// Zeroing the count makes isRunning false at once, and with m_done cleared blockDone has nothing
// to call.
void PointPoll::abandonCycle()
{
    m_blocksLeft = 0;
    m_done = nullptr;
}
