#pragma once

#include "link/link_interfaces.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <memory>

// The link's serial port on QSerialPort, at 8-N-1 without flow control.
//
// Transmit-empty means the bytes have left the wire: when the system reports a write done, the
// port waits for the frame's wire time at the current rate (10 bits per byte) before raising it.
// Bytes arriving before that prove the frame is out, so transmit-empty is raised first then (Qt
// may report a write done only after the answer to it has been read).
// A port whose device goes away (adapter unplugged, far side of a pty closed) falls silent at the
// first error, is reported once through the listener's port-gone event and closed.
// close() lets bytes written before it leave the line first (Qt would drop what is still in its
// buffer, and restoring the line settings would cut off what is on the wire), waiting at most their
// wire time plus a margin.
class QtSerialPort : public QObject, public ISerialPort
{
    Q_OBJECT

public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    void setListener(ISerialPortListener *listener) override
    {
        m_listener = listener;
        if (m_substitute)
            m_substitute->setListener(listener);
    }
    QString portName() const override { return m_name; }
    void setPortName(const QString &name) override { m_name = name; }
    bool isOpen() const override { return m_substitute ? m_substitute->isOpen() : m_port.isOpen(); }
    bool open(QString &errorText) override;
    void close() override;
    bool setBaudRate(qint32 rate, QString &errorText) override;
    qint32 baudRate() const override { return m_rate; }
    bool write(const QByteArray &bytes, QString &errorText) override;
    QByteArray read(qint64 maxBytes) override;
    QList<SerialPortInfo> availablePorts() const override;

    // The device path behind a port name: on Linux "ttyUSB0" -> "/dev/ttyUSB0" (paths stay as they
    // are); on Windows "COM5" -> "COM5", "COM12" -> "\\.\COM12" (from COM10 on, Windows reaches a
    // port only through the device namespace).
    static QString systemLocation(const QString &name);
    // How messages name the port: its device path on Linux, its COM name on Windows ("COM12").
    static QString shownName(const QString &name);

    // What is known about a device the system refused to open for lack of access.
    struct AccessFacts
    {
        bool accessible = false;    // this user may read and write it: another program holds it
        QString holder;             // that program's name and process id, when a lock file tells
        QString group;              // the device's group
        bool groupIsRoot = false;   // group id 0: no group to join
        bool groupMayUse = false;   // the group has read and write permission
        bool memberOfGroup = false; // this user is in that group already
    };
    // The message for a refused open: in use by another program, or no permission with the group to
    // join where joining one would help.
    static QString accessErrorText(const QString &device, const AccessFacts &facts);
#ifdef Q_OS_UNIX
    static AccessFacts accessFacts(const QString &device);
#endif

private:
    void onBytesWritten(qint64 count);
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void raiseTransmitEmpty();
    void reportGone(const QString &reason);
    void drainOutput();
    QString openErrorText() const;
    std::unique_ptr<ISerialPort> openSubstitute();

    QSerialPort m_port;
    // The port opened in QSerialPort's place where it cannot read (Windows: openSubstitute()).
    std::unique_ptr<ISerialPort> m_substitute;
    QString m_name;
    qint32 m_rate = 115200;
    ISerialPortListener *m_listener = nullptr;
    QTimer m_wireTimer; // runs while written bytes are still on the wire
    QElapsedTimer m_clock;
    qint64 m_wireFreeAtNs = 0; // on m_clock: when the last byte handed over leaves the line
    // Running byte counts: handed to write(), reported written by the system, and covered by a
    // transmit-empty already raised (an early one leaves reports to come that must not raise again).
    qint64 m_handedOver = 0;
    qint64 m_reported = 0;
    qint64 m_raisedUpTo = 0;
    bool m_gone = false;     // a fatal error was seen; the report is on its way
    bool m_draining = false; // close() waits for written bytes to leave
};
