#pragma once

#include "model/project.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// "Device Properties": adds a device or changes the current one. It edits the five fields of a
// device (DeviceFields) in one of two modes, Add or Save, which the Apply button's caption shows.
// Created once; its fields keep what they held when it last closed.
class DevicePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DevicePropertiesDialog(QWidget *owner);

    // What Apply does with the fields (set by the owner): true when the dialog may close.
    std::function<bool(DeviceDialogMode mode, const DeviceFields &fields)> applyDevice;

    // Mode Add: the fields as they were left.
    void showAdd();
    // Mode Save: the fields filled from a Device list row.
    void showSave(const DeviceFields &fields);

    DeviceDialogMode mode() const { return m_mode; }
    DeviceFields fields() const;
    // Writes the fields as the program does: unfiltered.
    void setFields(const DeviceFields &fields);

    void apply();
    void cancel();

private:
    void showModal(DeviceDialogMode mode);

    QWidget *m_owner;
    DeviceDialogMode m_mode = DeviceDialogMode::Add;
    QLineEdit *m_deviceNameEdit;
    QLineEdit *m_neuronIdEdit;
    QLineEdit *m_subnetEdit;
    QLineEdit *m_nodeEdit;
    QLineEdit *m_descriptionEdit;
    QPushButton *m_applyButton;
    QPushButton *m_cancelButton;
};
