// "Load CFG": the configuration data file goes to the gateway line by line, each line
// acknowledged before the next.

#include "link/gateway_link.h"

#include "build/data_file.h"
#include "model/input_file.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kStandardPaceSuffix = QStringLiteral(" (standard pace)");
}

void TGatewayLink::StartDownload(TDownloadPace pace)
{
    m_pace = pace;
    m_fellBack = false;
    StartSearch(TLinkOperation::SearchForDownload);
}

void TGatewayLink::ChooseAndOpenDataFile()
{
    const QString path = m_outlets.chooseDataFile();
    if (path.isEmpty()) {
        m_outlets.setLoadCfgEnabled(true);
        ClosePort();
        return;
    }
    // A FIFO or a device would block the open or never end; such a path is refused unopened.
    if (const QString refusal = InputFile::Refusal(path, InputFile::kDataFileMaxBytes); !refusal.isEmpty()) {
        m_outlets.setLoadCfgEnabled(true);
        ClosePort();
        m_outlets.showError(QStringLiteral("#E03\r\nData file '") + QDir::toNativeSeparators(path)
                            + QStringLiteral("' cannot be opened: ") + refusal);
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        m_outlets.setLoadCfgEnabled(true);
        ClosePort();
        m_outlets.showError(QStringLiteral("#E03\r\nData file '") + QDir::toNativeSeparators(path)
                            + QStringLiteral("' cannot be opened: ") + file->errorString());
        return;
    }
    m_dataFile = std::move(file);
    m_dataFileName = QFileInfo(path).fileName();
    m_lineIndex = 0;
    SendConfigLine(0);
}

void TGatewayLink::SendConfigLine(quint16 index)
{
    // Read strictly in sequence: bytes after the last line are never looked at.
    const QByteArray line = m_dataFile->read(Frame::LineSize);
    if (!CheckDataFileLine(line)) {
        DataFileCorrupted();
        return;
    }
    const auto *bytes = reinterpret_cast<const quint8 *>(line.constData());
    BuildConfigLine(m_tx, index, bytes);
    if (index == 0)
        m_lineCount = quint16(ConfigRecordCount(bytes) + 1);
    if (!WriteToPort(m_tx.bytes()))
        return;
    m_retryCount = 0;
    m_operation = TLinkOperation::DownloadLine;
    m_replyAwaited = true;
}

// The line after the one just acknowledged, with the progress text.
void TGatewayLink::SendNextLine()
{
    m_phase = TTimerPhase::Idle;
    SendConfigLine(m_lineIndex);
    // A line found corrupted has ended the download; the text still follows, as before.
    QString progress = QString::number(m_lineIndex) + QStringLiteral(" lines of ") + QString::number(m_lineCount)
        + QStringLiteral(" lines uploaded");
    if (m_pace == TDownloadPace::Standard && m_fellBack)
        progress += kStandardPaceSuffix;
    m_outlets.setStatusText(progress);
}

// Returns false for an acknowledgement that cannot be the outstanding line's own: one that echoes
// another line's register (a late second answer to a repeated line), or one that came while no line
// was out.
bool TGatewayLink::OnConfigAck(const QByteArray &frame)
{
    if (!m_replyAwaited)
        return false;
    const bool echoed = frame.size() >= ConfigAckEchoLength;
    if (echoed) {
        const quint16 littleEndian = quint16(quint8(frame.at(2)) | quint8(frame.at(3)) << 8);
        if (SwapBytes16(littleEndian) != ConfigLineRegister(m_lineIndex))
            return false;
    }
    m_replyAwaited = false;
    m_replyDeadline = -1;
    ++m_lineIndex;
    if (m_lineIndex < m_lineCount) {
        if (!echoed && m_retryCount > 0) {
            // An acknowledgement without an echo cannot say which transmission of the line it
            // answers: the answers to the others may still be on their way, and must not count for
            // the next line. It goes out once they are in, or once the line has been quiet for as
            // long as an answer may take.
            m_lateAnswers = m_retryCount;
            m_phase = TTimerPhase::Settling;
            m_settleUntil = m_timer.elapsedMs() + ReplyBoundMs();
            m_timer.start(int(ReplyBoundMs()));
            return true;
        }
        if (m_frameEndedEarly) {
            // The acknowledgement ended early: keep the Modbus inter-frame gap before the next line.
            m_phase = TTimerPhase::FrameGap;
            m_gapStart = m_timer.elapsedMs();
            m_timer.start(LinkTime::InterFrameGapMs(m_port.baudRate()));
            return true;
        }
        SendNextLine();
        return true;
    }
    m_outlets.setLoadCfgEnabled(true);
    ClosePort();
    ReleaseDataFile();
    m_outlets.setStatusText(QStringLiteral("Download is successful. Please press the reset pin on KORVEX"));
    return true;
}

void TGatewayLink::GapTick()
{
    SendNextLine();
}

// Settling: a frame ended by silence, or the settling time is over.
void TGatewayLink::SettleTick()
{
    const qint64 now = m_timer.elapsedMs();
    if (m_rx.length > 0) {
        const QByteArray frame = m_rx.bytes();
        const bool whole = !m_rxOverflow && CheckFrame(frame) && frame.size() >= 4
            && quint8(frame.at(0)) == Frame::Address && quint8(frame.at(1)) == Fn::WriteMultipleRegisters;
        m_rx.length = 0;
        m_rxOverflow = false;
        if (whole && --m_lateAnswers > 0) {
            // One more is in; the quiet time starts again for the rest.
            m_settleUntil = now + ReplyBoundMs();
        } else if (whole) {
            m_settleUntil = now;
        }
    }
    if (now < m_settleUntil) {
        m_timer.start(int(m_settleUntil - now));
        return;
    }
    SendNextLine();
}

// The gateway missed a line: it may not keep up with the fast pace, so the rest goes at the standard
// one.
void TGatewayLink::FallBackToStandardPace()
{
    m_pace = TDownloadPace::Standard;
    m_fellBack = true;
    m_outlets.setStatusText(QStringLiteral("Fast download: the gateway missed line %1, the rest goes at the "
                                           "standard pace")
                                .arg(m_lineIndex));
}

void TGatewayLink::DataFileCorrupted()
{
    const QString name = m_dataFileName;
    ReleaseDataFile();
    m_outlets.setLoadCfgEnabled(true);
    ClosePort();
    m_outlets.showError(QStringLiteral("#E03\r\nData file '") + name + QStringLiteral("' is corrupted"));
}

void TGatewayLink::ReleaseDataFile()
{
    m_dataFile.reset();
}
