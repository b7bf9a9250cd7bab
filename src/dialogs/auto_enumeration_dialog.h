#pragma once

#include <QDialog>

class IMessageOutlets;
class QCheckBox;
class QLineEdit;
class QPushButton;
class Project;

// What Auto Enumeration is asked for: the start address as typed (digits only, at most 5) and
// whether a free register goes between rows.
struct AutoEnumerationChoice
{
    QString startAddress;
    bool insertGap = false;

    bool operator==(const AutoEnumerationChoice &) const = default;
};

// "Auto Enumeration": numbers the "Address" of the selected Project list rows from a start
// address. Created once; the choice (start address, "Insert Gap") keeps its values between openings.
class AutoEnumerationDialog : public QDialog
{
    Q_OBJECT
public:
    AutoEnumerationDialog(IMessageOutlets &outlets, QWidget *owner);

    // Shows the dialog modally for Project list rows top..bottom; Apply numbers them by the choice.
    void execFor(Project &project, int top, int bottom);

    AutoEnumerationChoice choice() const;
    // Writes the choice as the program does: unfiltered.
    void setChoice(const AutoEnumerationChoice &choice);

    void apply();
    void cancel();

signals:
    // Apply ran, completely or partly: marks and addresses of the Project list may have changed.
    void projectListChanged();

private:
    IMessageOutlets &m_outlets;
    QWidget *m_owner;
    Project *m_project = nullptr;
    int m_top = 0;
    int m_bottom = 0;
    QLineEdit *m_startAddressEdit;
    QCheckBox *m_insertGapCheck;
    QPushButton *m_applyButton;
    QPushButton *m_cancelButton;
};
