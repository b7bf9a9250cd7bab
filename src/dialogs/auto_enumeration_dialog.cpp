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

AutoEnumerationDialog::AutoEnumerationDialog(IMessageOutlets &outlets, QWidget *owner)
    : QDialog(nullptr)
    , m_outlets(outlets)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("autoEnumerationDialog"));
    setWindowTitle(QStringLiteral("Auto Enumeration"));
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("Start Address:"), this);
    startAddressEdit = new QLineEdit(QStringLiteral("0"), this);
    startAddressEdit->setObjectName(QStringLiteral("startAddressEdit"));
    installKeyFilter(startAddressEdit, KeyClass::Digits, 5);
    label->setBuddy(startAddressEdit);
    insertGapCheck = new QCheckBox(QStringLiteral("Insert Gap"), this);
    insertGapCheck->setObjectName(QStringLiteral("insertGapCheck"));
    insertGapCheck->setLayoutDirection(Qt::RightToLeft); // caption on the left
    applyButton = new QPushButton(QStringLiteral("Apply"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(startAddressEdit, 0, 1);
    grid->addWidget(insertGapCheck, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(applyButton, 2, 0);
    grid->addWidget(cancelButton, 2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(applyButton, &QPushButton::clicked, this, &AutoEnumerationDialog::apply);
    connect(cancelButton, &QPushButton::clicked, this, &AutoEnumerationDialog::cancel);
}

void AutoEnumerationDialog::execFor(Project &project, int top, int bottom)
{
    m_project = &project;
    m_top = top;
    m_bottom = bottom;
    centreOver(this, m_owner);
    exec();
    m_project = nullptr;
}

void AutoEnumerationDialog::apply()
{
    if (!m_project)
        return;
    bool close = false;
    // A "Registers" cell that is not a number ends Apply with the dialog still open.
    runGuarded([&] {
        close = autoEnumerate(*m_project, m_top, m_bottom, startAddressEdit->text(), insertGapCheck->isChecked(),
                              m_outlets);
    });
    emit projectListChanged();
    if (close)
        accept();
}

void AutoEnumerationDialog::cancel()
{
    reject();
}
