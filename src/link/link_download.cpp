// "Load CFG": the configuration data file goes to the gateway line by line, each line
// acknowledged before the next.

#include "link/gateway_link.h"

#include "link/download_data.h"

namespace {
const QString kStandardPaceSuffix = QStringLiteral(" (standard pace)");
}

void GatewayLink::startDownload(DownloadPace pace)
{
    m_pace = pace;
    m_fellBack = false;
    startSearch(LinkOperation::SearchForDownload);
}

void GatewayLink::chooseAndOpenDataFile()
{
    const QString path = m_outlets.chooseDataFile();
    if (path.isEmpty()) {
        m_outlets.setLoadCfgEnabled(true);
        closePort();
        return;
    }
    // The whole file is checked before its first line goes out: a file found damaged half-way would
    // leave the gateway with part of a configuration.
    DownloadData data = readDownloadData(path);
    if (data.error) {
        m_outlets.setLoadCfgEnabled(true);
        closePort();
        m_outlets.showError(*data.error);
        return;
    }
    m_dataLines = std::move(data.lines);
    m_downloading = true;
    m_lineCount = quint16(data.lineCount);
    m_lineIndex = 0;
    sendConfigLine(0);
}

void GatewayLink::sendConfigLine(quint16 index)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(m_dataLines.constData()) + qsizetype(index) * Frame::LineSize;
    buildConfigLine(m_tx, index, bytes);
    if (!writeToPort(m_tx.bytes()))
        return;
    m_retryCount = 0;
    m_operation = LinkOperation::DownloadLine;
    m_replyAwaited = true;
}

// The line after the one just acknowledged, with the progress text.
void GatewayLink::sendNextLine()
{
    m_phase = TimerPhase::Idle;
    sendConfigLine(m_lineIndex);
    QString progress = QString::number(m_lineIndex) + QStringLiteral(" lines of ") + QString::number(m_lineCount)
        + QStringLiteral(" lines uploaded");
    if (m_pace == DownloadPace::Standard && m_fellBack)
        progress += kStandardPaceSuffix;
    m_outlets.setStatusText(progress);
}

// Returns false for an acknowledgement that cannot be the outstanding line's own: one that echoes
// another line's register (a late second answer to a repeated line), or one that came while no line
// was out.
bool GatewayLink::onConfigAck(const QByteArray &frame)
{
    if (!m_replyAwaited)
        return false;
    const bool echoed = frame.size() >= ConfigAckEchoLength;
    if (echoed) {
        const quint16 littleEndian = quint16(quint8(frame.at(2)) | quint8(frame.at(3)) << 8);
        if (swapBytes16(littleEndian) != configLineRegister(m_lineIndex))
            return false;
    }
    m_replyAwaited = false;
    forgetTransmission();
    ++m_lineIndex;
    if (m_lineIndex < m_lineCount) {
        if (!echoed && m_retryCount > 0) {
            // An acknowledgement without an echo cannot say which transmission of the line it
            // answers: the answers to the others may still be on their way, and must not count for
            // the next line. It goes out once they are in, or once the line has been quiet for as
            // long as an answer may take.
            m_lateAnswers = m_retryCount;
            m_phase = TimerPhase::Settling;
            m_settleUntil = m_timer.elapsedMs() + replyBoundMs();
            m_timer.start(int(replyBoundMs()));
            return true;
        }
        if (m_frameEndedEarly) {
            // The acknowledgement ended early: keep the Modbus inter-frame gap before the next line.
            m_phase = TimerPhase::FrameGap;
            m_gapStart = m_timer.elapsedMs();
            m_timer.start(LinkTime::interFrameGapMs(m_port.baudRate()));
            return true;
        }
        sendNextLine();
        return true;
    }
    m_outlets.setLoadCfgEnabled(true);
    closePort();
    releaseDataFile();
    m_outlets.setStatusText(QStringLiteral("Download is successful. Please press the reset pin on KORVEX"));
    return true;
}

void GatewayLink::gapTick()
{
    sendNextLine();
}

// Settling: a frame ended by silence, or the settling time is over.
void GatewayLink::settleTick()
{
    const qint64 now = m_timer.elapsedMs();
    if (m_rx.length > 0) {
        const QByteArray frame = m_rx.bytes();
        const bool whole = !m_rxOverflow && checkFrame(frame) && frame.size() >= 4
            && quint8(frame.at(0)) == Frame::Address && quint8(frame.at(1)) == Fn::WriteMultipleRegisters;
        m_rx.length = 0;
        m_rxOverflow = false;
        if (whole && --m_lateAnswers > 0) {
            // One more is in; the quiet time starts again for the rest.
            m_settleUntil = now + replyBoundMs();
        } else if (whole) {
            m_settleUntil = now;
        }
    }
    if (now < m_settleUntil) {
        m_timer.start(int(m_settleUntil - now));
        return;
    }
    sendNextLine();
}

// The gateway missed a line: it may not keep up with the fast pace, so the rest goes at the standard
// one.
void GatewayLink::fallBackToStandardPace()
{
    m_pace = DownloadPace::Standard;
    m_fellBack = true;
    m_outlets.setStatusText(QStringLiteral("Fast download: the gateway missed line %1, the rest goes at the "
                                           "standard pace")
                                .arg(m_lineIndex));
}

void GatewayLink::releaseDataFile()
{
    m_dataLines.clear();
    m_downloading = false;
}
