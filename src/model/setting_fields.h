#pragma once

#include "error.h"
#include "field_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Project;

// The values of the "ModBus settings" and "LON settings" panel, each by the key the project's
// settings file gives it, with the panel's rule for what it takes: a text field's typing rule, a
// drop-down list's entries, a check box or radio pair as 0 or 1. What the panel lets through is not
// checked further here: Build checks the values (an empty slave address, a poll period of 99).
enum class SettingKind { Text, Choice, Flag };

struct SettingField
{
    QString section; // "MODBUS SETTINGS", "LON SETTINGS"
    QString key;     // "Baud rate", ... as the settings file spells it
    SettingKind kind;
};

// Every field, in the settings file's order.
const QList<SettingField> &settingFields();

// The field of key, matched without regard to case as the settings file is; nullptr for none.
const SettingField *findSettingField(const QString &key);

// The field's value as the panel shows it: a text field's text, a list's entry (empty when no entry
// is chosen), "0" or "1".
QString settingValue(const Project &project, const SettingField &field);

// What the field takes: the typing rule of a text field (its length follows the domain length for
// "Domain id"), the entries of a list, "0 or 1".
QString settingRuleText(const Project &project, const SettingField &field);
// The entries of a list field (empty for the others).
QStringList settingChoices(const SettingField &field);

// Puts value into the field as the panel takes it: a text through the field's typing rule ("a"
// becomes "A" in "Domain id"), a list entry by its text, a flag as 0 or 1. Switching the gateway to
// Master, buffering or Neuron ID addressing brings the tables' "Access" and "Registers" in line
// with the new mode, as the window does. Returns the Error (#E02, a data fault) when the panel
// would not take the value; the project is then unchanged.
std::optional<Error> setSetting(Project &project, const SettingField &field, const QString &value);
