#pragma once

// TGatewayLink runs every exchange with the KORVEX gateway: it opens the chosen port, searches the
// gateway's baud rate, sends requests, times replies, repeats unanswered frames, and hands each
// good reply to the operation waiting for it (download, discovery, commissioning, restart). One
// operation runs at a time; everything happens on the GUI thread, driven by the timer and the
// port's events.

#include "link/framing.h"
#include "link/link_interfaces.h"

#include <QFile>
#include <QStringList>

#include <memory>

class TProject;

// Operation codes: what the link is doing.
namespace LinkOp {
constexpr quint8 None = 0;
constexpr quint8 SearchForDownload = 1;
constexpr quint8 DownloadLine = 2;
constexpr quint8 SearchForDiscovery = 3;
constexpr quint8 SetOnline = 4;
constexpr quint8 QueryStatus = 81;
constexpr quint8 QueryDomain = 106;
constexpr quint8 ChangeState = 108;
constexpr quint8 WriteMemory = 110;
constexpr quint8 Restart = 126;
} // namespace LinkOp

// Link timing, in milliseconds.
namespace LinkTime {
constexpr int StartDelay = 5;    // before the first transmission of an operation
constexpr int FrameSilence = 20; // silence that ends a reply
constexpr int CommissioningTimeout = 1000;
constexpr int MaxTransmissions = 6; // the first and 5 repeats
} // namespace LinkTime

class TGatewayLink : private ISerialPortListener
{
public:
    TGatewayLink(TProject &project, ISerialPort &port, IOneShotTimer &timer, ILinkOutlets &outlets);
    ~TGatewayLink() override;
    TGatewayLink(const TGatewayLink &) = delete;
    TGatewayLink &operator=(const TGatewayLink &) = delete;

    // --- Commands. Each one that starts ends a running operation cleanly first. ---
    void StartDownload();      // "Load CFG": search, choose the data file, download it
    void StartDiscovery();     // "Discover": search, wizard, service pin, domain and status
    void StartCommissioning(); // "Commission": write memory, change state, set online
    void RestartGateway();     // "Reset KORVEX": restart request at 115200 baud
    void CancelDiscovery();    // the wizard was closed by the user
    // Port names for the port list, sorted by name.
    QStringList PortNames() const;

    // --- Event entry points (also reached through the port listener and the timer callback) ---
    void OnTimer();
    void OnBytesReceived(qint64 bytesWaiting);
    void OnTransmitDone();
    void PortGone(const QString &reason);

    // --- State, read-only ---
    quint8 Operation() const { return m_operation; }
    quint8 Phase() const { return m_phase; }
    qint8 RetryCount() const { return m_retryCount; }
    qint8 BaudIndex() const { return m_baudIndex; }
    bool Commissioning() const { return m_commissioning; }
    quint16 LineCount() const { return m_lineCount; }
    quint16 LineIndex() const { return m_lineIndex; }
    const TNeuronId &TargetNeuronId() const { return m_targetNeuronId; }
    bool DataFileOpen() const { return m_dataFile != nullptr; }
    // True when no reply is awaited and the wizard is not waiting for a service pin.
    bool IsIdle() const;

private:
    void onReceive(qint64 bytesWaiting) override { OnBytesReceived(bytesWaiting); }
    void onTransmitEmpty() override { OnTransmitDone(); }
    void onPortGone(const QString &reason) override { PortGone(reason); }

    // engine (gateway_link.cpp)
    void StartSearch(quint8 operation);
    bool OpenSelectedPort();
    void SendLonRequest(quint8 opCode);
    void EndRunningOperation();
    void TimerPhase1();
    void TimerPhase2();
    bool Dispatch(const QByteArray &frame); // true when a handler took the reply
    void Transmit();
    bool WriteToPort(const QByteArray &bytes);
    bool SetPortRate(int baudIndex);
    void ArmReplyTimeout();
    void ClosePort();
    void LoseCommunication();
    void OnVersionAnswer(const QByteArray &frame);
    void OnException(const QByteArray &frame);

    // download (link_download.cpp)
    void ChooseAndOpenDataFile();
    void SendConfigLine(quint16 index);
    bool OnConfigAck(const QByteArray &frame);
    void DataFileCorrupted();
    void ReleaseDataFile();

    // discovery and commissioning (link_discovery.cpp)
    int DeviceRow() const;
    void ShowWizard();
    void OnServicePin(const QByteArray &frame);
    void OnDomainAnswer(const QByteArray &frame);
    void OnStatusAnswer(const QByteArray &frame);
    void OnCommissionDone();

    // restart (link_restart.cpp)
    void OnRestartAnswer();

    TProject &m_project;
    ISerialPort &m_port;
    IOneShotTimer &m_timer;
    ILinkOutlets &m_outlets;

    quint8 m_phase = 0;
    qint8 m_retryCount = 0;
    qint8 m_baudIndex = 0;
    quint8 m_operation = LinkOp::None;
    bool m_commissioning = false;
    TNeuronId m_targetNeuronId {};
    quint16 m_lineCount = 0;
    quint16 m_lineIndex = 0;
    std::unique_ptr<QFile> m_dataFile;
    QString m_dataFileName;
    TFrameBuffer m_tx;
    TFrameBuffer m_rx;
    bool m_rxOverflow = false;   // bytes beyond the receive buffer were dropped
    bool m_replyAwaited = false; // a frame is due, or went out and its answer is not handled
    bool m_inTimer = false;      // a modal box inside the timer handler must not re-enter it
};
