#pragma once

#include <QDialog>

class IMessageOutlets;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TProject;

// "Auto Enumeration": numbers the "Address" of the selected Project list rows from a start
// address. Created once; the start address and "Insert Gap" keep their values between openings.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    TForm6(IMessageOutlets &outlets, QWidget *owner);

    // Shows the dialog modally for Project list rows top..bottom.
    void execFor(TProject &project, int top, int bottom);

    void btnApplyClick();
    void btnCancelClick();

    QLineEdit *Edit1;
    QCheckBox *CheckBox1;
    QPushButton *btnApply;
    QPushButton *btnCancel;

signals:
    // Apply ran, completely or partly: marks and addresses of the Project list may have changed.
    void projectListChanged();

private:
    IMessageOutlets &m_outlets;
    QWidget *m_owner;
    TProject *m_project = nullptr;
    int m_top = 0;
    int m_bottom = 0;
};
