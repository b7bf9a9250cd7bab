#pragma once

#include <QString>

#include <optional>

// What an edit field lets through while typing.
enum class KeyClass {
    Any,    // every character but control characters
    Digits, // "0" to "9"
    Hex,    // "0" to "9", "A" to "F"; a typed "a" to "f" becomes upper case
};

// The rule for one typed character: the character to insert, or a null QChar to discard it.
QChar editKeyPress(KeyClass keys, QChar typed);

// The typing rule of one edit field: the characters it takes and how many.
struct FieldRule
{
    KeyClass keys;
    int maxLength;
};

// The text a field holds when text is put into it as a whole (given on a command line): each
// character as editKeyPress takes it ("a" becomes "A" in a hexadecimal field). nullopt when the field
// would refuse a character or the text is longer than the field takes.
std::optional<QString> fieldText(FieldRule rule, const QString &text);

// The rule as a phrase: "digits 0 to 9, at most 3".
QString fieldRuleText(FieldRule rule);

// The fields of the "Device Properties" dialog.
namespace DeviceFieldRules {
inline constexpr FieldRule name {KeyClass::Any, 24};
inline constexpr FieldRule neuronId {KeyClass::Hex, 12};
inline constexpr FieldRule subnet {KeyClass::Digits, 3};
inline constexpr FieldRule node {KeyClass::Digits, 3};
inline constexpr FieldRule description {KeyClass::Any, 32};
} // namespace DeviceFieldRules
