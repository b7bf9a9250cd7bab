// "Discover" fills the current Device list row from the device whose service pin is pressed;
// "Commission" then makes a marked device configured and online.

#include "link/gateway_link.h"

#include "model/project.h"

int TGatewayLink::DeviceRow() const
{
    const int row = m_outlets.currentDeviceRow();
    return row >= 1 && row < m_project.DeviceList.RowCount() ? row : -1;
}

void TGatewayLink::StartDiscovery()
{
    const int row = DeviceRow();
    if (row < 0 || m_project.DeviceList.IsBlankRow(row)) {
        m_outlets.showError(QStringLiteral("#E04\r\nYou need to assign a name to the device"));
        return;
    }
    StartSearch(TLinkOperation::SearchForDiscovery);
}

void TGatewayLink::ShowWizard()
{
    const int row = DeviceRow();
    const QString name = row < 0 ? QString() : m_project.DeviceList.Cell(DevCol::DeviceName, row);
    m_outlets.showWizard(QLatin1Char('\'') + name + QLatin1Char('\''));
}

void TGatewayLink::CancelDiscovery()
{
    m_outlets.closeWizard();
    m_outlets.setDiscoverEnabled(true);
}

void TGatewayLink::OnServicePin(const QByteArray &frame)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    m_outlets.beep();
    CancelDiscovery();
    std::copy(bytes + 3, bytes + 9, m_targetNeuronId.begin());

    const int row = DeviceRow();
    if (row < 0)
        return;
    TProjectTable &devices = m_project.DeviceList;
    devices.SetCell(DevCol::NeuronId, row, NeuronIdText(bytes + 3));
    const QString programId = ProgramIdText(bytes + 9);
    m_outlets.setStatusText(QStringLiteral("Device detected: NID: ") + devices.Cell(DevCol::NeuronId, row)
                            + QStringLiteral("  PID: ") + programId);

    const QString current = devices.Cell(DevCol::ProgramId, row);
    if (!current.isEmpty() && current != programId) {
        const QString text = QStringLiteral("#W01\r\nMismatch of Program ID values\r\n")
            + QStringLiteral("Current PID:  ") + current + QStringLiteral("\r\n") + QStringLiteral("PID from device: ")
            + programId + QStringLiteral("\r\n")
            + QStringLiteral("Press OK to overwrite PID with the value from device\r\n")
            + QStringLiteral("Press Cancel to abort the discover device\r\n");
        if (!m_outlets.askWarning(text))
            return;
    }
    devices.SetCell(DevCol::ProgramId, row, programId);
    SendLonRequest(LonOp::QueryDomain);
}

void TGatewayLink::OnDomainAnswer(const QByteArray &frame)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    const int row = DeviceRow();
    if (row >= 0) {
        TProjectTable &devices = m_project.DeviceList;
        devices.SetCell(DevCol::DomainId, row, DomainIdText(bytes + 3, bytes[11]));
        devices.SetCell(DevCol::Subnet, row, SubnetText(bytes[9]));
        devices.SetCell(DevCol::Node, row, NodeText(bytes[10]));
    }
    SendLonRequest(LonOp::QueryStatus);
}

void TGatewayLink::OnStatusAnswer(const QByteArray &frame)
{
    const bool configured = IsNodeConfigured(quint8(frame.at(14)));
    const int row = DeviceRow();
    if (row >= 0)
        m_project.DeviceList.SetCell(DevCol::Mark, row, configured ? QString() : Mark::Uncommissioned);
    m_outlets.setCommissionEnabled(!configured);
}

void TGatewayLink::StartCommissioning()
{
    const int row = DeviceRow();
    const QString name = row < 0 ? QString() : m_project.DeviceList.Cell(DevCol::DeviceName, row);
    const QString neuronId = row < 0 ? QString() : m_project.DeviceList.Cell(DevCol::NeuronId, row);
    if (!IsFullNeuronIdText(neuronId)) {
        m_outlets.showError(QStringLiteral("#E04\r\nDevice with name: ") + name
                            + QStringLiteral(" is not assigned an Neuron ID"));
        return;
    }
    EndRunningOperation();
    m_commissioning = true;
    NeuronIdFromText(neuronId, m_targetNeuronId);
    SendLonRequest(LonOp::WriteMemory);
    m_rx.length = 0;
    m_rxOverflow = false;
}

void TGatewayLink::OnCommissionDone()
{
    m_outlets.setCommissionEnabled(false);
    const int row = DeviceRow();
    if (row < 0)
        return;
    m_project.DeviceList.SetCell(DevCol::Mark, row, QString());
    m_outlets.setStatusText(QStringLiteral("Device ") + m_project.DeviceList.Cell(DevCol::DeviceName, row)
                            + QStringLiteral(" commission successfully"));
}
