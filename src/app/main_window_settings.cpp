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
    ModbusSettings &modbus = m_project.modbusSettings;
    LonSettings &lon = m_project.lonSettings;
    auto onText = [this](QLineEdit *edit, QString &field) {
        connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString &text) {
            if (!m_loadingSettings) {
                field = text;
                commitStep();
            }
        });
    };
    onText(slaveAddressEdit, modbus.slaveAddress);
    onText(pollPeriodEdit, modbus.pollPeriod);
    onText(gatewaySubnetEdit, lon.gatewaySubnet);
    onText(gatewayNodeEdit, lon.gatewayNode);
    onText(domainIdEdit, lon.DomainId);
    onText(lonPollPeriodEdit, lon.lonPollPeriod);
    auto onIndex = [this](QComboBox *combo, int &field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
            if (!m_loadingSettings) {
                field = index;
                commitStep();
            }
        });
    };
    onIndex(baudRateCombo, modbus.baudRateIndex);
    onIndex(masterTimeoutCombo, modbus.masterTimeoutIndex);
    onIndex(domainLengthCombo, lon.domainLengthIndex);
    connect(domainLengthCombo, &QComboBox::currentIndexChanged, this, &MainWindow::domainLengthChanged);
    connect(highRegFirstCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingSettings) {
            m_project.modbusSettings.highRegFirst = on;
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
    m_project.modbusSettings.isMaster = masterModeRadio->isChecked();
    m_project.lonSettings.addressingNeuronId = neuronIdRadio->isChecked();
    m_project.lonSettings.buffering = bufferingCheck->isChecked();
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
    filter->setMaxLength(2 * Vocab::domainLengths().at(index).toInt());
}

void MainWindow::updateSettingsPanel()
{
    applyModbusMode(masterModeRadio->isChecked());
    applyAddressingMode(neuronIdRadio->isChecked());
}

void MainWindow::loadSettingsPanel()
{
    const ModbusSettings &modbus = m_project.modbusSettings;
    const LonSettings &lon = m_project.lonSettings;
    m_loadingSettings = true;
    baudRateCombo->setCurrentIndex(modbus.baudRateIndex);
    KeyFilter::setEditText(slaveAddressEdit, modbus.slaveAddress);
    masterTimeoutCombo->setCurrentIndex(modbus.masterTimeoutIndex);
    KeyFilter::setEditText(pollPeriodEdit, modbus.pollPeriod);
    (modbus.isMaster ? masterModeRadio : slaveModeRadio)->setChecked(true);
    highRegFirstCheck->setChecked(modbus.highRegFirst);
    KeyFilter::setEditText(gatewaySubnetEdit, lon.gatewaySubnet);
    KeyFilter::setEditText(gatewayNodeEdit, lon.gatewayNode);
    domainLengthCombo->setCurrentIndex(lon.domainLengthIndex);
    KeyFilter::setEditText(domainIdEdit, lon.DomainId);
    (lon.addressingNeuronId ? neuronIdRadio : subnetNodeRadio)->setChecked(true);
    bufferingCheck->setChecked(lon.buffering);
    KeyFilter::setEditText(lonPollPeriodEdit, lon.lonPollPeriod);
    m_loadingSettings = false;
}
