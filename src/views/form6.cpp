/*
 * Builds the Auto Enumeration dialog once and lets it be run many times. The constructor lays out
 * the start-address box, the Insert Gap check box and the two buttons, and wires the buttons to
 * their handlers. execFor stores the project and the row range, centres the dialog over its owner
 * and runs it modally. Apply passes the box's text and the check box state to AutoEnumerate under
 * RunGuarded, and the dialog is accepted only when that call returned true.
 */
#include "form6.h"

#include "dialog_placement.h"
#include "fault.h"
#include "key_filter.h"
#include "model/auto_enumeration.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm6::TForm6(IMessageOutlets &outlets, QWidget *owner)
    : QDialog(nullptr)
    , m_outlets(outlets)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Auto Enumeration"));
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("Start Address:"), this);
    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    InstallKeyFilter(Edit1, TKeyClass::Digits, 5);
    label->setBuddy(Edit1);
    CheckBox1 = new QCheckBox(QStringLiteral("Insert Gap"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setLayoutDirection(Qt::RightToLeft); // caption on the left
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(CheckBox1, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(btnApply, 2, 0);
    grid->addWidget(btnCancel, 2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnApply, &QPushButton::clicked, this, &TForm6::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm6::btnCancelClick);
}

void TForm6::execFor(TProject &project, int top, int bottom)
{
    m_project = &project;
    m_top = top;
    m_bottom = bottom;
    CentreOver(this, m_owner);
    exec();
    // Clearing the project after the modal run makes btnApplyClick return at once when it is
    // called outside execFor.
    m_project = nullptr;
}

void TForm6::btnApplyClick()
{
    if (!m_project)
        return;
    bool close = false;
    // A "Registers" cell that is not a number ends Apply with the dialog still open.
    RunGuarded(
        [&] { close = AutoEnumerate(*m_project, m_top, m_bottom, Edit1->text(), CheckBox1->isChecked(), m_outlets); });
    // Emitted whether or not enumeration finished, because a run that stopped part way may already
    // have changed rows.
    emit projectListChanged();
    if (close)
        accept();
}

void TForm6::btnCancelClick()
{
    reject();
}
