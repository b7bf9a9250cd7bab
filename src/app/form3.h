#pragma once

#include "model/project.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// "Device Properties": adds a device or changes the current one. Created once; its fields keep
// what they held when it last closed. The caption of `btnApply` carries the mode.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *owner);

    // What Apply does with the fields (set by the main window): true when the dialog may close.
    std::function<bool(TDeviceDialogMode mode, const TDeviceFields &fields)> applyDevice;

    // Mode Add: the fields as they were left.
    void showAdd();
    // Mode Save: the fields filled from a Device list row.
    void showSave(const TDeviceFields &fields);

    TDeviceDialogMode mode() const;
    TDeviceFields fields() const;

    void btnApplyClick();
    void btnCancelClick();

    QLineEdit *Edit1;
    QLineEdit *EditNeuronID;
    QLineEdit *Edit5;
    QLineEdit *Edit6;
    QLineEdit *Edit7;
    QPushButton *btnApply;
    QPushButton *btnCancel;

private:
    void showModal(const QString &applyCaption);

    QWidget *m_owner;
};
