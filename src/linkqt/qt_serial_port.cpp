#include "qt_serial_port.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit

qint64 WireTimeNs(qint64 bytes, qint32 rate)
{
    return bytes * kBitsPerByte * 1'000'000'000LL / std::max<qint32>(rate, 1);
}

} // namespace

TQtSerialPort::TQtSerialPort(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_wireTimer.setSingleShot(true);
    m_wireTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wireTimer, &QTimer::timeout, this, &TQtSerialPort::raiseTransmitEmpty);
    connect(&m_port, &QSerialPort::bytesWritten, this, &TQtSerialPort::onBytesWritten);
    connect(&m_port, &QSerialPort::readyRead, this, &TQtSerialPort::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TQtSerialPort::onErrorOccurred);
}

TQtSerialPort::~TQtSerialPort()
{
    m_listener = nullptr;
    close();
}

QString TQtSerialPort::systemLocation(const QString &name)
{
    // QSerialPort's own rule on Linux: a bare name lives in /dev, a path stays as it is.
    const bool path = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./"))
        || name.startsWith(QLatin1String("../"));
    return path ? name : QStringLiteral("/dev/") + name;
}

bool TQtSerialPort::open(QString &errorText)
{
    if (m_port.isOpen())
        return true;
    m_gone = false;
    m_port.setPortName(m_name);
    m_port.setBaudRate(m_rate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        errorText = openErrorText();
        m_port.clearError();
        return false;
    }
    // A pseudo-terminal has no modem lines: their refusal is no reason to give up the port.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    // Bytes left over from before the port was opened belong to nobody's request.
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
    m_wireFreeAtNs = 0;
    m_handedOver = m_reported = m_raisedUpTo = 0;
    return true;
}

QString TQtSerialPort::openErrorText() const
{
    const QString device = systemLocation(m_name);
    switch (m_port.error()) {
    case QSerialPort::PermissionError: {
        QString group = QFileInfo(device).group();
        if (group.isEmpty() || group == QLatin1String("root"))
            group = QStringLiteral("dialout");
        return QStringLiteral("Cannot open serial port %1: permission denied. Ask for membership of the group "
                              "'%2' that owns the device (sudo usermod -aG %2 $USER), then log in again.")
            .arg(device, group);
    }
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Cannot open serial port %1: no such device.").arg(device);
    case QSerialPort::OpenError:
        return QStringLiteral("Cannot open serial port %1: it is already open.").arg(device);
    default:
        return QStringLiteral("Cannot open serial port %1: %2").arg(device, m_port.errorString());
    }
}

void TQtSerialPort::close()
{
    m_wireTimer.stop();
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool TQtSerialPort::setBaudRate(qint32 rate, QString &errorText)
{
    m_rate = rate;
    if (m_port.isOpen() && !m_port.setBaudRate(rate)) {
        errorText = QStringLiteral("Cannot set serial port %1 to %2 baud: %3")
                        .arg(systemLocation(m_name))
                        .arg(rate)
                        .arg(m_port.errorString());
        m_port.clearError();
        return false;
    }
    return true;
}

bool TQtSerialPort::write(const QByteArray &bytes, QString &errorText)
{
    if (!m_port.isOpen()) {
        errorText = QStringLiteral("Serial port %1 is not open").arg(systemLocation(m_name));
        return false;
    }
    if (m_port.write(bytes) != bytes.size()) {
        errorText =
            QStringLiteral("Cannot write to serial port %1: %2").arg(systemLocation(m_name), m_port.errorString());
        m_port.clearError();
        return false;
    }
    m_handedOver += bytes.size();
    return true;
}

QByteArray TQtSerialPort::read(qint64 maxBytes)
{
    return m_port.isOpen() ? m_port.read(maxBytes) : QByteArray();
}

QList<TSerialPortInfo> TQtSerialPort::availablePorts() const
{
    QList<TSerialPortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    std::sort(ports.begin(), ports.end(),
              [](const TSerialPortInfo &a, const TSerialPortInfo &b) { return a.name < b.name; });
    return ports;
}

void TQtSerialPort::onBytesWritten(qint64 count)
{
    const qint64 before = m_reported;
    m_reported += count;
    const qint64 fresh = m_reported - std::max(before, m_raisedUpTo);
    if (fresh <= 0)
        return; // already declared sent when the answer came
    const qint64 now = m_clock.nsecsElapsed();
    m_wireFreeAtNs = std::max(m_wireFreeAtNs, now) + WireTimeNs(fresh, m_rate);
    if (m_reported < m_handedOver)
        return; // more of the frame is still with the system
    const qint64 waitNs = m_wireFreeAtNs - now;
    m_wireTimer.start(int((waitNs + 999'999) / 1'000'000));
}

void TQtSerialPort::raiseTransmitEmpty()
{
    m_wireTimer.stop();
    m_raisedUpTo = m_handedOver;
    if (m_listener && m_port.isOpen())
        m_listener->onTransmitEmpty();
}

void TQtSerialPort::onReadyRead()
{
    if (m_gone)
        return;
    // An answer cannot begin before the request has left: the wire time has in fact passed.
    if (m_raisedUpTo < m_handedOver)
        raiseTransmitEmpty();
    if (m_listener && m_port.isOpen() && m_port.bytesAvailable() > 0)
        m_listener->onReceive(m_port.bytesAvailable());
}

void TQtSerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Qt reports a vanished device as a flood of read errors, and as a resource error only on the
    // next write: the first of either ends the port.
    if ((error != QSerialPort::ReadError && error != QSerialPort::ResourceError) || !m_port.isOpen() || m_gone)
        return;
    m_gone = true;
    const QString reason = QStringLiteral("%1 reported: %2 (adapter unplugged or device closed).")
                               .arg(systemLocation(m_name), m_port.errorString());
    // Closed from the event loop rather than inside QSerialPort's own notification.
    m_port.blockSignals(true);
    QMetaObject::invokeMethod(
        this, [this, reason] { reportGone(reason); }, Qt::QueuedConnection);
}

void TQtSerialPort::reportGone(const QString &reason)
{
    // The link closes the port when told; signals stay blocked until then so the flood stops here.
    if (m_listener && m_port.isOpen())
        m_listener->onPortGone(reason);
    close();
    m_port.blockSignals(false);
}
