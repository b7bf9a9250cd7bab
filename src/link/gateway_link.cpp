#include "link/gateway_link.h"

#include "model/project.h"

#include <QScopedValueRollback>

namespace {
const QString kSelectPort = QStringLiteral("#E04\r\nSelect a serial port");
const QString kNotDetected = QStringLiteral("#E06\r\nThe device KORVEX was not detected");
const QString kLossText = QStringLiteral("Loss of communication with the device KORVEX");

QString SearchStatus(int baudIndex)
{
    return QStringLiteral("Search KORVEX on ") + QString::number(SearchBaudRates().at(baudIndex))
        + QStringLiteral(" baud");
}
} // namespace

TGatewayLink::TGatewayLink(TProject &project, ISerialPort &port, IOneShotTimer &timer, ILinkOutlets &outlets)
    : m_project(project)
    , m_port(port)
    , m_timer(timer)
    , m_outlets(outlets)
{
    m_port.setListener(this);
    m_timer.setCallback([this] { OnTimer(); });
}

TGatewayLink::~TGatewayLink()
{
    m_timer.stop();
    m_timer.setCallback({});
    m_port.setListener(nullptr);
}

bool TGatewayLink::IsIdle() const
{
    return !m_replyAwaited && !m_timer.isActive() && !m_outlets.isWizardShown();
}

QStringList TGatewayLink::PortNames() const
{
    QStringList names;
    for (const TSerialPortInfo &info : m_port.availablePorts())
        names << info.name;
    names.sort();
    return names;
}

// --- Starting ---

void TGatewayLink::StartSearch(quint8 operation)
{
    if (m_outlets.selectedPortName().isEmpty()) {
        m_outlets.showError(kSelectPort);
        return;
    }
    // Load CFG and Discover both end a commissioning, but only once they really start.
    m_commissioning = false;
    EndRunningOperation();
    if (!OpenSelectedPort())
        return;
    m_retryCount = -1;
    m_baudIndex = 0;
    if (!SetPortRate(0))
        return;
    m_operation = operation;
    m_phase = 1;
    m_replyAwaited = true;
    m_timer.start(LinkTime::StartDelay);
    m_outlets.setStatusText(SearchStatus(m_baudIndex));
    if (operation == LinkOp::SearchForDownload)
        m_outlets.setLoadCfgEnabled(false);
    else
        m_outlets.setDiscoverEnabled(false);
}

bool TGatewayLink::OpenSelectedPort()
{
    const QString name = m_outlets.selectedPortName();
    if (m_port.isOpen() && m_port.portName() != name)
        m_port.close();
    if (m_port.isOpen())
        return true;
    m_port.setPortName(name);
    QString error;
    if (!m_port.open(error)) {
        m_outlets.showError(error);
        return false;
    }
    return true;
}

void TGatewayLink::SendLonRequest(quint8 opCode)
{
    BuildLonRequest(m_tx, opCode, m_targetNeuronId);
    if (!WriteToPort(m_tx.bytes()))
        return;
    m_retryCount = 0;
    m_operation = opCode;
    m_replyAwaited = true;
}

// A new command takes the link over; whatever ran before gives back what it held.
void TGatewayLink::EndRunningOperation()
{
    if (IsIdle() && !m_dataFile)
        return;
    m_timer.stop();
    m_replyAwaited = false;
    if (m_outlets.isWizardShown()) {
        m_outlets.closeWizard();
        m_outlets.setDiscoverEnabled(true);
    }
    if (m_operation == LinkOp::SearchForDownload || m_operation == LinkOp::DownloadLine)
        m_outlets.setLoadCfgEnabled(true);
    else if (m_operation == LinkOp::SearchForDiscovery)
        m_outlets.setDiscoverEnabled(true);
    ReleaseDataFile();
    m_operation = LinkOp::None;
}

// --- Events ---

void TGatewayLink::OnTimer()
{
    m_timer.stop();
    // A modal box or dialog shown from inside this handler runs the event loop. A tick that comes
    // meanwhile is dropped: each such box is followed by a transmission, whose transmit-empty
    // arms the timer afresh, or by the end of the operation.
    if (m_inTimer)
        return;
    const QScopedValueRollback<bool> inTimer(m_inTimer, true);
    if (m_phase == 1)
        TimerPhase1();
    else if (m_phase == 2)
        TimerPhase2();
}

void TGatewayLink::OnBytesReceived(qint64 bytesWaiting)
{
    const QByteArray bytes = m_port.read(bytesWaiting);
    if (bytes.isEmpty())
        return;
    for (char b : bytes) {
        if (m_rx.length < Frame::BufferSize)
            m_rx.data[m_rx.length++] = quint8(b);
        else
            m_rxOverflow = true; // the frame can no longer be trusted
    }
    m_timer.stop();
    m_timer.start(LinkTime::FrameSilence);
    m_phase = 2;
}

void TGatewayLink::OnTransmitDone()
{
    if (!m_port.isOpen())
        return; // a late event of a port already closed
    m_timer.stop();
    ArmReplyTimeout();
    m_rx.length = 0;
    m_rxOverflow = false;
}

void TGatewayLink::PortGone(const QString &reason)
{
    if (!m_port.isOpen())
        return;
    const bool wasRunning = !IsIdle() || m_dataFile;
    const QString name = m_port.portName();
    EndRunningOperation();
    ClosePort();
    if (wasRunning)
        m_outlets.showError(QStringLiteral("#E06\r\nThe serial port ") + name
                            + QStringLiteral(" is no longer available. ") + reason);
}

// --- Timer phases ---

void TGatewayLink::TimerPhase1()
{
    if (m_retryCount < LinkTime::MaxTransmissions - 1) {
        ++m_retryCount;
        Transmit();
        return;
    }
    switch (m_operation) {
    case LinkOp::SearchForDownload:
    case LinkOp::SearchForDiscovery:
        m_retryCount = 0;
        ++m_baudIndex;
        if (m_baudIndex >= SearchBaudCount) {
            m_outlets.setLoadCfgEnabled(true);
            m_outlets.setDiscoverEnabled(true);
            ClosePort();
            m_outlets.showError(kNotDetected);
            return;
        }
        m_outlets.setStatusText(SearchStatus(m_baudIndex));
        if (SetPortRate(m_baudIndex))
            Transmit();
        return;
    case LinkOp::DownloadLine:
        m_outlets.setLoadCfgEnabled(true);
        ReleaseDataFile();
        LoseCommunication();
        return;
    default:
        LoseCommunication();
        return;
    }
}

void TGatewayLink::TimerPhase2()
{
    const QByteArray frame = m_rx.bytes();
    const bool overflow = m_rxOverflow;
    m_rx.length = 0;
    m_rxOverflow = false;
    const qsizetype split = overflow || CheckFrame(frame) ? 0 : JoinedRepliesSplit(frame);
    if (overflow || (split == 0 && !CheckFrame(frame))) {
        // Repeat the outstanding frame on the reply timeout; while the wizard waits for a service
        // pin there is nothing to repeat.
        if (!m_outlets.isWizardShown()) {
            m_phase = 1;
            m_timer.start(ReplyTimeoutMs(m_baudIndex));
        }
        return;
    }
    bool taken = false;
    if (split > 0) {
        // The second reply counts only while the first left something to wait for: a first one that
        // ended the operation (an exception, the last acknowledgement) ends it for both.
        taken = Dispatch(frame.first(split));
        if (m_replyAwaited && m_port.isOpen())
            taken = Dispatch(frame.sliced(split)) || taken;
    } else {
        taken = Dispatch(frame);
    }
    // Nothing took the reply: an awaited one is still due, so repeat on the reply timeout rather than
    // wait for ever.
    if (!taken && m_replyAwaited && !m_outlets.isWizardShown()) {
        m_phase = 1;
        ArmReplyTimeout();
    }
}

bool TGatewayLink::Dispatch(const QByteArray &frame)
{
    const int size = int(frame.size());
    const quint8 fn = size >= 4 ? quint8(frame.at(1)) : 0;
    const bool longEnough = size >= 4 && size >= MinimumReplyLength(fn);
    const bool searching = m_operation == LinkOp::SearchForDownload || m_operation == LinkOp::SearchForDiscovery;
    const bool wizard = m_outlets.isWizardShown();

    auto taken = [this] { m_replyAwaited = false; };
    auto awaiting = [this](quint8 operation) { return m_replyAwaited && m_operation == operation; };
    if (size >= 4 && quint8(frame.at(0)) == Frame::Address && longEnough) {
        switch (fn) {
        case Fn::ReadInputRegisters:
            // A late second answer to a repeated probe is stale once the search has moved on.
            if (searching && !wizard) {
                taken();
                OnVersionAnswer(frame);
                return true;
            }
            break;
        case Fn::WriteMultipleRegisters:
            if (m_operation == LinkOp::DownloadLine && OnConfigAck(frame))
                return true;
            break;
        case Fn::ServicePin:
            if (wizard) {
                taken();
                OnServicePin(frame);
                return true;
            }
            break;
        // An answer counts only for the request it answers, and only while that is outstanding: a late
        // answer to an operation that another command has taken over, or to a request answered
        // already, would otherwise send requests of its own mid-way through the new operation.
        case Fn::QueryDomainAnswer:
            if (awaiting(LinkOp::QueryDomain)) {
                taken();
                OnDomainAnswer(frame);
                return true;
            }
            break;
        case Fn::QueryStatusAnswer:
            if (awaiting(LinkOp::QueryStatus)) {
                taken();
                OnStatusAnswer(frame);
                return true;
            }
            break;
        case Fn::WriteMemoryAnswer:
            if (awaiting(LinkOp::WriteMemory)) {
                taken();
                SendLonRequest(LonOp::ChangeState);
                return true;
            }
            break;
        case Fn::SetNodeModeAnswer:
            if (awaiting(LinkOp::ChangeState)) {
                taken();
                SendLonRequest(LonOp::SetOnline);
                return true;
            }
            break;
        case Fn::SetOnlineAnswer:
            if (awaiting(LinkOp::SetOnline)) {
                taken();
                OnCommissionDone();
                return true;
            }
            break;
        case Fn::Restart:
            if (awaiting(LinkOp::Restart)) {
                taken();
                OnRestartAnswer();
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
        OnException(frame);
        return true;
    }
    return false;
}

void TGatewayLink::Transmit()
{
    const bool probe = m_operation == LinkOp::SearchForDownload || m_operation == LinkOp::SearchForDiscovery;
    if (WriteToPort(probe ? VersionProbe() : m_tx.bytes()))
        m_replyAwaited = true;
}

// --- Port and timer helpers ---

bool TGatewayLink::WriteToPort(const QByteArray &bytes)
{
    QString error;
    if (m_port.write(bytes, error))
        return true;
    EndRunningOperation();
    ClosePort();
    m_outlets.showError(error);
    return false;
}

bool TGatewayLink::SetPortRate(int baudIndex)
{
    QString error;
    if (m_port.setBaudRate(SearchBaudRates().at(baudIndex), error))
        return true;
    EndRunningOperation();
    ClosePort();
    m_outlets.showError(error);
    return false;
}

void TGatewayLink::ArmReplyTimeout()
{
    m_phase = 1;
    m_timer.start(m_commissioning ? LinkTime::CommissioningTimeout : ReplyTimeoutMs(m_baudIndex));
}

void TGatewayLink::ClosePort()
{
    m_timer.stop();
    m_replyAwaited = false;
    m_rx.length = 0;
    m_rxOverflow = false;
    if (m_port.isOpen())
        m_port.close();
}

// The state is settled before the box appears, so nothing that arrives while it is open can act
// on a half-ended operation.
void TGatewayLink::LoseCommunication()
{
    ClosePort();
    m_outlets.setStatusText(kLossText);
    m_outlets.showError(QStringLiteral("#E06\r\n") + kLossText);
}

// --- Replies common to all operations ---

void TGatewayLink::OnVersionAnswer(const QByteArray &frame)
{
    m_baudIndex = 0;
    if (!SetPortRate(0))
        return;
    m_outlets.setStatusText(m_outlets.statusText() + QStringLiteral("-OK; Version: ")
                            + VersionText(quint8(frame.at(4))));
    if (m_operation == LinkOp::SearchForDownload)
        ChooseAndOpenDataFile();
    else
        ShowWizard();
}

void TGatewayLink::OnException(const QByteArray &frame)
{
    m_outlets.setLoadCfgEnabled(true);
    m_outlets.setDiscoverEnabled(true);
    if (!m_commissioning)
        ClosePort();
    ReleaseDataFile();
    m_outlets.showError(QStringLiteral("#E07\r\nReceived exception code: ") + ExceptionName(quint8(frame.at(2))));
}
