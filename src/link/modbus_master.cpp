#include "link/modbus_master.h"

#include "link/gateway_link.h"

QString ModbusOutcome::errorText() const
{
    if (timedOut)
        return QStringLiteral("timeout");
    return ModbusRtu::replyFaultText(reply);
}

ModbusMaster::ModbusMaster(ISerialPort &port, IOneShotTimer &timer)
    : m_port(port)
    , m_timer(timer)
{
    m_timer.setCallback([this] { timerFired(); });
}

ModbusMaster::~ModbusMaster()
{
    m_timer.stop();
    m_timer.setCallback(nullptr);
}

void ModbusMaster::attach()
{
    m_port.setListener(this);
}

void ModbusMaster::submit(const ModbusRtu::Request &request, Done done, int transmissions)
{
    m_queue.push_back({request, std::move(done), transmissions > 0 ? transmissions : m_transmissions});
    if (m_phase == Phase::Idle) {
        // Start from the timer, so that done never runs inside submit; the first frame also
        // waits for the line's silence.
        m_phase = Phase::Gap;
        m_timer.start(gapMs());
    }
}

void ModbusMaster::cancelAll()
{
    m_queue.clear();
    m_timer.stop();
    m_phase = Phase::Idle;
    m_received.clear();
    // The next request is framed afresh: the dropped one's frame must never go out in its place.
    m_sent = 0;
    m_frame.clear();
}

int ModbusMaster::gapMs() const
{
    return LinkTime::interFrameGapMs(m_port.baudRate());
}

void ModbusMaster::onReceive(qint64)
{
    // Bytes are read out whatever the phase, so that stale ones never prefix the next reply.
    const QByteArray bytes = m_port.read(ModbusRtu::MaxFrameBytes);
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Gap:
        m_timer.start(gapMs()); // the line is not silent yet
        return;
    case Phase::AwaitingReply:
    case Phase::Receiving:
        break;
    }
    if (m_received.size() + bytes.size() > ModbusRtu::MaxFrameBytes) {
        // More than any frame: noise. It ends when the line falls silent, and counts as garbled.
        m_received = m_received.left(ModbusRtu::MaxFrameBytes);
    } else {
        m_received += bytes;
    }
    const int expected = ModbusRtu::expectedLength(m_queue.front().request, m_received);
    if (expected > 0 && m_received.size() >= expected) {
        m_received.truncate(expected);
        frameEnded();
        return;
    }
    m_phase = Phase::Receiving;
    // A reply whose length is known is waited for until it is whole: adapters and the system hand
    // bytes over in pieces, with pauses of many character times between them (a USB adapter's
    // latency timer, a busy machine). Only a frame of unknown length ends with the line's silence.
    m_timer.start(expected > 0 ? qMax(gapMs(), LinkTime::FrameSilence) : gapMs());
}

void ModbusMaster::onPortGone(const QString &reason)
{
    Q_UNUSED(reason)
    ModbusOutcome outcome;
    outcome.timedOut = true;
    // Every request still waiting fails now: the line will not answer.
    while (!m_queue.empty()) {
        Pending pending = std::move(m_queue.front());
        m_queue.pop_front();
        if (pending.done)
            pending.done(outcome);
    }
    m_timer.stop();
    m_phase = Phase::Idle;
    m_sent = 0;
    m_frame.clear();
}

void ModbusMaster::timerFired()
{
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Gap:
        transmit();
        return;
    case Phase::AwaitingReply: {
        ModbusOutcome outcome;
        outcome.timedOut = true;
        failOrRepeat(outcome);
        return;
    }
    case Phase::Receiving:
        frameEnded();
        return;
    }
}

void ModbusMaster::transmit()
{
    if (m_queue.empty()) {
        m_phase = Phase::Idle;
        return;
    }
    if (m_sent == 0)
        m_frame = ModbusRtu::encodeRequest(m_queue.front().request);
    ++m_sent;
    ++m_frames;
    m_received.clear();
    // Bytes still waiting answer nothing asked now (they came while another listener had the port,
    // or after a request was dropped): they must not prefix this request's reply.
    while (!m_port.read(ModbusRtu::MaxFrameBytes).isEmpty()) { }
    QString error;
    if (!m_port.write(m_frame, error)) {
        ModbusOutcome outcome;
        outcome.timedOut = true;
        outcome.transmissions = m_sent;
        m_sent = m_queue.front().transmissions; // a port that cannot write is not tried again
        failOrRepeat(outcome);
        return;
    }
    m_phase = Phase::AwaitingReply;
    m_timer.start(LinkTime::wireTimeMs(int(m_frame.size()), m_port.baudRate()) + m_replyTimeoutMs);
}

void ModbusMaster::frameEnded()
{
    ModbusOutcome outcome;
    outcome.reply = ModbusRtu::readReply(m_queue.front().request, m_received);
    m_received.clear();
    if (ModbusRtu::isLineFault(outcome.reply.fault))
        failOrRepeat(outcome);
    else
        finish(outcome);
}

void ModbusMaster::failOrRepeat(const ModbusOutcome &outcome)
{
    if (m_sent < m_queue.front().transmissions) {
        m_phase = Phase::Gap;
        m_timer.start(gapMs());
        return;
    }
    finish(outcome);
}

void ModbusMaster::finish(const ModbusOutcome &result)
{
    ModbusOutcome outcome = result;
    outcome.transmissions = m_sent;
    outcome.doneAtMs = m_timer.elapsedMs();
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();
    m_sent = 0;
    // The next frame waits for the line's silence after this reply.
    if (m_queue.empty()) {
        m_phase = Phase::Idle;
        m_timer.stop();
    } else {
        m_phase = Phase::Gap;
        m_timer.start(gapMs());
    }
    if (pending.done)
        pending.done(outcome);
}
