/*
 * Builds the two settings group boxes and keeps them and the project's ModBus and LON settings in
 * step in both directions. User edits reach the project through the handlers that connectControls
 * sets up; each handler writes one field and commits an undo step. showSettings writes the project
 * back into the controls with m_loading set, so those handlers stay quiet while it does. Mode
 * changes pass through modeToggled, which stores the three mode flags and then enables controls
 * and shows view columns through applyModbusMode and applyAddressingMode. The Domain ID's length
 * limit follows the domain length list whether the user or loadSettings changes it.
 */
#include "settings_panel.h"

#include "command_runner.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "views/key_filter.h"
#include "widget_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Installs the key filter, then writes the start text. The box is sized for twelve digit widths
// plus 8 pixels whatever maxLength is, so every edit in the panel is equally wide.
QLineEdit *filteredEdit(QWidget *parent, const char *name, const QString &text, KeyClass keys, int maxLength)
{
    auto *edit = named(new QLineEdit(parent), name);
    installKeyFilter(edit, keys, maxLength);
    KeyFilter::setEditText(edit, text);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 8);
    return edit;
}

// The list keeps the order Vocab gives, and the handlers store the chosen index in the project,
// not its text.
QComboBox *dropDownList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}
} // namespace

SettingsPanel::SettingsPanel(Project &project, ICommandRunner &commands, QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_commands(commands)
{
    setObjectName(QStringLiteral("settingsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createModbusGroup());
    layout->addWidget(createLonGroup());
    layout->addStretch();
    // The lists' start-up choices; a choice the program makes is no change of the settings.
    m_baudRateCombo->setCurrentIndex(3);
    m_masterTimeoutCombo->setCurrentIndex(6);
    m_domainLengthCombo->setCurrentIndex(0);
    // Connecting only now keeps the start-up setCurrentIndex calls above from reaching any
    // handler. The project is not written and no undo step is committed while the panel is built.
    connectControls();
}

QWidget *SettingsPanel::createModbusGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("ModBus settings")), "modbusSettingsGroup");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    // A default-constructed ModbusSettings supplies the start text of the edits below.
    const ModbusSettings defaults;
    m_baudRateCombo = dropDownList(group, "baudRateCombo", Vocab::baudRates());
    m_slaveAddressEdit = filteredEdit(group, "slaveAddressEdit", defaults.slaveAddress, KeyClass::Digits, 3);
    m_masterTimeoutCombo = dropDownList(group, "masterTimeoutCombo", Vocab::masterTimeouts());
    m_pollPeriodEdit = filteredEdit(group, "pollPeriodEdit", defaults.pollPeriod, KeyClass::Digits, 2);
    m_slaveModeRadio = named(new QRadioButton(QStringLiteral("Slave"), group), "slaveModeRadio");
    m_masterModeRadio = named(new QRadioButton(QStringLiteral("Master"), group), "masterModeRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(m_slaveModeRadio);
    pair->addButton(m_masterModeRadio);
    m_slaveModeRadio->setChecked(true);
    m_highRegFirstCheck = named(new QCheckBox(QStringLiteral("High reg first"), group), "highRegFirstCheck");
    // RightToLeft puts the box after its caption, so the caption lines up with the labels in
    // column 0.
    m_highRegFirstCheck->setLayoutDirection(Qt::RightToLeft);
    m_highRegFirstCheck->setChecked(defaults.highRegFirst);
    // These two apply only to master mode, and Slave is checked above, so they start disabled.
    // applyModbusMode takes over at the first showSettings or mode change.
    m_masterTimeoutCombo->setEnabled(false);
    m_pollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Baud Rate (8-N-1)")), 0, 0);
    grid->addWidget(m_baudRateCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address when Slave 1..247")), 1, 0);
    grid->addWidget(m_slaveAddressEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout when Master (ms)")), 2, 0);
    grid->addWidget(m_masterTimeoutCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period when Master (s) 0..60")), 3, 0);
    grid->addWidget(m_pollPeriodEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("This device is ModBus")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_slaveModeRadio);
    radios->addWidget(m_masterModeRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(m_highRegFirstCheck, 5, 0, Qt::AlignLeft);
    return group;
}

QWidget *SettingsPanel::createLonGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("LON settings")), "lonSettingsGroup");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    const LonSettings defaults;
    m_gatewaySubnetEdit = filteredEdit(group, "gatewaySubnetEdit", defaults.gatewaySubnet, KeyClass::Digits, 3);
    m_gatewayNodeEdit = filteredEdit(group, "gatewayNodeEdit", defaults.gatewayNode, KeyClass::Digits, 3);
    m_domainLengthCombo = dropDownList(group, "domainLengthCombo", Vocab::domainLengths());
    // Hex digits, two at first; domainLengthChanged changes this limit whenever the domain length
    // list changes.
    m_domainIdEdit = filteredEdit(group, "domainIdEdit", defaults.domainId, KeyClass::Hex, 2);
    m_subnetNodeRadio = named(new QRadioButton(QStringLiteral("Subnet/Node"), group), "subnetNodeRadio");
    m_neuronIdRadio = named(new QRadioButton(QStringLiteral("Neuron ID"), group), "neuronIdRadio");
    auto *pair = new QButtonGroup(group);
    pair->addButton(m_subnetNodeRadio);
    pair->addButton(m_neuronIdRadio);
    m_subnetNodeRadio->setChecked(true);
    m_bufferingCheck = named(new QCheckBox(QStringLiteral("Buffering"), group), "bufferingCheck");
    m_bufferingCheck->setLayoutDirection(Qt::RightToLeft);
    m_lonPollPeriodEdit = filteredEdit(group, "lonPollPeriodEdit", defaults.lonPollPeriod, KeyClass::Digits, 4);
    // Buffering starts unchecked, so the LON poll period it unlocks starts disabled.
    m_lonPollPeriodEdit->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("Subnet")), 0, 0);
    grid->addWidget(m_gatewaySubnetEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Node")), 1, 0);
    grid->addWidget(m_gatewayNodeEdit, 1, 1);
    // "Lenght" is the caption engineers know from the gateway's documentation; kept as it is spelled.
    grid->addWidget(new QLabel(QStringLiteral("Lenght")), 2, 0);
    grid->addWidget(m_domainLengthCombo, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Domain ID (HEX)")), 3, 0);
    grid->addWidget(m_domainIdEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Addressing:")), 4, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_subnetNodeRadio);
    radios->addWidget(m_neuronIdRadio);
    radios->addStretch();
    grid->addLayout(radios, 4, 1);
    grid->addWidget(m_bufferingCheck, 5, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Poll Period (ms) 50..2500")), 6, 0);
    grid->addWidget(m_lonPollPeriodEdit, 6, 1);
    return group;
}

void SettingsPanel::connectControls()
{
    ModbusSettings &modbus = m_project.modbusSettings;
    LonSettings &lon = m_project.lonSettings;
    // The inner lambda captures field by reference, and field is a member of m_project, so the
    // project must outlive this panel. Text written while m_loading is set is already the
    // project's, so nothing is stored and nothing is committed.
    auto onText = [this](QLineEdit *edit, QString &field) {
        connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString &text) {
            if (!m_loading) {
                field = text;
                m_commands.commitStep();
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
            if (!m_loading) {
                field = index;
                m_commands.commitStep();
            }
        });
    };
    onIndex(m_baudRateCombo, modbus.baudRateIndex);
    onIndex(m_masterTimeoutCombo, modbus.masterTimeoutIndex);
    onIndex(m_domainLengthCombo, lon.domainLengthIndex);
    // Connected after onIndex, so the index is stored before the limit changes. Unlike the
    // handlers above, it ignores m_loading, so loading a project also sets the Domain ID limit for
    // that project's length.
    connect(m_domainLengthCombo, &QComboBox::currentIndexChanged, this, &SettingsPanel::domainLengthChanged);
    connect(m_highRegFirstCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading) {
            m_project.modbusSettings.highRegFirst = on;
            m_commands.commitStep();
        }
    });
    // A click on Buffering: the LON poll period follows it.
    connect(m_bufferingCheck, &QCheckBox::clicked, this, [this] {
        // clicked comes only from the user, never from setChecked in loadSettings, so this command
        // runs only for a real click.
        m_commands.runCommand([this] { m_lonPollPeriodEdit->setEnabled(m_bufferingCheck->isChecked()); });
    });
    // One slot serves all three controls because modeToggled rereads every control and needs no
    // argument. Only one radio of each exclusive pair is connected, and it toggles whichever of
    // the two gets checked.
    connect(m_bufferingCheck, &QCheckBox::toggled, this, &SettingsPanel::modeToggled);
    connect(m_masterModeRadio, &QRadioButton::toggled, this, &SettingsPanel::modeToggled);
    connect(m_neuronIdRadio, &QRadioButton::toggled, this, &SettingsPanel::modeToggled);
    // Not guarded by m_loading, so views also hear the address and mode that loadSettings writes.
    connect(m_slaveAddressEdit, &QLineEdit::textChanged, this, &SettingsPanel::mapSettingsChanged);
    connect(m_masterModeRadio, &QRadioButton::toggled, this, &SettingsPanel::mapSettingsChanged);
}

void SettingsPanel::modeToggled()
{
    // Ignored while loading, because showSettings calls enableForModes itself once every control
    // holds the project's values.
    if (m_loading)
        return;
    m_project.modbusSettings.isMaster = m_masterModeRadio->isChecked();
    m_project.lonSettings.addressingNeuronId = m_neuronIdRadio->isChecked();
    m_project.lonSettings.buffering = m_bufferingCheck->isChecked();
    // A click or an arrow key on a radio button checks it; the panel follows the check marks.
    enableForModes();
    // modeChanged goes out after the controls are enabled, and commitStep comes last, once the
    // project holds all three flags.
    emit modeChanged();
    m_commands.commitStep();
}

void SettingsPanel::applyModbusMode(bool master)
{
    // Master mode turns off the slave address, Buffering and the LON poll period, and turns on the
    // master timeout and poll period. In slave mode the LON poll period also needs Buffering
    // checked.
    emit slaveColumnShown(master);
    m_slaveAddressEdit->setEnabled(!master);
    m_bufferingCheck->setEnabled(!master);
    m_lonPollPeriodEdit->setEnabled(!master && m_bufferingCheck->isChecked());
    m_masterTimeoutCombo->setEnabled(master);
    m_pollPeriodEdit->setEnabled(master);
}

void SettingsPanel::applyAddressingMode(bool neuronId)
{
    // Neuron ID addressing disables all four subnet, node and domain controls, and the Device list
    // shows its Domain ID column.
    for (QWidget *w : {static_cast<QWidget *>(m_gatewaySubnetEdit), static_cast<QWidget *>(m_gatewayNodeEdit),
                       static_cast<QWidget *>(m_domainIdEdit), static_cast<QWidget *>(m_domainLengthCombo)})
        w->setEnabled(!neuronId);
    emit domainIdColumnShown(neuronId);
}

void SettingsPanel::domainLengthChanged()
{
    const int index = m_domainLengthCombo->currentIndex();
    // With no current entry there is no length to read, and the limit stays as it was.
    if (index < 0)
        return;
    auto *filter = qobject_cast<KeyFilter *>(const_cast<QValidator *>(m_domainIdEdit->validator()));
    // Two hex digits per unit of the chosen length: an entry reading 3 allows 6 characters in the
    // Domain ID.
    filter->setMaxLength(2 * Vocab::domainLengths().at(index).toInt());
}

void SettingsPanel::enableForModes()
{
    // Reads the controls rather than the project; after loadSettings or modeToggled the two agree.
    applyModbusMode(m_masterModeRadio->isChecked());
    applyAddressingMode(m_neuronIdRadio->isChecked());
}

void SettingsPanel::showSettings()
{
    // Loads first so enableForModes sees the loaded check marks. Loading enables nothing by
    // itself, because modeToggled returns while m_loading is set.
    loadSettings();
    enableForModes();
}

void SettingsPanel::loadSettings()
{
    const ModbusSettings &modbus = m_project.modbusSettings;
    const LonSettings &lon = m_project.lonSettings;
    // Every setter below fires its control's signal. With m_loading set, the handlers neither
    // write the project back nor commit a step, but domainLengthChanged and mapSettingsChanged
    // still run.
    m_loading = true;
    m_baudRateCombo->setCurrentIndex(modbus.baudRateIndex);
    KeyFilter::setEditText(m_slaveAddressEdit, modbus.slaveAddress);
    m_masterTimeoutCombo->setCurrentIndex(modbus.masterTimeoutIndex);
    KeyFilter::setEditText(m_pollPeriodEdit, modbus.pollPeriod);
    (modbus.isMaster ? m_masterModeRadio : m_slaveModeRadio)->setChecked(true);
    m_highRegFirstCheck->setChecked(modbus.highRegFirst);
    KeyFilter::setEditText(m_gatewaySubnetEdit, lon.gatewaySubnet);
    KeyFilter::setEditText(m_gatewayNodeEdit, lon.gatewayNode);
    // Set before the Domain ID text, so the limit that domainLengthChanged gives for this length
    // is in place when the ID is written.
    m_domainLengthCombo->setCurrentIndex(lon.domainLengthIndex);
    KeyFilter::setEditText(m_domainIdEdit, lon.domainId);
    (lon.addressingNeuronId ? m_neuronIdRadio : m_subnetNodeRadio)->setChecked(true);
    m_bufferingCheck->setChecked(lon.buffering);
    KeyFilter::setEditText(m_lonPollPeriodEdit, lon.lonPollPeriod);
    m_loading = false;
}
