// new, device and settings: a project made and edited from a script, with the checks of the window's
// "Device Properties" dialog and settings panel. Each edit holds the project's lock from its reading
// to the end of its saving.
#include "cli_common.h"
#include "commands.h"

#include "model/field_rules.h"
#include "model/project.h"
#include "model/setting_fields.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>

#include <limits>

namespace {
// The keys as the settings file spells them. They are used both in the help text and in the
// unknown-key error.
const QString kSettingsKeys = QStringLiteral(
    "Baud rate, Slave address, Master timeout, Master pooling, Is master, msb, Subnet, Node, Length domain, "
    "Domain id, Addressing nid, buf, Lon poolung");

bool isProjectFileName(const QString &path)
{
    // The test is only on the suffix and is case-sensitive, so "a.PRJ" is refused.
    return path.endsWith(QLatin1String(".prj"));
}

// The text a dialog field takes for value; prints what the field takes and returns nullopt when it
// would refuse it.
std::optional<QString> deviceField(const QString &caption, FieldRule rule, const QString &value)
{
    // fieldText gives the text the field would keep, or nullopt when the field refuses the value.
    // The error names the caption, the value and the rule. The caller must then return
    // Exit::Failed itself.
    std::optional<QString> kept = fieldText(rule, value);
    if (!kept)
        reportError(Error {
            .message = ErrorMessage::ValueNotTaken, .column = caption, .value = value, .detail = fieldRuleText(rule)});
    return kept;
}
} // namespace

int cmdNew(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file to create (.prj).", "PROJECT.prj");
    if (auto done = parseCommand(parser, args, "PROJECT.prj",
                                 "Creates an empty project with the default settings, as New Project in the "
                                 "window followed by Save: PROJECT.prj and its tables beside it. An existing "
                                 "file of that project is never overwritten (exit 1).",
                                 1, 1))
        return *done;
    const QString prjPath = parser.positionalArguments().first();
    // The name is checked before the lock is taken, so a wrong name never creates a lock.
    if (!isProjectFileName(prjPath))
        return usageError(args, QStringLiteral("The project file's name must end in .prj: %1").arg(prjPath));
    // The existence test and the save happen under one lock, so no other save can create these
    // files in between.
    const ProjectLock lock(prjPath);
    QStringList files = ProjectFile::setFileNames(prjPath);
    files << ProjectFile::journalFileName(prjPath);
    for (const QString &file : files) {
        // exists() follows a symlink, so a dangling link reads as absent. isSymLink catches that
        // case too.
        if (QFileInfo(file).exists() || QFileInfo(file).isSymLink()) {
            return exitWith(Error {.message = ErrorMessage::ProjectExists, .file = file});
        }
    }
    Project project;
    // The tables get their headers before the first save.
    project.writeHeaders();
    ConsoleOutlets outlets;
    // A new project has no serial port, so an empty one is saved.
    ProjectFile::save(project, prjPath, QString(), outlets);
    return Exit::Ok;
}

int cmdDevice(const QStringList &args)
{
    // args[0] is the command name. value(1) gives an empty string when no action follows.
    const QString action = args.value(1);
    const bool add = action == QLatin1String("add");
    const bool set = action == QLatin1String("set");
    const bool remove = action == QLatin1String("remove");
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved after the change.", "PROJECT.prj");
    parser.addPositionalArgument("name", "The device's name in the Device list.", "NAME");
    const QCommandLineOption subnet("subnet", "Subnet (digits, at most 3).", "N");
    const QCommandLineOption node("node", "Node (digits, at most 3).", "N");
    const QCommandLineOption neuronId("neuron-id", "Neuron ID (hexadecimal, at most 12 digits).", "ID");
    const QCommandLineOption description("description", "Description (at most 32 characters).", "TEXT");
    const QCommandLineOption rename("rename", "A new name (set only); its NVs follow it.", "NAME");
    // Each action takes its own options; the help of all of them lists them all.
    if (!remove)
        parser.addOptions({subnet, node, neuronId, description});
    if (!add && !remove)
        parser.addOption(rename);
    const QString description0 =
        QStringLiteral("add: adds a device to the Device list, as Add Record in the Device Properties dialog. "
                       "set: changes a device's fields (only those given), as Save Record. remove: deletes a "
                       "device with its NVs in the NV list and the Project list. The fields take what the "
                       "dialog's fields take; a name must be set and unique (#E04, #E01: exit 1). Saves the "
                       "project, which stays locked from its reading to the end of its saving.");
    if (!add && !set && !remove) {
        const QString syntaxAll = QStringLiteral("add|set|remove PROJECT.prj NAME [--subnet N] [--node N] "
                                                 "[--neuron-id ID] [--description TEXT] [--rename NAME]");
        if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
            // Neither add nor remove is set here, so both calls above have run, and this help
            // lists every option.
            return parseCommand(parser, {QStringLiteral("device"), action}, syntaxAll, description0, 0, 0)
                .value_or(Exit::Ok);
        }
        if (action.isEmpty()) {
            return commandLineError(QStringLiteral("Missing argument add|set|remove.\nUsage: korvexctl device %1\n"
                                                   "Try 'korvexctl device --help'.")
                                        .arg(syntaxAll));
        }
        return usageError({QStringLiteral("device")},
                          QStringLiteral("Unknown action '%1': add, set or remove.").arg(action));
    }
    // Dropping "device" and putting "device ACTION" first makes the parser take it as the program
    // name, so the action is not counted as a positional and the usage shows "device add".
    QStringList parsed = args.mid(1);
    parsed[0] = QStringLiteral("device ") + action;
    const QString syntax = remove ? QStringLiteral("PROJECT.prj NAME")
        : add                     ? QStringLiteral("PROJECT.prj NAME [--subnet N] [--node N] [--neuron-id ID] "
                                                                       "[--description TEXT]")
                                  : QStringLiteral("PROJECT.prj NAME [--rename NAME] [--subnet N] [--node N] "
                                                                       "[--neuron-id ID] [--description TEXT]");
    if (auto done = parseCommand(parser, parsed, syntax, description0, 2, 2))
        return *done;

    const QString prjPath = parser.positionalArguments().at(0);
    const QString name = parser.positionalArguments().at(1);
    // The lock lives until the function returns, which covers the open, the change and the save.
    const ProjectLock lock(prjPath);
    Project project;
    // The serial port read here is passed back to save, so it is written back unchanged.
    const QString serialPort = ProjectFile::open(project, prjPath);
    const QList<int> rows =
        project.deviceList.isEmpty() ? QList<int>() : project.deviceList.findRows(DevCol::DeviceName, name);
    // Messages are held and printed by flush after the save. "Removed device" and the others
    // therefore appear only when the save returns.
    DeferredConsoleOutlets outlets;
    if (remove || set) {
        if (rows.isEmpty())
            return exitWith(Error {.message = ErrorMessage::NoDeviceNamed, .name = name});
    }
    if (remove) {
        project.deleteDevice(rows.first());
        outlets.hold(QStringLiteral("Removed device %1 with its NVs").arg(name));
    } else {
        DeviceFields fields;
        if (set) {
            // For set, the row's current fields are loaded first, so the options that are not
            // given keep their values.
            const int r = rows.first();
            const ProjectTable &list = project.deviceList;
            fields = {list.cell(DevCol::DeviceName, r), list.cell(DevCol::NeuronId, r), list.cell(DevCol::Subnet, r),
                      list.cell(DevCol::Node, r), list.cell(DevCol::Description, r)};
        }
        struct Given
        {
            const QCommandLineOption &option;
            QString caption;
            FieldRule rule;
            QString &field;
        };
        // For add, the positional name is checked. For set, the name is checked only with
        // --rename. For example, "set X --rename Y" checks Y, while "set X" keeps X from the row.
        if (add || parser.isSet(rename)) {
            const std::optional<QString> newName =
                deviceField(QStringLiteral("Device Name"), DeviceFieldRules::name, add ? name : parser.value(rename));
            if (!newName)
                return Exit::Failed;
            fields.name = *newName;
        }
        const Given given[] = {
            {subnet, QStringLiteral("Subnet"), DeviceFieldRules::subnet, fields.subnet},
            {node, QStringLiteral("Node"), DeviceFieldRules::node, fields.node},
            {neuronId, QStringLiteral("Neuron ID (HEX)"), DeviceFieldRules::neuronId, fields.neuronId},
            {description, QStringLiteral("Description"), DeviceFieldRules::description, fields.description},
        };
        // The first refused value ends the command with Exit::Failed before anything is applied or
        // saved.
        for (const Given &g : given) {
            if (!parser.isSet(g.option))
                continue;
            const std::optional<QString> kept = deviceField(g.caption, g.rule, parser.value(g.option));
            if (!kept)
                return Exit::Failed;
            g.field = *kept;
        }
        const DeviceDialogMode mode = add ? DeviceDialogMode::Add : DeviceDialogMode::Save;
        // For add, the row passed is 0. applyDevice runs the dialog's checks and reports through
        // outlets.
        if (!project.applyDevice(mode, fields, add ? 0 : rows.first(), outlets))
            return Exit::Failed; // the message is out; the project stays as it was on disk
        outlets.hold((add ? QStringLiteral("Added device %1") : QStringLiteral("Changed device %1")).arg(fields.name));
    }
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    return Exit::Ok;
}

int cmdSettings(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    parser.addPositionalArgument("settings", "KEY shows a setting, KEY=VALUE sets it.", "[KEY[=VALUE] ...]");
    const QCommandLineOption json("json",
                                  "Prints one JSON document {schema, project, settings: {KEY: VALUE}} with the "
                                  "settings asked for (all without KEY), after any change; every value is a "
                                  "text, as shown without --json.");
    parser.addOption(json);
    if (auto done = parseCommand(
            parser, args, "[--json] PROJECT.prj [KEY[=VALUE] ...]",
            QStringLiteral(
                "Shows or sets the ModBus and LON settings by the keys of the settings file: %1 (the case of a key "
                "does not matter). Without KEY shows them all, one KEY=VALUE line each. A value is what the "
                "window's settings panel takes: the digits of a text field, as many as it takes (\"Domain id\": "
                "hexadecimal, two per byte of the domain length), an entry of a list as shown (\"Baud rate=19200\"), "
                "0 or 1 for a check box or a choice of two (\"Is master\", \"msb\" = High reg first, "
                "\"Addressing nid\", \"buf\" = Buffering). A value the panel would not take is refused (#E02, "
                "exit 1) and nothing is saved. Setting saves the project, which stays locked from its reading "
                "to the end of its saving.")
                .arg(kSettingsKeys),
            1, std::numeric_limits<int>::max()))
        return *done;
    const QStringList words = parser.positionalArguments().mid(1);
    const QString prjPath = parser.positionalArguments().first();
    QList<const SettingField *> shown;
    QList<QPair<const SettingField *, QString>> changes;
    for (const QString &word : words) {
        // Only the first "=" splits. For example, "Baud rate=19200" gives the key "Baud rate" and
        // the value "19200", and "Node=" passes an empty value to setSetting.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? word : word.left(equals);
        const SettingField *field = findSettingField(key);
        if (!field)
            return usageError(args, QStringLiteral("No setting named '%1'; the keys are: %2").arg(key, kSettingsKeys));
        if (equals < 0)
            shown.append(field);
        else
            changes.append({field, word.mid(equals + 1)});
    }
    // Every setting is shown when no KEY is given, or when --json names only changes. For example,
    // "Node=5" alone prints nothing as text but every setting with --json.
    if (words.isEmpty() || (parser.isSet(json) && shown.isEmpty()))
        for (const SettingField &field : settingFields())
            shown.append(&field);
    if (parser.isSet(json))
        reserveStdoutForJson();

    Project project;
    // The lock is taken only when something changes; showing settings opens the project without
    // it.
    std::optional<ProjectLock> lock;
    if (!changes.isEmpty())
        lock.emplace(prjPath);
    const QString serialPort = ProjectFile::open(project, prjPath);
    if (!changes.isEmpty()) {
        // The changes are applied in order. The first refusal returns before the save, so the
        // project on disk is untouched.
        for (const auto &[field, value] : changes) {
            if (const std::optional<Error> refused = setSetting(project, *field, value)) {
                if (parser.isSet(json))
                    printJsonError(*refused, QJsonObject {{"project", prjPath}});
                return exitWith(*refused);
            }
        }
        ConsoleOutlets outlets;
        ProjectFile::save(project, prjPath, serialPort, outlets);
    }
    if (parser.isSet(json)) {
        QJsonObject values;
        // A key asked for twice becomes one JSON member, while the text mode prints it twice.
        for (const SettingField *field : shown)
            values.insert(field->key, settingValue(project, *field));
        printJson(QJsonObject {{"project", prjPath}, {"settings", values}});
    } else {
        for (const SettingField *field : shown)
            printOut(field->key + QLatin1Char('=') + settingValue(project, *field));
    }
    return Exit::Ok;
}
