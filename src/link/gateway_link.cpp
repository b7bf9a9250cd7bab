#include "link/gateway_link.h"

#include "model/project.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

bool isSearch(LinkOperation operation)
{
    return operation == LinkOperation::SearchForDownload || operation == LinkOperation::SearchForDiscovery;
}

// The link's state for a LON request's wire code.
LinkOperation operationOfLonRequest(quint8 lonOp)
{
    switch (lonOp) {
    case LonOp::SetOnline:
        return LinkOperation::SetOnline;
    case LonOp::QueryStatus:
        return LinkOperation::QueryStatus;
    case LonOp::QueryDomain:
        return LinkOperation::QueryDomain;
    case LonOp::ChangeState:
        return LinkOperation::ChangeState;
    case LonOp::WriteMemory:
        return LinkOperation::WriteMemory;
    default:
        return LinkOperation::None;
    }
}

QString searchStatus(int baudIndex)
{
    return QStringLiteral("Search KORVEX on ") + QString::number(searchBaudRates().at(baudIndex))
        + QStringLiteral(" baud");
}
} // namespace

int LinkTime::wireTimeMs(int bytes, qint32 baud)
{
    const qint64 bits = qint64(bytes) * 10 * 1000;
    const qint64 rate = std::max<qint64>(baud, 1);
    return int((bits + rate - 1) / rate);
}

int LinkTime::interFrameGapMs(qint32 baud)
{
    // 3.5 characters of 10 bits, in microseconds; 1750 us at the least.
    const qint64 us = std::max<qint64>(35'000'000LL / std::max<qint64>(baud, 1), 1750);
    return int((us + 999) / 1000);
}

int LinkTime::replyBoundMs(int replyTimeout, qint32 baud)
{
    return replyTimeout + wireTimeMs(LongestFrame, baud) + FrameSilence;
}

namespace {
constexpr qint32 kServiceBaud = 115200; // the rate after a search, and of the restart
constexpr int kMostRepeats = LinkTime::MaxTransmissions - 1;

// One frame of `bytes` sent up to six times at a rate, each transmission waiting its longest.
qint64 frameBoundMs(int bytes, qint32 baud, int replyTimeout)
{
    return qint64(LinkTime::MaxTransmissions)
        * (LinkTime::wireTimeMs(bytes, baud) + LinkTime::replyBoundMs(replyTimeout, baud));
}

qint64 lonRequestBoundMs(quint8 lonOp, int replyTimeout)
{
    FrameBuffer request;
    buildLonRequest(request, lonOp, NeuronId {});
    return frameBoundMs(request.length, kServiceBaud, replyTimeout);
}
} // namespace

qint64 LinkBound::searchMs(int foundAt)
{
    qint64 ms = LinkTime::StartDelay;
    for (int i = 0; i <= foundAt && i < SearchBaudCount; ++i)
        ms += frameBoundMs(int(versionProbe().size()), searchBaudRates().at(i), replyTimeoutMs(i));
    return ms;
}

qint64 LinkBound::downloadLineMs()
{
    // After an acknowledgement without the echo the next line waits for the answers to the repeats,
    // one reply bound at most for each.
    FrameBuffer line;
    const std::array<quint8, Frame::LineSize> bytes {};
    buildConfigLine(line, 0, bytes.data());
    return frameBoundMs(line.length, kServiceBaud, replyTimeoutMs(0))
        + qint64(kMostRepeats) * LinkTime::replyBoundMs(replyTimeoutMs(0), kServiceBaud);
}

qint64 LinkBound::downloadMs(int foundAt, int lines)
{
    return searchMs(foundAt) + qint64(lines) * downloadLineMs();
}

qint64 LinkBound::deviceQueriesMs()
{
    return lonRequestBoundMs(LonOp::QueryDomain, replyTimeoutMs(0))
        + lonRequestBoundMs(LonOp::QueryStatus, replyTimeoutMs(0));
}

qint64 LinkBound::commissioningMs()
{
    const int timeout = LinkTime::CommissioningTimeout;
    return lonRequestBoundMs(LonOp::WriteMemory, timeout) + lonRequestBoundMs(LonOp::ChangeState, timeout)
        + lonRequestBoundMs(LonOp::SetOnline, timeout);
}

qint64 LinkBound::restartMs()
{
    return LinkTime::StartDelay + frameBoundMs(int(restartRequest().size()), kServiceBaud, replyTimeoutMs(0));
}

GatewayLink::GatewayLink(Project &project, ISerialPort &port, IOneShotTimer &timer, ILinkOutlets &outlets)
    : m_project(project)
    , m_port(port)
    , m_timer(timer)
    , m_outlets(outlets)
{
    m_port.setListener(this);
    m_timer.setCallback([this] { onTimer(); });
}

GatewayLink::~GatewayLink()
{
    m_timer.stop();
    m_timer.setCallback({});
    m_port.setListener(nullptr);
}

void GatewayLink::takePort()
{
    m_port.setListener(this);
}

bool GatewayLink::isIdle() const
{
    return !m_replyAwaited && !m_timer.isActive() && !m_outlets.isWizardShown();
}

QStringList GatewayLink::portNames() const
{
    QStringList names;
    for (const SerialPortInfo &info : m_port.availablePorts())
        names << info.name;
    names.sort();
    return names;
}

// --- Starting ---

void GatewayLink::startSearch(LinkOperation operation)
{
    if (m_outlets.selectedPortName().isEmpty()) {
        m_outlets.showError(Error {.message = ErrorMessage::SelectPort});
        return;
    }
    // Load CFG and Discover both end a commissioning, but only once they really start.
    m_commissioning = false;
    endRunningOperation();
    if (!openSelectedPort())
        return;
    m_retryCount = -1;
    m_baudIndex = 0;
    if (!setPortRate(0))
        return;
    m_operation = operation;
    m_replyAwaited = true;
    armStartDelay();
    m_outlets.setStatusText(searchStatus(m_baudIndex));
    if (operation == LinkOperation::SearchForDownload)
        m_outlets.setLoadCfgEnabled(false);
    else
        m_outlets.setDiscoverEnabled(false);
}

bool GatewayLink::openSelectedPort()
{
    const QString name = m_outlets.selectedPortName();
    if (m_port.isOpen() && m_port.portName() != name)
        m_port.close();
    if (m_port.isOpen())
        return true;
    m_port.setPortName(name);
    QString error;
    if (!m_port.open(error)) {
        m_outlets.showError(Error {.message = ErrorMessage::PortFault, .name = name, .detail = error});
        return false;
    }
    return true;
}

void GatewayLink::sendLonRequest(quint8 lonOp)
{
    buildLonRequest(m_tx, lonOp, m_targetNeuronId);
    if (!writeToPort(m_tx.bytes()))
        return;
    m_retryCount = 0;
    m_operation = operationOfLonRequest(lonOp);
    m_replyAwaited = true;
}

// A new command takes the link over; whatever ran before gives back what it held.
void GatewayLink::endRunningOperation()
{
    if (isIdle() && !m_downloading)
        return;
    m_timer.stop();
    m_replyAwaited = false;
    forgetTransmission();
    m_phase = TimerPhase::Idle;
    if (m_outlets.isWizardShown()) {
        m_outlets.closeWizard();
        m_outlets.setDiscoverEnabled(true);
    }
    if (m_operation == LinkOperation::SearchForDownload || m_operation == LinkOperation::DownloadLine)
        m_outlets.setLoadCfgEnabled(true);
    else if (m_operation == LinkOperation::SearchForDiscovery)
        m_outlets.setDiscoverEnabled(true);
    releaseDataFile();
    m_operation = LinkOperation::None;
}

// --- Events ---

void GatewayLink::onTimer()
{
    m_timer.stop();
    // A modal box or dialog shown from inside this handler runs the event loop. A tick that comes
    // meanwhile is dropped: each such box is followed by a transmission, whose transmit-empty
    // arms the timer afresh, or by the end of the operation.
    if (m_inTimer)
        return;
    const QScopedValueRollback<bool> inTimer(m_inTimer, true);
    switch (m_phase) {
    case TimerPhase::AwaitingReply:
        replyTimedOut();
        break;
    case TimerPhase::Receiving: {
        const qint64 now = m_timer.elapsedMs();
        const bool frameEnded = now - m_lastByteAt >= LinkTime::FrameSilence;
        // A reply still arriving when its bound has passed counts as failed, however it ends; bytes
        // that cannot be the answer do not hold up the repeat due at the reply timeout.
        if (m_replyDeadline >= 0 && (now >= m_replyDeadline || (!frameEnded && now >= m_repeatAt && !mayBeAnswer()))) {
            m_rx.length = 0;
            m_rxOverflow = false;
            m_phase = TimerPhase::AwaitingReply;
            replyTimedOut();
        } else if (frameEnded) {
            frameReceived();
        } else {
            m_timer.start(int(receivingWaitMs(now)));
        }
        break;
    }
    case TimerPhase::FrameGap:
        gapTick();
        break;
    case TimerPhase::Settling:
        settleTick();
        break;
    case TimerPhase::Idle:
        break;
    }
}

void GatewayLink::onBytesReceived(qint64 bytesWaiting)
{
    const QByteArray bytes = m_port.read(bytesWaiting);
    if (bytes.isEmpty())
        return;
    const qint64 now = m_timer.elapsedMs();
    if (m_phase == TimerPhase::FrameGap) {
        // No request is out: these bytes answer nothing the link still counts (a second answer to
        // the line just acknowledged). The gap before the next request begins again after them, up
        // to one frame silence in all.
        m_rx.length = 0;
        m_rxOverflow = false;
        if (now - m_gapStart < LinkTime::FrameSilence)
            m_timer.start(LinkTime::interFrameGapMs(m_port.baudRate()));
        return;
    }
    // Bytes that can answer nothing (no request has left the line, or the last one was answered)
    // are dropped: they must neither put off the next transmission nor start one of their own.
    if (!collectsBytes())
        return;
    for (char b : bytes) {
        if (m_rx.length < Frame::BufferSize)
            m_rx.data[m_rx.length++] = quint8(b);
        else
            m_rxOverflow = true; // the frame can no longer be trusted
    }
    m_lastByteAt = now;
    m_timer.stop();
    if (m_phase == TimerPhase::Settling) {
        // Late answers are told apart by the silence after them, within the settling time.
        m_timer.start(int(std::clamp<qint64>(m_settleUntil - now, 0, LinkTime::FrameSilence)));
        return;
    }
    m_phase = TimerPhase::Receiving;
    if (frameCompleteByLength()) {
        endOfFrame();
        return;
    }
    m_timer.start(int(receivingWaitMs(now)));
}

// Whether arriving bytes are kept: while a transmission's answer is awaited, while the wizard waits
// for a service pin, and while a download settles after a repeated line.
bool GatewayLink::collectsBytes() const
{
    if (m_phase == TimerPhase::Settling || m_outlets.isWizardShown())
        return true;
    // A frame whose transmit-empty event has not come counts as gone once its wire time has passed.
    return m_replyAwaited && m_replyDeadline >= 0 && (!m_txPending || m_timer.elapsedMs() >= m_leftAt);
}

// Every byte restarts the silence that ends a frame, but the frame is given up at the repeat when it
// cannot be the answer, and at the reply deadline in any case.
qint64 GatewayLink::receivingWaitMs(qint64 now) const
{
    qint64 wait = LinkTime::FrameSilence - (now - m_lastByteAt);
    if (m_replyDeadline >= 0)
        wait = std::min(wait, (mayBeAnswer() ? m_replyDeadline : m_repeatAt) - now);
    return std::max<qint64>(wait, 0);
}

// The bytes received so far may still end in the answer awaited: from some position on they are
// address 0 followed (if at all) by a function byte that answers the outstanding request.
bool GatewayLink::mayBeAnswer() const
{
    if (m_rxOverflow)
        return false;
    for (int at = 0; at < m_rx.length; ++at) {
        if (m_rx.data[at] != Frame::Address)
            continue;
        if (at + 1 == m_rx.length || answersOutstanding(m_rx.data[at + 1]))
            return true;
    }
    return false;
}

// A function byte that dispatch would take for the outstanding request.
bool GatewayLink::answersOutstanding(quint8 function) const
{
    if (int(function) == int(m_tx.data[1]) + Fn::ExceptionFlag)
        return true;
    switch (m_operation) {
    case LinkOperation::SearchForDownload:
    case LinkOperation::SearchForDiscovery:
        return function == Fn::ReadInputRegisters;
    case LinkOperation::DownloadLine:
        return function == Fn::WriteMultipleRegisters;
    case LinkOperation::SetOnline:
        return function == Fn::SetOnlineAnswer;
    case LinkOperation::QueryStatus:
        return function == Fn::QueryStatusAnswer;
    case LinkOperation::QueryDomain:
        return function == Fn::QueryDomainAnswer;
    case LinkOperation::ChangeState:
        return function == Fn::SetNodeModeAnswer;
    case LinkOperation::WriteMemory:
        return function == Fn::WriteMemoryAnswer;
    case LinkOperation::Restart:
        return function == Fn::Restart;
    case LinkOperation::None:
        break;
    }
    return false;
}

// Fast download: an acknowledgement (8 bytes, echoing the line's register) or an exception reply
// (5 bytes) is whole as soon as its bytes are in and its CRC is good; anything else still ends
// with the silence.
bool GatewayLink::frameCompleteByLength() const
{
    if (m_pace != DownloadPace::Fast || m_operation != LinkOperation::DownloadLine || !m_replyAwaited || m_rxOverflow
        || m_rx.length < 2)
        return false;
    if (endsWithOwnAck(m_rx.bytes()))
        return true;
    if (m_rx.data[0] != Frame::Address)
        return false;
    int expected = 0;
    if (m_rx.data[1] == Fn::WriteMultipleRegisters)
        expected = ConfigAckEchoLength;
    else if (int(m_rx.data[1]) == int(m_tx.data[1]) + Fn::ExceptionFlag)
        expected = ExceptionReplyMinLength;
    return expected > 0 && m_rx.length == expected && checkFrame(m_rx.data.data(), m_rx.length);
}

// Bytes that end in the outstanding line's own echoing acknowledgement: whatever came before it
// (the rest of a second answer to the line before, stray bytes) cannot make it anything else.
bool GatewayLink::endsWithOwnAck(const QByteArray &block) const
{
    if (m_operation != LinkOperation::DownloadLine || !m_replyAwaited || block.size() < ConfigAckEchoLength)
        return false;
    const QByteArray ack = block.right(ConfigAckEchoLength);
    if (!checkFrame(ack) || quint8(ack.at(0)) != Frame::Address || quint8(ack.at(1)) != Fn::WriteMultipleRegisters)
        return false;
    const quint16 littleEndian = quint16(quint8(ack.at(2)) | quint8(ack.at(3)) << 8);
    return swapBytes16(littleEndian) == configLineRegister(m_lineIndex);
}

// Where a block that fails the check ends in a whole service-pin message: its start, or 0. Another
// device's bytes that came just before the message, and were read with it, must not cost the press of
// the pin: the wizard waits for the message with no repeat to fall back on.
qsizetype GatewayLink::servicePinStart(const QByteArray &block)
{
    const qsizetype shortest = minimumReplyLength(Fn::ServicePin);
    for (qsizetype at = 1; at + shortest <= block.size(); ++at) {
        if (quint8(block.at(at)) == Frame::Address && quint8(block.at(at + 1)) == Fn::ServicePin
            && checkFrame(QByteArrayView(block).sliced(at)))
            return at;
    }
    return 0;
}

void GatewayLink::endOfFrame()
{
    m_timer.stop();
    m_frameEndedEarly = true;
    frameReceived();
    m_frameEndedEarly = false;
}

void GatewayLink::onTransmitDone()
{
    if (!m_port.isOpen() || !m_txPending)
        return; // a late event of a port already closed, or of a frame an earlier operation wrote
    m_txPending = false;
    // The answer can only begin after the request has left: what came before answers something else.
    m_rx.length = 0;
    m_rxOverflow = false;
    timeTransmission(m_timer.elapsedMs());
}

// The reply timeout starts now; an answer begun within it must be whole by the reply bound.
void GatewayLink::timeTransmission(qint64 leftAt)
{
    m_phase = TimerPhase::AwaitingReply;
    m_leftAt = leftAt;
    m_repeatAt = leftAt + replyTimeout();
    m_replyDeadline = leftAt + replyBoundMs();
    m_timer.start(int(std::max<qint64>(m_repeatAt - m_timer.elapsedMs(), 0)));
}

int GatewayLink::replyTimeout() const
{
    return m_commissioning ? LinkTime::CommissioningTimeout : replyTimeoutMs(m_baudIndex);
}

qint64 GatewayLink::replyBoundMs() const
{
    return LinkTime::replyBoundMs(replyTimeout(), m_port.baudRate());
}

void GatewayLink::armStartDelay()
{
    forgetTransmission();
    m_rx.length = 0;
    m_rxOverflow = false;
    m_phase = TimerPhase::AwaitingReply;
    m_timer.start(LinkTime::StartDelay);
}

void GatewayLink::forgetTransmission()
{
    m_txPending = false;
    m_repeatAt = -1;
    m_replyDeadline = -1;
}

void GatewayLink::portGone(const QString &reason)
{
    if (!m_port.isOpen())
        return;
    const bool wasRunning = !isIdle() || m_downloading;
    const QString name = m_port.portName();
    endRunningOperation();
    closePort();
    if (wasRunning)
        m_outlets.showError(Error {.message = ErrorMessage::PortGone, .name = name, .detail = reason});
}

// --- Timer phases ---

void GatewayLink::replyTimedOut()
{
    forgetTransmission();
    if (m_retryCount < LinkTime::MaxTransmissions - 1) {
        if (m_operation == LinkOperation::DownloadLine && m_retryCount >= 0 && m_pace == DownloadPace::Fast)
            fallBackToStandardPace();
        ++m_retryCount;
        transmit();
        return;
    }
    switch (m_operation) {
    case LinkOperation::SearchForDownload:
    case LinkOperation::SearchForDiscovery:
        m_retryCount = 0;
        ++m_baudIndex;
        if (m_baudIndex >= SearchBaudCount) {
            m_outlets.setLoadCfgEnabled(true);
            m_outlets.setDiscoverEnabled(true);
            closePort();
            m_outlets.showError(Error {.message = ErrorMessage::GatewayNotDetected});
            return;
        }
        m_outlets.setStatusText(searchStatus(m_baudIndex));
        if (setPortRate(m_baudIndex))
            transmit();
        return;
    case LinkOperation::DownloadLine:
        m_outlets.setLoadCfgEnabled(true);
        releaseDataFile();
        loseCommunication();
        return;
    default:
        loseCommunication();
        return;
    }
}

void GatewayLink::frameReceived()
{
    QByteArray frame = m_rx.bytes();
    const bool overflow = m_rxOverflow;
    if (!overflow && !checkFrame(frame) && endsWithOwnAck(frame))
        frame = frame.right(ConfigAckEchoLength);
    else if (!overflow && !checkFrame(frame) && m_outlets.isWizardShown())
        frame = frame.sliced(servicePinStart(frame));
    m_rx.length = 0;
    m_rxOverflow = false;
    m_phase = TimerPhase::Idle;
    const qsizetype split = overflow || checkFrame(frame) ? 0 : joinedRepliesSplit(frame);
    if (overflow || (split == 0 && !checkFrame(frame))) {
        // Repeat the outstanding frame once its answer is overdue; while the wizard waits for a
        // service pin there is nothing to repeat.
        if (!m_outlets.isWizardShown())
            waitForRepeat();
        return;
    }
    bool taken = false;
    if (split > 0) {
        // The second reply counts only while the first left something to wait for (a first one that
        // ended the operation, an exception or the last acknowledgement, ends it for both; a version
        // answer that opened the wizard leaves the service pin to wait for), and only for a request
        // that was out before it began: not for one the first reply sent.
        const quint32 transmissions = m_transmissions;
        taken = dispatch(frame.first(split));
        if ((m_replyAwaited || m_outlets.isWizardShown()) && m_port.isOpen() && m_transmissions == transmissions)
            taken = dispatch(frame.sliced(split)) || taken;
    } else {
        taken = dispatch(frame);
    }
    // Nothing took the reply: an awaited one is still due, so repeat once it is overdue rather than
    // wait for ever.
    if (!taken && m_replyAwaited && !m_outlets.isWizardShown())
        waitForRepeat();
}

// A frame came that answers nothing: the outstanding one is repeated at its reply timeout, which no
// such frame puts off (at once when the timeout has passed while the frame was arriving).
void GatewayLink::waitForRepeat()
{
    m_phase = TimerPhase::AwaitingReply;
    if (m_repeatAt < 0)
        return;
    m_timer.start(int(std::max<qint64>(m_repeatAt - m_timer.elapsedMs(), 0)));
}

bool GatewayLink::dispatch(const QByteArray &frame)
{
    const int size = int(frame.size());
    const quint8 fn = size >= 4 ? quint8(frame.at(1)) : 0;
    const bool longEnough = size >= 4 && size >= minimumReplyLength(fn);
    const bool searching = isSearch(m_operation);
    const bool wizard = m_outlets.isWizardShown();

    auto taken = [this] {
        m_replyAwaited = false;
        forgetTransmission();
    };
    auto awaiting = [this](LinkOperation operation) { return m_replyAwaited && m_operation == operation; };
    if (size >= 4 && quint8(frame.at(0)) == Frame::Address && longEnough) {
        switch (fn) {
        case Fn::ReadInputRegisters:
            // A late second answer to a repeated probe is stale once the search has moved on.
            if (searching && !wizard) {
                taken();
                onVersionAnswer(frame);
                return true;
            }
            break;
        case Fn::WriteMultipleRegisters:
            if (m_operation == LinkOperation::DownloadLine && onConfigAck(frame))
                return true;
            break;
        case Fn::ServicePin:
            if (wizard) {
                taken();
                onServicePin(frame);
                return true;
            }
            break;
        // An answer counts only for the request it answers, and only while that is outstanding: a late
        // answer to an operation that another command has taken over, or to a request answered
        // already, would otherwise send requests of its own mid-way through the new operation.
        case Fn::QueryDomainAnswer:
            if (awaiting(LinkOperation::QueryDomain)) {
                taken();
                onDomainAnswer(frame);
                return true;
            }
            break;
        case Fn::QueryStatusAnswer:
            if (awaiting(LinkOperation::QueryStatus)) {
                taken();
                onStatusAnswer(frame);
                return true;
            }
            break;
        case Fn::WriteMemoryAnswer:
            if (awaiting(LinkOperation::WriteMemory)) {
                taken();
                sendLonRequest(LonOp::ChangeState);
                return true;
            }
            break;
        case Fn::SetNodeModeAnswer:
            if (awaiting(LinkOperation::ChangeState)) {
                taken();
                sendLonRequest(LonOp::SetOnline);
                return true;
            }
            break;
        case Fn::SetOnlineAnswer:
            if (awaiting(LinkOperation::SetOnline)) {
                taken();
                onCommissionDone();
                return true;
            }
            break;
        case Fn::Restart:
            if (awaiting(LinkOperation::Restart)) {
                taken();
                onRestartAnswer();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (size >= ExceptionReplyMinLength && quint8(frame.at(0)) == Frame::Address
        && int(fn) == int(m_tx.data[1]) + Fn::ExceptionFlag) {
        taken();
        onException(frame);
        return true;
    }
    return false;
}

void GatewayLink::transmit()
{
    if (writeToPort(isSearch(m_operation) ? versionProbe() : m_tx.bytes()))
        m_replyAwaited = true;
}

// --- Port and timer helpers ---

bool GatewayLink::writeToPort(const QByteArray &bytes)
{
    QString error;
    if (m_port.write(bytes, error)) {
        ++m_transmissions;
        m_txPending = true;
        m_rx.length = 0;
        m_rxOverflow = false;
        // Timed from its transmit-empty event; until that comes, from when the frame must have left.
        timeTransmission(m_timer.elapsedMs() + LinkTime::wireTimeMs(int(bytes.size()), m_port.baudRate()));
        return true;
    }
    const QString name = m_port.portName();
    endRunningOperation();
    closePort();
    m_outlets.showError(Error {.message = ErrorMessage::PortFault, .name = name, .detail = error});
    return false;
}

bool GatewayLink::setPortRate(int baudIndex)
{
    QString error;
    if (m_port.setBaudRate(searchBaudRates().at(baudIndex), error))
        return true;
    const QString name = m_port.portName();
    endRunningOperation();
    closePort();
    m_outlets.showError(Error {.message = ErrorMessage::PortFault, .name = name, .detail = error});
    return false;
}

void GatewayLink::closePort()
{
    m_timer.stop();
    m_replyAwaited = false;
    forgetTransmission();
    m_phase = TimerPhase::Idle;
    m_rx.length = 0;
    m_rxOverflow = false;
    if (m_port.isOpen())
        m_port.close();
}

// The state is settled before the box appears, so nothing that arrives while it is open can act
// on a half-ended operation.
void GatewayLink::loseCommunication()
{
    closePort();
    const Error lost {.message = ErrorMessage::CommunicationLost};
    m_outlets.setStatusText(lost.body());
    m_outlets.showError(lost);
}

// --- Replies common to all operations ---

void GatewayLink::onVersionAnswer(const QByteArray &frame)
{
    m_baudIndex = 0;
    if (!setPortRate(0))
        return;
    m_outlets.setStatusText(m_outlets.statusText() + QStringLiteral("-OK; Version: ")
                            + versionText(quint8(frame.at(4))));
    if (m_operation == LinkOperation::SearchForDownload)
        chooseAndOpenDataFile();
    else
        showWizard();
}

void GatewayLink::onException(const QByteArray &frame)
{
    m_outlets.setLoadCfgEnabled(true);
    m_outlets.setDiscoverEnabled(true);
    if (!m_commissioning)
        closePort();
    releaseDataFile();
    const auto code = quint8(frame.at(2));
    m_outlets.showError(Error {.message = ErrorMessage::ExceptionReply, .name = exceptionName(code), .count = code});
}
