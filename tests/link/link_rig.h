#pragma once

// A gateway link on a virtual clock: a fake port that records writes and lets a test (or a scripted
// gateway) push bytes in chunks, a one-shot timer fired by the clock, and outlets that record what
// the window would show. Time only moves when a test calls advance().

#include "link/gateway_link.h"
#include "model/project.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

class VirtualClock
{
public:
    qint64 now() const { return m_now; }
    int schedule(qint64 delayMs, std::function<void()> action)
    {
        const int id = m_nextId++;
        m_events.emplace(std::make_pair(m_now + delayMs, id), std::move(action));
        return id;
    }
    void cancel(int id)
    {
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->first.second == id) {
                m_events.erase(it);
                return;
            }
        }
    }
    // Runs every event due up to now + ms, in time order (ties in scheduling order).
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        while (!m_events.empty() && m_events.begin()->first.first <= until) {
            auto it = m_events.begin();
            m_now = it->first.first;
            auto action = std::move(it->second);
            m_events.erase(it);
            action();
        }
        m_now = std::max(m_now, until); // an action may have advanced the clock itself
    }

private:
    qint64 m_now = 0;
    int m_nextId = 1;
    std::map<std::pair<qint64, int>, std::function<void()>> m_events;
};

class FakeTimer : public IOneShotTimer
{
public:
    explicit FakeTimer(VirtualClock &clock)
        : m_clock(clock)
    { }
    void setCallback(std::function<void()> callback) override { m_callback = std::move(callback); }
    void start(int ms) override
    {
        stop();
        lastInterval = ms;
        m_id = m_clock.schedule(ms, [this] {
            m_id = 0;
            if (m_callback)
                m_callback();
        });
    }
    void stop() override
    {
        if (m_id)
            m_clock.cancel(m_id);
        m_id = 0;
    }
    bool isActive() const override { return m_id != 0; }
    qint64 elapsedMs() const override { return m_clock.now(); }
    int lastInterval = -1;

private:
    VirtualClock &m_clock;
    std::function<void()> m_callback;
    int m_id = 0;
};

struct Write
{
    qint64 at;
    qint32 rate;
    QByteArray bytes;
};

class FakePort : public ISerialPort
{
public:
    explicit FakePort(VirtualClock &clock)
        : m_clock(clock)
    { }

    void setListener(ISerialPortListener *l) override { listener = l; }
    QString portName() const override { return name; }
    void setPortName(const QString &n) override { name = n; }
    bool isOpen() const override { return opened; }
    bool open(QString &errorText) override
    {
        ++openCount;
        if (!openError.isEmpty()) {
            errorText = openError;
            return false;
        }
        opened = true;
        return true;
    }
    void close() override
    {
        ++closeCount;
        opened = false;
        incoming.clear();
    }
    bool setBaudRate(qint32 r, QString &) override
    {
        rate = r;
        return true;
    }
    qint32 baudRate() const override { return rate; }
    bool write(const QByteArray &bytes, QString &errorText) override
    {
        if (!opened) {
            errorText = QStringLiteral("Serial port ") + name + QStringLiteral(" is not open");
            return false;
        }
        writes.append({m_clock.now(), rate, bytes});
        // The line empties "at once"; the event comes from the loop, never inside write().
        if (autoTxEmpty)
            m_clock.schedule(0, [this] {
                if (listener)
                    listener->onTransmitEmpty();
            });
        if (onWrite)
            onWrite(bytes);
        return true;
    }
    QByteArray read(qint64 maxBytes) override
    {
        const QByteArray part = incoming.left(maxBytes);
        incoming.remove(0, part.size());
        return part;
    }
    QList<SerialPortInfo> availablePorts() const override { return ports; }

    // Bytes arrive now, in one receive event.
    void push(const QByteArray &bytes)
    {
        if (!opened)
            return;
        incoming += bytes;
        if (listener)
            listener->onReceive(incoming.size());
    }
    // Bytes arrive after delayMs.
    void pushLater(qint64 delayMs, const QByteArray &bytes)
    {
        m_clock.schedule(delayMs, [this, bytes] { push(bytes); });
    }
    int writesOf(const QByteArray &bytes) const
    {
        int n = 0;
        for (const Write &w : writes)
            n += w.bytes == bytes;
        return n;
    }

    ISerialPortListener *listener = nullptr;
    QString name;
    bool opened = false;
    qint32 rate = 115200;
    QString openError;
    bool autoTxEmpty = true;
    int openCount = 0, closeCount = 0;
    QList<Write> writes;
    QByteArray incoming;
    QList<SerialPortInfo> ports;
    std::function<void(const QByteArray &)> onWrite;

private:
    VirtualClock &m_clock;
};

class FakeLinkOutlets : public ILinkOutlets
{
public:
    void showError(const Error &error) override
    {
        errors << error.text();
        errorValues << error;
        log << "error:" + error.text();
    }
    bool askWarning(const QString &text) override
    {
        warnings << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    void showInformation(const QString &text) override { informations << text; }
    void setStatusText(const QString &text) override { statusTexts << text; }
    QString statusText() const override { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }
    QString selectedPortName() const override { return portName; }
    void setLoadCfgEnabled(bool e) override { loadCfgEnabled = e; }
    void setDiscoverEnabled(bool e) override { discoverEnabled = e; }
    void setCommissionEnabled(bool e) override { commissionEnabled = e; }
    QString chooseDataFile() override
    {
        ++dialogCount;
        if (duringDialog)
            duringDialog();
        return dataFilePath;
    }
    void showWizard(const QString &label) override
    {
        wizardShown = true;
        wizardLabel = label;
        ++wizardShowCount;
    }
    void closeWizard() override { wizardShown = false; }
    bool isWizardShown() const override { return wizardShown; }
    int currentDeviceRow() const override { return currentRow; }
    void beep() override { ++beeps; }

    QString lastStatus() const { return statusText(); }

    QStringList errors, warnings, informations, statusTexts, log;
    QList<Error> errorValues; // the errors as values; errors holds their texts
    QList<bool> answers;
    QString portName = QStringLiteral("ttyS0");
    bool loadCfgEnabled = true, discoverEnabled = true, commissionEnabled = false;
    QString dataFilePath;
    std::function<void()> duringDialog;
    int dialogCount = 0;
    bool wizardShown = false;
    QString wizardLabel;
    int wizardShowCount = 0;
    int currentRow = 1;
    int beeps = 0;
};

// Everything a link test needs, wired together.
struct LinkRig
{
    LinkRig() { project.writeHeaders(); }

    VirtualClock clock;
    FakeTimer timer {clock};
    FakePort port {clock};
    FakeLinkOutlets outlets;
    Project project;
    GatewayLink link {project, port, timer, outlets};

    void advance(qint64 ms) { clock.advance(ms); }
};

// A frame from hex digits with its CRC appended.
inline QByteArray withCrc(const char *hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    appendCrc(frame);
    return frame;
}

// The gateway's answer to the version probe, version byte v.
inline QByteArray versionAnswer(quint8 v = 0x12)
{
    QByteArray frame = QByteArray::fromHex("00040200");
    frame.append(char(v));
    appendCrc(frame);
    return frame;
}

inline QByteArray framed(QByteArray body)
{
    appendCrc(body);
    return body;
}

// Service-pin message: Neuron ID in bytes 3-8, Program ID in bytes 9-16.
inline QByteArray servicePinFrame(const char *nidHex = "0102030405A6", const char *pidHex = "0123456789ABCDEF")
{
    return framed(QByteArray::fromHex("007F0E") + QByteArray::fromHex(nidHex) + QByteArray::fromHex(pidHex));
}

// Domain answer: domain in bytes 3-8, subnet 9, node 10, length 11.
inline QByteArray domainFrame(const char *domainHex, quint8 subnet, quint8 node, quint8 length)
{
    QByteArray body = QByteArray::fromHex("002A09") + QByteArray::fromHex(domainHex);
    body.append(char(subnet)).append(char(node)).append(char(length));
    return framed(body);
}

// Status answer: node state in byte 14.
inline QByteArray statusFrame(quint8 state)
{
    QByteArray body = QByteArray::fromHex("00310C") + QByteArray(11, '\x11');
    body.append(char(state));
    return framed(body);
}

// A reply made of the address and function bytes only.
inline QByteArray bareReply(quint8 function)
{
    QByteArray body(1, '\0');
    body.append(char(function));
    return framed(body);
}

inline QByteArray exceptionFrame(quint8 function, quint8 code)
{
    QByteArray body(1, '\0');
    body.append(char(function)).append(char(code));
    return framed(body);
}

// Acknowledgement of a configuration line written at register reg, Modbus-style (8 bytes).
inline QByteArray lineAck(quint16 reg)
{
    QByteArray body = QByteArray::fromHex("0010");
    body.append(char(reg >> 8)).append(char(reg & 0xFF)).append(QByteArray::fromHex("000A"));
    return framed(body);
}

// A gateway that answers the probe at one rate, acknowledges configuration lines, and hands every
// other request to a test's own answer function. Replies come `delay` ms after the request.
struct ScriptedGateway
{
    explicit ScriptedGateway(LinkRig &linkRig)
        : rig(linkRig)
    {
        rig.port.onWrite = [this](const QByteArray &frame) { onFrame(frame); };
    }
    void onFrame(const QByteArray &frame)
    {
        requests << frame;
        if (onFrameHook)
            onFrameHook(frame);
        if (frame == versionProbe()) {
            if (probeRate != 0 && rig.port.rate == probeRate)
                rig.port.pushLater(delay, versionAnswer(version));
            return;
        }
        if (frame.size() == 29 && quint8(frame.at(1)) == 16) {
            if (ackLines) {
                const quint16 reg = quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)));
                rig.port.pushLater(delay, shortAcks ? bareReply(16) : lineAck(reg));
            }
            return;
        }
        if (answer) {
            const QByteArray reply = answer(frame);
            if (!reply.isEmpty())
                rig.port.pushLater(delay, reply);
        }
    }

    LinkRig &rig;
    qint32 probeRate = 115200; // 0: never answers the probe
    quint8 version = 0x12;
    bool ackLines = true;
    bool shortAcks = false;
    int delay = 10;
    std::function<QByteArray(const QByteArray &)> answer;
    std::function<void(const QByteArray &)> onFrameHook; // sees each request first
    QList<QByteArray> requests;
};
