/*
 * A modal dialog that asks for a start address and a gap choice, then runs autoEnumerate over a
 * row range of a project. execFor binds the project and rows for the span of exec and unbinds them
 * afterwards, so Apply does nothing when no run is under way. Apply runs autoEnumerate guarded and
 * reports the list as changed either way; it closes the dialog only when autoEnumerate returns
 * true, and Cancel rejects. choice and setChoice let the caller carry the last entry from one use
 * to the next.
 */
#include "dialogs/auto_enumeration_dialog.h"

#include "views/dialog_placement.h"
#include "views/fault.h"
#include "views/key_filter.h"
#include "model/auto_enumeration.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The dialog is made without a parent; the owner is kept only to centre the dialog over it.
AutoEnumerationDialog::AutoEnumerationDialog(IMessageOutlets &outlets, QWidget *owner)
    : QDialog(nullptr)
    , m_outlets(outlets)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("autoEnumerationDialog"));
    setWindowTitle(QStringLiteral("Auto Enumeration"));
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("Start Address:"), this);
    m_startAddressEdit = new QLineEdit(QStringLiteral("0"), this);
    m_startAddressEdit->setObjectName(QStringLiteral("startAddressEdit"));
    installKeyFilter(m_startAddressEdit, KeyClass::Digits, 5);
    label->setBuddy(m_startAddressEdit);
    m_insertGapCheck = new QCheckBox(QStringLiteral("Insert Gap"), this);
    m_insertGapCheck->setObjectName(QStringLiteral("insertGapCheck"));
    m_insertGapCheck->setLayoutDirection(Qt::RightToLeft); // caption on the left
    m_applyButton = new QPushButton(QStringLiteral("Apply"), this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    // As the default button, Apply runs when Enter is pressed in the address field.
    m_applyButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_startAddressEdit, 0, 1);
    grid->addWidget(m_insertGapCheck, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_applyButton, 2, 0);
    grid->addWidget(m_cancelButton, 2, 1);
    // With a fixed-size constraint, the dialog takes its layout's size hint and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_applyButton, &QPushButton::clicked, this, &AutoEnumerationDialog::apply);
    connect(m_cancelButton, &QPushButton::clicked, this, &AutoEnumerationDialog::cancel);
}

void AutoEnumerationDialog::execFor(Project &project, int top, int bottom)
{
    m_project = &project;
    m_top = top;
    m_bottom = bottom;
    centreOver(this, m_owner);
    exec();
    // Cleared after exec, so an Apply that arrives later finds no project and returns at once.
    m_project = nullptr;
}

AutoEnumerationChoice AutoEnumerationDialog::choice() const
{
    return {m_startAddressEdit->text(), m_insertGapCheck->isChecked()};
}

void AutoEnumerationDialog::setChoice(const AutoEnumerationChoice &choice)
{
    KeyFilter::setEditText(m_startAddressEdit, choice.startAddress);
    m_insertGapCheck->setChecked(choice.insertGap);
}

void AutoEnumerationDialog::apply()
{
    if (!m_project)
        return;
    bool close = false;
    // A "Registers" cell that is not a number ends Apply with the dialog still open.
    runGuarded([&] {
        const AutoEnumerationChoice asked = choice();
        close = autoEnumerate(*m_project, m_top, m_bottom, asked.startAddress, asked.insertGap, m_outlets);
    });
    // Emitted whether or not autoEnumerate succeeded, so the views refresh in either case.
    emit projectListChanged();
    if (close)
        accept();
}

void AutoEnumerationDialog::cancel()
{
    reject();
}
