// "Load CFG": the configuration data file goes to the gateway line by line, each line
// acknowledged before the next.

#include "link/gateway_link.h"

#include "build/data_file.h"

#include <QDir>
#include <QFileInfo>

void TGatewayLink::StartDownload()
{
    StartSearch(LinkOp::SearchForDownload);
}

void TGatewayLink::ChooseAndOpenDataFile()
{
    const QString path = m_outlets.chooseDataFile();
    if (path.isEmpty()) {
        m_outlets.setLoadCfgEnabled(true);
        ClosePort();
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
    m_operation = LinkOp::DownloadLine;
    m_replyAwaited = true;
}

// Returns false for an acknowledgement that echoes another line's register: a late second answer
// to a repeated line must not be counted for the line sent after it.
bool TGatewayLink::OnConfigAck(const QByteArray &frame)
{
    if (frame.size() >= ConfigAckEchoLength) {
        const quint16 littleEndian = quint16(quint8(frame.at(2)) | quint8(frame.at(3)) << 8);
        if (SwapBytes16(littleEndian) != ConfigLineRegister(m_lineIndex))
            return false;
    }
    m_replyAwaited = false;
    ++m_lineIndex;
    if (m_lineIndex < m_lineCount) {
        SendConfigLine(m_lineIndex);
        m_outlets.setStatusText(QString::number(m_lineIndex) + QStringLiteral(" lines of ")
                                + QString::number(m_lineCount) + QStringLiteral(" lines uploaded"));
        return true;
    }
    m_outlets.setLoadCfgEnabled(true);
    ClosePort();
    ReleaseDataFile();
    m_outlets.setStatusText(QStringLiteral("Download is successful. Please press the reset pin on KORVEX"));
    return true;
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
