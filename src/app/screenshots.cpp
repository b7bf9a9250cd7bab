/*
 * Drives a real MainWindow with no user to write PNG pictures into a folder. ConsoleBoxes answers
 * message boxes on standard error and counts errors, ScriptedDialogs answers file dialogs from a
 * queue, and waitFor pumps the event loop until a condition holds or time runs out. runScreenshots
 * opens the optional project and draws the three tabs; when ports are given it adds the New Device
 * Wizard and a download caught half way, and it ends with the Problems panel and register map
 * after putting faults into the project. Each written picture's path goes to standard output, each
 * failure to standard error, and the run returns 0 or 2.
 */
#include "screenshots.h"

#include "link_panel.h"
#include "main_window.h"
#include "map_side.h"
#include "project_files.h"
#include "dialogs/new_device_wizard.h"
#include "gui_outlets.h"
#include "link/gateway_link.h"
#include "traffic_panel.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// No one is there to answer a box: messages go to standard error, warnings are answered OK.
class ConsoleBoxes : public IMessageOutlets
{
public:
    void showError(const Error &error) override
    {
        // Callers compare this count before and after an action to tell whether it failed; CRLF
        // becomes a space so each message stays on one line.
        ++errors;
        std::fprintf(stderr, "korvex-tool: %s\n",
                     qPrintable(error.text().replace(QLatin1String("\r\n"), QLatin1String(" "))));
    }
    bool askWarning(const QString &text) override
    {
        std::fprintf(stderr, "korvex-tool: %s (OK)\n",
                     qPrintable(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
        // Every warning is answered OK, so the action asking goes on.
        return true;
    }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
    int errors = 0;
};

// The file dialogs answer what the run has queued; nothing queued is Cancel.
class ScriptedDialogs : public FileDialogs
{
public:
    QString openFileName(const FileDialogRequest &) override { return next(); }
    QString saveFileName(const FileDialogRequest &) override { return next(); }
    QStringList answers;

private:
    // Answers are used in the order queued, one per dialog; an empty queue gives an empty string,
    // which the callers take as Cancel.
    QString next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before the clock, so one already true returns true at once; false
    // comes only when more than timeoutMs passed with the condition still false.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // WaitForMoreEvents lets this sleep until an event arrives, for at most 20 ms, instead of
        // spinning.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool save(const QPixmap &picture, const QString &folder, const char *name)
{
    // QPixmap::save picks the image format from the file's suffix.
    const QString file = QDir(folder).filePath(QLatin1String(name));
    if (!picture.save(file)) {
        std::fprintf(stderr, "korvex-tool: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The main window with a tool window drawn over it where it stands, in a plain frame with its
// caption (the off-screen platform draws no window frames).
QPixmap withToolWindow(QWidget &main, QWidget &tool)
{
    QPixmap picture = main.grab();
    // Caption height is the font's line height plus 8: a 14-pixel font gives 22, so the frame
    // starts 23 pixels above the tool window.
    const int caption = tool.fontMetrics().height() + 8;
    // The tool window's offset from the main window's corner, where its picture is drawn onto the
    // main window's grab.
    const QPoint at = tool.geometry().topLeft() - main.geometry().topLeft();
    const QRect frame(at.x() - 1, at.y() - caption - 1, tool.width() + 2, tool.height() + caption + 2);
    QPainter g(&picture);
    // The shadow is a translucent copy of the frame moved 3 pixels right and down, painted first
    // so the frame covers most of it.
    g.fillRect(frame.adjusted(3, 3, 3, 3), QColor(0, 0, 0, 60));
    g.fillRect(frame, QColor(70, 80, 95));
    QFont font = tool.font();
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(QRect(frame.left() + 8, frame.top() + 1, frame.width() - 16, caption), Qt::AlignVCenter | Qt::AlignLeft,
               tool.windowTitle());
    g.drawPixmap(at, tool.grab());
    g.end();
    return picture;
}

bool tabShots(MainWindow &window, const QString &folder)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    if (!tabs) {
        std::fprintf(stderr, "korvex-tool: the main window has no tabs to draw\n");
        return false;
    }
    const char *names[] = {"device-list.png", "nv-list.png", "project-list.png"};
    // The first three tabs are drawn in the order of names; events are processed after each switch
    // so the new tab is laid out and painted before the grab.
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        if (!save(window.grab(), folder, names[i]))
            return false;
    }
    tabs->setCurrentIndex(0);
    return true;
}

bool wizardShot(MainWindow &window, ConsoleBoxes &boxes, const QString &folder)
{
    window.grid(0)->setCurrentCell(1, 1);
    // The error count is taken before Discover: the wait ends either on the visible wizard or on a
    // new error, and a new error fails the run.
    const int errors = boxes.errors;
    window.linkPanel()->discoverDevice();
    if (!waitFor([&] { return window.linkPanel()->newDeviceWizard()->isVisible() || boxes.errors > errors; }, 20000)
        || boxes.errors > errors) {
        std::fprintf(stderr, "korvex-tool: Discover did not reach the New Device Wizard\n");
        return false;
    }
    QApplication::processEvents();
    const bool saved = save(withToolWindow(window, *window.linkPanel()->newDeviceWizard()), folder, "wizard.png");
    window.linkPanel()->newDeviceWizard()->cancel();
    return saved;
}

bool downloadShot(MainWindow &window, ScriptedDialogs &dialogs, ConsoleBoxes &boxes, const QString &folder)
{
    QTemporaryDir work;
    const QString project = work.filePath(QStringLiteral("example.prj"));
    // The save dialog of compileProject is answered with the project path; the data file is then
    // looked for beside it under the same base name.
    dialogs.answers = {project};
    const int errors = boxes.errors;
    runGuarded([&] { window.mapSide()->compileProject(); });
    const QString dataFile = work.filePath(QStringLiteral("example.dat"));
    if (boxes.errors > errors || !QFileInfo::exists(dataFile)) {
        std::fprintf(stderr, "korvex-tool: the project did not compile into a data file\n");
        return false;
    }

    auto *traffic = window.findChild<QToolButton *>(QStringLiteral("trafficButton"));
    if (!traffic) {
        std::fprintf(stderr, "korvex-tool: the main window has no serial traffic button\n");
        return false;
    }
    traffic->click();
    // The window grows to 220 pixels above its minimum height, leaving room for the serial traffic
    // panel just opened.
    window.resize(window.width(), window.minimumSizeHint().height() + 220);
    QApplication::processEvents();

    // The picture is taken half way, once the window has drawn the line just acknowledged.
    bool taken = false;
    bool saved = false;
    QProgressBar *progress = window.linkPanel()->downloadProgress();
    const auto connection = QObject::connect(progress, &QProgressBar::valueChanged, &window, [&](int value) {
        // The picture is taken once, at the first value reaching half the maximum: a maximum of 40
        // triggers at 20; a maximum under 2 never triggers.
        if (taken || progress->maximum() < 2 || value < progress->maximum() / 2)
            return;
        taken = true;
        // The grab is queued to the event loop so it runs after this valueChanged handler returns,
        // with the traffic panel caught up first.
        QTimer::singleShot(0, &window, [&] {
            window.linkPanel()->trafficPanel()->catchUp();
            QApplication::processEvents();
            saved = save(window.grab(), folder, "download.png");
        });
    });
    dialogs.answers = {dataFile};
    window.linkPanel()->loadCfg();
    // The download counts as ended when the picture was taken, the link is idle and the data file
    // is closed, within 30 seconds.
    const bool ended = waitFor(
        [&] { return taken && window.linkPanel()->link().isIdle() && !window.linkPanel()->link().dataFileOpen(); },
        30000);
    QObject::disconnect(connection);
    // Events processed after disconnecting let a grab still queued run before saved is read.
    QApplication::processEvents();
    if (!ended || !taken || boxes.errors > errors) {
        std::fprintf(stderr, "korvex-tool: the download to the gateway did not run to its end\n");
        return false;
    }
    return saved;
}

// The Problems panel and the register map, over the project with a few faults an engineer might
// type: an address that lands on the next row's register, a 32-bit value given one register too
// few, an address forgotten.
bool problemShots(MainWindow &window, const QString &folder)
{
    ProjectTable &list = window.project().projectList;
    // Writes the Address cell of the first row with that NV name; a name not in the list changes
    // nothing.
    auto setAddress = [&list](const char *nvName, const QString &address) {
        if (const QList<int> rows = list.findRows(PrjCol::NvName, QLatin1String(nvName)); !rows.isEmpty())
            list.setCell(PrjCol::Address, rows.constFirst(), address);
    };
    setAddress("nvoSpaceTemp", QStringLiteral("1"));
    setAddress("nvoValveFeedback", QStringLiteral("13"));
    setAddress("nvoTrim", QString());
    window.showProject();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
    if (tabs)
        tabs->setCurrentIndex(2);
    // The check runs on the faulty list with the Project list tab current, then the register map
    // is shown and the window made 300 pixels above its minimum height.
    runGuarded([&] { window.mapSide()->checkProject(); });
    window.mapSide()->registerMapPanel()->show();
    window.resize(window.width(), window.minimumSizeHint().height() + 300);
    QApplication::processEvents();
    if (const QList<int> rows = list.findRows(PrjCol::NvName, QStringLiteral("nvoSpaceTemp")); !rows.isEmpty())
        window.grid(2)->setCurrentCell(1, rows.constFirst());
    QApplication::processEvents();
    if (!save(window.grab(), folder, "problems.png"))
        return false;
    // The map alone, the width of the window.
    window.mapSide()->problemsPanel()->hide();
    QApplication::processEvents();
    return save(window.mapSide()->registerMapPanel()->grab(), folder, "register-map.png");
}

} // namespace

int runScreenshots(const QString &folder, const QString &project, const QStringList &ports)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "korvex-tool: cannot create the folder %s\n", qPrintable(folder));
        return 2;
    }
    ConsoleBoxes boxes;
    ScriptedDialogs dialogs;
    MainWindow window(boxes, dialogs);
    // The project is shown only when a path was given and runGuarded reports that opening it
    // succeeded.
    if (!project.isEmpty() && runGuarded([&] { window.projectFiles()->openProjectFile(project); }))
        window.showProject();
    window.linkPanel()->addPortPaths(ports);
    window.show();
    if (!tabShots(window, folder))
        return 2;
    // The download picture is attempted only when the wizard picture succeeded; without ports both
    // are skipped.
    if (!ports.isEmpty() && (!wizardShot(window, boxes, folder) || !downloadShot(window, dialogs, boxes, folder)))
        return 2;
    // Last, since it puts faults into the project (which is not saved).
    return problemShots(window, folder) ? 0 : 2;
}
