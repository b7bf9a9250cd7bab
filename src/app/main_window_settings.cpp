// MainWindow: the "ModBus settings" and "LON settings" panel and its rules.
#include "main_window.h"

#include "model/vocabularies.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/key_filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>

void MainWindow::connectSettings()
{
    TModbusSettings &modbus = m_project.ModbusSettings;
    TLonSettings &lon = m_project.LonSettings;
    auto onText = [this](QLineEdit *edit, QString &field) {
        connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString &text) {
            if (!m_loadingSettings) {
                field = text;
                commitStep();
            }
        });
    };
    onText(slaveAddressEdit, modbus.SlaveAddress);
    onText(pollPeriodEdit, modbus.PollPeriod);
    onText(gatewaySubnetEdit, lon.GatewaySubnet);
    onText(gatewayNodeEdit, lon.GatewayNode);
    onText(domainIdEdit, lon.DomainId);
    onText(lonPollPeriodEdit, lon.LonPollPeriod);
    auto onIndex = [this](QComboBox *combo, int &field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
            if (!m_loadingSettings) {
                field = index;
                commitStep();
            }
        });
    };
    onIndex(baudRateCombo, modbus.BaudRateIndex);
    onIndex(masterTimeoutCombo, modbus.MasterTimeoutIndex);
    onIndex(domainLengthCombo, lon.DomainLengthIndex);
    connect(domainLengthCombo, &QComboBox::currentIndexChanged, this, &MainWindow::domainLengthChanged);
    connect(highRegFirstCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingSettings) {
            m_project.ModbusSettings.HighRegFirst = on;
            commitStep();
        }
    });
    connect(bufferingCheck, &QCheckBox::clicked, this, [this] { runCommand([this] { bufferingClicked(); }); });
    connect(bufferingCheck, &QCheckBox::toggled, this, [this] { settingsChanged(); });
    connect(masterModeRadio, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    connect(neuronIdRadio, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    for (QRadioButton *radio : {slaveModeRadio, masterModeRadio, subnetNodeRadio, neuronIdRadio})
        radio->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (QRadioButton *radio : {slaveModeRadio, masterModeRadio, subnetNodeRadio, neuronIdRadio})
            if (watched == radio)
                runCommand([this, radio] { modeRadioEntered(radio); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::settingsChanged()
{
    if (m_loadingSettings)
        return;
    m_project.ModbusSettings.IsMaster = masterModeRadio->isChecked();
    m_project.LonSettings.AddressingNeuronId = neuronIdRadio->isChecked();
    m_project.LonSettings.Buffering = bufferingCheck->isChecked();
    // A radio button can be checked without taking the focus (by the program, by a keyboard
    // shortcut); the panel then follows the check marks.
    updateSettingsPanel();
    runGuarded([this] { refreshTables(true); });
    commitStep();
}

void MainWindow::modeRadioEntered(QRadioButton *button)
{
    if (button == masterModeRadio || button == slaveModeRadio)
        applyModbusMode(button == masterModeRadio);
    else
        applyAddressingMode(button == neuronIdRadio);
}

void MainWindow::applyModbusMode(bool master)
{
    projectGrid->setColumnShown(PrjCol::SlaveNo, master ? kSlaveNoShownWidth : -1);
    slaveAddressEdit->setEnabled(!master);
    bufferingCheck->setEnabled(!master);
    lonPollPeriodEdit->setEnabled(!master && bufferingCheck->isChecked());
    masterTimeoutCombo->setEnabled(master);
    pollPeriodEdit->setEnabled(master);
}

void MainWindow::applyAddressingMode(bool neuronId)
{
    for (QWidget *w : {static_cast<QWidget *>(gatewaySubnetEdit), static_cast<QWidget *>(gatewayNodeEdit),
                       static_cast<QWidget *>(domainIdEdit), static_cast<QWidget *>(domainLengthCombo)})
        w->setEnabled(!neuronId);
    deviceGrid->setColumnShown(DevCol::DomainId, neuronId ? kDomainIdShownWidth : -1);
}

void MainWindow::bufferingClicked()
{
    lonPollPeriodEdit->setEnabled(bufferingCheck->isChecked());
}

void MainWindow::domainLengthChanged()
{
    const int index = domainLengthCombo->currentIndex();
    if (index < 0)
        return;
    auto *filter = qobject_cast<KeyFilter *>(const_cast<QValidator *>(domainIdEdit->validator()));
    filter->setMaxLength(2 * Vocab::DomainLengths().at(index).toInt());
}

void MainWindow::updateSettingsPanel()
{
    applyModbusMode(masterModeRadio->isChecked());
    applyAddressingMode(neuronIdRadio->isChecked());
}

void MainWindow::loadSettingsPanel()
{
    const TModbusSettings &modbus = m_project.ModbusSettings;
    const TLonSettings &lon = m_project.LonSettings;
    m_loadingSettings = true;
    baudRateCombo->setCurrentIndex(modbus.BaudRateIndex);
    KeyFilter::setEditText(slaveAddressEdit, modbus.SlaveAddress);
    masterTimeoutCombo->setCurrentIndex(modbus.MasterTimeoutIndex);
    KeyFilter::setEditText(pollPeriodEdit, modbus.PollPeriod);
    (modbus.IsMaster ? masterModeRadio : slaveModeRadio)->setChecked(true);
    highRegFirstCheck->setChecked(modbus.HighRegFirst);
    KeyFilter::setEditText(gatewaySubnetEdit, lon.GatewaySubnet);
    KeyFilter::setEditText(gatewayNodeEdit, lon.GatewayNode);
    domainLengthCombo->setCurrentIndex(lon.DomainLengthIndex);
    KeyFilter::setEditText(domainIdEdit, lon.DomainId);
    (lon.AddressingNeuronId ? neuronIdRadio : subnetNodeRadio)->setChecked(true);
    bufferingCheck->setChecked(lon.Buffering);
    KeyFilter::setEditText(lonPollPeriodEdit, lon.LonPollPeriod);
    m_loadingSettings = false;
}
