#pragma once

#include "sim_device.h"
#include "sim_modbus_map.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Faults the simulated gateway can be told to make. 0 (or -1 for the exception) means none.
struct SimFaults
{
    int drop = 0;          // ignore every N-th request
    int corrupt = 0;       // break the CRC of every N-th reply
    int exception = -1;    // answer every request but the probe with this exception code
    bool split = false;    // send replies in pieces with short pauses
    int late = 0;          // answer every N-th request only after the tool's reply timeout
    bool noise = false;    // send garbage while idle
    int unplugAfter = 0;   // the adapter is pulled after N requests
    bool shortAck = false; // acknowledge configuration lines with 00 10 + CRC, no echo
    int doubleAck = 0;     // answer every N-th configuration line twice
    int chatterMs = 0;     // a few stray bytes on the line every MS milliseconds
};

struct SimGatewaySetup
{
    int baud = 9600;          // the only rate the version probe is answered at
    int serviceBaud = 115200; // every other request is heard at this rate only
    quint8 version = 0x12;    // high nibble major, low nibble minor
    QList<SimDevice> devices;
    SimFaults faults;
    // Answer Modbus requests from the start with this map (--map); otherwise from the restart
    // that follows a complete download.
    std::optional<SimModbusMap> map;
};

// What the gateway does with one frame from the tool.
struct SimAnswer
{
    bool heard = false; // a sound frame at a rate the gateway listens at
    QByteArray reply;   // empty: no reply
    int delayMs = 0;    // extra wait before the reply begins (the late fault)
    bool probeAnswered = false;
    bool configComplete = false; // every line that line 0 announces has arrived
    bool restarted = false;
    bool lastBeforeUnplug = false;
    bool twice = false; // the reply goes out a second time right after the first (double-ack)
    QString note;       // one line for the log
};

// The gateway's answers, without any timing or I/O, so tests can drive it frame by frame. The
// caller hands it whole frames and the rate the tool's port is set to.
class SimGateway
{
public:
    explicit SimGateway(SimGatewaySetup setup);

    // nowMs: the simulator's clock, which the simulated point values follow.
    SimAnswer handleRequest(const QByteArray &frame, int baud, qint64 nowMs = 0);
    // The Modbus side: answered when a map is loaded and the header is in Slave mode.
    const std::optional<SimModbusMap> &modbusMap() const { return m_setup.map; }
    // The service-pin message of device index (function 127).
    QByteArray servicePinMessage(int index = 0) const;
    // Index of the device with that Neuron ID text, or -1.
    int deviceIndex(const QString &wanted) const;

    const QList<SimDevice> &devices() const { return m_setup.devices; }
    const SimGatewaySetup &setup() const { return m_setup; }
    // The configuration lines received, by line index; a repeated line replaces the earlier one.
    const QMap<int, QByteArray> &configLines() const { return m_lines; }
    // The received lines in index order, as a data file.
    QByteArray receivedConfig() const;
    bool configComplete() const;
    int requestCount() const { return m_requests; }

private:
    QByteArray answer(const QByteArray &frame, SimAnswer &result);
    QByteArray answerConfigLine(const QByteArray &frame, SimAnswer &result);
    QByteArray answerLon(const QByteArray &frame, SimAnswer &result);
    int replyTimeoutMs(quint8 function, int baud) const;

    SimGatewaySetup m_setup;
    QMap<int, QByteArray> m_lines;
    int m_requests = 0;
    int m_replies = 0;
    int m_configLines = 0; // configuration lines answered, for the double-ack fault
};

// Length of the request at the start of pending, told from its function byte: 0 while too few bytes
// are there to tell, -1 when the function is none the gateway knows (then only silence ends it).
int requestLength(const QByteArray &pending);

// An exception reply: function + 128 and the code.
QByteArray exceptionReply(quint8 function, quint8 code);
