/*
 * Names the Qt application and its desktop file, sets an 11-pixel application font when called,
 * and sends every event delivery through runGuarded.
 */
#include "application.h"

#include "views/fault.h"

#include <QFont>

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("korvex-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    // No display name: the window system would append it to every window title.
}

void useProgramFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    nameTheProgram();
    setDesktopFileName(QStringLiteral("korvex-tool"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // handled is set only when QApplication::notify returns, so it stays false if that call does
    // not finish.
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
