/*
 * Maps each settings key to a field of a Project's modbusSettings or lonSettings through three
 * lookups, one each for text, choice and flag fields. The lookups are templated on const and
 * non-const Project, so one table serves both the readers (settingValue, settingRuleText) and the
 * writer (setSetting). settingFields lists each key with its section and kind, and
 * findSettingField finds one without regard to case. setSetting tries the text, choice and flag
 * lookups in that order and writes only values the field's rule accepts. Changing any flag but
 * "msb" also re-applies the project's table rules.
 */
#include "setting_fields.h"

#include "project.h"
#include "vocabularies.h"

namespace {
const QString kModbus = QStringLiteral("MODBUS SETTINGS");
const QString kLon = QStringLiteral("LON SETTINGS");

// The typing rules of the panel's text fields.
constexpr FieldRule kSlaveAddress {KeyClass::Digits, 3};
constexpr FieldRule kPollPeriod {KeyClass::Digits, 2};
constexpr FieldRule kGatewaySubnet {KeyClass::Digits, 3};
constexpr FieldRule kGatewayNode {KeyClass::Digits, 3};
constexpr FieldRule kLonPollPeriod {KeyClass::Digits, 4};

// "Domain id" takes two hexadecimal digits per byte of the chosen domain length; with no length
// chosen it keeps the rule of the last one, the longest here.
FieldRule domainIdRule(const LonSettings &lon)
{
    const QStringList &lengths = Vocab::domainLengths();
    const int bytes = lon.domainLengthIndex >= 0 && lon.domainLengthIndex < lengths.size()
        ? lengths.at(lon.domainLengthIndex).toInt()
        : lengths.constLast().toInt();
    // The chosen entry's text is read as a byte count and doubled: an entry of "3" gives a Hex
    // rule of 6 characters.
    return {KeyClass::Hex, 2 * bytes};
}

// The field of key within project (const or not): a text field with its typing rule, a list
// position, a flag; nullptr when key names no field of that kind.
template<typename P>
auto textField(P &project, const QString &key, FieldRule &rule) -> decltype(&project.lonSettings.domainId)
{
    // P is Project or const Project, so the same table gives QString* to setSetting and const
    // QString* to the readers.
    auto &m = project.modbusSettings;
    auto &l = project.lonSettings;
    // The array is built on each call, so the Domain id rule follows the domain length chosen at
    // that moment.
    const struct
    {
        const char *key;
        decltype(&l.domainId) text;
        FieldRule rule;
    } fields[] = {
        {"Slave address", &m.slaveAddress, kSlaveAddress}, {"Master pooling", &m.pollPeriod, kPollPeriod},
        {"Subnet", &l.gatewaySubnet, kGatewaySubnet},      {"Node", &l.gatewayNode, kGatewayNode},
        {"Domain id", &l.domainId, domainIdRule(l)},       {"Lon poolung", &l.lonPollPeriod, kLonPollPeriod},
    };
    for (const auto &f : fields) {
        // The comparison is exact and case-sensitive; the shown callers pass field.key from
        // settingFields(), whose spellings match. rule is written only on a match and is otherwise
        // left as the caller set it.
        if (key == QLatin1String(f.key)) {
            rule = f.rule;
            return f.text;
        }
    }
    return nullptr;
}

template<typename P>
auto choiceField(P &project, const QString &key) -> decltype(&project.lonSettings.domainLengthIndex)
{
    // Returns a pointer to the stored list index, const when P is const.
    if (key == QLatin1String("Baud rate"))
        return &project.modbusSettings.baudRateIndex;
    if (key == QLatin1String("Master timeout"))
        return &project.modbusSettings.masterTimeoutIndex;
    if (key == QLatin1String("Length domain"))
        return &project.lonSettings.domainLengthIndex;
    return nullptr;
}

template<typename P> auto flagField(P &project, const QString &key) -> decltype(&project.lonSettings.buffering)
{
    if (key == QLatin1String("Is master"))
        return &project.modbusSettings.isMaster;
    if (key == QLatin1String("msb"))
        return &project.modbusSettings.highRegFirst;
    if (key == QLatin1String("Addressing nid"))
        return &project.lonSettings.addressingNeuronId;
    if (key == QLatin1String("buf"))
        return &project.lonSettings.buffering;
    return nullptr;
}

Error badValue(const SettingField &field, const QString &value, const QString &rule)
{
    // The field's key goes in as the column and the rule text as the detail.
    return Error {.message = ErrorMessage::ValueNotTaken, .column = field.key, .value = value, .detail = rule};
}
} // namespace

const QList<SettingField> &settingFields()
{
    // Built once, on the first call; findSettingField returns pointers into this list, and they
    // stay valid for the rest of the run.
    static const QList<SettingField> fields {
        {kModbus, QStringLiteral("Baud rate"), SettingKind::Choice},
        {kModbus, QStringLiteral("Slave address"), SettingKind::Text},
        {kModbus, QStringLiteral("Master timeout"), SettingKind::Choice},
        {kModbus, QStringLiteral("Master pooling"), SettingKind::Text},
        {kModbus, QStringLiteral("Is master"), SettingKind::Flag},
        {kModbus, QStringLiteral("msb"), SettingKind::Flag},
        {kLon, QStringLiteral("Subnet"), SettingKind::Text},
        {kLon, QStringLiteral("Node"), SettingKind::Text},
        {kLon, QStringLiteral("Length domain"), SettingKind::Choice},
        {kLon, QStringLiteral("Domain id"), SettingKind::Text},
        {kLon, QStringLiteral("Addressing nid"), SettingKind::Flag},
        {kLon, QStringLiteral("buf"), SettingKind::Flag},
        {kLon, QStringLiteral("Lon poolung"), SettingKind::Text},
    };
    return fields;
}

const SettingField *findSettingField(const QString &key)
{
    // The first case-insensitive match wins.
    for (const SettingField &field : settingFields())
        if (field.key.compare(key, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

QStringList settingChoices(const SettingField &field)
{
    if (field.key == QLatin1String("Baud rate"))
        return Vocab::baudRates();
    if (field.key == QLatin1String("Master timeout"))
        return Vocab::masterTimeouts();
    if (field.key == QLatin1String("Length domain"))
        return Vocab::domainLengths();
    return {};
}

QString settingValue(const Project &project, const SettingField &field)
{
    // Tried in the order text, choice, flag; a key found in none of them reads as empty.
    FieldRule rule {};
    if (const QString *text = textField(project, field.key, rule))
        return *text;
    if (const int *index = choiceField(project, field.key))
        return settingChoices(field).value(*index);
    if (const bool *flag = flagField(project, field.key))
        return *flag ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

QString settingRuleText(const Project &project, const SettingField &field)
{
    switch (field.kind) {
    case SettingKind::Text: {
        FieldRule rule {};
        // Only the rule is wanted, so the returned pointer is dropped; a key that is not a text
        // field leaves the rule at its default.
        textField(project, field.key, rule);
        return fieldRuleText(rule);
    }
    case SettingKind::Choice:
        // E.g. three entries give "one of A, B, C".
        return QStringLiteral("one of %1").arg(settingChoices(field).join(QLatin1String(", ")));
    case SettingKind::Flag:
        break;
    }
    return QStringLiteral("0 or 1");
}

std::optional<Error> setSetting(Project &project, const SettingField &field, const QString &value)
{
    FieldRule rule {};
    if (QString *text = textField(project, field.key, rule)) {
        // fieldText gives the text as it will be stored, or nothing when the rule refuses it; a
        // refusal leaves the field untouched.
        const std::optional<QString> kept = fieldText(rule, value);
        if (!kept)
            return badValue(field, value, fieldRuleText(rule));
        *text = *kept;
        return std::nullopt;
    }
    if (int *index = choiceField(project, field.key)) {
        // A negative index means no entry of the list matched value.
        const int chosen = Vocab::indexOf(settingChoices(field), value);
        if (chosen < 0)
            return badValue(field, value, settingRuleText(project, field));
        *index = chosen;
        return std::nullopt;
    }
    bool *flag = flagField(project, field.key);
    if (!flag)
        return badValue(field, value, QStringLiteral("no such setting"));
    // Only exactly "0" or "1" is taken; " 1" or "true" is refused.
    if (value != QLatin1String("0") && value != QLatin1String("1"))
        return badValue(field, value, QStringLiteral("0 or 1"));
    const bool on = value == QLatin1String("1");
    // An unchanged flag returns here, so the tables' rules are not applied again.
    if (*flag == on)
        return std::nullopt;
    *flag = on;
    // The modes change what the tables' rules give: the window applies them at once.
    if (field.key != QLatin1String("msb")) {
        const std::optional<Error> fault = project.applyRulesToAll();
        Q_UNUSED(fault); // a row that is not a number keeps its cells, as in the window; Build names it
    }
    return std::nullopt;
}
