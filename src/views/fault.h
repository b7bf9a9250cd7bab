#pragma once

#include <QString>

#include <functional>

// The one place where a fault that no command handles is shown to the user. The main window
// installs a handler (its error box); without one the fault goes to the log.
using FaultHandler = std::function<void(const QString &message)>;
void setFaultHandler(FaultHandler handler);
void showFault(const QString &message);

// Runs one command of a window. An KorvexError or std::exception escaping it ends the command,
// is shown through showFault, and the program goes on. Returns false when the command ended so.
bool runGuarded(const std::function<void()> &command);
