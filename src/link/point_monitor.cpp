/*
 * Polls chosen Project list rows every period and writes single holding points, all over one
 * serial port, on top of a ModbusMaster and a PointPoll that shares it. The cycle timer calls
 * startCycle, and PointPoll ends each cycle through cycleEnded, which hands the readings on and
 * times the next cycle from when this one began. A write goes to the master, and a good answer
 * starts a read-back of the same registers before finishWrite reports once. The monitor takes the
 * port's events in attach() and gives them back in releaseIfIdle() once no cycle, write or master
 * request is left.
 */
#include "link/point_monitor.h"

#include "model/columns.h"
#include "model/project.h"
#include "model/vocabularies.h"

namespace {
// The shortest period: a monitor of rows that make no request must not spin.
constexpr int kMinPeriodMs = 10;
} // namespace

// m_poll keeps a reference to m_master, which the header declares before it, so the master is
// built first.
PointMonitor::PointMonitor(const Project &project, ISerialPort &port, IOneShotTimer &lineTimer,
                           IOneShotTimer &cycleTimer)
    : m_project(project)
    , m_port(port)
    , m_lineTimer(lineTimer)
    , m_cycleTimer(cycleTimer)
    , m_master(port, lineTimer)
    , m_poll(m_master)
{
    m_cycleTimer.setCallback([this] { startCycle(); });
    // A read that goes unanswered is not repeated: its rows show the error, and the next cycle is
    // the repeat. Writes and their read-back keep the master's repeats.
    m_poll.setTransmissions(1);
    // m_rows is still empty here, so the poll starts with every non-blank row of the Project list.
    m_poll.setRows(m_project, m_rows);
}

// Stops the timer and drops its callback first, so no new cycle can start while the master and
// poll are torn down. Unlike halt(), a write under way gets no callback here.
PointMonitor::~PointMonitor()
{
    m_cycleTimer.stop();
    m_cycleTimer.setCallback(nullptr);
    m_master.cancelAll();
    m_poll.abandonCycle();
    if (m_attached)
        m_port.setListener(m_handBack);
}

void PointMonitor::setRows(const QList<int> &rows)
{
    m_rows = rows;
    if (m_poll.isRunning()) {
        m_rowsChanged = true; // the cycle's answers still land in the readings it started with
        return;
    }
    m_rowsChanged = false;
    m_poll.setRows(m_project, m_rows);
}

QString PointMonitor::masterModeText()
{
    return QStringLiteral("The gateway is the master on that line (Master mode), so the monitor does not poll it.");
}

// The address is trimmed before parsing, so " 12 " passes as 12; "0", "248" or "abc" are refused
// with the text as typed.
QString PointMonitor::refusal() const
{
    if (m_project.modbusSettings.isMaster)
        return masterModeText();
    bool ok = false;
    const int slave = m_project.modbusSettings.slaveAddress.trimmed().toInt(&ok);
    if (!ok || slave < 1 || slave > 247)
        return QStringLiteral("The Slave address \"%1\" names no slave: it must be a number from 1 to 247.")
            .arg(m_project.modbusSettings.slaveAddress);
    return {};
}

// A period below kMinPeriodMs is raised to it, so start(0) polls every 10 ms. Called while
// running, it only changes the period.
bool PointMonitor::start(int periodMs, QString *why)
{
    const QString reason = refusal();
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    m_periodMs = qMax(kMinPeriodMs, periodMs);
    if (m_running)
        return true; // the new period counts from the next cycle
    attach();
    m_running = true;
    // When a cycle is still under way, its cycleEnded schedules the next one; starting the timer
    // as well would only meet the isRunning guard in startCycle.
    if (!m_poll.isRunning())
        m_cycleTimer.start(0);
    return true;
}

void PointMonitor::stop()
{
    halt(QStringLiteral("stopped"));
}

// The cancelled requests never answer, so the poll's cycle is abandoned and a deferred row change
// can be applied at once.
void PointMonitor::halt(const QString &writeError)
{
    m_running = false;
    m_cycleTimer.stop();
    m_master.cancelAll();
    m_poll.abandonCycle();
    if (m_rowsChanged) {
        m_rowsChanged = false;
        m_poll.setRows(m_project, m_rows);
    }
    // The write's answer was dropped with cancelAll, so it is reported here with the given error:
    // "stopped" from stop(), the port's reason from onPortGone().
    if (m_writeDone) {
        PointWriteResult result = m_writeResult;
        result.error = writeError;
        finishWrite(result);
    }
    releaseIfIdle();
}

// Halting first means the monitor is already stopped when the port-gone callback runs.
void PointMonitor::onPortGone(const QString &reason)
{
    halt(reason);
    if (m_onPortGone)
        m_onPortGone(reason);
}

void PointMonitor::startCycle()
{
    if (!m_running || m_poll.isRunning())
        return;
    if (m_rowsChanged) {
        m_rowsChanged = false;
        m_poll.setRows(m_project, m_rows);
    }
    // The start is taken on the cycle timer's clock, the clock cycleEnded measures and schedules
    // on.
    m_cycleStartMs = m_cycleTimer.elapsedMs();
    m_poll.runCycle([this] { cycleEnded(); });
}

void PointMonitor::cycleEnded()
{
    const qint64 now = m_cycleTimer.elapsedMs();
    m_lastCycleMs = now - m_cycleStartMs;
    ++m_cycles;
    // Copied before the deferred row change below is applied, since PointPoll::setRows rebuilds
    // the readings empty.
    const QList<PointReading> readings = m_poll.readings(); // the callback may change the rows
    if (m_rowsChanged) {
        m_rowsChanged = false;
        m_poll.setRows(m_project, m_rows);
    }
    if (m_onCycle)
        m_onCycle(readings);
    // Stopped, possibly by the cycle callback itself: no next cycle, and the port goes back when
    // nothing else holds it.
    if (!m_running) {
        releaseIfIdle();
        return;
    }
    // One period after this cycle began, or at once when it took longer.
    m_cycleTimer.start(int(qMax<qint64>(0, m_cycleStartMs + m_periodMs - now)));
}

// Checks run in order and the first failure is returned; a row must also be readable, since its
// place and format come from pointReading().
QString PointMonitor::writeRefusal(int row) const
{
    const ProjectTable &list = m_project.projectList;
    if (row < 1 || row >= list.rowCount() || list.isBlankRow(row))
        return QStringLiteral("Row %1 is not a row of the Project list.").arg(row);
    const auto type = Vocab::typeReg(list.cell(PrjCol::TypeReg, row));
    if (!type || *type != RegisterType::Holding)
        return QStringLiteral("Row %1 cannot be written: it is not a HOLDING register.").arg(row);
    const auto access = Vocab::access(list.cell(PrjCol::Access, row));
    if (!access || *access == Access::Read)
        return QStringLiteral("Row %1 cannot be written: its Access has no W.").arg(row);
    const PointReading reading = pointReading(m_project, row);
    if (!reading.problem.isEmpty())
        return QStringLiteral("Row %1 cannot be written: %2.").arg(row).arg(reading.problem);
    if (reading.place.registers > ModbusRtu::MaxWriteRegisters)
        return QStringLiteral("Row %1 cannot be written: more registers than one write carries.").arg(row);
    return {};
}

// The line is checked before anything else, then a write under way, then the row, then whether the
// text encodes; the encoded registers are dropped here.
QString PointMonitor::checkWrite(int row, const QString &valueText) const
{
    QString reason = refusal();
    if (reason.isEmpty() && m_writeDone)
        reason = QStringLiteral("Another write is under way.");
    if (reason.isEmpty())
        reason = writeRefusal(row);
    if (!reason.isEmpty())
        return reason;
    PointProblem problem = PointProblem::None;
    if (!encodePoint(pointReading(m_project, row).format, valueText, &problem))
        return QStringLiteral("Row %1: \"%2\": %3.").arg(row).arg(valueText, pointProblemText(problem));
    return {};
}

// The refusal checks already passed, so the slave address is known to lie in 1..247 and fits a
// quint8.
bool PointMonitor::write(int row, const QString &valueText, WriteDone done, QString *why)
{
    const QString reason = checkWrite(row, valueText);
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    const PointReading reading = pointReading(m_project, row);
    PointProblem problem = PointProblem::None;
    const auto registers = encodePoint(reading.format, valueText, &problem);
    if (!registers)
        return false; // checkWrite saw it fit
    // The row's place and format are kept, so the read-back uses the registers written even if the
    // project changes meanwhile.
    m_writeRow = reading;
    m_writeResult = PointWriteResult();
    m_writeResult.row = row;
    m_writeResult.written = *registers;
    m_writeDone = std::move(done);
    attach();
    ModbusRtu::Request request;
    request.slave = quint8(m_project.modbusSettings.slaveAddress.trimmed().toInt());
    // One register goes out as a single write, more as a multiple write.
    request.function = registers->size() == 1 ? ModbusRtu::Function::WriteSingle : ModbusRtu::Function::WriteMultiple;
    request.address = quint16(reading.place.address);
    request.count = quint16(registers->size());
    request.values = *registers;
    m_master.submit(request, [this](const ModbusOutcome &outcome) { writeAnswered(outcome); });
    return true;
}

// A failed write ends at once; a good one reads the same registers back, with the master's own
// repeats, since only the poll's reads were limited to one transmission.
void PointMonitor::writeAnswered(const ModbusOutcome &outcome)
{
    if (!outcome.ok()) {
        PointWriteResult result = m_writeResult;
        result.error = outcome.errorText();
        finishWrite(result);
        return;
    }
    ModbusRtu::Request request;
    request.slave = quint8(m_project.modbusSettings.slaveAddress.trimmed().toInt());
    request.function = ModbusRtu::Function::ReadHolding;
    request.address = quint16(m_writeRow.place.address);
    request.count = quint16(m_writeRow.place.registers);
    m_master.submit(request, [this](const ModbusOutcome &o) { readBackAnswered(o); });
}

// The read-back is decoded with the saved format; any failure keeps the written registers in the
// result but prefixes its error.
void PointMonitor::readBackAnswered(const ModbusOutcome &outcome)
{
    PointWriteResult result = m_writeResult;
    if (!outcome.ok()) {
        result.error = QStringLiteral("written, but the read-back failed: ") + outcome.errorText();
    } else {
        PointProblem problem = PointProblem::None;
        const auto value = decodePoint(m_writeRow.format, outcome.reply.registers, &problem);
        if (value)
            result.readBack = *value;
        else
            result.error = QStringLiteral("written, but the read-back failed: ") + pointProblemText(problem);
    }
    finishWrite(result);
}

// The callback is taken out and cleared before it runs, so isWriting() is false inside it and it
// may start the next write.
void PointMonitor::finishWrite(PointWriteResult result)
{
    WriteDone done = std::move(m_writeDone);
    m_writeDone = nullptr;
    releaseIfIdle();
    if (done)
        done(result);
}

// Takes the port's events from whoever had them; the listener to give them back to comes only from
// setHandBack.
void PointMonitor::attach()
{
    m_port.setListener(this);
    m_attached = true;
}

// The port goes back only when no cycle runs, no write waits and the master has nothing on the
// line or queued.
void PointMonitor::releaseIfIdle()
{
    if (m_attached && !m_running && !m_writeDone && !m_master.isBusy()) {
        m_attached = false;
        m_port.setListener(m_handBack);
    }
}
