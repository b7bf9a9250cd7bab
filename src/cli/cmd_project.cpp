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
using TNvKey = QPair<QString, QString>; // "Device Name", "Idx"

QSet<TNvKey> projectListNvs(const TProject &project)
{
    QSet<TNvKey> keys;
    const TProjectTable &list = project.ProjectList;
    if (list.IsEmpty())
        return keys;
    for (int r = 1; r < list.RowCount(); ++r)
        keys.insert({list.Cell(PrjCol::DeviceName, r), list.Cell(PrjCol::Idx, r)});
    return keys;
}
} // namespace

int CmdImportXif(const QStringList &args)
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
    if (auto done = ParseCommand(parser, args, "PROJECT.prj --device NAME FILE.xif [--accept-pid] [--snvt PATH]",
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
        PrintErr(QStringLiteral("Missing --device NAME.\nTry 'korvexctl import-xif --help'."));
        return Exit::Usage;
    }

    const QString prjPath = parser.positionalArguments().at(0);
    const QString name = parser.value(device);
    const TProjectLock lock(prjPath);
    TProject project;
    const QString serialPort = TProjectFile::Open(project, prjPath);
    const QList<int> rows = project.DeviceList.FindRows(DevCol::DeviceName, name);
    if (project.DeviceList.IsEmpty() || rows.isEmpty()) {
        PrintErr(QStringLiteral("#E04\r\nNo device named %1 in the Device list").arg(name));
        return Exit::Failed;
    }
    // A missing type table is a file that could not be used (exit 2), said before the import begins; a
    // missing XIF file is named first, by the import itself.
    const TSnvtLocation snvtLocation = parser.isSet(snvt) ? TSnvtLocation(parser.value(snvt))
                                                          : TSnvtLocation::Standard(QFileInfo(prjPath).absolutePath());
    if (QFileInfo(parser.positionalArguments().at(1)).isFile() && snvtLocation.Find().isEmpty()) {
        PrintErr(snvtLocation.NotFoundMessage());
        return Exit::File;
    }
    TDeferredConsoleOutlets outlets(parser.isSet(acceptPid));
    TXifImporter importer(project, outlets);
    if (!importer.CanImport(rows.first())
        || !importer.ImportFile(parser.positionalArguments().at(1), rows.first(), snvtLocation))
        return Exit::Failed;
    TProjectFile::Save(project, prjPath, serialPort, outlets);
    outlets.Flush();
    return Exit::Ok;
}

int CmdAccept(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj); saved when NVs were accepted.", "PROJECT.prj");
    const QCommandLineOption device("device", "Accepts only the NVs of this device.", "NAME");
    const QCommandLineOption start("start", "Numbers the new rows' addresses from this address.", "ADDRESS");
    const QCommandLineOption gap("gap", "Leaves one free register after each NV (with --start).");
    parser.addOption(device);
    parser.addOption(start);
    parser.addOption(gap);
    if (auto done = ParseCommand(parser, args, "PROJECT.prj [--device NAME] [--start ADDRESS [--gap]]",
                                 "Accepts every NV of the NV list (or of one device) that is not yet in the "
                                 "Project list, with the default mapping; with --start numbers the new rows' "
                                 "addresses, INPUT and HOLDING each from ADDRESS. Saves the project. The project "
                                 "stays locked from its reading to the end of its saving; another program holding "
                                 "it is waited for a few seconds (then exit 2, naming it). A device with no NV in "
                                 "the NV list: exit 1.",
                                 1, 1))
        return *done;
    if (parser.isSet(gap) && !parser.isSet(start)) {
        PrintErr(QStringLiteral("--gap needs --start ADDRESS.\nTry 'korvexctl accept --help'."));
        return Exit::Usage;
    }

    const QString prjPath = parser.positionalArguments().first();
    const TProjectLock lock(prjPath);
    TProject project;
    const QString serialPort = TProjectFile::Open(project, prjPath);
    TProjectTable &nvs = project.NvList;
    const bool oneDevice = parser.isSet(device);
    const QString name = parser.value(device);
    if (oneDevice && (nvs.IsEmpty() || nvs.FindRows(NvCol::DeviceName, name).isEmpty())) {
        PrintErr(QStringLiteral("#E04\r\nNo NV of a device named %1 in the NV list").arg(name));
        return Exit::Failed;
    }

    // Only NVs not yet accepted are marked, so no stray "B" stays behind on the others. Marks the
    // user left on other devices' NVs are set aside, so that they are neither accepted nor lost.
    const QSet<TNvKey> present = projectListNvs(project);
    QList<int> setAside;
    int marked = 0;
    if (!nvs.IsEmpty()) {
        for (int r = 1; r < nvs.RowCount(); ++r) {
            const bool wanted = !oneDevice || nvs.Cell(NvCol::DeviceName, r) == name;
            if (wanted && !present.contains({nvs.Cell(NvCol::DeviceName, r), nvs.Cell(NvCol::Idx, r)})) {
                nvs.SetCell(NvCol::Mark, r, Mark::Chosen);
                ++marked;
            } else if (!wanted && nvs.Cell(NvCol::Mark, r) == Mark::Chosen) {
                nvs.SetCell(NvCol::Mark, r, QString());
                setAside.append(r);
            }
        }
    }
    if (marked == 0) {
        PrintOut(QStringLiteral("No new NVs to accept; the project is unchanged"));
        return Exit::Ok;
    }

    const int first = project.ProjectList.IsEmpty() ? 1 : project.ProjectList.RowCount();
    project.AcceptMarkedNvs();
    for (int r : setAside)
        nvs.SetCell(NvCol::Mark, r, Mark::Chosen);
    const int last = project.ProjectList.RowCount() - 1;
    TDeferredConsoleOutlets outlets;
    if (parser.isSet(start)) {
        // The new rows are numbered on their own, as selected rows are in the Auto Enumeration dialog.
        if (!AutoEnumerate(project, first, last, parser.value(start), parser.isSet(gap), outlets)
            || outlets.errorCount() > 0)
            return Exit::Failed; // the message is out; the project stays as it was on disk
    }
    outlets.hold(
        QStringLiteral("Accepted %1 NVs into Project list rows %2..%3").arg(last - first + 1).arg(first).arg(last));
    TProjectFile::Save(project, prjPath, serialPort, outlets);
    outlets.Flush();
    return Exit::Ok;
}
