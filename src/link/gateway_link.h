#pragma once

// GatewayLink runs every exchange with the KORVEX gateway: it opens the chosen port, searches the
// gateway's baud rate, sends requests, times replies, repeats unanswered frames, and hands each
// good reply to the operation waiting for it (download, discovery, commissioning, restart). One
// operation runs at a time; everything happens on the GUI thread, driven by the timer and the
// port's events.

#include "link/framing.h"
#include "link/link_interfaces.h"

#include <QStringList>

class Project;

// What the link is doing. These are the link's own states; the codes on the wire are the frames'
// (Fn, LonOp in framing.h).
enum class LinkOperation {
    None,
    SearchForDownload,  // probing the baud rates before a download
    DownloadLine,       // a configuration line is out, its acknowledgement awaited
    SearchForDiscovery, // probing the baud rates before a discovery
    SetOnline,          // awaiting the answer to the set-online request
    QueryStatus,
    QueryDomain,
    ChangeState,
    WriteMemory,
    Restart,
};

// What the link's one timer is timing.
enum class TimerPhase {
    Idle,          // nothing: no reply awaited, or one was handled
    AwaitingReply, // the start delay, or the reply timeout of a transmission
    Receiving,     // reply bytes are arriving: the silence that ends the frame
    FrameGap,      // fast download: the inter-frame gap before the next line
    Settling,      // a line acknowledged without an echo after repeats: late answers still let pass
};

// How a download paces its lines.
enum class DownloadPace {
    Standard, // each acknowledgement ends by 20 ms of silence (a gateway may rely on the pause)
    Fast,     // an acknowledgement ends as soon as it is whole; the Modbus inter-frame gap before the next line
};

// Link timing, in milliseconds.
namespace LinkTime {
constexpr int StartDelay = 5;    // before the first transmission of an operation
constexpr int FrameSilence = 20; // silence that ends a reply
constexpr int CommissioningTimeout = 1000;
constexpr int MaxTransmissions = 6; // the first and 5 repeats
constexpr int LongestFrame = 32;    // bytes: the longest frame either side sends
// The Modbus inter-frame gap: 3.5 character times, at least 1.75 ms (above 19200 baud), whole ms.
int interFrameGapMs(qint32 baud);
// Time a number of bytes takes on the line at a rate (10 bits a byte), rounded up to whole ms.
int wireTimeMs(int bytes, qint32 baud);
// The longest a transmission waits for its answer once it has left: the reply timeout, then, for
// an answer begun by then, the time the longest frame takes and the silence that ends it.
int replyBoundMs(int replyTimeout, qint32 baud);
} // namespace LinkTime

// Upper bounds on whole operations, in ms, whatever arrives on the line: a frame goes out at most
// MaxTransmissions times, each one waiting no longer than its wire time and LinkTime::replyBoundMs.
// The user's time (the data-file dialog, the wizard waiting for a service pin) is not counted.
namespace LinkBound {
// A search that finds the gateway at rate index foundAt, or (foundAt = SearchBaudCount - 1) tries
// every rate, including the start delay.
qint64 searchMs(int foundAt);
// One configuration line at 115200 baud, acknowledged at last: six transmissions, then, when the
// acknowledgement has no echo, the wait for the answers to the repeats.
qint64 downloadLineMs();
// Search and download of a data file of `lines` lines (its records + 1).
qint64 downloadMs(int foundAt, int lines);
// From the service-pin message to the end: Query Domain, then Query Status.
qint64 deviceQueriesMs();
// Write Memory, change state and set online, each waiting the commissioning timeout.
qint64 commissioningMs();
// The restart request at 115200 baud, after the start delay.
qint64 restartMs();
} // namespace LinkBound

class GatewayLink : private ISerialPortListener
{
public:
    GatewayLink(Project &project, ISerialPort &port, IOneShotTimer &timer, ILinkOutlets &outlets);
    ~GatewayLink() override;
    GatewayLink(const GatewayLink &) = delete;
    GatewayLink &operator=(const GatewayLink &) = delete;

    // --- Commands. Each one that starts ends a running operation cleanly first. ---
    // "Load CFG": search, choose the data file, download it.
    void startDownload(DownloadPace pace = DownloadPace::Standard);
    void startDiscovery();     // "Discover": search, wizard, service pin, domain and status
    void startCommissioning(); // "Commission": write memory, change state, set online
    void restartGateway();     // "Reset KORVEX": restart request at 115200 baud
    void cancelDiscovery();    // the wizard was closed by the user
    // Takes the port's events back after another user of the port (the point monitor) had them.
    void takePort();
    // Port names for the port list, sorted by name.
    QStringList portNames() const;

    // --- Event entry points (also reached through the port listener and the timer callback) ---
    void onTimer();
    void onBytesReceived(qint64 bytesWaiting);
    void onTransmitDone();
    void portGone(const QString &reason);

    // --- State, read-only ---
    LinkOperation operation() const { return m_operation; }
    TimerPhase phase() const { return m_phase; }
    // The pace of the running download (it drops to standard at the first repeated line).
    DownloadPace pace() const { return m_pace; }
    qint8 retryCount() const { return m_retryCount; }
    qint8 baudIndex() const { return m_baudIndex; }
    bool commissioning() const { return m_commissioning; }
    quint16 lineCount() const { return m_lineCount; }
    quint16 lineIndex() const { return m_lineIndex; }
    const NeuronId &targetNeuronId() const { return m_targetNeuronId; }
    // A download holds its data file (read whole when it was chosen) until it ends.
    bool dataFileOpen() const { return m_downloading; }
    // True when no reply is awaited and the wizard is not waiting for a service pin.
    bool isIdle() const;

private:
    void onReceive(qint64 bytesWaiting) override { onBytesReceived(bytesWaiting); }
    void onTransmitEmpty() override { onTransmitDone(); }
    void onPortGone(const QString &reason) override { portGone(reason); }

    // engine (gateway_link.cpp)
    void startSearch(LinkOperation operation);
    bool openSelectedPort();
    void sendLonRequest(quint8 lonOp);
    void endRunningOperation();
    void replyTimedOut();
    void frameReceived();
    bool collectsBytes() const;
    qint64 receivingWaitMs(qint64 now) const;
    bool mayBeAnswer() const;
    bool answersOutstanding(quint8 function) const;
    void waitForRepeat();
    void endOfFrame();
    bool frameCompleteByLength() const;
    bool endsWithOwnAck(const QByteArray &block) const;
    static qsizetype servicePinStart(const QByteArray &block);
    qint64 replyBoundMs() const;
    int replyTimeout() const;
    bool dispatch(const QByteArray &frame); // true when a handler took the reply
    void transmit();
    bool writeToPort(const QByteArray &bytes);
    bool setPortRate(int baudIndex);
    void armStartDelay();
    void timeTransmission(qint64 leftAt);
    void forgetTransmission();
    void closePort();
    void loseCommunication();
    void onVersionAnswer(const QByteArray &frame);
    void onException(const QByteArray &frame);

    // download (link_download.cpp)
    void chooseAndOpenDataFile();
    void sendConfigLine(quint16 index);
    void sendNextLine();
    bool onConfigAck(const QByteArray &frame);
    void gapTick();
    void settleTick();
    void fallBackToStandardPace();
    void releaseDataFile();

    // discovery and commissioning (link_discovery.cpp)
    int deviceRow() const;
    void showWizard();
    void onServicePin(const QByteArray &frame);
    void onDomainAnswer(const QByteArray &frame);
    void onStatusAnswer(const QByteArray &frame);
    void onCommissionDone();

    // restart (link_restart.cpp)
    void onRestartAnswer();

    Project &m_project;
    ISerialPort &m_port;
    IOneShotTimer &m_timer;
    ILinkOutlets &m_outlets;

    TimerPhase m_phase = TimerPhase::Idle;
    qint8 m_retryCount = 0;
    qint8 m_baudIndex = 0;
    LinkOperation m_operation = LinkOperation::None;
    bool m_commissioning = false;
    NeuronId m_targetNeuronId {};
    quint16 m_lineCount = 0;
    quint16 m_lineIndex = 0;
    // The data file of the running download, read whole and checked before its first line went out.
    QByteArray m_dataLines;
    bool m_downloading = false;
    FrameBuffer m_tx;
    FrameBuffer m_rx;
    bool m_rxOverflow = false;   // bytes beyond the receive buffer were dropped
    bool m_replyAwaited = false; // a frame is due, or went out and its answer is not handled
    bool m_txPending = false;    // a frame was written and has not yet left the line
    bool m_inTimer = false;      // a modal box inside the timer handler must not re-enter it
    // On the timer's clock (ms; -1: none). The outstanding frame is repeated at m_repeatAt (the
    // reply timeout after it left), unless an answer has begun by then: that one must be whole by
    // m_replyDeadline. Bytes that cannot be the answer put off neither.
    qint64 m_repeatAt = -1;
    qint64 m_replyDeadline = -1;
    qint64 m_leftAt = 0;         // when the outstanding frame left the line (or must have left it)
    qint64 m_lastByteAt = 0;     // when the last byte of the frame being received came
    quint32 m_transmissions = 0; // every request written, to tell what a reply can still answer
    DownloadPace m_pace = DownloadPace::Standard;
    bool m_fellBack = false;        // this download went from fast to standard pace
    bool m_frameEndedEarly = false; // the reply being handled ended by its length, not by silence
    qint64 m_gapStart = 0;          // fast download: when the line fell quiet after an acknowledgement
    qint64 m_settleUntil = 0;       // settling: the next line goes out once this passes quietly
    int m_lateAnswers = 0;          // settling: answers to the line's repeats that may still come
};
