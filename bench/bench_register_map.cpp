// Register map and point list with 65535 Project list rows: reading the map from the Project list,
// one frame of the map view while scrolling (at the view's own scale and zoomed out to the whole
// range, where every block is in sight), and the point list as CSV.
#include "export/point_list.h"
#include "export/register_map.h"
#include "model/project.h"
#include "views/register_map_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRows = 65535;

// Master mode, four slaves; per slave 8192 INPUT and 8192 HOLDING rows of one or two registers
// (every fifth an S32, which fills its two), a free register after each other one, and now and
// then an overlap.
Project makeProject()
{
    Project p;
    p.modbusSettings.isMaster = true;
    p.deviceList.setCell(DevCol::DeviceName, 1, "Dev");
    ProjectTable &t = p.projectList;
    t.setRowCount(kRows + 1);
    for (int i = 0; i < kRows; ++i) {
        const int r = i + 1;
        const int inStrip = i % 8192;
        const bool wide = i % 5 == 0;
        t.setCell(PrjCol::DeviceName, r, QStringLiteral("Dev"));
        t.setCell(PrjCol::NvName, r, QStringLiteral("nvoPoint%1").arg(i));
        t.setCell(PrjCol::Idx, r, QString::number(i));
        t.setCell(PrjCol::Access, r, QStringLiteral("R"));
        t.setCell(PrjCol::Snvt, r, QStringLiteral("SNVT_temp_p"));
        t.setCell(PrjCol::SlaveNo, r, QString::number(1 + i / 16384));
        t.setCell(PrjCol::TypeReg, r, (i / 8192) % 2 ? QStringLiteral("HOLDING") : QStringLiteral("INPUT"));
        t.setCell(PrjCol::Address, r, QString::number(inStrip * 2 - (inStrip % 997 == 0 ? 1 : 0)));
        t.setCell(PrjCol::MbFormat, r, wide ? QStringLiteral("S32") : QStringLiteral("S16"));
        t.setCell(PrjCol::Registers, r, wide ? QStringLiteral("2") : QStringLiteral("1"));
        t.setCell(PrjCol::Mul, r, QStringLiteral("x10"));
        t.setCell(PrjCol::Div, r, QStringLiteral("/1"));
        t.setCell(PrjCol::Description, r, QStringLiteral("Point %1, \"supply\"; side").arg(i));
    }
    return p;
}

struct Frames
{
    double mean = 0;
    double worst = 0;
};

// Scrolls the view by a step per frame and times each synchronous repaint.
Frames scrollFrames(RegisterMapView &view, int frames, int step, bool vertical)
{
    QScrollBar *bar = vertical ? view.verticalScrollBar() : view.horizontalScrollBar();
    std::vector<double> times;
    QElapsedTimer clock;
    for (int f = 0; f < frames; ++f) {
        bar->setValue((f * step) % qMax(1, bar->maximum() + 1));
        clock.start();
        view.viewport()->repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    Frames result;
    for (double t : times)
        result.mean += t / times.size();
    result.worst = *std::max_element(times.begin(), times.end());
    return result;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Project project = makeProject();

    QElapsedTimer clock;
    clock.start();
    const RegisterMap map = buildRegisterMap(project);
    const double mapMs = clock.nsecsElapsed() / 1e6;
    int overlapping = 0;
    for (const MapBlock &b : map.blocks)
        overlapping += b.overlap ? 1 : 0;
    std::printf("rows %d: %lld blocks in %lld strips, %d overlapping\n", kRows, qlonglong(map.blocks.size()),
                qlonglong(map.strips.size()), overlapping);
    std::printf("register map read from the Project list: %.1f ms\n", mapMs);

    clock.start();
    const qsizetype points = pointListRows(project).size();
    std::printf("point list rows (%lld): %.1f ms\n", qlonglong(points), clock.nsecsElapsed() / 1e6);
    clock.start();
    const QByteArray csv = pointListCsv(project, QLatin1Char(';'));
    std::printf("point list CSV: %.1f ms (%lld bytes)\n", clock.nsecsElapsed() / 1e6, qlonglong(csv.size()));

    RegisterMapView view(project);
    view.resize(1200, 420);
    view.show();
    view.rebuild();
    QApplication::processEvents();
    Frames f = scrollFrames(view, 400, 37, false);
    std::printf("map frame scrolling along, %.1f px/register: mean %.2f ms, worst %.2f ms\n", view.scale(), f.mean,
                f.worst);
    f = scrollFrames(view, 100, 12, true);
    std::printf("map frame scrolling across strips: mean %.2f ms, worst %.2f ms\n", f.mean, f.worst);
    view.fitToWidth();
    f = scrollFrames(view, 100, 12, true);
    std::printf("map frame zoomed out to all %d registers (%.4f px/register): mean %.2f ms, worst %.2f ms\n",
                map.highest - map.lowest, view.scale(), f.mean, f.worst);
    view.setScale(1.0);
    f = scrollFrames(view, 200, 301, false);
    std::printf("map frame at 1 px/register: mean %.2f ms, worst %.2f ms\n", f.mean, f.worst);
    return 0;
}
