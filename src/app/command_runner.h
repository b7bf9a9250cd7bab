#pragma once

#include <QString>

#include <functional>

// How a part of the main window runs what the user asked for. Every command ends the same way:
// a fault it raised is shown once, the views follow what it changed, and its changes become one
// undoable step, named by the command or made up from what changed.
class ICommandRunner
{
public:
    virtual ~ICommandRunner() = default;

    virtual void runCommand(const std::function<void()> &command) = 0;
    // The name of the step the running command makes.
    virtual void nameStep(const QString &name) = 0;
    // What changed since the last step becomes a step now (a change made outside a command: a
    // typed setting, a cell's editor closing).
    virtual void commitStep() = 0;
    // A typing session ended (a cell's editor closed): the next change, even of the same cell, is
    // a step of its own.
    virtual void closeStep() = 0;
};
