/*
 * Filters typing for edit fields one character at a time; fieldText puts a whole text through the
 * same filter, so given text obeys the rules keystrokes do, and fieldRuleText words a rule for
 * messages.
 */
#include "field_rules.h"

QChar editKeyPress(KeyClass keys, QChar typed)
{
    // A line break or other control character would split a cell in the table files.
    if (keys == KeyClass::Any)
        return typed.unicode() < 0x20 ? QChar() : typed;
    const char16_t c = typed.unicode();
    if (c >= u'0' && c <= u'9')
        return typed;
    if (keys == KeyClass::Hex) {
        if (c >= u'A' && c <= u'F')
            return typed;
        if (c >= u'a' && c <= u'f')
            return QChar(char16_t(c - u'a' + u'A'));
    }
    return {};
}

std::optional<QString> fieldText(FieldRule rule, const QString &text)
{
    // The length is checked first, in UTF-16 units, so an over-long text fails before any
    // character is looked at.
    if (text.size() > rule.maxLength)
        return std::nullopt;
    QString kept = text;
    for (QChar &c : kept) {
        // Each character is replaced in place, so "1a" in a Hex field comes back as "1A"; the
        // first refused character fails the whole text.
        c = editKeyPress(rule.keys, c);
        if (c.isNull())
            return std::nullopt;
    }
    return kept;
}

QString fieldRuleText(FieldRule rule)
{
    switch (rule.keys) {
    case KeyClass::Digits:
        return QStringLiteral("digits 0 to 9, at most %1").arg(rule.maxLength);
    case KeyClass::Hex:
        return QStringLiteral("hexadecimal digits 0 to 9 and A to F, at most %1").arg(rule.maxLength);
    case KeyClass::Any:
        break;
    }
    return QStringLiteral("at most %1 characters, no control characters").arg(rule.maxLength);
}
