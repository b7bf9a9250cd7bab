/*
 * Serves a Windows serial port with overlapped I/O, driven from the Qt event loop by two
 * QWinEventNotifiers on the read and write events. A read into a 4096-byte chunk is kept pending;
 * each completion appends to m_received, starts the next read and tells the listener. Writes
 * collect in m_queued while one WriteFile is in flight, and the byte counters m_handedOver,
 * m_reported and m_raisedUpTo with m_wireFreeAtNs decide when onTransmitEmpty is raised: by the
 * wire timer, or early when an answer arrives. A failure marks the port gone and reports it from
 * the event loop before closing.
 */
#include "overlapped_serial_port.h"

#include "qt_serial_port.h"

#include <QSerialPortInfo>
#include <QWinEventNotifier>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Matches the 8-N-1 framing configure() sets.
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr DWORD kReadChunk = 4096;
// A read ends once the line has been quiet this long after a byte (well inside the link's 20 ms of
// silence that ends a frame).
constexpr DWORD kQuietMs = 5;
// How long serialEventsFail waits for the wait to end by itself.
constexpr DWORD kProbeMs = 50;
constexpr qint64 kDrainMarginMs = 20;

// 8 bytes at 9600 baud: 8 * 10 * 1e9 / 9600 = 8,333,333 ns. A rate below 1 is taken as 1, so there
// is no division by zero.
qint64 wireTimeNs(qint64 bytes, qint32 rate)
{
    return bytes * kBitsPerByte * 1'000'000'000LL / std::max<qint32>(rate, 1);
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// Share mode 0 opens the device exclusively; FILE_FLAG_OVERLAPPED is what lets the reads and
// writes below run asynchronously.
HANDLE openDevice(const QString &device)
{
    return CreateFileW(wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Starts from the driver's current state and sets framing with every flow control, DTR and RTS
// off; with fAbortOnError off, a line error does not abort the pending reads and writes.
bool configure(HANDLE handle, qint32 rate)
{
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb))
        return false;
    dcb.BaudRate = DWORD(rate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(handle, &dcb);
}

QString systemText(DWORD error)
{
    return qt_error_string(int(error));
}

} // namespace

OverlappedSerialPort::OverlappedSerialPort(QObject *parent)
    : QObject(parent)
    , m_readChunk(kReadChunk, Qt::Uninitialized)
{
    m_clock.start();
    m_wireTimer.setSingleShot(true);
    m_wireTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wireTimer, &QTimer::timeout, this, &OverlappedSerialPort::raiseTransmitEmpty);
}

OverlappedSerialPort::~OverlappedSerialPort()
{
    m_listener = nullptr;
    close();
}

// Opens the device on its own handle, so it gives false, not true, when the device cannot be
// opened, including when it is already open.
bool OverlappedSerialPort::serialEventsFail(const QString &device)
{
    const HANDLE handle = openDevice(device);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED overlapped {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool fails = !SetCommMask(handle, EV_RXCHAR);
    DWORD mask = 0;
    DWORD count = 0;
    if (!fails && !WaitCommEvent(handle, &mask, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            fails = true;
        } else if (WaitForSingleObject(overlapped.hEvent, kProbeMs) == WAIT_OBJECT_0) {
            // Ended by itself: fine when a byte came, the fault when it was aborted.
            fails = !GetOverlappedResult(handle, &overlapped, &count, FALSE);
        } else {
            // Still pending after the probe time: the wait is cancelled and waited out, because
            // the system may still write into overlapped and mask until it completes.
            CancelIoEx(handle, &overlapped);
            GetOverlappedResult(handle, &overlapped, &count, TRUE);
        }
    }
    SetCommMask(handle, 0);
    CloseHandle(overlapped.hEvent);
    CloseHandle(handle);
    return fails;
}

QString OverlappedSerialPort::shownName() const
{
    return QtSerialPort::shownName(m_name);
}

bool OverlappedSerialPort::open(QString &errorText)
{
    if (isOpen())
        return true;
    m_handle = openDevice(QtSerialPort::systemLocation(m_name));
    if (m_handle == INVALID_HANDLE_VALUE) {
        errorText = QStringLiteral("Cannot open serial port %1: %2").arg(shownName(), systemText(GetLastError()));
        return false;
    }
    COMMTIMEOUTS timeouts {};
    // With only the interval set, a read ends 5 ms after the last byte of a burst but waits
    // without limit for its first byte.
    timeouts.ReadIntervalTimeout = kQuietMs; // no total time-out: a read waits for its first byte
    if (!configure(m_handle, m_rate) || !SetCommTimeouts(m_handle, &timeouts)
        || !PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
        errorText = QStringLiteral("Cannot open serial port %1: %2").arg(shownName(), systemText(GetLastError()));
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return false;
    }
    m_readOverlapped = {};
    m_writeOverlapped = {};
    m_readOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_writeOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_readNotifier = new QWinEventNotifier(m_readOverlapped.hEvent, this);
    m_writeNotifier = new QWinEventNotifier(m_writeOverlapped.hEvent, this);
    connect(m_readNotifier, &QWinEventNotifier::activated, this, &OverlappedSerialPort::readDone);
    connect(m_writeNotifier, &QWinEventNotifier::activated, this, &OverlappedSerialPort::writeDone);
    m_received.clear();
    m_queued.clear();
    m_inFlight.clear();
    m_gone = false;
    // Counters start from zero on each open, so bytes of an earlier session count toward no
    // transmit-empty.
    m_wireFreeAtNs = 0;
    m_handedOver = m_reported = m_raisedUpTo = 0;
    if (!startRead()) {
        errorText = QStringLiteral("Cannot read from serial port %1: %2").arg(shownName(), systemText(GetLastError()));
        close();
        return false;
    }
    return true;
}

// The wire timer is stopped even when the port is not open.
void OverlappedSerialPort::close()
{
    m_wireTimer.stop();
    if (!isOpen())
        return;
    // Output is drained first so the last frame is not cut off by the cancel; a gone port is not
    // waited on.
    if (!m_gone)
        drainOutput();
    CancelIoEx(m_handle, nullptr);
    DWORD count = 0;
    // Cancelled operations are waited out before the events and handle close, because the system
    // still uses their OVERLAPPED structures and buffers until then.
    if (m_reading)
        GetOverlappedResult(m_handle, &m_readOverlapped, &count, TRUE);
    if (m_writing)
        GetOverlappedResult(m_handle, &m_writeOverlapped, &count, TRUE);
    m_reading = m_writing = false;
    // Possibly called from one of their own signals: they go once it has returned.
    for (QWinEventNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_readNotifier = m_writeNotifier = nullptr;
    CloseHandle(m_readOverlapped.hEvent);
    CloseHandle(m_writeOverlapped.hEvent);
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

// Blocks the calling thread for at most the wire time of the bytes not yet raised plus
// kDrainMarginMs: 8 bytes at 9600 baud give about 28 ms.
void OverlappedSerialPort::drainOutput()
{
    const qint64 unsent = m_handedOver - m_raisedUpTo;
    if (unsent <= 0)
        return;
    const qint64 limitNs = wireTimeNs(unsent, m_rate) + kDrainMarginMs * 1'000'000;
    const qint64 start = m_clock.nsecsElapsed();
    if (m_writing) {
        WaitForSingleObject(m_writeOverlapped.hEvent, DWORD(limitNs / 1'000'000));
        // A write that completed while waiting puts its bytes on the wire from now on.
        m_wireFreeAtNs = std::max(m_wireFreeAtNs, m_clock.nsecsElapsed() + wireTimeNs(m_inFlight.size(), m_rate));
    }
    const qint64 waitNs = std::min(m_wireFreeAtNs, start + limitNs) - m_clock.nsecsElapsed();
    if (waitNs > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
}

// The rate is kept even when the open port refuses it, and open() uses it next time.
bool OverlappedSerialPort::setBaudRate(qint32 rate, QString &errorText)
{
    m_rate = rate;
    if (isOpen() && !configure(m_handle, rate)) {
        errorText = QStringLiteral("Cannot set serial port %1 to %2 baud: %3")
                        .arg(shownName())
                        .arg(rate)
                        .arg(systemText(GetLastError()));
        return false;
    }
    return true;
}

bool OverlappedSerialPort::write(const QByteArray &bytes, QString &errorText)
{
    if (!isOpen()) {
        errorText = QStringLiteral("Serial port %1 is not open").arg(shownName());
        return false;
    }
    // While a write is in flight the bytes wait in m_queued; writeDone sends them.
    m_queued += bytes;
    m_handedOver += bytes.size();
    if (!m_writing && !startWrite()) {
        errorText = QStringLiteral("Cannot write to serial port %1: %2").arg(shownName(), systemText(GetLastError()));
        return false;
    }
    return true;
}

// Takes up to maxBytes from the front of what has arrived; the rest stays for the next call.
QByteArray OverlappedSerialPort::read(qint64 maxBytes)
{
    const QByteArray bytes = m_received.first(std::min<qint64>(maxBytes, m_received.size()));
    m_received.remove(0, bytes.size());
    return bytes;
}

QList<SerialPortInfo> OverlappedSerialPort::availablePorts() const
{
    QList<SerialPortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    // Sorted by name as strings, so "COM10" comes before "COM2".
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo &a, const SerialPortInfo &b) { return a.name < b.name; });
    return ports;
}

bool OverlappedSerialPort::startRead()
{
    // The system resets the event as the read starts and sets it when the read ends, at once or later.
    if (!ReadFile(m_handle, m_readChunk.data(), kReadChunk, nullptr, &m_readOverlapped)
        && GetLastError() != ERROR_IO_PENDING) {
        // Resetting the event keeps the notifier from reporting a read that never started.
        ResetEvent(m_readOverlapped.hEvent);
        return false;
    }
    m_reading = true;
    return true;
}

bool OverlappedSerialPort::startWrite()
{
    // Everything queued goes out in one call; m_inFlight must stay unchanged until completion,
    // since the system reads from its buffer.
    m_inFlight = std::exchange(m_queued, QByteArray());
    if (!WriteFile(m_handle, m_inFlight.constData(), DWORD(m_inFlight.size()), nullptr, &m_writeOverlapped)
        && GetLastError() != ERROR_IO_PENDING) {
        ResetEvent(m_writeOverlapped.hEvent);
        return false;
    }
    m_writing = true;
    return true;
}

void OverlappedSerialPort::readDone()
{
    if (!m_reading || !isOpen())
        return;
    DWORD count = 0;
    if (!GetOverlappedResult(m_handle, &m_readOverlapped, &count, FALSE)) {
        const DWORD error = GetLastError();
        // The event fired but the read has not ended yet.
        if (error == ERROR_IO_INCOMPLETE)
            return;
        m_reading = false;
        // Aborted without our asking: start again. Anything else ends the port (a closed pseudo-terminal
        // gives ERROR_BROKEN_PIPE, an unplugged adapter an error of its own).
        if (error != ERROR_OPERATION_ABORTED || !startRead())
            fail(error);
        return;
    }
    m_reading = false;
    m_received.append(m_readChunk.constData(), qsizetype(count));
    // The next read starts before the listener is told, so bytes arriving while it runs are
    // caught.
    if (!startRead()) {
        fail(GetLastError());
        return;
    }
    if (count == 0 || m_gone)
        return;
    // An answer cannot begin before the request has left: the wire time has in fact passed.
    if (m_raisedUpTo < m_handedOver)
        raiseTransmitEmpty();
    // Raising transmit-empty may lead the listener to close the port, hence the open check again.
    if (m_listener && isOpen() && !m_received.isEmpty())
        m_listener->onReceive(m_received.size());
}

void OverlappedSerialPort::writeDone()
{
    if (!m_writing || !isOpen())
        return;
    DWORD count = 0;
    const BOOL written = GetOverlappedResult(m_handle, &m_writeOverlapped, &count, FALSE);
    if (!written && GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    m_writing = false;
    // A manual-reset event: left set, its notifier would fire again and again.
    ResetEvent(m_writeOverlapped.hEvent);
    if (!written) {
        fail(GetLastError());
        return;
    }
    m_inFlight.clear();
    // From now, the bytes written leave after their wire time, counted from when the wire is free
    // or from now: free at 100 ms, now 95 ms, 8 bytes at 9600 give 108.3 ms.
    m_reported += count;
    const qint64 now = m_clock.nsecsElapsed();
    m_wireFreeAtNs = std::max(m_wireFreeAtNs, now) + wireTimeNs(count, m_rate);
    if (!m_queued.isEmpty()) {
        if (!startWrite())
            fail(GetLastError());
        return;
    }
    // Already raised, for instance because the answer arrived first: no timer is needed.
    if (m_raisedUpTo >= m_handedOver)
        return;
    // Rounded up to whole milliseconds, so 8,333,333 ns waits 9 ms and transmit-empty is never
    // raised early.
    m_wireTimer.start(int((m_wireFreeAtNs - now + 999'999) / 1'000'000));
}

void OverlappedSerialPort::raiseTransmitEmpty()
{
    m_wireTimer.stop();
    // Marks everything handed over as sent, so neither the timer nor a later read raises it again
    // for these bytes.
    m_raisedUpTo = m_handedOver;
    if (m_listener && isOpen())
        m_listener->onTransmitEmpty();
}

void OverlappedSerialPort::fail(DWORD error)
{
    // Reported once: later errors from the other operation or the restarted read are dropped.
    if (m_gone)
        return;
    m_gone = true;
    m_wireTimer.stop();
    Q_UNUSED(error); // the system's words for it say less than this
    const QString reason = QStringLiteral("The device %1 was closed or unplugged.").arg(shownName());
    // Reported from the event loop, so that the listener may close the port.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (m_listener && isOpen())
                m_listener->onPortGone(reason);
            // close() returns at once when the listener has already closed the port.
            close();
        },
        Qt::QueuedConnection);
}
