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
#include <vector>

namespace {
class TQuietOutlets : public IMessageOutlets
{
public:
    void showError(const QString &) override { }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
};

const char *const kNvNames[] = {"nvoSpaceTemp", "nviSetpoint", "nvoValvePos",  "nvoFanSpeed",
                                "nviOccCmd",    "nvoAlarm",    "nvoEnergyCnt", "nviDamperCmd"};
const char *const kSnvts[] = {"SNVT_temp_p",    "SNVT_temp_p", "SNVT_lev_percent", "SNVT_switch",
                              "SNVT_occupancy", "SNVT_alarm",  "SNVT_elec_kwh",    "SNVT_lev_percent"};
const char *const kFormats[] = {"S16", "S16", "S16", "STRUCT", "ENUM", "STRUCT", "U16", "S16"};
const char *const kSizes[] = {"2", "2", "2", "2", "1", "29", "2", "2"};
const char *const kDescriptions[] = {
    "Raumtemperatur Büro Süd",   "Sollwert Heizung Zone 2",   "Ventilstellung Lüftung",        "Ventilator Stufe",
    "Belegung Besprechungsraum", "Störmeldung Kältemaschine", "Energiezähler Unterverteilung", "Klappe Außenluft"};

TProject makeProject(int rows, int devices, bool master)
{
    TProject p;
    p.ModbusSettings.IsMaster = master;
    p.DeviceList.SetRowCount(devices + 1);
    for (int d = 0; d < devices; ++d)
        p.DeviceList.SetRow(d + 1,
                            {"", QString("AHU-%1 Geschoss %2").arg(d + 1, 3, 10, QChar('0')).arg(d % 9),
                             "90:00:A2:41:05:04:04:10", QString("01A2B3C4%1").arg(d, 4, 16, QChar('0')).toUpper(), "2C",
                             QString::number(1 + d / 127), QString::number(1 + d % 127),
                             "Lüftungsgerät Technikzentrale"});
    p.NvList.SetRowCount(rows + 1);
    p.ProjectList.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        const int k = r % 8;
        const QString device = p.DeviceList.Cell(DevCol::DeviceName, 1 + r % devices);
        const QString name = QString("%1_%2").arg(kNvNames[k]).arg(r / 8);
        const QString access = k == 1 || k == 4 || k == 7 ? "W" : "R";
        p.NvList.SetRow(r,
                        {"G", device, name, QString::number(r % 4096), access, kSnvts[k], "105", kFormats[k], kSizes[k],
                         "1", "-2", "0", kDescriptions[k]});
        p.ProjectList.SetRow(r,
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const char *label, const TProject &source, int repetitions)
{
    QTemporaryDir dir;
    const QString prj = dir.filePath("bench.prj");
    TQuietOutlets outlets;
    std::vector<double> saves, opens;
    for (int i = 0; i < repetitions; ++i) {
        TProject project = source;
        QElapsedTimer t;
        t.start();
        TProjectFile::Save(project, prj, "COM1", outlets);
        saves.push_back(t.nsecsElapsed() / 1e6);

        TProject loaded;
        t.restart();
        TProjectFile::Open(loaded, prj);
        opens.push_back(t.nsecsElapsed() / 1e6);
        if (loaded.ProjectList.RowCount() != source.ProjectList.RowCount())
            throw EKorvexError("row count changed on the way through the files");
    }
    qint64 bytes = 0;
    for (const QString &f : {prj, TProjectFile::TableFileName(prj, 1), TProjectFile::TableFileName(prj, 2),
                             TProjectFile::TableFileName(prj, 3), TProjectFile::ExportFileName(prj)})
        bytes += QFileInfo(f).size();
    std::printf("%-44s rows %6d  files %6.1f MB  save %8.1f ms  open %8.1f ms  (median of %d, min %.1f / %.1f)\n",
                label, source.ProjectList.RowCount() - 1, bytes / 1e6, median(saves), median(opens), repetitions,
                *std::min_element(saves.begin(), saves.end()), *std::min_element(opens.begin(), opens.end()));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 5;
    try {
        const TProject slave = makeProject(1400, 40, false);
        run("Slave, 1400 rows (windows-1252)", slave, repetitions);

        const TProject master = makeProject(65535, 250, true);
        run("Master, 65535 rows (windows-1252)", master, repetitions);

        TProject unicode = master;
        unicode.ProjectList.SetCell(PrjCol::Description, 1, "Котёл 漢");
        unicode.NvList.SetCell(NvCol::Description, 1, "Котёл 漢");
        run("Master, 65535 rows (UTF-8: one cell needs it)", unicode, repetitions);
    } catch (const EKorvexError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
