#pragma once

#include <QApplication>

// The program's name and version, as --version and the window system see them.
void nameTheProgram();
// The window's font: the platform's at the size the window's layout was made for.
void useProgramFont();

// The application: a fault that escapes every command's own handling is shown by the one
// top-level fault display (views/fault.h), and the program goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
