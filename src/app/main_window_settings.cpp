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

// Each lambda below keeps a reference to a field of m_project's settings and writes the widget's
// new value into it. While loadSettingsPanel holds m_loadingSettings, the widgets only show the
// project and write nothing back.
void MainWindow::connectSettings()
{
    ModbusSettings &modbus = m_project.modbusSettings;
    LonSettings &lon = m_project.lonSettings;
    // Every keystroke stores the whole edit text and commits a step, so the project never lags
    // behind the panel.
    auto onText = [this](QLineEdit *edit, QString &field) {
        connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString &text) {
            if (!m_loadingSettings) {
                field = text;
                commitStep();
            }
        });
    };
    onText(m_slaveAddressEdit, modbus.slaveAddress);
    onText(m_pollPeriodEdit, modbus.pollPeriod);
    onText(m_gatewaySubnetEdit, lon.gatewaySubnet);
    onText(m_gatewayNodeEdit, lon.gatewayNode);
    onText(m_domainIdEdit, lon.domainId);
    onText(m_lonPollPeriodEdit, lon.lonPollPeriod);
    auto onIndex = [this](QComboBox *combo, int &field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
            if (!m_loadingSettings) {
                field = index;
                commitStep();
            }
        });
    };
    onIndex(m_baudRateCombo, modbus.baudRateIndex);
    onIndex(m_masterTimeoutCombo, modbus.masterTimeoutIndex);
    onIndex(m_domainLengthCombo, lon.domainLengthIndex);
    // This is a second connection to the same signal. Qt runs connected slots in connection order,
    // so the field is stored first. This slot has no m_loadingSettings guard, so the domain id
    // length limit also follows a loaded index.
    connect(m_domainLengthCombo, &QComboBox::currentIndexChanged, this, &MainWindow::domainLengthChanged);
    connect(m_highRegFirstCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingSettings) {
            m_project.modbusSettings.highRegFirst = on;
            commitStep();
        }
    });
    // clicked comes only from the user, while toggled also comes from setChecked. So
    // bufferingClicked runs only for a user's click, and settingsChanged runs in both cases but
    // returns early while loading.
    connect(m_bufferingCheck, &QCheckBox::clicked, this, [this] { runCommand([this] { bufferingClicked(); }); });
    connect(m_bufferingCheck, &QCheckBox::toggled, this, [this] { settingsChanged(); });
    connect(m_masterModeRadio, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    connect(m_neuronIdRadio, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    // Giving focus to a mode radio applies its mode at once, before it is checked; eventFilter
    // catches that focus.
    for (QRadioButton *radio : {m_slaveModeRadio, m_masterModeRadio, m_subnetNodeRadio, m_neuronIdRadio})
        radio->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only FocusIn on one of the four radios starts a command. Every event still goes on to the
    // base filter, so the radios behave as usual.
    if (event->type() == QEvent::FocusIn) {
        for (QRadioButton *radio : {m_slaveModeRadio, m_masterModeRadio, m_subnetNodeRadio, m_neuronIdRadio})
            if (watched == radio)
                runCommand([this, radio] { modeRadioEntered(radio); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::settingsChanged()
{
    if (m_loadingSettings)
        return;
    // One switch fires toggled twice, once for the radio turned off and once for the one turned
    // on. Reading all three check states, not the signal's value, gives the same project on both
    // calls.
    m_project.modbusSettings.isMaster = m_masterModeRadio->isChecked();
    m_project.lonSettings.addressingNeuronId = m_neuronIdRadio->isChecked();
    m_project.lonSettings.buffering = m_bufferingCheck->isChecked();
    // A radio button can be checked without taking the focus (by the program, by a keyboard
    // shortcut); the panel then follows the check marks.
    updateSettingsPanel();
    runGuarded([this] { refreshTables(true); });
    commitStep();
}

void MainWindow::modeRadioEntered(QRadioButton *button)
{
    if (button == m_masterModeRadio || button == m_slaveModeRadio)
        applyModbusMode(button == m_masterModeRadio);
    else
        applyAddressingMode(button == m_neuronIdRadio);
}

void MainWindow::applyModbusMode(bool master)
{
    // Master mode gives Slave No its shown width; slave mode passes -1.
    m_projectGrid->setColumnShown(PrjCol::SlaveNo, master ? kSlaveNoShownWidth : -1);
    m_slaveAddressEdit->setEnabled(!master);
    m_bufferingCheck->setEnabled(!master);
    // The LON poll period is editable only as a slave with buffering checked.
    m_lonPollPeriodEdit->setEnabled(!master && m_bufferingCheck->isChecked());
    m_masterTimeoutCombo->setEnabled(master);
    m_pollPeriodEdit->setEnabled(master);
}

void MainWindow::applyAddressingMode(bool neuronId)
{
    for (QWidget *w : {static_cast<QWidget *>(m_gatewaySubnetEdit), static_cast<QWidget *>(m_gatewayNodeEdit),
                       static_cast<QWidget *>(m_domainIdEdit), static_cast<QWidget *>(m_domainLengthCombo)})
        w->setEnabled(!neuronId);
    // Neuron ID addressing gives the DomainId column its shown width; the other mode passes -1.
    m_deviceGrid->setColumnShown(DevCol::DomainId, neuronId ? kDomainIdShownWidth : -1);
}

void MainWindow::bufferingClicked()
{
    // The buffering check is disabled in master mode, so a click only comes in slave mode, and the
    // check state alone decides here.
    m_lonPollPeriodEdit->setEnabled(m_bufferingCheck->isChecked());
}

void MainWindow::domainLengthChanged()
{
    const int index = m_domainLengthCombo->currentIndex();
    // The index is -1 when the combo has no current item; nothing is changed then.
    if (index < 0)
        return;
    auto *filter = qobject_cast<KeyFilter *>(const_cast<QValidator *>(m_domainIdEdit->validator()));
    // The domain id edit must carry a KeyFilter validator. The limit is twice the chosen length:
    // an entry reading 3 allows 6 characters.
    filter->setMaxLength(2 * Vocab::domainLengths().at(index).toInt());
}

void MainWindow::updateSettingsPanel()
{
    applyModbusMode(m_masterModeRadio->isChecked());
    applyAddressingMode(m_neuronIdRadio->isChecked());
}

void MainWindow::loadSettingsPanel()
{
    const ModbusSettings &modbus = m_project.modbusSettings;
    const LonSettings &lon = m_project.lonSettings;
    m_loadingSettings = true;
    m_baudRateCombo->setCurrentIndex(modbus.baudRateIndex);
    KeyFilter::setEditText(m_slaveAddressEdit, modbus.slaveAddress);
    m_masterTimeoutCombo->setCurrentIndex(modbus.masterTimeoutIndex);
    KeyFilter::setEditText(m_pollPeriodEdit, modbus.pollPeriod);
    (modbus.isMaster ? m_masterModeRadio : m_slaveModeRadio)->setChecked(true);
    m_highRegFirstCheck->setChecked(modbus.highRegFirst);
    KeyFilter::setEditText(m_gatewaySubnetEdit, lon.gatewaySubnet);
    KeyFilter::setEditText(m_gatewayNodeEdit, lon.gatewayNode);
    // The domain length is set before the domain id text, so the id is checked against the loaded
    // length's limit.
    m_domainLengthCombo->setCurrentIndex(lon.domainLengthIndex);
    KeyFilter::setEditText(m_domainIdEdit, lon.domainId);
    (lon.addressingNeuronId ? m_neuronIdRadio : m_subnetNodeRadio)->setChecked(true);
    m_bufferingCheck->setChecked(lon.buffering);
    KeyFilter::setEditText(m_lonPollPeriodEdit, lon.lonPollPeriod);
    m_loadingSettings = false;
}
