#pragma once

#include "link/link_interfaces.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <windows.h>

class QWinEventNotifier;

// The link's serial port on Windows' own calls, for where QSerialPort cannot read: QSerialPort learns
// that bytes have come by waiting for a serial event (WaitCommEvent), and Wine ends that wait at once
// with ERROR_OPERATION_ABORTED on a COM port linked to a pseudo-terminal, so an answer is never read.
// This port waits with the read itself instead: one overlapped ReadFile is always outstanding, which
// completes once bytes have come and the line has been quiet for a few milliseconds; writes are
// overlapped too, and both completions reach the event loop through QWinEventNotifier.
//
// It keeps QtSerialPort's rules: 8-N-1 without flow control, DTR and RTS off; transmit-empty after
// the frame's wire time once the system has taken the bytes, or at the first byte of an answer; a
// port that fails is reported gone once; close() lets written bytes leave first. QtSerialPort opens
// one in its place where serialEventsFail() says so.
class OverlappedSerialPort : public QObject, public ISerialPort
{
    Q_OBJECT

public:
    explicit OverlappedSerialPort(QObject *parent = nullptr);
    ~OverlappedSerialPort() override;

    // Whether waiting for a serial event on the device ends at once with an error instead of waiting
    // (Wine on a pseudo-terminal); false when it waits, as on Windows, or the device cannot be opened
    // (QSerialPort then says why). device is a path CreateFile takes ("COM5", "\\.\COM12").
    static bool serialEventsFail(const QString &device);

    void setListener(ISerialPortListener *listener) override { m_listener = listener; }
    QString portName() const override { return m_name; }
    void setPortName(const QString &name) override { m_name = name; }
    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
    bool open(QString &errorText) override;
    void close() override;
    bool setBaudRate(qint32 rate, QString &errorText) override;
    qint32 baudRate() const override { return m_rate; }
    bool write(const QByteArray &bytes, QString &errorText) override;
    QByteArray read(qint64 maxBytes) override;
    QList<SerialPortInfo> availablePorts() const override;

private:
    bool startRead();
    bool startWrite();
    void readDone();
    void writeDone();
    void raiseTransmitEmpty();
    void fail(DWORD error);
    void drainOutput();
    QString shownName() const;

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    QString m_name;
    qint32 m_rate = 115200;
    ISerialPortListener *m_listener = nullptr;
    OVERLAPPED m_readOverlapped {};
    OVERLAPPED m_writeOverlapped {};
    QWinEventNotifier *m_readNotifier = nullptr;
    QWinEventNotifier *m_writeNotifier = nullptr;
    QByteArray m_readChunk;
    QByteArray m_received;
    QByteArray m_queued;   // handed over, not yet given to the system
    QByteArray m_inFlight; // given to the system, not yet reported written
    bool m_reading = false;
    bool m_writing = false;
    bool m_gone = false;
    QTimer m_wireTimer; // runs while written bytes are still on the wire
    QElapsedTimer m_clock;
    qint64 m_wireFreeAtNs = 0;
    // Running byte counts as QtSerialPort keeps them: handed over, written by the system, and covered by
    // a transmit-empty already raised.
    qint64 m_handedOver = 0;
    qint64 m_reported = 0;
    qint64 m_raisedUpTo = 0;
};
