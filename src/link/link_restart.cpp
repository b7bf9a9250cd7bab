// "Reset KORVEX": the restart request at 115200 baud, without a search.

#include "link/gateway_link.h"

// Nothing is touched until a port is selected. Commissioning is cleared and any running operation
// ended before the port is reopened, so the restart never shares the line with another exchange.
void GatewayLink::restartGateway()
{
    if (m_outlets.selectedPortName().isEmpty()) {
        m_outlets.showError(Error {.message = ErrorMessage::SelectPort});
        return;
    }
    m_commissioning = false;
    endRunningOperation();
    if (!openSelectedPort())
        return;
    m_retryCount = -1;
    m_baudIndex = 0;
    // Only the first rate is set and no other rate is tried. A false return from here or from
    // openSelectedPort ends the call.
    if (!setPortRate(0))
        return;
    const QByteArray &request = restartRequest();
    // The request is copied into the transmit buffer and its length recorded, so m_tx.data must
    // hold at least request.size() bytes.
    std::copy(request.cbegin(), request.cend(), m_tx.data.begin());
    m_tx.length = quint8(request.size());
    m_operation = LinkOperation::Restart;
    m_replyAwaited = true;
    armStartDelay();
    m_outlets.setStatusText(QStringLiteral("Restart KORVEX ... "));
}

void GatewayLink::onRestartAnswer()
{
    // The port is closed before the success is reported.
    closePort();
    const QString text = QStringLiteral("KORVEX has been successfully restarted");
    m_outlets.setStatusText(text);
    m_outlets.showInformation(text);
}
