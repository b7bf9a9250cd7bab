#include "qt_serial_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopedValueRollback>
#include <QSerialPortInfo>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include "overlapped_serial_port.h"
#else
#include <grp.h>
#include <unistd.h>
#endif

namespace {

constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit

qint64 wireTimeNs(qint64 bytes, qint32 rate)
{
    return bytes * kBitsPerByte * 1'000'000'000LL / std::max<qint32>(rate, 1);
}

// Beyond their wire time, how long a close waits for bytes still to leave.
constexpr qint64 kDrainMarginMs = 20;

#ifdef Q_OS_UNIX

// The program holding a port's lock file (the UUCP convention QSerialPort and most serial programs
// follow), as "name, process N"; empty when no lock file tells.
QString lockHolder(const QString &device)
{
    const QString name = QFileInfo(device).fileName();
    QString relative = device;
    if (relative.startsWith(QLatin1String("/dev/")))
        relative.remove(0, 5);
    relative.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        for (const QString &candidate : {name, relative}) {
            const QString path = QDir(QString::fromLatin1(folder)).filePath(QStringLiteral("LCK..") + candidate);
            if (!QFileInfo::exists(path))
                continue;
            QLockFile lock(path);
            qint64 pid = 0;
            QString host, app;
            if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                app = QString::fromLocal8Bit(comm.readAll()).trimmed();
            return app.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("%1, process %2").arg(app).arg(pid);
        }
    }
    return {};
}
#endif

} // namespace

QtSerialPort::QtSerialPort(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_wireTimer.setSingleShot(true);
    m_wireTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wireTimer, &QTimer::timeout, this, &QtSerialPort::raiseTransmitEmpty);
    connect(&m_port, &QSerialPort::bytesWritten, this, &QtSerialPort::onBytesWritten);
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onErrorOccurred);
}

QtSerialPort::~QtSerialPort()
{
    m_listener = nullptr;
    close();
}

#ifdef Q_OS_WIN
QString QtSerialPort::systemLocation(const QString &name)
{
    // COM1 to COM9 are names in every folder; a higher number is reached only through the device
    // namespace.
    const QString shown = shownName(name);
    const bool highCom = shown.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && shown.size() > 4;
    return highCom ? QStringLiteral("\\\\.\\") + shown : shown;
}

QString QtSerialPort::shownName(const QString &name)
{
    return name.startsWith(QLatin1String("\\\\.\\")) ? name.sliced(4) : name;
}
#else
QString QtSerialPort::systemLocation(const QString &name)
{
    // QSerialPort's own rule on Linux: a bare name lives in /dev, a path stays as it is.
    const bool path = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./"))
        || name.startsWith(QLatin1String("../"));
    return path ? name : QStringLiteral("/dev/") + name;
}

QString QtSerialPort::shownName(const QString &name)
{
    return systemLocation(name);
}
#endif

std::unique_ptr<ISerialPort> QtSerialPort::openSubstitute()
{
#ifdef Q_OS_WIN
    if (OverlappedSerialPort::serialEventsFail(systemLocation(m_name)))
        return std::make_unique<OverlappedSerialPort>();
#endif
    return nullptr;
}

bool QtSerialPort::open(QString &errorText)
{
    if (isOpen())
        return true;
    // One that failed may be inside its own event still: it goes once that has returned.
    if (auto *old = dynamic_cast<QObject *>(m_substitute.release()))
        old->deleteLater();
    if ((m_substitute = openSubstitute())) {
        m_substitute->setListener(m_listener);
        m_substitute->setPortName(m_name);
        m_substitute->setBaudRate(m_rate, errorText);
        return m_substitute->open(errorText);
    }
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

QString QtSerialPort::openErrorText() const
{
    const QString device = shownName(m_name);
    switch (m_port.error()) {
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
    {
        // Windows opens a port for one program at a time and says "access denied" to the next one.
        AccessFacts facts;
        facts.accessible = true;
        return accessErrorText(device, facts);
    }
#else
        // Qt reports a port that another program holds (its lock file, or the exclusive mode of the
        // device) as a permission error too: whether this user may use the device tells them apart.
        return accessErrorText(device, accessFacts(device));
#endif
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Cannot open serial port %1: no such device.").arg(device);
    case QSerialPort::OpenError:
        return QStringLiteral("Cannot open serial port %1: it is already open.").arg(device);
    default:
        return QStringLiteral("Cannot open serial port %1: %2").arg(device, m_port.errorString());
    }
}

#ifdef Q_OS_UNIX
QtSerialPort::AccessFacts QtSerialPort::accessFacts(const QString &device)
{
    AccessFacts facts;
    const QByteArray path = QFile::encodeName(device);
    facts.accessible = ::access(path.constData(), R_OK | W_OK) == 0;
    if (facts.accessible)
        facts.holder = lockHolder(device);
    const QFileInfo info(device);
    facts.group = info.group();
    facts.groupIsRoot = info.groupId() == 0;
    facts.groupMayUse = info.permissions().testFlags(QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    const gid_t gid = info.groupId();
    facts.memberOfGroup = getegid() == gid;
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(size_t(count), 0);
        const int got = getgroups(count, groups.data());
        facts.memberOfGroup = facts.memberOfGroup
            || std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
    }
    return facts;
}
#endif

QString QtSerialPort::accessErrorText(const QString &device, const AccessFacts &facts)
{
    if (facts.accessible) {
        const QString who = facts.holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(facts.holder);
        return QStringLiteral("Cannot open serial port %1: it is in use by another program%2. Close that program "
                              "or choose another port.")
            .arg(device, who);
    }
    if (!facts.group.isEmpty() && !facts.groupIsRoot && facts.groupMayUse && !facts.memberOfGroup)
        return QStringLiteral("Cannot open serial port %1: permission denied. Ask for membership of the group "
                              "'%2' that owns the device (sudo usermod -aG %2 $USER), then log in again.")
            .arg(device, facts.group);
    return QStringLiteral("Cannot open serial port %1: permission denied. Ask the administrator of this computer "
                          "for access to the device.")
        .arg(device);
}

void QtSerialPort::close()
{
    if (m_substitute)
        m_substitute->close();
    m_wireTimer.stop();
    if (m_port.isOpen()) {
        if (!m_gone)
            drainOutput();
        m_port.close();
    }
    m_port.clearError();
}

void QtSerialPort::drainOutput()
{
    // Nothing reaches the listener meanwhile: the link is in the middle of closing.
    const QScopedValueRollback<bool> draining(m_draining, true);
    const qint64 unsent = m_handedOver - m_raisedUpTo;
    if (unsent <= 0)
        return;
    const qint64 limitNs = wireTimeNs(unsent, m_rate) + kDrainMarginMs * 1'000'000;
    const qint64 start = m_clock.nsecsElapsed();
    // First out of Qt's buffer into the system's...
    const qint64 buffered = m_port.bytesToWrite();
    while (m_port.bytesToWrite() > 0) {
        const qint64 leftMs = (start + limitNs - m_clock.nsecsElapsed()) / 1'000'000;
        if (leftMs <= 0 || !m_port.waitForBytesWritten(int(leftMs)))
            break;
    }
    // ... then across the line: what was in Qt's buffer has only now begun to cross it.
    const qint64 flushed = m_clock.nsecsElapsed();
    const qint64 wireFree = std::max(m_wireFreeAtNs, flushed + wireTimeNs(buffered - m_port.bytesToWrite(), m_rate));
    const qint64 until = std::min(wireFree, start + limitNs);
    const qint64 waitNs = until - m_clock.nsecsElapsed();
    if (waitNs > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
}

bool QtSerialPort::setBaudRate(qint32 rate, QString &errorText)
{
    m_rate = rate;
    if (m_substitute)
        return m_substitute->setBaudRate(rate, errorText);
    if (m_port.isOpen() && !m_port.setBaudRate(rate)) {
        errorText = QStringLiteral("Cannot set serial port %1 to %2 baud: %3")
                        .arg(shownName(m_name))
                        .arg(rate)
                        .arg(m_port.errorString());
        m_port.clearError();
        return false;
    }
    return true;
}

bool QtSerialPort::write(const QByteArray &bytes, QString &errorText)
{
    if (m_substitute)
        return m_substitute->write(bytes, errorText);
    if (!m_port.isOpen()) {
        errorText = QStringLiteral("Serial port %1 is not open").arg(shownName(m_name));
        return false;
    }
    if (m_port.write(bytes) != bytes.size()) {
        errorText = QStringLiteral("Cannot write to serial port %1: %2").arg(shownName(m_name), m_port.errorString());
        m_port.clearError();
        return false;
    }
    m_handedOver += bytes.size();
    return true;
}

QByteArray QtSerialPort::read(qint64 maxBytes)
{
    if (m_substitute)
        return m_substitute->read(maxBytes);
    return m_port.isOpen() ? m_port.read(maxBytes) : QByteArray();
}

QList<SerialPortInfo> QtSerialPort::availablePorts() const
{
    QList<SerialPortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo &a, const SerialPortInfo &b) { return a.name < b.name; });
    return ports;
}

void QtSerialPort::onBytesWritten(qint64 count)
{
    const qint64 before = m_reported;
    m_reported += count;
    const qint64 fresh = m_reported - std::max(before, m_raisedUpTo);
    if (fresh <= 0)
        return; // already declared sent when the answer came
    const qint64 now = m_clock.nsecsElapsed();
    m_wireFreeAtNs = std::max(m_wireFreeAtNs, now) + wireTimeNs(fresh, m_rate);
    if (m_reported < m_handedOver)
        return; // more of the frame is still with the system
    const qint64 waitNs = m_wireFreeAtNs - now;
    m_wireTimer.start(int((waitNs + 999'999) / 1'000'000));
}

void QtSerialPort::raiseTransmitEmpty()
{
    m_wireTimer.stop();
    m_raisedUpTo = m_handedOver;
    if (m_listener && m_port.isOpen())
        m_listener->onTransmitEmpty();
}

void QtSerialPort::onReadyRead()
{
    if (m_gone || m_draining)
        return;
    // An answer cannot begin before the request has left: the wire time has in fact passed.
    if (m_raisedUpTo < m_handedOver)
        raiseTransmitEmpty();
    if (m_listener && m_port.isOpen() && m_port.bytesAvailable() > 0)
        m_listener->onReceive(m_port.bytesAvailable());
}

void QtSerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Qt reports a vanished device as a flood of read errors, and as a resource error only on the
    // next write: the first of either ends the port.
    if ((error != QSerialPort::ReadError && error != QSerialPort::ResourceError) || !m_port.isOpen() || m_gone)
        return;
    m_gone = true;
    // Qt's error text here is that of whatever system call failed last, often not the read that
    // found the device gone ("Inappropriate ioctl for device"): say what happened instead.
    const QString reason = QStringLiteral("The device %1 was closed or unplugged.").arg(shownName(m_name));
    // Closed from the event loop rather than inside QSerialPort's own notification.
    m_port.blockSignals(true);
    QMetaObject::invokeMethod(
        this, [this, reason] { reportGone(reason); }, Qt::QueuedConnection);
}

void QtSerialPort::reportGone(const QString &reason)
{
    // The link closes the port when told; signals stay blocked until then so the flood stops here.
    if (m_listener && m_port.isOpen())
        m_listener->onPortGone(reason);
    close();
    m_port.blockSignals(false);
}
