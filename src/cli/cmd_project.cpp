// import-xif and accept: project edits that save the project when they succeed.
#include "cli_common.h"
#include "commands.h"

#include "import/xif_importer.h"
#include "model/auto_enumeration.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSet>

namespace {
using NvKey = QPair<QString, QString>; // "Device Name", "Idx"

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
        printErr(QStringLiteral("Missing --device NAME.\nTry 'korvexctl import-xif --help'."));
        return Exit::Usage;
    }

    const QString prjPath = parser.positionalArguments().at(0);
    const QString name = parser.value(device);
    const ProjectLock lock(prjPath);
    Project project;
    const QString serialPort = ProjectFile::open(project, prjPath);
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
    DeferredConsoleOutlets outlets(parser.isSet(acceptPid));
    XifImporter importer(project, outlets);
    if (!importer.canImport(rows.first())
        || !importer.importFile(parser.positionalArguments().at(1), rows.first(), snvtLocation))
        return outlets.firstError() ? exitCodeOf(*outlets.firstError()) : Exit::Failed;
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    return Exit::Ok;
}

int cmdAccept(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved when NVs were accepted.", "PROJECT.prj");
    const QCommandLineOption device("device", "Accepts only the NVs of this device.", "NAME");
    const QCommandLineOption start("start", "Numbers the new rows' addresses from this address.", "ADDRESS");
    const QCommandLineOption gap("gap", "Leaves one free register after each NV (with --start).");
    parser.addOption(device);
    parser.addOption(start);
    parser.addOption(gap);
    if (auto done = parseCommand(parser, args, "PROJECT.prj [--device NAME] [--start ADDRESS [--gap]]",
                                 "Accepts every NV of the NV list (or of one device) that is not yet in the "
                                 "Project list, with the default mapping; with --start numbers the new rows' "
                                 "addresses, INPUT and HOLDING each from ADDRESS. Saves the project. The project "
                                 "stays locked from its reading to the end of its saving; another program holding "
                                 "it is waited for a few seconds (then exit 2, naming it). A device with no NV in "
                                 "the NV list: exit 1.",
                                 1, 1))
        return *done;
    if (parser.isSet(gap) && !parser.isSet(start)) {
        printErr(QStringLiteral("--gap needs --start ADDRESS.\nTry 'korvexctl accept --help'."));
        return Exit::Usage;
    }

    const QString prjPath = parser.positionalArguments().first();
    const ProjectLock lock(prjPath);
    Project project;
    const QString serialPort = ProjectFile::open(project, prjPath);
    ProjectTable &nvs = project.nvList;
    const bool oneDevice = parser.isSet(device);
    const QString name = parser.value(device);
    if (oneDevice && (nvs.isEmpty() || nvs.findRows(NvCol::DeviceName, name).isEmpty())) {
        return exitWith(Error {.message = ErrorMessage::NoNvOfDevice, .name = name});
    }

    // Only NVs not yet accepted are marked, so no stray "B" stays behind on the others. Marks the
    // user left on other devices' NVs are set aside, so that they are neither accepted nor lost.
    const QSet<NvKey> present = projectListNvs(project);
    QList<int> setAside;
    int marked = 0;
    if (!nvs.isEmpty()) {
        for (int r = 1; r < nvs.rowCount(); ++r) {
            const bool wanted = !oneDevice || nvs.cell(NvCol::DeviceName, r) == name;
            if (wanted && !present.contains({nvs.cell(NvCol::DeviceName, r), nvs.cell(NvCol::Idx, r)})) {
                nvs.setCell(NvCol::Mark, r, Mark::Chosen);
                ++marked;
            } else if (!wanted && nvs.cell(NvCol::Mark, r) == Mark::Chosen) {
                nvs.setCell(NvCol::Mark, r, QString());
                setAside.append(r);
            }
        }
    }
    if (marked == 0) {
        printOut(QStringLiteral("No new NVs to accept; the project is unchanged"));
        return Exit::Ok;
    }

    const int first = project.projectList.isEmpty() ? 1 : project.projectList.rowCount();
    project.acceptMarkedNvs();
    for (int r : setAside)
        nvs.setCell(NvCol::Mark, r, Mark::Chosen);
    const int last = project.projectList.rowCount() - 1;
    DeferredConsoleOutlets outlets;
    if (parser.isSet(start)) {
        // The new rows are numbered on their own, as selected rows are in the Auto Enumeration dialog.
        // On an error its message is out, and the project stays as it was on disk.
        if (!autoEnumerate(project, first, last, parser.value(start), parser.isSet(gap), outlets)
            || outlets.firstError())
            return outlets.firstError() ? exitCodeOf(*outlets.firstError()) : Exit::Failed;
    }
    outlets.hold(
        QStringLiteral("Accepted %1 NVs into Project list rows %2..%3").arg(last - first + 1).arg(first).arg(last));
    ProjectFile::save(project, prjPath, serialPort, outlets);
    outlets.flush();
    return Exit::Ok;
}
