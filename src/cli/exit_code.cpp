// How a command that ended with an error exits: by the error's kind, never by its text.
#include "cli_common.h"

int exitCodeOf(const Error &error)
{
    switch (error.kind()) {
    case ErrorKind::File:
    case ErrorKind::Port:
        return Exit::File;
    case ErrorKind::Data:
    case ErrorKind::Link:
    case ErrorKind::Usage:
    case ErrorKind::System:
        break;
    }
    return Exit::Failed;
}

int exitWith(const Error &error)
{
    reportError(error);
    return exitCodeOf(error);
}
