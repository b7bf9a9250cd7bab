#pragma once

#include "model/project.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// "Device Properties": adds a device or changes the current one. Created once; its fields keep
// what they held when it last closed. The caption of `applyButton` carries the mode.
class DevicePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DevicePropertiesDialog(QWidget *owner);

    // What Apply does with the fields (set by the main window): true when the dialog may close.
    std::function<bool(DeviceDialogMode mode, const DeviceFields &fields)> applyDevice;

    // Mode Add: the fields as they were left.
    void showAdd();
    // Mode Save: the fields filled from a Device list row.
    void showSave(const DeviceFields &fields);

    DeviceDialogMode mode() const;
    DeviceFields fields() const;

    void apply();
    void cancel();

    QLineEdit *deviceNameEdit;
    QLineEdit *neuronIdEdit;
    QLineEdit *subnetEdit;
    QLineEdit *nodeEdit;
    QLineEdit *descriptionEdit;
    QPushButton *applyButton;
    QPushButton *cancelButton;

private:
    void showModal(const QString &applyCaption);

    QWidget *m_owner;
};
