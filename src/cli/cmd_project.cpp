// import-xif and accept: project edits that save the project when they succeed.
#include "cli_common.h"
#include "commands.h"

#include "import/xif_importer.h"
#include "model/auto_enumeration.h"
#include "model/marking.h"
#include "model/vocabularies.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {
using NvKey = QPair<QString, QString>; // "Device Name", "Idx"

// "0,3-5,8" as the set {0, 3, 4, 5, 8}; nullopt for anything else.
std::optional<QSet<QString>> idxList(const QString &text)
{
    // Each part is one number or one "first-last" range. "3-5" adds 3, 4 and 5, while "7" has one
    // end, so first and last are both 7. Keys are stored through QString::number, so "03" is
    // stored as "3". A range wider than 100,000 is refused, as are empty parts and negatives: "-3"
    // splits into "" and "3", and "" fails toInt.
    QSet<QString> idx;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends.first().toInt(&firstOk);
        const int last = ends.last().toInt(&lastOk);
        if (ends.size() > 2 || !firstOk || !lastOk || first < 0 || last < first || last - first > 100000)
            return std::nullopt;
        for (int i = first; i <= last; ++i)
            idx.insert(QString::number(i));
    }
    return idx;
}

// Sets the choice column col of Project list row r to value as the grid's choice menu would: one of
// the column's entries, and one the menu offers for that row. Prints why not and returns false.
bool setChoice(Project &project, int col, int r, const QString &caption, const QString &value)
{
    // index is −1 when value is not one of the column's entries. The error then lists every entry.
    const int index = Vocab::indexOf(choiceItems(col), value);
    if (index < 0) {
        reportError(Error {.message = ErrorMessage::ValueNotTaken,
                           .column = caption,
                           .value = value,
                           .detail = QStringLiteral("one of %1").arg(choiceItems(col).join(QLatin1String(", ")))});
        return false;
    }
    // The per-row flags say which entries the menu offers for row r. A known entry can still be
    // refused for this particular row.
    if (!choiceEnabled(project, col, r).at(index)) {
        reportError(Error {.message = ErrorMessage::ChoiceNotOffered,
                           .rows = {ErrorRow {.row = r,
                                              .device = project.projectList.cell(PrjCol::DeviceName, r),
                                              .nvName = project.projectList.cell(PrjCol::NvName, r)}},
                           .column = caption,
                           .value = value});
        return false;
    }
    project.projectList.setCell(col, r, value);
    return true;
}

// The (Device Name, Idx) pair of every Project list data row from row 1 on. An empty list gives an
// empty set.
QSet<NvKey> projectListNvs(const Project &project)
{
    QSet<NvKey> keys;
    const ProjectTable &list = project.projectList;
    if (list.isEmpty())
        return keys;
    for (int r = 1; r < list.rowCount(); ++r)
        keys.insert({list.cell(PrjCol::DeviceName, r), list.cell(PrjCol::Idx, r)});
    return keys;
}
} // namespace

// Exactly two positional arguments are taken: the project and then the XIF file.
int cmdImportXif(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved after the import.", "PROJECT.prj");
    parser.addPositionalArgument("xif", "The device's XIF file.", "FILE.xif");
    const QCommandLineOption device("device", "The Device list entry the XIF belongs to.", "NAME");
    const QCommandLineOption acceptPid("accept-pid", "Overwrites a different Program ID of the device with the XIF's.");
    const QCommandLineOption snvt("snvt", "Takes the types from this file instead of searching for SNVT.csv.", "PATH");
    parser.addOption(device);
    parser.addOption(acceptPid);
    parser.addOption(snvt);
    if (auto done = parseCommand(parser, args, "PROJECT.prj --device NAME FILE.xif [--accept-pid] [--snvt PATH]",
                                 "Imports the XIF file of a device into the NV list and saves the project. The "
                                 "types come from SNVT.csv in the working directory, else in the project's folder, "
                                 "else in the installed data folder (share/korvex-tool); exit code 2 when none "
                                 "has one. A Program ID that differs from the device's is refused unless "
                                 "--accept-pid is given. The project stays locked from its reading to the end of "
                                 "its saving; another program holding it is waited for a few seconds (then exit 2, "
                                 "naming it). A device not in the Device list: exit 1.",
                                 2, 2))
        return *done;
    if (!parser.isSet(device)) {
        return commandLineError(QStringLiteral("Missing --device NAME.\nTry 'korvexctl import-xif --help'."));
    }

    const QString prjPath = parser.positionalArguments().at(0);
    const QString name = parser.value(device);
    // The lock lives until the function returns, covering both the reading and the saving.
    const ProjectLock lock(prjPath);
    Project project;
    // The returned serial port text is handed back to save unchanged.
    const QString serialPort = ProjectFile::open(project, prjPath);
    // Only the first row with this device name is imported into.
    const QList<int> rows = project.deviceList.findRows(DevCol::DeviceName, name);
    if (project.deviceList.isEmpty() || rows.isEmpty()) {
        return exitWith(Error {.message = ErrorMessage::NoDeviceNamed, .name = name});
    }
    // A missing type table is a file that could not be used (exit 2), said before the import begins; a
    // missing XIF file is named first, by the import itself.
    const SnvtLocation snvtLocation = parser.isSet(snvt) ? SnvtLocation(parser.value(snvt))
                                                         : SnvtLocation::standard(QFileInfo(prjPath).absolutePath());
    if (QFileInfo(parser.positionalArguments().at(1)).isFile() && snvtLocation.find().isEmpty())
        return exitWith(snvtLocation.notFoundError());
    // --accept-pid is passed to the outlets that collect the import's messages. Messages are held
    // until flush.
    DeferredConsoleOutlets outlets(parser.isSet(acceptPid));
    XifImporter importer(project, outlets);
    // canImport is checked before importFile. On failure, the exit code is that of the first error
    // collected, or 1 when none was.
    if (!importer.canImport(rows.first())
        || !importer.importFile(parser.positionalArguments().at(1), rows.first(), snvtLocation))
        return outlets.firstError() ? exitCodeOf(*outlets.firstError()) : Exit::Failed;
    // Held messages are flushed only after the save.
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    return Exit::Ok;
}

// The lock, the marks and the save follow one order: mark the wanted NVs, accept them, restore the
// set-aside marks, apply the choices and numbering, then save.
int cmdAccept(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved when NVs were accepted.", "PROJECT.prj");
    const QCommandLineOption device("device", "Accepts only the NVs of this device.", "NAME");
    const QCommandLineOption start("start", "Numbers the new rows' addresses from this address.", "ADDRESS");
    const QCommandLineOption gap("gap", "Leaves one free register after each NV (with --start).");
    const QCommandLineOption idx("idx", "Accepts only the NVs of --device with these Idx, e.g. 0,3-5.", "LIST");
    const QCommandLineOption mbFormat("mb-format", "MB Format of the new rows (default RAW).", "FORMAT");
    const QCommandLineOption typeReg("type-reg", "Type Reg of the new rows: INPUT or HOLDING (default HOLDING).",
                                     "TYPE");
    parser.addOptions({device, idx, start, gap, mbFormat, typeReg});
    if (auto done = parseCommand(parser, args,
                                 "PROJECT.prj [--device NAME [--idx LIST]] [--mb-format FORMAT] [--type-reg TYPE] "
                                 "[--start ADDRESS [--gap]]",
                                 "Accepts every NV of the NV list (or of one device, or those of its NVs with the "
                                 "Idx given) that is not yet in the Project list, with the default mapping or the "
                                 "MB Format and Type Reg given (as the Project list's choice menus offer them; "
                                 "Registers follows MB Format); with --start numbers the new rows' addresses, "
                                 "INPUT and HOLDING each from ADDRESS. Saves the project. The project stays locked "
                                 "from its reading to the end of its saving; another program holding it is waited "
                                 "for a few seconds (then exit 2, naming it). A device with no NV in the NV list, "
                                 "an Idx it does not have, a choice the menu does not offer: exit 1.",
                                 1, 1))
        return *done;
    // --gap needs --start and --idx needs --device. Both are checked before the project is opened.
    if (parser.isSet(gap) && !parser.isSet(start))
        return usageError(args, QStringLiteral("--gap needs --start ADDRESS."));
    if (parser.isSet(idx) && !parser.isSet(device))
        return usageError(args, QStringLiteral("--idx needs --device NAME."));
    std::optional<QSet<QString>> wantedIdx;
    if (parser.isSet(idx)) {
        wantedIdx = idxList(parser.value(idx));
        if (!wantedIdx)
            return usageError(
                args, QStringLiteral("--idx takes numbers and ranges such as 0,3-5, not '%1'.").arg(parser.value(idx)));
    }

    const QString prjPath = parser.positionalArguments().first();
    const ProjectLock lock(prjPath);
    Project project;
    const QString serialPort = ProjectFile::open(project, prjPath);
    ProjectTable &nvs = project.nvList;
    const bool oneDevice = parser.isSet(device);
    const QString name = parser.value(device);
    // With --device, a name that has no NV list row ends with exit 1 before anything is marked.
    if (oneDevice && (nvs.isEmpty() || nvs.findRows(NvCol::DeviceName, name).isEmpty())) {
        return exitWith(Error {.message = ErrorMessage::NoNvOfDevice, .name = name});
    }

    // Only NVs not yet accepted are marked, so no stray "B" stays behind on the others. Marks the
    // user left on other devices' NVs are set aside, so that they are neither accepted nor lost.
    if (wantedIdx) {
        // Every requested Idx that the device's rows lack stays in missing. They are sorted
        // numerically for the message, so {"10","2"} reads "2, 10".
        QSet<QString> missing = *wantedIdx;
        for (int r : nvs.findRows(NvCol::DeviceName, name))
            missing.remove(nvs.cell(NvCol::Idx, r));
        if (!missing.isEmpty()) {
            QStringList sorted(missing.cbegin(), missing.cend());
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
            return exitWith(
                Error {.message = ErrorMessage::NoNvWithIdx, .value = sorted.join(QLatin1String(", ")), .name = name});
        }
    }
    // Taken before marking, so only rows present before this command count as already accepted.
    const QSet<NvKey> present = projectListNvs(project);
    QList<int> setAside;
    int marked = 0;
    if (!nvs.isEmpty()) {
        // Wanted rows not yet in the Project list are marked Chosen. Unwanted rows carrying Chosen
        // are cleared and remembered in setAside.
        for (int r = 1; r < nvs.rowCount(); ++r) {
            const bool wanted = (!oneDevice || nvs.cell(NvCol::DeviceName, r) == name)
                && (!wantedIdx || wantedIdx->contains(nvs.cell(NvCol::Idx, r)));
            if (wanted && !present.contains({nvs.cell(NvCol::DeviceName, r), nvs.cell(NvCol::Idx, r)})) {
                nvs.setCell(NvCol::Mark, r, Mark::Chosen);
                ++marked;
            } else if (!wanted && nvs.cell(NvCol::Mark, r) == Mark::Chosen) {
                nvs.setCell(NvCol::Mark, r, QString());
                setAside.append(r);
            }
        }
    }
    // With nothing marked, the project is not saved.
    if (marked == 0) {
        printOut(QStringLiteral("No new NVs to accept; the project is unchanged"));
        return Exit::Ok;
    }

    // New rows are appended after the current last row. An empty list starts them at row 1, and
    // rowCount 6 starts them at row 6.
    const int first = project.projectList.isEmpty() ? 1 : project.projectList.rowCount();
    project.acceptMarkedNvs();
    // Marks cleared above are put back only after accepting, so those NVs were not accepted and
    // their marks survive.
    for (int r : setAside)
        nvs.setCell(NvCol::Mark, r, Mark::Chosen);
    // last − first + 1 is the number of new rows: rowCount going from 6 to 9 gives rows 6 to 8,
    // which is 3 rows.
    const int last = project.projectList.rowCount() - 1;
    for (int r = first; r <= last; ++r) {
        // Registers is derived again after MB Format changes. The first refused choice returns 1
        // before anything is saved.
        if (parser.isSet(mbFormat)) {
            if (!setChoice(project, PrjCol::MbFormat, r, QStringLiteral("MB Format"), parser.value(mbFormat)))
                return Exit::Failed;
            project.deriveRegisters(r);
        }
        if (parser.isSet(typeReg)
            && !setChoice(project, PrjCol::TypeReg, r, QStringLiteral("Type Reg"), parser.value(typeReg)))
            return Exit::Failed;
    }
    DeferredConsoleOutlets outlets;
    // Only rows first to last are numbered. An error message comes out through outlets, and the
    // file on disk is left unchanged.
    if (parser.isSet(start)) {
        // The new rows are numbered on their own, as selected rows are in the Auto Enumeration dialog.
        // On an error its message is out, and the project stays as it was on disk.
        if (!autoEnumerate(project, first, last, parser.value(start), parser.isSet(gap), outlets)
            || outlets.firstError())
            return outlets.firstError() ? exitCodeOf(*outlets.firstError()) : Exit::Failed;
    }
    // The summary is held with the save's own messages and printed together at flush.
    outlets.hold(
        QStringLiteral("Accepted %1 NVs into Project list rows %2..%3").arg(last - first + 1).arg(first).arg(last));
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    return Exit::Ok;
}
