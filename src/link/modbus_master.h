#pragma once

// A Modbus RTU master on the link's port and timer: one request on the line at a time, each
// bounded by a reply timeout and a repeat count, with the line silent for 3.5 characters before
// every frame. Replies end at their expected length (or after 20 ms without a byte short of it);
// one whose function byte tells no length ends with the 3.5 characters' silence. Each is checked
// by ModbusRtu::readReply, and garbled ones repeated. Everything runs from the port's and the timer's
// events; nothing blocks.

#include "link/link_interfaces.h"
#include "link/modbus_rtu.h"

#include <deque>
#include <functional>

// How long a transmission waits for the first byte of its answer once its own bytes have left,
// unless set otherwise.
constexpr int kModbusReplyTimeoutMs = 200;

struct ModbusOutcome
{
    ModbusRtu::Reply reply; // fault None: the request was carried out
    bool timedOut = false;  // no reply to the last transmission (reply.fault then TooShort)
    int transmissions = 0;
    qint64 doneAtMs = 0; // on the timer's clock

    bool ok() const { return !timedOut && reply.fault == ModbusRtu::ReplyFault::None; }
    // One line for the user: "timeout", "CRC error", "exception 2 ILLEGAL_DATA_ADDRESS", ...
    QString errorText() const;
};

class ModbusMaster : public ISerialPortListener
{
public:
    using Done = std::function<void(const ModbusOutcome &)>;

    // The port must be open at the line's rate; the master takes the port's events while it has
    // requests (attach/detach hand the listener over).
    ModbusMaster(ISerialPort &port, IOneShotTimer &timer);
    ~ModbusMaster() override;
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    // How long a transmission waits for the first byte of its answer, after its own bytes have
    // left, and how often a request goes out at most (the first and its repeats).
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
    void setTransmissions(int count) { m_transmissions = qMax(1, count); }

    // Queues a request; done runs once with its outcome (from the port's or the timer's event,
    // never inside submit). transmissions overrides setTransmissions() for this request (0: not).
    void submit(const ModbusRtu::Request &request, Done done, int transmissions = 0);
    // Drops every queued request and the one on the line, without calling their done.
    void cancelAll();
    bool isBusy() const { return m_phase != Phase::Idle || !m_queue.empty(); }
    // Transmissions so far: a measure of the line's load.
    int frameCount() const { return m_frames; }

    // Takes the port's events (the port has one listener at a time).
    void attach();

    void onReceive(qint64 bytesWaiting) override;
    void onTransmitEmpty() override { }
    void onPortGone(const QString &reason) override;

private:
    enum class Phase { Idle, Gap, AwaitingReply, Receiving };
    struct Pending
    {
        ModbusRtu::Request request;
        Done done;
        int transmissions = 0;
    };

    void timerFired();
    void startNext();
    void transmit();
    void frameEnded();
    void finish(const ModbusOutcome &outcome);
    void failOrRepeat(const ModbusOutcome &outcome);
    int gapMs() const;

    ISerialPort &m_port;
    IOneShotTimer &m_timer;
    int m_replyTimeoutMs = kModbusReplyTimeoutMs;
    int m_transmissions = 3;
    std::deque<Pending> m_queue;
    Phase m_phase = Phase::Idle;
    QByteArray m_received;
    QByteArray m_frame; // the request on the line
    int m_sent = 0;     // transmissions of the current request
    int m_frames = 0;
};
