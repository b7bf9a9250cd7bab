#pragma once

// Watching a project's mapped points on a running gateway: a poll cycle of the chosen Project list
// rows every period through the Modbus master, and writes of single holding points, each read back.
// The caller opens the port at the project's baud rate (8-N-1) and keeps it open; the monitor only
// uses it, and takes the port's events from start() or write() until it is idle again.
//
// Cycles never overlap: the next starts one period after the last one started, or as soon as it
// ends when it took longer than the period (a slow cycle delays the next, none queue up). A row
// that fails keeps its last good value and gets an error; the other rows and the next cycles go on.
// A read is sent once a cycle: a lost or garbled answer shows as its rows' error at once.

#include "link/modbus_master.h"
#include "link/point_poll.h"

#include <functional>

class Project;

// The outcome of a write.
struct PointWriteResult
{
    int row = 0;
    QList<quint16> written; // the registers sent
    QString error;          // empty: written and read back; else why not ("timeout", "exception 2 ...")
    PointValue readBack;    // the row's value read after the write, when error is empty
};

class PointMonitor : public ISerialPortListener
{
public:
    using CycleDone = std::function<void(const QList<PointReading> &readings)>;
    using WriteDone = std::function<void(const PointWriteResult &result)>;

    // project is read when rows are chosen and when a write is asked for; it must outlive the
    // monitor. lineTimer paces the requests on the line, cycleTimer the period: two timers.
    PointMonitor(const Project &project, ISerialPort &port, IOneShotTimer &lineTimer, IOneShotTimer &cycleTimer);
    ~PointMonitor() override;
    PointMonitor(const PointMonitor &) = delete;
    PointMonitor &operator=(const PointMonitor &) = delete;

    // The rows watched: Project list rows (1 = the first data row), or every non-blank row when
    // empty. Rows the monitor cannot read carry their problem in their reading; they are still
    // reported. Takes effect at once, or when the cycle under way has ended.
    void setRows(const QList<int> &rows = {});
    const QList<PointReading> &readings() const { return m_poll.readings(); }

    // Why the project's line cannot be polled by the tool, empty when it can: the gateway is the
    // master in Master mode, and a Slave address outside 1..247 names no slave.
    QString refusal() const;
    // The text refusal() gives in Master mode.
    static QString masterModeText();

    // Starts the cycles (the first at once, from the timer: the callback never runs inside a call).
    // Returns false, with refusal()'s reason in *why, when the line cannot be polled.
    bool start(int periodMs, QString *why = nullptr);
    // Stops at once: the request on the line and those queued are dropped, and a write under way
    // ends with the error "stopped" (its callback runs inside stop()).
    void stop();
    bool isRunning() const { return m_running; }
    int periodMs() const { return m_periodMs; }

    // Runs after each cycle with every watched row's reading, in the order of setRows().
    void setCycleCallback(CycleDone callback) { m_onCycle = std::move(callback); }
    // Runs when the port stops working (the monitor has stopped by then).
    void setPortGoneCallback(std::function<void(const QString &reason)> callback)
    {
        m_onPortGone = std::move(callback);
    }

    // Why a row cannot be written, empty when it can: the row must be a HOLDING row whose Access
    // has W, with a format the codec knows.
    QString writeRefusal(int row) const;
    // Why write(row, valueText) would be refused, empty when it would go out: the line, a write
    // under way, the row, or a value the row's format cannot hold.
    QString checkWrite(int row, const QString &valueText) const;
    // Writes the NV value text to the row (encoded as the row's MB format with Mul/Div, function 06
    // for one register, 16 for more), then reads the row back; done runs once with the outcome. One
    // write at a time; works with or without the cycles running. Returns false with the reason in
    // *why (nothing sent) when the row cannot be written, the value does not fit, the line cannot
    // be polled or another write is under way.
    bool write(int row, const QString &valueText, WriteDone done, QString *why = nullptr);
    bool isWriting() const { return bool(m_writeDone); }

    // Who takes the port's events when the monitor is idle again (stopped, no write under way).
    void setHandBack(ISerialPortListener *listener) { m_handBack = listener; }

    // Now on the clock the readings' readAtMs are on (the line timer's), and how old a row's value
    // is: -1 when it was never read.
    qint64 clockMs() const { return m_lineTimer.elapsedMs(); }
    qint64 ageMs(const PointReading &reading) const { return reading.readAtMs < 0 ? -1 : clockMs() - reading.readAtMs; }

    // Line details, e.g. for a benchmark or a status line.
    ModbusMaster &master() { return m_master; }
    int requestsLastCycle() const { return m_poll.requestsLastCycle(); }
    qint64 lastCycleMs() const { return m_lastCycleMs; }
    int cycleCount() const { return m_cycles; }

    void onReceive(qint64 bytesWaiting) override { m_master.onReceive(bytesWaiting); }
    void onTransmitEmpty() override { m_master.onTransmitEmpty(); }
    void onPortGone(const QString &reason) override;

private:
    void halt(const QString &writeError);
    void startCycle();
    void cycleEnded();
    void writeAnswered(const ModbusOutcome &outcome);
    void readBackAnswered(const ModbusOutcome &outcome);
    void finishWrite(PointWriteResult result);
    void attach();
    void releaseIfIdle();

    const Project &m_project;
    ISerialPort &m_port;
    IOneShotTimer &m_lineTimer;
    IOneShotTimer &m_cycleTimer;
    ModbusMaster m_master;
    PointPoll m_poll;
    QList<int> m_rows;
    bool m_rowsChanged = false;
    bool m_running = false;
    int m_periodMs = 1000;
    qint64 m_cycleStartMs = 0;
    qint64 m_lastCycleMs = 0;
    int m_cycles = 0;
    CycleDone m_onCycle;
    std::function<void(const QString &)> m_onPortGone;
    ISerialPortListener *m_handBack = nullptr;
    bool m_attached = false; // the port's events come here

    // The write under way.
    PointReading m_writeRow;
    PointWriteResult m_writeResult;
    WriteDone m_writeDone;
};
