/*
 * Builds the modal "Device Properties" form once and shows it again for each use: five
 * key-filtered line edits, an Apply button whose caption follows the mode, and Cancel. showAdd and
 * showSave both go through showModal, which stores the mode before exec, so mode() already holds
 * it when Apply calls the owner's applyDevice callback with the current fields. Only a true result
 * from that callback accepts and closes the dialog. The edits are cleared nowhere, so Add shows
 * whatever they held when the dialog last closed, and Save overwrites them first through
 * setFields.
 */
#include "dialogs/device_properties_dialog.h"

#include "views/dialog_placement.h"
#include "views/fault.h"
#include "views/key_filter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kAddCaption = QStringLiteral("Add Record");
const QString kSaveCaption = QStringLiteral("Save Record");

// Parented to the dialog, so Qt deletes it with the dialog; the installed filter limits typing to
// the rule's keys and maximum length.
QLineEdit *makeEdit(QWidget *parent, const char *name, FieldRule rule)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    installKeyFilter(edit, rule.keys, rule.maxLength);
    return edit;
}
} // namespace

// A null QDialog parent makes this a top-level window; owner is kept only so showModal can centre
// the dialog over it, and ApplicationModal blocks input to every other window while it runs.
DevicePropertiesDialog::DevicePropertiesDialog(QWidget *owner)
    : QDialog(nullptr)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("devicePropertiesDialog"));
    setWindowTitle(QStringLiteral("Device Properties"));
    setWindowModality(Qt::ApplicationModal);

    // The rules korvexctl's device command applies to the same fields.
    m_deviceNameEdit = makeEdit(this, "deviceNameEdit", DeviceFieldRules::name);
    m_neuronIdEdit = makeEdit(this, "neuronIdEdit", DeviceFieldRules::neuronId);
    m_subnetEdit = makeEdit(this, "subnetEdit", DeviceFieldRules::subnet);
    m_nodeEdit = makeEdit(this, "nodeEdit", DeviceFieldRules::node);
    m_descriptionEdit = makeEdit(this, "descriptionEdit", DeviceFieldRules::description);
    // Eighteen widths of 'W' in the dialog's own font, so the two free-text fields fit about that
    // many wide characters whatever font is in use.
    const int wide = fontMetrics().horizontalAdvance(QLatin1Char('W')) * 18;
    m_deviceNameEdit->setMinimumWidth(wide);
    m_descriptionEdit->setMinimumWidth(wide);

    m_applyButton = new QPushButton(kAddCaption, this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    // Top to bottom in the tab order below, so that Tab goes down the form: the Neuron ID, which a
    // discovery fills, is typed last.
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Device Name"), m_deviceNameEdit);
    form->addRow(QStringLiteral("Subnet"), m_subnetEdit);
    form->addRow(QStringLiteral("Node"), m_nodeEdit);
    form->addRow(QStringLiteral("Description"), m_descriptionEdit);
    form->addRow(QStringLiteral("Neuron ID (HEX)"), m_neuronIdEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // SetFixedSize pins the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_deviceNameEdit, m_subnetEdit);
    setTabOrder(m_subnetEdit, m_nodeEdit);
    setTabOrder(m_nodeEdit, m_descriptionEdit);
    setTabOrder(m_descriptionEdit, m_neuronIdEdit);
    setTabOrder(m_neuronIdEdit, m_applyButton);
    setTabOrder(m_applyButton, m_cancelButton);

    connect(m_applyButton, &QPushButton::clicked, this, [this] { runGuarded([this] { apply(); }); });
    connect(m_cancelButton, &QPushButton::clicked, this, &DevicePropertiesDialog::cancel);
}

void DevicePropertiesDialog::showAdd()
{
    showModal(DeviceDialogMode::Add);
}

void DevicePropertiesDialog::showSave(const DeviceFields &fields)
{
    setFields(fields);
    showModal(DeviceDialogMode::Save);
}

void DevicePropertiesDialog::setFields(const DeviceFields &fields)
{
    KeyFilter::setEditText(m_deviceNameEdit, fields.name);
    KeyFilter::setEditText(m_neuronIdEdit, fields.neuronId);
    KeyFilter::setEditText(m_subnetEdit, fields.subnet);
    KeyFilter::setEditText(m_nodeEdit, fields.node);
    KeyFilter::setEditText(m_descriptionEdit, fields.description);
}

// The caption is set on every opening because the same dialog alternates between Add and Save;
// focus is set before exec, which blocks until apply accepts or cancel rejects.
void DevicePropertiesDialog::showModal(DeviceDialogMode mode)
{
    m_mode = mode;
    m_applyButton->setText(mode == DeviceDialogMode::Save ? kSaveCaption : kAddCaption);
    centreOver(this, m_owner);
    m_deviceNameEdit->setFocus();
    exec();
}

// The brace list fills DeviceFields in its declaration order, so this order must follow that
// declaration rather than the order of the form.
DeviceFields DevicePropertiesDialog::fields() const
{
    return {m_deviceNameEdit->text(), m_neuronIdEdit->text(), m_subnetEdit->text(), m_nodeEdit->text(),
            m_descriptionEdit->text()};
}

// A missing callback, or one that returns false, leaves the dialog open with the fields as typed,
// so the user can correct them and press Apply again.
void DevicePropertiesDialog::apply()
{
    if (applyDevice && applyDevice(mode(), fields()))
        accept();
}

void DevicePropertiesDialog::cancel()
{
    reject();
}
