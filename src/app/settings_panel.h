#pragma once

#include <QWidget>

class ICommandRunner;
class Project;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The "ModBus settings" and "LON settings" group boxes over the project's settings: what the user
// types or chooses is the setting, each edit an undoable step. The panel keeps its rules: which
// controls the two modes enable, the domain length's limit on the Domain ID, the characters each
// edit takes. Which controls are enabled always follows the settings as they stand (a click,
// Open, New, undo, redo), never where the focus goes.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    SettingsPanel(Project &project, ICommandRunner &commands, QWidget *parent = nullptr);

    // Shows the project's settings (Open, New, undo) and enables the controls for them.
    void showSettings();

signals:
    // The user changed the ModBus mode, the addressing or Buffering: the views' rules depend on them.
    void modeChanged();
    // The settings that place the register map's blocks (slave address, ModBus mode) changed.
    void mapSettingsChanged();
    // Master mode shows the Project list's "Slave#"; Neuron ID addressing the Device list's "Domain ID".
    void slaveColumnShown(bool shown);
    void domainIdColumnShown(bool shown);

private:
    QWidget *createModbusGroup();
    QWidget *createLonGroup();
    void connectControls();
    void loadSettings();
    void enableForModes();
    void applyModbusMode(bool master);
    void applyAddressingMode(bool neuronId);
    void modeToggled();
    void domainLengthChanged();

    Project &m_project;
    ICommandRunner &m_commands;
    bool m_loading = false; // the program is writing the controls: no change of the settings
    QComboBox *m_baudRateCombo = nullptr;
    QLineEdit *m_slaveAddressEdit = nullptr;
    QComboBox *m_masterTimeoutCombo = nullptr;
    QLineEdit *m_pollPeriodEdit = nullptr;
    QRadioButton *m_slaveModeRadio = nullptr;
    QRadioButton *m_masterModeRadio = nullptr;
    QCheckBox *m_highRegFirstCheck = nullptr;
    QLineEdit *m_gatewaySubnetEdit = nullptr;
    QLineEdit *m_gatewayNodeEdit = nullptr;
    QComboBox *m_domainLengthCombo = nullptr;
    QLineEdit *m_domainIdEdit = nullptr;
    QRadioButton *m_subnetNodeRadio = nullptr;
    QRadioButton *m_neuronIdRadio = nullptr;
    QCheckBox *m_bufferingCheck = nullptr;
    QLineEdit *m_lonPollPeriodEdit = nullptr;
};
