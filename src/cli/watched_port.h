#pragma once

#include "cli_common.h"

#include "link/frame_text.h"
#include "link/gateway_link.h"
#include "linkqt/qt_serial_port.h"

#include <QTimer>

// The Qt port, noting whether the port itself failed (could not be opened, or went away) so the
// exit code can tell a port fault from a gateway that did not answer.
class WatchedPort : public ISerialPort, private ISerialPortListener
{
public:
    void setListener(ISerialPortListener *listener) override
    {
        m_listener = listener;
        m_port.setListener(listener ? this : nullptr);
    }
    QString portName() const override { return m_port.portName(); }
    void setPortName(const QString &name) override { m_port.setPortName(name); }
    bool isOpen() const override { return m_port.isOpen(); }
    bool open(QString &errorText) override
    {
        const bool opened = m_port.open(errorText);
        m_portFault = m_portFault || !opened;
        return opened;
    }
    void close() override
    {
        printReceived();
        m_port.close();
    }
    bool setBaudRate(qint32 rate, QString &errorText) override { return m_port.setBaudRate(rate, errorText); }
    qint32 baudRate() const override { return m_port.baudRate(); }
    bool write(const QByteArray &bytes, QString &errorText) override
    {
        printReceived();
        const bool written = m_port.write(bytes, errorText);
        m_portFault = m_portFault || !written;
        if (written && m_trace)
            printErr(QStringLiteral("%1 ms TX %2  %3")
                         .arg(msSinceStart())
                         .arg(frameHex(bytes), describeFrame(FrameDirection::Sent, bytes)));
        return written;
    }
    QByteArray read(qint64 maxBytes) override
    {
        const QByteArray bytes = m_port.read(maxBytes);
        if (m_trace && !bytes.isEmpty()) {
            m_received += bytes;
            m_silence.start();
        }
        return bytes;
    }
    QList<SerialPortInfo> availablePorts() const override { return m_port.availablePorts(); }

    bool portFault() const { return m_portFault; }
    // --trace: every frame on standard error, received ones delimited by 20 ms of silence (or the next
    // request), each with the milliseconds since korvexctl started and its reading.
    void setTrace(bool on)
    {
        m_trace = on;
        m_silence.setSingleShot(true);
        m_silence.setInterval(LinkTime::FrameSilence);
        QObject::connect(&m_silence, &QTimer::timeout, [this] { printReceived(); });
    }

private:
    void onReceive(qint64 bytesWaiting) override { m_listener->onReceive(bytesWaiting); }
    void onTransmitEmpty() override { m_listener->onTransmitEmpty(); }
    void onPortGone(const QString &reason) override
    {
        m_portFault = true;
        m_listener->onPortGone(reason);
    }

    static QString frameHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }
    void printReceived()
    {
        m_silence.stop();
        if (m_received.isEmpty())
            return;
        printErr(QStringLiteral("%1 ms RX %2  %3")
                     .arg(msSinceStart())
                     .arg(frameHex(m_received), describeFrame(FrameDirection::Received, m_received)));
        m_received.clear();
    }

    QtSerialPort m_port;
    ISerialPortListener *m_listener = nullptr;
    bool m_portFault = false;
    bool m_trace = false;
    QByteArray m_received; // --trace: bytes of the frame being received
    QTimer m_silence;
};
