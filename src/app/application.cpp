#include "application.h"

#include "views/fault.h"

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvex-tool"));
    setApplicationDisplayName(QStringLiteral("KORVEX Tool"));
    setApplicationVersion(QStringLiteral("1.2"));
    setDesktopFileName(QStringLiteral("korvex-tool"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
