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

QLineEdit *makeEdit(QWidget *parent, const char *name, FieldRule rule)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    installKeyFilter(edit, rule.keys, rule.maxLength);
    return edit;
}
} // namespace

DevicePropertiesDialog::DevicePropertiesDialog(QWidget *owner)
    : QDialog(nullptr)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("devicePropertiesDialog"));
    setWindowTitle(QStringLiteral("Device Properties"));
    setWindowModality(Qt::ApplicationModal);

    // The rules korvexctl's device command applies to the same fields.
    deviceNameEdit = makeEdit(this, "deviceNameEdit", DeviceFieldRules::name);
    neuronIdEdit = makeEdit(this, "neuronIdEdit", DeviceFieldRules::neuronId);
    subnetEdit = makeEdit(this, "subnetEdit", DeviceFieldRules::subnet);
    nodeEdit = makeEdit(this, "nodeEdit", DeviceFieldRules::node);
    descriptionEdit = makeEdit(this, "descriptionEdit", DeviceFieldRules::description);
    const int wide = fontMetrics().horizontalAdvance(QLatin1Char('W')) * 18;
    deviceNameEdit->setMinimumWidth(wide);
    descriptionEdit->setMinimumWidth(wide);

    applyButton = new QPushButton(kAddCaption, this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Device Name"), deviceNameEdit);
    form->addRow(QStringLiteral("Neuron ID (HEX)"), neuronIdEdit);
    form->addRow(QStringLiteral("Subnet"), subnetEdit);
    form->addRow(QStringLiteral("Node"), nodeEdit);
    form->addRow(QStringLiteral("Description"), descriptionEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(deviceNameEdit, subnetEdit);
    setTabOrder(subnetEdit, nodeEdit);
    setTabOrder(nodeEdit, descriptionEdit);
    setTabOrder(descriptionEdit, neuronIdEdit);
    setTabOrder(neuronIdEdit, applyButton);
    setTabOrder(applyButton, cancelButton);

    connect(applyButton, &QPushButton::clicked, this, [this] { runGuarded([this] { apply(); }); });
    connect(cancelButton, &QPushButton::clicked, this, &DevicePropertiesDialog::cancel);
}

void DevicePropertiesDialog::showAdd()
{
    showModal(kAddCaption);
}

void DevicePropertiesDialog::showSave(const DeviceFields &fields)
{
    KeyFilter::setEditText(deviceNameEdit, fields.name);
    KeyFilter::setEditText(neuronIdEdit, fields.neuronId);
    KeyFilter::setEditText(subnetEdit, fields.subnet);
    KeyFilter::setEditText(nodeEdit, fields.node);
    KeyFilter::setEditText(descriptionEdit, fields.description);
    showModal(kSaveCaption);
}

void DevicePropertiesDialog::showModal(const QString &applyCaption)
{
    applyButton->setText(applyCaption);
    centreOver(this, m_owner);
    deviceNameEdit->setFocus();
    exec();
}

DeviceDialogMode DevicePropertiesDialog::mode() const
{
    return applyButton->text() == kSaveCaption ? DeviceDialogMode::Save : DeviceDialogMode::Add;
}

DeviceFields DevicePropertiesDialog::fields() const
{
    return {deviceNameEdit->text(), neuronIdEdit->text(), subnetEdit->text(), nodeEdit->text(),
            descriptionEdit->text()};
}

void DevicePropertiesDialog::apply()
{
    if (applyDevice && applyDevice(mode(), fields()))
        accept();
}

void DevicePropertiesDialog::cancel()
{
    reject();
}
