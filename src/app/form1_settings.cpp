// TForm1: the "ModBus settings" and "LON settings" panel and its rules.
#include "form1.h"

#include "model/vocabularies.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/key_filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>

// Wires the settings widgets to m_project so that user edits write straight into ModbusSettings
// and LonSettings. Each slot checks m_loadingSettings first, so when loadSettingsPanel fills the
// widgets from the project, nothing is written back. The lambdas capture references to fields
// inside m_project rather than copies, so they always write to whatever m_project holds at that
// moment.
void TForm1::connectSettings()
{
    TModbusSettings &modbus = m_project.ModbusSettings;
    TLonSettings &lon = m_project.LonSettings;
    // One text slot per edit: each keystroke replaces the bound QString with the edit's whole
    // current text.
    auto onText = [this](QLineEdit *edit, QString &field) {
        connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString &text) {
            if (!m_loadingSettings)
                field = text;
        });
    };
    onText(Edit1, modbus.SlaveAddress);
    onText(Edit2, modbus.PollPeriod);
    onText(Edit3, lon.GatewaySubnet);
    onText(Edit4, lon.GatewayNode);
    onText(Edit5, lon.DomainId);
    onText(Edit6, lon.LonPollPeriod);
    auto onIndex = [this](QComboBox *combo, int &field) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
            if (!m_loadingSettings)
                field = index;
        });
    };
    onIndex(ComboBox1, modbus.BaudRateIndex);
    onIndex(ComboBox2, modbus.MasterTimeoutIndex);
    onIndex(ComboBox3, lon.DomainLengthIndex);
    // ComboBox3 has a second connection with no loading check, so ComboBox3Change also runs while
    // a project loads. That sets Edit5's length limit before loadSettingsPanel puts the domain ID
    // text into Edit5.
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox3Change);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingSettings)
            m_project.ModbusSettings.HighRegFirst = on;
    });
    // clicked fires only for a user click, never for setChecked, so chbBufferingClick runs only on
    // a real click. toggled fires in both cases; settingsChanged returns early during loading.
    connect(chbBuffering, &QCheckBox::clicked, this, [this] { runCommand([this] { chbBufferingClick(); }); });
    connect(chbBuffering, &QCheckBox::toggled, this, [this] { settingsChanged(); });
    // toggled fires both when a button gains its check and when it loses it, so one button per
    // pair is enough to notice a switch in either direction.
    connect(rbMaster, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    connect(rbNeuronID, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    // A focus-in on any of the four radio buttons is caught in eventFilter, so moving onto one
    // with Tab already applies that button's mode.
    for (QRadioButton *radio : {rbSlave, rbMaster, rbSubnetNode, rbNeuronID})
        radio->installEventFilter(this);
}

// The panel follows the button that has the focus, whether or not it is checked. The event is then
// passed on to QMainWindow::eventFilter, so it is never consumed here.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (QRadioButton *radio : {rbSlave, rbMaster, rbSubnetNode, rbNeuronID})
            if (watched == radio)
                runCommand([this, radio] { rbEnter(radio); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Copies the three check states into the project, then re-enables widgets from the check marks and
// refreshes the tables.
void TForm1::settingsChanged()
{
    if (m_loadingSettings)
        return;
    m_project.ModbusSettings.IsMaster = rbMaster->isChecked();
    m_project.LonSettings.AddressingNeuronId = rbNeuronID->isChecked();
    m_project.LonSettings.Buffering = chbBuffering->isChecked();
    // A radio button can be checked without taking the focus (by the program, by a keyboard
    // shortcut); the panel then follows the check marks.
    UpdateSettingsPanel();
    RunGuarded([this] { refreshTables(true); });
}

void TForm1::rbEnter(QRadioButton *button)
{
    if (button == rbMaster || button == rbSlave)
        applyModbusMode(button == rbMaster);
    else
        applyAddressingMode(button == rbNeuronID);
}

void TForm1::applyModbusMode(bool master)
{
    StringGrid3->setColumnShown(PrjCol::SlaveNo, master ? kSlaveNoShownWidth : -1);
    Edit1->setEnabled(!master);
    chbBuffering->setEnabled(!master);
    // Edit6 needs two things: slave mode and buffering switched on. For example, slave mode with
    // buffering unchecked leaves Edit6 disabled.
    Edit6->setEnabled(!master && chbBuffering->isChecked());
    ComboBox2->setEnabled(master);
    Edit2->setEnabled(master);
}

void TForm1::applyAddressingMode(bool neuronId)
{
    for (QWidget *w : {static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4), static_cast<QWidget *>(Edit5),
                       static_cast<QWidget *>(ComboBox3)})
        w->setEnabled(!neuronId);
    StringGrid1->setColumnShown(DevCol::DomainId, neuronId ? kDomainIdShownWidth : -1);
}

// Master mode need not be tested here: applyModbusMode disables chbBuffering in master mode, so a
// click can only come in slave mode.
void TForm1::chbBufferingClick()
{
    Edit6->setEnabled(chbBuffering->isChecked());
}

void TForm1::ComboBox3Change()
{
    const int index = ComboBox3->currentIndex();
    // The index is -1 when the combo has no current item. Returning here keeps at() from being
    // called with it.
    if (index < 0)
        return;
    // Relies on Edit5 having a TKeyFilter as its validator, and on DomainLengths having an entry
    // at every combo index. As an example, an entry "6" sets the limit to 12 characters.
    auto *filter = qobject_cast<TKeyFilter *>(const_cast<QValidator *>(Edit5->validator()));
    filter->setMaxLength(2 * Vocab::DomainLengths().at(index).toInt());
}

void TForm1::UpdateSettingsPanel()
{
    applyModbusMode(rbMaster->isChecked());
    applyAddressingMode(rbNeuronID->isChecked());
}

// Sets m_loadingSettings, so every slot wired in connectSettings skips its write and
// settingsChanged returns at once. This method therefore updates neither the enabled states nor
// the tables.
void TForm1::loadSettingsPanel()
{
    const TModbusSettings &modbus = m_project.ModbusSettings;
    const TLonSettings &lon = m_project.LonSettings;
    m_loadingSettings = true;
    ComboBox1->setCurrentIndex(modbus.BaudRateIndex);
    TKeyFilter::SetEditText(Edit1, modbus.SlaveAddress);
    ComboBox2->setCurrentIndex(modbus.MasterTimeoutIndex);
    TKeyFilter::SetEditText(Edit2, modbus.PollPeriod);
    (modbus.IsMaster ? rbMaster : rbSlave)->setChecked(true);
    CheckBox1->setChecked(modbus.HighRegFirst);
    TKeyFilter::SetEditText(Edit3, lon.GatewaySubnet);
    TKeyFilter::SetEditText(Edit4, lon.GatewayNode);
    // The domain length is set before the domain ID text, so the ID is entered under the new
    // length limit.
    ComboBox3->setCurrentIndex(lon.DomainLengthIndex);
    TKeyFilter::SetEditText(Edit5, lon.DomainId);
    (lon.AddressingNeuronId ? rbNeuronID : rbSubnetNode)->setChecked(true);
    chbBuffering->setChecked(lon.Buffering);
    TKeyFilter::SetEditText(Edit6, lon.LonPollPeriod);
    m_loadingSettings = false;
}
