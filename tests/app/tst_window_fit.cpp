// The main window on small and scaled screens: it fits them with every panel open, each tool-bar
// action stays within reach, panels give their room back, and the size, place and panels the user
// left it with come back, fitted to the screens there are now. Run at scale 1 and at
// QT_SCALE_FACTOR=2 on two screens of 1024 x 600 and 683 x 384 logical pixels (the latter a
// 1366 x 768 screen at scale 2).
#include "app/application.h"
#include "app/monitor_side.h"
#include "app/traffic_panel.h"
#include "app/window_fit.h"
#include "main_window_fixture.h"
#include "views/find_bar.h"
#include "views/monitor_panel.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"

#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {
const QRect kSmallScreen(0, 0, 1024, 600);
const QSize kScaledScreenSize(683, 384);

// The second screen: beside the first in the window system's pixels, so at twice the scale its
// logical place starts where its pixels do.
QRect scaledScreen()
{
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            return screen->geometry();
    return {};
}

// The window's docked panels, by role name.
QDockWidget *panel(MainWindow &window, const QString &name)
{
    if (name == QLatin1String("problems"))
        return window.mapSide()->problemsPanel();
    if (name == QLatin1String("map"))
        return window.mapSide()->registerMapPanel();
    if (name == QLatin1String("monitor"))
        return window.monitorSide()->panel();
    if (name == QLatin1String("traffic"))
        return window.linkPanel()->trafficPanel();
    return nullptr;
}

const QStringList kPanels {QStringLiteral("problems"), QStringLiteral("map"), QStringLiteral("monitor"),
                           QStringLiteral("traffic")};

QString shownRect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

int titleBar(const QWidget &window)
{
    return window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QSettings userConfig()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korvex-tool"),
                     QStringLiteral("korvex-tool"));
}

// What a state of the window's panels looks like when another window kept it: other panels, one
// of ours floating far away.
QByteArray foreignPanelState()
{
    QMainWindow other;
    auto *problems = new QDockWidget(QStringLiteral("Problems"), &other);
    problems->setObjectName(QStringLiteral("problemsPanel"));
    auto *gone = new QDockWidget(QStringLiteral("Gone"), &other);
    gone->setObjectName(QStringLiteral("panelOfAnOlderWindow"));
    other.setCentralWidget(new QWidget(&other));
    other.addDockWidget(Qt::LeftDockWidgetArea, problems);
    other.addDockWidget(Qt::RightDockWidgetArea, gone);
    problems->setFloating(true);
    problems->setGeometry(40'000, 30'000, 9'000, 7'000);
    return other.saveState(1);
}

QByteArray hugeGeometry()
{
    QWidget far;
    far.setGeometry(50'000, 40'000, 30'000, 20'000);
    return far.saveGeometry();
}
// A main window as the program starts it: the layout the user left restored before it first shows.
struct RestoredWindow
{
    FakeOutlets boxes;
    FakeDialogs dialogs;
    MainWindow window {boxes, dialogs};

    RestoredWindow()
    {
        window.restoreLayout();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the main window was not shown");
        settle();
    }
};
} // namespace

class TstWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void screensAreTheOnesWanted();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void everyToolBarActionIsWithinReach_data();
    void everyToolBarActionIsWithinReach();
    void panelsGiveTheRoomBack_data();
    void panelsGiveTheRoomBack();
    void panelsOpenAsTabsOfOnePlace();
    void placeOnScreens_data();
    void placeOnScreens();
    void layoutComesBack();
    void layoutComesBackFittedToTheScreen();
    void damagedLayoutIsLeftOut_data();
    void damagedLayoutIsLeftOut();
};

void TstWindowFit::init()
{
    // Each case starts without a remembered layout.
    QSettings config = userConfig();
    config.remove(QStringLiteral("Window"));
}

void TstWindowFit::screensAreTheOnesWanted()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kSmallScreen);
    QCOMPARE(scaledScreen().size(), kScaledScreenSize);
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    for (const QScreen *screen : screens)
        QCOMPARE(screen->devicePixelRatio(), scale);
}

void TstWindowFit::windowFitsTheScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<bool>("find");
    for (const auto &[name, screen] : {std::pair {"1024x600", kSmallScreen}, std::pair {"683x384", scaledScreen()}}) {
        QTest::addRow("%s, no panel", name) << screen << QStringList() << false;
        QTest::addRow("%s, find box", name) << screen << QStringList() << true;
        for (const QString &p : kPanels)
            QTest::addRow("%s, %s", name, qPrintable(p)) << screen << QStringList {p} << false;
        QTest::addRow("%s, every panel and the find box", name) << screen << kPanels << true;
    }
}

#ifdef Q_OS_WIN
// The window's smallest width under Windows (measured under Wine): a screen narrower than that is
// not yet fitted there.
constexpr int kWindowsSmallestWidth = 820;
#endif

void TstWindowFit::windowFitsTheScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QStringList, open);
    QFETCH(bool, find);
    FakeOutlets boxes;
    FakeDialogs dialogs;
    MainWindow window(boxes, dialogs);
    // Opened on that screen, then its panels opened as the user opens them.
    window.move(screen.topLeft() + QPoint(10, 10));
    fitWindowToScreen(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &name : open) {
        panel(window, name)->toggleViewAction()->trigger();
        settle();
    }
    if (find)
        window.findBar()->activate();
    settle();
    QCOMPARE(window.screen()->geometry(), screen);
#ifdef Q_OS_WIN
    if (screen.width() < kWindowsSmallestWidth)
        QEXPECT_FAIL("", "under Windows the window is at least 819 px wide (its style's wider fonts and frames)",
                     Abort);
#endif
    QVERIFY2(screen.contains(window.frameGeometry()), qPrintable(shownRect(window.frameGeometry())));
    // At its smallest too, with a title bar.
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(smallest.width() <= screen.width() && smallest.height() + titleBar(window) <= screen.height(),
             qPrintable(QStringLiteral("smallest %1 x %2").arg(smallest.width()).arg(smallest.height())));
}

void TstWindowFit::everyToolBarActionIsWithinReach_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("smallest") << 0;
    QTest::newRow("683, a 1366 screen at scale 2") << 683;
    QTest::newRow("800") << 800;
    QTest::newRow("1024") << 1024;
}

void TstWindowFit::everyToolBarActionIsWithinReach()
{
    QFETCH(int, width);
    MainWindowFixture f;
    f.window.resize(width, f.window.height());
    settle();
    const QRect shown = f.window.rect();
    int overflowing = 0;
    for (const char *name : {"projectToolBar", "linkToolBar"}) {
        auto *tools = f.child<QToolBar>(name);
        const QToolButton *more = tools->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        const QList<QAction *> overflow =
            more->isVisible() && more->menu() ? more->menu()->actions() : QList<QAction *>();
        overflowing += int(overflow.size());
        for (QAction *action : tools->actions()) {
            if (action->isSeparator())
                continue;
            const QWidget *button = tools->widgetForAction(action);
            const bool onTheBar = button && button->isVisible()
                && shown.contains(QRect(button->mapTo(&f.window, QPoint(0, 0)), button->size()));
            QVERIFY2(onTheBar || overflow.contains(action),
                     qPrintable(QStringLiteral("%1: %2 out of reach").arg(QLatin1String(name), action->text())));
        }
        // The overflow button itself is within the window.
        if (more->isVisible())
            QVERIFY(shown.contains(QRect(more->mapTo(&f.window, QPoint(0, 0)), more->size())));
    }
    // The help button and the port list are not given up.
    for (const char *name : {"helpButton", "portCombo"}) {
        const QWidget *w = f.child<QWidget>(name);
        QVERIFY2(w->isVisible() && shown.contains(QRect(w->mapTo(&f.window, QPoint(0, 0)), w->size())), name);
    }
    if (width >= 1024) {
#ifdef Q_OS_WIN
        QEXPECT_FAIL("", "under Windows the tool bars' wider buttons leave some actions to the overflow menu",
                     Continue);
#endif
        QCOMPARE(overflowing, 0);
    }
}

void TstWindowFit::panelsGiveTheRoomBack_data()
{
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<int>("height"); // the window's before; 0: its smallest
    for (const QString &p : kPanels) {
        QTest::addRow("%s", qPrintable(p)) << QStringList {p} << 400;
        QTest::addRow("%s from the smallest window", qPrintable(p)) << QStringList {p} << 0;
    }
    QTest::newRow("monitor, then traffic") << QStringList {QStringLiteral("monitor"), QStringLiteral("traffic")} << 400;
    QTest::newRow("every panel, from the smallest window") << kPanels << 0;
}

void TstWindowFit::panelsGiveTheRoomBack()
{
    QFETCH(QStringList, open);
    QFETCH(int, height);
    MainWindowFixture f;
    f.window.resize(900, height);
    settle();
    const QSize before = f.window.size();
    const int gridHeight = f.grid(0)->height();
    const QRect screen = f.window.screen()->availableGeometry();

    for (const QString &name : open) {
        QDockWidget *p = panel(f.window, name);
        p->toggleViewAction()->trigger();
        settle();
        QVERIFY(!p->isHidden());
        // Its room below the tabs: the window grew by it, no further than the screen.
        QVERIFY(f.window.height() > before.height() || f.window.frameGeometry().bottom() >= screen.bottom());
        QVERIFY(f.window.frameGeometry().bottom() <= screen.bottom());
        QVERIFY(p->height() > 0);
    }
    for (const QString &name : open) {
        panel(f.window, name)->toggleViewAction()->trigger();
        settle();
    }
    QTRY_COMPARE(f.window.size(), before);
    QTRY_COMPARE(f.grid(0)->height(), gridHeight);
}

void TstWindowFit::panelsOpenAsTabsOfOnePlace()
{
    MainWindowFixture f;
    f.window.resize(900, 450);
    for (const QString &name : kPanels)
        panel(f.window, name)->show();
    settle();
    // One place below the tabs: the panels are tabs of it, the last opened in front.
    for (const QString &name : kPanels)
        QCOMPARE(f.window.tabifiedDockWidgets(panel(f.window, name)).size(), kPanels.size() - 1);
    // F8 shows the monitor in front of the others.
    panel(f.window, QStringLiteral("monitor"))->hide();
    settle();
    QTest::keyClick(&f.window, Qt::Key_F8);
    settle();
    QDockWidget *monitor = panel(f.window, QStringLiteral("monitor"));
    QVERIFY(monitor->isVisible());
    QVERIFY(f.window.rect().contains(QRect(monitor->mapTo(&f.window, QPoint(0, 0)), monitor->size())));
}

void TstWindowFit::placeOnScreens_data()
{
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("placed");
    const int bar = 20;
    // Two screens side by side, the first the primary one, the second with a panel at its top.
    QTest::newRow("within the screen: as it is") << QRect(100, 100, 800, 400) << QRect(100, 100, 800, 400);
    QTest::newRow("title bar above the screen: moved down") << QRect(100, 5, 800, 400) << QRect(100, bar, 800, 400);
    QTest::newRow("past the right edge: moved left") << QRect(600, 100, 800, 400) << QRect(224, 100, 800, 400);
    QTest::newRow("larger than the screen: the screen's size")
        << QRect(0, 0, 1920, 1080) << QRect(0, bar, 1024, 600 - bar);
    QTest::newRow("on the second screen: stays there") << QRect(1100, 100, 500, 200) << QRect(1100, 100, 500, 200);
    QTest::newRow("on the second screen under its panel: moved down")
        << QRect(1100, 10, 500, 200) << QRect(1100, 30 + bar, 500, 200);
    QTest::newRow("too large for the second screen: shrunk within it")
        << QRect(1030, 40, 1000, 600) << QRect(1024, 30 + bar, 683, 354 - bar);
    QTest::newRow("on a screen there is no more: on the primary one")
        << QRect(3000, 200, 800, 400) << QRect(224, 200, 800, 400);
    QTest::newRow("far off with a huge size: the primary screen")
        << QRect(-90'000, -90'000, 100'000, 100'000) << QRect(0, bar, 1024, 600 - bar);
}

void TstWindowFit::placeOnScreens()
{
    QFETCH(QRect, client);
    QFETCH(QRect, placed);
    const QList<QRect> screens {QRect(0, 0, 1024, 600), QRect(1024, 30, 683, 354)};
    QCOMPARE(::placeOnScreens(client, screens, QMargins(0, 20, 0, 0)), placed);
    QCOMPARE(::placeOnScreens(client, {}, QMargins(0, 20, 0, 0)), client);
    // With borders at the sides and below too, the frame is what fits.
    const QMargins frame(3, 20, 3, 3);
    const QRect framed = ::placeOnScreens(client, screens, frame).marginsAdded(frame);
    QVERIFY(std::any_of(screens.cbegin(), screens.cend(), [&](const QRect &s) { return s.contains(framed); }));
}

void TstWindowFit::layoutComesBack()
{
    QRect geometry(60, 40, 700, 300);
    {
        MainWindowFixture f;
        f.window.setGeometry(geometry);
        QTest::mouseClick(f.child<QToolButton>("trafficButton"), Qt::LeftButton);
        settle();
        geometry = f.window.geometry();
        QVERIFY(f.window.close());
    }
    RestoredWindow f;
    QCOMPARE(f.window.geometry(), geometry);
    QVERIFY(panel(f.window, QStringLiteral("traffic"))->isVisible());
    for (const QString &name : {QStringLiteral("problems"), QStringLiteral("map"), QStringLiteral("monitor")})
        QVERIFY(panel(f.window, name)->isHidden());
    // The tool button shows the panel open, and closing it from there gives its room to the grids.
    auto *button = requiredChild<QToolButton>(&f.window, "trafficButton");
    QVERIFY(button->isChecked());
    const int gridHeight = f.window.grid(0)->height();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    QVERIFY(panel(f.window, QStringLiteral("traffic"))->isHidden());
    QCOMPARE(f.window.geometry(), geometry);
    QTRY_VERIFY(f.window.grid(0)->height() > gridHeight);
}

void TstWindowFit::layoutComesBackFittedToTheScreen()
{
    // Kept on a large screen: it comes back within the small one.
    {
        MainWindowFixture f;
        f.window.setMinimumSize(0, 0);
        f.window.setGeometry(0, 0, 1920, 1080);
        QSettings config = userConfig();
        saveWindowLayout(f.window, config);
    }
    RestoredWindow f;
    QVERIFY2(kSmallScreen.contains(f.window.frameGeometry()), qPrintable(shownRect(f.window.frameGeometry())));
    QVERIFY(f.window.width() >= 1000);
}

void TstWindowFit::damagedLayoutIsLeftOut_data()
{
    QTest::addColumn<QVariant>("geometry");
    QTest::addColumn<QVariant>("panels");
    QTest::newRow("garbage bytes") << QVariant(QByteArray("\x01\xd9\xd0\xcb\x00\x03garbage", 13))
                                   << QVariant(QByteArray("\x00\x00\x00\xff\xff\xff\xff\x7f", 8));
    QTest::newRow("text instead of bytes")
        << QVariant(QStringLiteral("800x600+0+0")) << QVariant(QStringLiteral("monitor"));
    QTest::newRow("a huge window far away") << QVariant(hugeGeometry()) << QVariant();
    QTest::newRow("panels of an older window") << QVariant() << QVariant(foreignPanelState());
    QMainWindow other;
    QTest::newRow("panels of another layout version") << QVariant() << QVariant(other.saveState(7));
}

void TstWindowFit::damagedLayoutIsLeftOut()
{
    QFETCH(QVariant, geometry);
    QFETCH(QVariant, panels);
    {
        QSettings config = userConfig();
        if (geometry.isValid())
            config.setValue(QStringLiteral("Window/Geometry"), geometry);
        if (panels.isValid())
            config.setValue(QStringLiteral("Window/Panels"), panels);
    }
    RestoredWindow f;
    // The window is whole on the screen, its panels where this window puts them.
    const QRect screen = f.window.screen()->availableGeometry();
    QVERIFY2(screen.contains(f.window.frameGeometry()), qPrintable(shownRect(f.window.frameGeometry())));
    for (const QString &name : kPanels) {
        QDockWidget *p = panel(f.window, name);
        QVERIFY(p->isFloating() ? screen.intersects(p->geometry())
                                : f.window.dockWidgetArea(p) != Qt::NoDockWidgetArea);
    }
    QCOMPARE(f.window.findChildren<QDockWidget *>().size(), kPanels.size());
    // It still works: a panel opens.
    QTest::keyClick(&f.window, Qt::Key_F8);
    settle();
    QVERIFY(panel(f.window, QStringLiteral("monitor"))->isVisible());
}

// Two screens side by side, of 1024 x 600 and 683 x 384 logical pixels at whatever scale the test
// runs (QT_SCALE_FACTOR), set before the application starts; the first is the primary one.
int main(int argc, char **argv)
{
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    auto screen = [scale](const char *name, const QRect &r) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96,
                              "logicalBaseDpi": 96, "dpr": 1})")
            .arg(QLatin1String(name))
            .arg(qRound(r.x() * scale))
            .arg(qRound(r.y() * scale))
            .arg(qRound(r.width() * scale))
            .arg(qRound(r.height() * scale));
    };
    const QString config = QStringLiteral("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(QStringLiteral(R"({"screens": [%1, %2]})")
                   .arg(screen("first", kSmallScreen), screen("second", QRect(QPoint(1024, 0), kScaledScreenSize)))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    useProgramFont();
    TstWindowFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_fit.moc"
