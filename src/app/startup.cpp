#include "startup.h"

#include "form1.h"
#include "gui_outlets.h"
#include "views/fault.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>

#include <cstdio>
#include <cstring>

namespace {
bool wantsScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}

int writeScreenshots(TForm1 &form, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "korvex-tool: cannot create the folder %s\n", qPrintable(folder));
        return 2;
    }
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    const char *names[] = {"device-list.png", "nv-list.png", "project-list.png"};
    form.show();
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(QLatin1String(names[i]));
        if (!form.grab().save(file)) {
            std::fprintf(stderr, "korvex-tool: cannot write %s\n", qPrintable(file));
            return 2;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
} // namespace

int RefuseWithoutDisplay(int argc, char **argv)
{
    if (wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return 0;
    }
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return 0;
    std::fprintf(stderr, "korvex-tool: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                         "without one use the command-line tool: korvexctl --help\n");
    return 3;
}

int RunKorvexTool(QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configuration tool of the KORVEX LON-Modbus gateway"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open a project at start."),
                                  QStringLiteral("FILE.prj"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Draw each tab into DIR/<tab>.png and end."),
                                        QStringLiteral("DIR"));
    parser.addOption(open);
    parser.addOption(screenshot);
    parser.process(app);

    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);

    TMessageBoxes boxes;
    TFileDialogs dialogs;
    TForm1 form(boxes, dialogs);
    boxes.setOwner(&form);
    dialogs.setOwner(&form);
    if (parser.isSet(open) && RunGuarded([&] { form.openProjectFile(parser.value(open)); }))
        form.showProject();
    if (parser.isSet(screenshot))
        return writeScreenshots(form, parser.value(screenshot));
    form.show();
    return app.exec();
}
