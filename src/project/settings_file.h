#pragma once

#include "model/settings.h"

#include <QString>

// What the project's settings file holds.
struct StoredSettings
{
    QString serialPort;
    ModbusSettings modbus;
    LonSettings lon;

    bool operator==(const StoredSettings &) const = default;
};

// The settings file (INI) as text. Sections and keys are matched without regard to case.
namespace SettingsText {

// Missing keys, and integers that do not convert, take their defaults; a list position outside its
// list becomes -1 (no choice); a boolean is true for any non-zero integer.
StoredSettings read(const QString &iniText);

// existingIniText with the 14 values replaced or added, every other section, key and comment kept.
// Lines end with CR LF.
QString write(const QString &existingIniText, const StoredSettings &settings);

} // namespace SettingsText
