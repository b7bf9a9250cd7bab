#pragma once

#include "model/error.h"

#include <QString>

#include <functional>

// The one place where a fault that no command handles is shown to the user. The main window
// installs a handler (its error box); without one the fault's text goes to the log.
using FaultHandler = std::function<void(const Error &fault)>;
void setFaultHandler(FaultHandler handler);
void showFault(const Error &fault);

// Runs one command of a window. An KorvexError or std::exception escaping it ends the command,
// is shown through showFault, and the program goes on. Returns false when the command ended so.
bool runGuarded(const std::function<void()> &command);
