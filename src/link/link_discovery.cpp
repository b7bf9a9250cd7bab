// "Discover" fills the current Device list row from the device whose service pin is pressed;
// "Commission" then makes a marked device configured and online.

#include "link/gateway_link.h"

#include "model/project.h"

// Turns the window's current row into a Device list row, or -1 when it is 0 or past the last row;
// with 5 rows, 4 passes and 5 gives -1.
int GatewayLink::deviceRow() const
{
    const int row = m_outlets.currentDeviceRow();
    return row >= 1 && row < m_project.deviceList.rowCount() ? row : -1;
}

void GatewayLink::startDiscovery()
{
    const int row = deviceRow();
    // Discovery needs a row with content to fill, so a missing or blank row stops it before any
    // port work starts.
    if (row < 0 || m_project.deviceList.isBlankRow(row)) {
        m_outlets.showError(Error {.message = ErrorMessage::DeviceNameNeeded});
        return;
    }
    startSearch(LinkOperation::SearchForDiscovery);
}

void GatewayLink::showWizard()
{
    const int row = deviceRow();
    // The wizard shows the device name in single quotes; with no row the label is just the two
    // quotes.
    const QString name = row < 0 ? QString() : m_project.deviceList.cell(DevCol::DeviceName, row);
    m_outlets.showWizard(QLatin1Char('\'') + name + QLatin1Char('\''));
}

void GatewayLink::cancelDiscovery()
{
    m_outlets.closeWizard();
    m_outlets.setDiscoverEnabled(true);
}

// Bytes 3 to 8 of the frame hold the target Neuron ID, which is stored even when no row is
// selected; the program ID starts at byte 9.
void GatewayLink::onServicePin(const QByteArray &frame)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    m_outlets.beep();
    // The awaited pin has come, so the wizard closes and Discover is enabled again.
    cancelDiscovery();
    std::copy(bytes + 3, bytes + 9, m_targetNeuronId.begin());

    const int row = deviceRow();
    if (row < 0)
        return;
    ProjectTable &devices = m_project.deviceList;
    devices.setCell(DevCol::NeuronId, row, neuronIdText(bytes + 3));
    const QString programId = programIdText(bytes + 9);
    m_outlets.setStatusText(QStringLiteral("Device detected: NID: ") + devices.cell(DevCol::NeuronId, row)
                            + QStringLiteral("  PID: ") + programId);

    const QString current = devices.cell(DevCol::ProgramId, row);
    // An empty stored program ID is simply filled. A different one asks the user first, and Cancel
    // leaves the row's program ID as it was and sends no Query Domain.
    if (!current.isEmpty() && current != programId) {
        const QString text = QStringLiteral("#W01\r\nMismatch of Program ID values\r\n")
            + QStringLiteral("Current PID:  ") + current + QStringLiteral("\r\n") + QStringLiteral("PID from device: ")
            + programId + QStringLiteral("\r\n")
            + QStringLiteral("Press OK to overwrite PID with the value from device\r\n")
            + QStringLiteral("Press Cancel to abort the discover device\r\n");
        if (!m_outlets.askWarning(text))
            return;
    }
    devices.setCell(DevCol::ProgramId, row, programId);
    // Query Domain and then Query Status finish the discovery, as LinkBound::deviceQueriesMs
    // counts them.
    sendLonRequest(LonOp::QueryDomain);
}

void GatewayLink::onDomainAnswer(const QByteArray &frame)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    const int row = deviceRow();
    if (row >= 0) {
        ProjectTable &devices = m_project.deviceList;
        devices.setCell(DevCol::DomainId, row, domainIdText(bytes + 3, bytes[11]));
        devices.setCell(DevCol::Subnet, row, subnetText(bytes[9]));
        devices.setCell(DevCol::Node, row, nodeText(bytes[10]));
    }
    // Query Status goes out even with no row to fill, so the discovery always runs to its end.
    sendLonRequest(LonOp::QueryStatus);
}

void GatewayLink::onStatusAnswer(const QByteArray &frame)
{
    // Byte 14 decides. An unconfigured node gets the uncommissioned mark and enables Commission; a
    // configured one clears the mark and disables Commission.
    const bool configured = isNodeConfigured(quint8(frame.at(14)));
    const int row = deviceRow();
    if (row >= 0)
        m_project.deviceList.setCell(DevCol::Mark, row, configured ? QString() : Mark::Uncommissioned);
    m_outlets.setCommissionEnabled(!configured);
}

void GatewayLink::startCommissioning()
{
    const int row = deviceRow();
    const QString name = row < 0 ? QString() : m_project.deviceList.cell(DevCol::DeviceName, row);
    const QString neuronId = row < 0 ? QString() : m_project.deviceList.cell(DevCol::NeuronId, row);
    // With no row the text is empty and fails the check, so the error then names no device.
    if (!isFullNeuronIdText(neuronId)) {
        m_outlets.showError(Error {.message = ErrorMessage::NoNeuronId, .name = name});
        return;
    }
    // Commissioning skips the baud search: it ends whatever operation is running and sends the
    // Write Memory request straight away.
    endRunningOperation();
    m_commissioning = true;
    neuronIdFromText(neuronId, m_targetNeuronId);
    sendLonRequest(LonOp::WriteMemory);
    // The receive buffer is cleared after the request is written, so bytes left from before are
    // not taken as its answer.
    m_rx.length = 0;
    m_rxOverflow = false;
}

void GatewayLink::onCommissionDone()
{
    // Commission is disabled even when no row remains; the mark is cleared and success is reported
    // only when a row exists.
    m_outlets.setCommissionEnabled(false);
    const int row = deviceRow();
    if (row < 0)
        return;
    m_project.deviceList.setCell(DevCol::Mark, row, QString());
    m_outlets.setStatusText(QStringLiteral("Device ") + m_project.deviceList.cell(DevCol::DeviceName, row)
                            + QStringLiteral(" commission successfully"));
}
