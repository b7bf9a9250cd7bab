/*
 * Wraps the link's serial port so that each frame sent or received reaches the sink, and runs the
 * window's hook after each port event or timer tick. Writes pass straight through and are logged
 * as one frame each. Read bytes gather in m_received, stamped with the time of their first byte,
 * until the silence timer fires, a write or close comes, the port goes, or MaxFrameBytes is
 * reached. NotifyingTimer wraps the link's callback so that afterTick follows each tick.
 */
#include "link_taps.h"

#include "link/gateway_link.h"

TappedSerialPort::TappedSerialPort(ISerialPort &port, IOneShotTimer &silence)
    : m_port(port)
    , m_silence(silence)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    m_silence.setCallback([this] { endReceivedFrame(); });
}

TappedSerialPort::~TappedSerialPort()
{
    m_silence.stop();
    m_silence.setCallback({});
    m_port.setListener(nullptr);
}

void TappedSerialPort::setListener(ISerialPortListener *listener)
{
    m_listener = listener;
    // The port reports to the tap, which passes each event on and then runs afterEvent; with no
    // listener the port reports to nobody.
    m_port.setListener(listener ? this : nullptr);
}

void TappedSerialPort::endReceivedFrame()
{
    m_silence.stop();
    if (m_received.isEmpty())
        return;
    TrafficFrame frame {m_receivedAt, TrafficDirection::Received, m_received};
    m_received.clear();
    if (m_sink)
        m_sink(std::move(frame));
}

void TappedSerialPort::close()
{
    endReceivedFrame();
    m_port.close();
}

bool TappedSerialPort::write(const QByteArray &bytes, QString &errorText)
{
    // A frame going out ends the answer before it, whatever the clock says.
    endReceivedFrame();
    const QDateTime at = m_now();
    if (!m_port.write(bytes, errorText))
        return false;
    if (m_sink)
        m_sink({at, TrafficDirection::Sent, bytes});
    return true;
}

QByteArray TappedSerialPort::read(qint64 maxBytes)
{
    const QByteArray bytes = m_port.read(maxBytes);
    for (qsizetype from = 0; from < bytes.size();) {
        if (m_received.isEmpty())
            m_receivedAt = m_now();
        // Only what still fits in the current frame is taken: 300 bytes read into an empty frame
        // fill 256, end that frame, and start the next with the other 44.
        const qsizetype take = qMin<qsizetype>(bytes.size() - from, MaxFrameBytes - m_received.size());
        m_received.append(bytes.constData() + from, take);
        from += take;
        if (m_received.size() >= MaxFrameBytes)
            endReceivedFrame();
    }
    // Each read that leaves bytes pending restarts the silence, so the frame ends only after a
    // pause between reads.
    if (!m_received.isEmpty())
        m_silence.start(LinkTime::FrameSilence);
    return bytes;
}

void TappedSerialPort::onReceive(qint64 bytesWaiting)
{
    if (m_listener)
        m_listener->onReceive(bytesWaiting);
    afterEvent();
}

void TappedSerialPort::onTransmitEmpty()
{
    if (m_listener)
        m_listener->onTransmitEmpty();
    afterEvent();
}

void TappedSerialPort::onPortGone(const QString &reason)
{
    // The bytes already received are handed over before the listener hears that the port is gone.
    endReceivedFrame();
    if (m_listener)
        m_listener->onPortGone(reason);
    afterEvent();
}

void TappedSerialPort::afterEvent()
{
    if (m_afterEvent)
        m_afterEvent();
}

void NotifyingTimer::setCallback(std::function<void()> callback)
{
    m_callback = std::move(callback);
    if (!m_callback) {
        m_timer.setCallback({});
        return;
    }
    // The link's callback runs first, so the hook sees what the tick wrote.
    m_timer.setCallback([this] {
        m_callback();
        if (m_afterTick)
            m_afterTick();
    });
}
