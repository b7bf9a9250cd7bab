#pragma once

#include <QDialog>

class IMessageOutlets;
class QCheckBox;
class QLineEdit;
class QPushButton;
class Project;

// "Auto Enumeration": numbers the "Address" of the selected Project list rows from a start
// address. Created once; the start address and "Insert Gap" keep their values between openings.
class AutoEnumerationDialog : public QDialog
{
    Q_OBJECT
public:
    AutoEnumerationDialog(IMessageOutlets &outlets, QWidget *owner);

    // Shows the dialog modally for Project list rows top..bottom.
    void execFor(Project &project, int top, int bottom);

    void apply();
    void cancel();

    QLineEdit *startAddressEdit;
    QCheckBox *insertGapCheck;
    QPushButton *applyButton;
    QPushButton *cancelButton;

signals:
    // Apply ran, completely or partly: marks and addresses of the Project list may have changed.
    void projectListChanged();

private:
    IMessageOutlets &m_outlets;
    QWidget *m_owner;
    Project *m_project = nullptr;
    int m_top = 0;
    int m_bottom = 0;
};
