/*
 * Builds the Device Properties dialog in code and runs it modally in one of two modes, Add or
 * Save, which are told apart only by btnApply's caption. showAdd and showSave set that caption,
 * centre the dialog over the owner and block in exec(); showSave fills the edits first, while
 * showAdd leaves the previous text in place. Apply passes mode() and fields() to the applyDevice
 * callback and closes the dialog only when the callback returns true. Cancel always rejects.
 */
#include "form3.h"

#include "views/dialog_placement.h"
#include "views/fault.h"
#include "views/key_filter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
// These captions also serve as mode markers: mode() compares the button text with kSaveCaption.
const QString kAddCaption = QStringLiteral("Add Record");
const QString kSaveCaption = QStringLiteral("Save Record");

// The key filter limits which keys the edit accepts and how long its text can grow.
QLineEdit *makeEdit(QWidget *parent, const char *name, TKeyClass keys, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    InstallKeyFilter(edit, keys, maxLength);
    return edit;
}
} // namespace

TForm3::TForm3(QWidget *owner)
    : QDialog(nullptr)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Device Properties"));
    setWindowModality(Qt::ApplicationModal);

    Edit1 = makeEdit(this, "Edit1", TKeyClass::Any, 24);
    EditNeuronID = makeEdit(this, "EditNeuronID", TKeyClass::Hex, 12);
    Edit5 = makeEdit(this, "Edit5", TKeyClass::Digits, 3);
    Edit6 = makeEdit(this, "Edit6", TKeyClass::Digits, 3);
    Edit7 = makeEdit(this, "Edit7", TKeyClass::Any, 32);
    // The wide edits get room for 18 'W' characters in the dialog's current font.
    const int wide = fontMetrics().horizontalAdvance(QLatin1Char('W')) * 18;
    Edit1->setMinimumWidth(wide);
    Edit7->setMinimumWidth(wide);

    btnApply = new QPushButton(kAddCaption, this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Device Name"), Edit1);
    form->addRow(QStringLiteral("Neuron ID (HEX)"), EditNeuronID);
    form->addRow(QStringLiteral("Subnet"), Edit5);
    form->addRow(QStringLiteral("Node"), Edit6);
    form->addRow(QStringLiteral("Description"), Edit7);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The tab order differs from the row order: Subnet, Node and Description come before Neuron
    // ID.
    setTabOrder(Edit1, Edit5);
    setTabOrder(Edit5, Edit6);
    setTabOrder(Edit6, Edit7);
    setTabOrder(Edit7, EditNeuronID);
    setTabOrder(EditNeuronID, btnApply);
    setTabOrder(btnApply, btnCancel);

    // Apply runs through RunGuarded, but Cancel calls reject directly.
    connect(btnApply, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnApplyClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &TForm3::btnCancelClick);
}

void TForm3::showAdd()
{
    showModal(kAddCaption);
}

void TForm3::showSave(const TDeviceFields &fields)
{
    TKeyFilter::SetEditText(Edit1, fields.name);
    TKeyFilter::SetEditText(EditNeuronID, fields.neuronId);
    TKeyFilter::SetEditText(Edit5, fields.subnet);
    TKeyFilter::SetEditText(Edit6, fields.node);
    TKeyFilter::SetEditText(Edit7, fields.description);
    showModal(kSaveCaption);
}

void TForm3::showModal(const QString &applyCaption)
{
    btnApply->setText(applyCaption);
    CentreOver(this, m_owner);
    Edit1->setFocus();
    // exec() blocks until accept() in btnApplyClick or reject().
    exec();
}

TDeviceDialogMode TForm3::mode() const
{
    return btnApply->text() == kSaveCaption ? TDeviceDialogMode::Save : TDeviceDialogMode::Add;
}

TDeviceFields TForm3::fields() const
{
    return {Edit1->text(), EditNeuronID->text(), Edit5->text(), Edit6->text(), Edit7->text()};
}

void TForm3::btnApplyClick()
{
    // With no applyDevice set, Apply does nothing and the dialog stays open.
    if (applyDevice && applyDevice(mode(), fields()))
        accept();
}

void TForm3::btnCancelClick()
{
    reject();
}
