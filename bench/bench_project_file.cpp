// Times Save and Open of the project file set for a mid-sized Slave project and for a Master project
// whose Project list holds the most rows the gateway's register space allows.
// Usage: bench_project_file [repetitions]

#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
// Answers every warning with yes and swallows all other messages, so Save runs without stopping.
class QuietOutlets : public IMessageOutlets
{
public:
    void showError(const Error &) override { }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
};

// The five tables are indexed together by k = r % 8: kNvNames[k] goes with kSnvts[k], kFormats[k],
// kSizes[k] and kDescriptions[k].
const char *const kNvNames[] = {"nvoSpaceTemp", "nviSetpoint", "nvoValvePos",  "nvoFanSpeed",
                                "nviOccCmd",    "nvoAlarm",    "nvoEnergyCnt", "nviDamperCmd"};
const char *const kSnvts[] = {"SNVT_temp_p",    "SNVT_temp_p", "SNVT_lev_percent", "SNVT_switch",
                              "SNVT_occupancy", "SNVT_alarm",  "SNVT_elec_kwh",    "SNVT_lev_percent"};
const char *const kFormats[] = {"S16", "S16", "S16", "STRUCT", "ENUM", "STRUCT", "U16", "S16"};
const char *const kSizes[] = {"2", "2", "2", "2", "1", "29", "2", "2"};
// All of these characters lie within windows-1252, which is what the labels of the first two runs
// in main refer to.
const char *const kDescriptions[] = {
    "Raumtemperatur Büro Süd",   "Sollwert Heizung Zone 2",   "Ventilstellung Lüftung",        "Ventilator Stufe",
    "Belegung Besprechungsraum", "Störmeldung Kältemaschine", "Energiezähler Unterverteilung", "Klappe Außenluft"};

// Device d gets subnet 1 + d / 127 and node 1 + d % 127, so d = 127 gives subnet 2, node 1. Rows
// are dealt to devices in turn, row r to device row 1 + r % devices.
Project makeProject(int rows, int devices, bool master)
{
    Project p;
    p.modbusSettings.isMaster = master;
    p.deviceList.setRowCount(devices + 1);
    for (int d = 0; d < devices; ++d)
        p.deviceList.setRow(d + 1,
                            {"", QString("AHU-%1 Geschoss %2").arg(d + 1, 3, 10, QChar('0')).arg(d % 9),
                             "90:00:A2:41:05:04:04:10", QString("01A2B3C4%1").arg(d, 4, 16, QChar('0')).toUpper(), "2C",
                             QString::number(1 + d / 127), QString::number(1 + d % 127),
                             "Lüftungsgerät Technikzentrale"});
    p.nvList.setRowCount(rows + 1);
    p.projectList.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        const int k = r % 8;
        const QString device = p.deviceList.cell(DevCol::DeviceName, 1 + r % devices);
        // The suffix r / 8, taken together with k, fixes r, so every NV name is unique: r = 1
        // gives nviSetpoint_0 and r = 9 gives nviSetpoint_1.
        const QString name = QString("%1_%2").arg(kNvNames[k]).arg(r / 8);
        const QString access = k == 1 || k == 4 || k == 7 ? "W" : "R";
        p.nvList.setRow(r,
                        {"G", device, name, QString::number(r % 4096), access, kSnvts[k], "105", kFormats[k], kSizes[k],
                         "1", "-2", "0", kDescriptions[k]});
        // Since k % 2 equals r % 2, odd rows are HOLDING at addresses r / 2 = 0, 1, 2… and even
        // rows are INPUT at 1, 2, 3…, so no address repeats within a type. The slave runs from 1
        // to 247 for Master and is empty for Slave.
        p.projectList.setRow(r,
                             {"",
                              device,
                              name,
                              QString::number(r % 4096),
                              access,
                              kSnvts[k],
                              "105",
                              kFormats[k],
                              kSizes[k],
                              "1",
                              "-2",
                              "0",
                              master ? QString::number(1 + r % 247) : QString(),
                              "S16",
                              k % 2 ? "HOLDING" : "INPUT",
                              QString::number(r / 2),
                              "1",
                              "x1",
                              "/10",
                              kDescriptions[k]});
    }
    return p;
}

// Takes the vector by value, so sorting leaves the caller's order alone. For an even count it
// picks the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const char *label, const Project &source, int repetitions)
{
    QTemporaryDir dir;
    const QString prj = dir.filePath("bench.prj");
    QuietOutlets outlets;
    std::vector<double> saves, opens;
    for (int i = 0; i < repetitions; ++i) {
        // Each repetition saves a fresh copy of source and opens it into a new, empty Project.
        Project project = source;
        QElapsedTimer t;
        t.start();
        ProjectFile::save(project, prj, "COM1", outlets);
        saves.push_back(t.nsecsElapsed() / 1e6);

        Project loaded;
        t.restart();
        ProjectFile::open(loaded, prj);
        opens.push_back(t.nsecsElapsed() / 1e6);
        // The row counts both include row 0. A mismatch throws, and main reports the error and
        // returns 1.
        if (loaded.projectList.rowCount() != source.projectList.rowCount())
            throw std::runtime_error("row count changed on the way through the files");
    }
    // The sizes are read after the last repetition: the .prj file, table files 1 to 3 and the
    // export file. QFileInfo::size gives 0 for a file that does not exist.
    qint64 bytes = 0;
    for (const QString &f : {prj, ProjectFile::tableFileName(prj, 1), ProjectFile::tableFileName(prj, 2),
                             ProjectFile::tableFileName(prj, 3), ProjectFile::exportFileName(prj)})
        bytes += QFileInfo(f).size();
    // rowCount() - 1 is the number of data rows, and bytes / 1e6 is printed as MB.
    std::printf("%-44s rows %6d  files %6.1f MB  save %8.1f ms  open %8.1f ms  (median of %d, min %.1f / %.1f)\n",
                label, source.projectList.rowCount() - 1, bytes / 1e6, median(saves), median(opens), repetitions,
                *std::min_element(saves.begin(), saves.end()), *std::min_element(opens.begin(), opens.end()));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 5 repetitions; a non-numeric or non-positive one gives 1, because
    // toInt returns 0 for text that is not a number.
    const int repetitions = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 5;
    try {
        const Project slave = makeProject(1400, 40, false);
        run("Slave, 1400 rows (windows-1252)", slave, repetitions);

        // With 250 devices, devices 0 to 126 are on subnet 1 and devices 127 to 249 are on subnet
        // 2.
        const Project master = makeProject(65535, 250, true);
        run("Master, 65535 rows (windows-1252)", master, repetitions);

        // Copies master and puts text outside windows-1252 (Cyrillic and CJK) into a single
        // description cell of both lists.
        Project unicode = master;
        unicode.projectList.setCell(PrjCol::Description, 1, "Котёл 漢");
        unicode.nvList.setCell(NvCol::Description, 1, "Котёл 漢");
        run("Master, 65535 rows (UTF-8: one cell needs it)", unicode, repetitions);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
