#pragma once

#include "link/link_interfaces.h"
#include "views/traffic_log.h"

#include <QDateTime>

#include <functional>

// The link's serial port seen through a tap: everything is passed on to the real port unchanged,
// and each frame written or read is handed to a sink on the way. Received bytes come in as the
// link reads them, in pieces; like the link, the tap takes a frame as ended after 20 ms without a
// new byte, or when the next frame is written or the port is closed.
// After every event of the port has been handled by the link, afterEvent runs: the window follows
// what the event changed (device cells, download progress).
class TappedSerialPort : public ISerialPort, private ISerialPortListener
{
public:
    using FrameSink = std::function<void(TrafficFrame frame)>;

    // silence times the end of a received frame; it must outlive the tap.
    TappedSerialPort(ISerialPort &port, IOneShotTimer &silence);
    ~TappedSerialPort() override;

    void setFrameSink(FrameSink sink) { m_sink = std::move(sink); }
    void setAfterEvent(std::function<void()> afterEvent) { m_afterEvent = std::move(afterEvent); }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Hands over the received bytes not yet passed on as a frame.
    void endReceivedFrame();

    void setListener(ISerialPortListener *listener) override;
    QString portName() const override { return m_port.portName(); }
    void setPortName(const QString &name) override { m_port.setPortName(name); }
    bool isOpen() const override { return m_port.isOpen(); }
    bool open(QString &errorText) override { return m_port.open(errorText); }
    void close() override;
    bool setBaudRate(qint32 rate, QString &errorText) override { return m_port.setBaudRate(rate, errorText); }
    qint32 baudRate() const override { return m_port.baudRate(); }
    bool write(const QByteArray &bytes, QString &errorText) override;
    QByteArray read(qint64 maxBytes) override;
    QList<SerialPortInfo> availablePorts() const override { return m_port.availablePorts(); }

    // Longest received frame kept whole; a longer run of bytes without a pause is cut into frames.
    static constexpr int MaxFrameBytes = 256;

private:
    void onReceive(qint64 bytesWaiting) override;
    void onTransmitEmpty() override;
    void onPortGone(const QString &reason) override;
    void afterEvent();

    ISerialPort &m_port;
    IOneShotTimer &m_silence;
    ISerialPortListener *m_listener = nullptr;
    FrameSink m_sink;
    std::function<void()> m_afterEvent;
    std::function<QDateTime()> m_now;
    QByteArray m_received;
    QDateTime m_receivedAt;
};

// The link's timer with a hook that runs after each tick has been handled by the link (a reply
// taken in at the end of its silence may have written Device list cells).
class NotifyingTimer : public IOneShotTimer
{
public:
    explicit NotifyingTimer(IOneShotTimer &timer)
        : m_timer(timer)
    { }
    ~NotifyingTimer() override { m_timer.setCallback({}); }

    void setAfterTick(std::function<void()> afterTick) { m_afterTick = std::move(afterTick); }

    void setCallback(std::function<void()> callback) override;
    void start(int milliseconds) override { m_timer.start(milliseconds); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    qint64 elapsedMs() const override { return m_timer.elapsedMs(); }

private:
    IOneShotTimer &m_timer;
    std::function<void()> m_callback;
    std::function<void()> m_afterTick;
};
