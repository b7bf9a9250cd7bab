// The console side of korvexctl for the dump harness: what a command prints is kept in memory, and
// the command line is taken as given.

#include "cli_capture.h"

#include <QCommandLineParser>

namespace Fuzz {
QStringList CapturedOut;
QStringList CapturedErr;
} // namespace Fuzz

void PrintOut(const QString &text)
{
    Fuzz::CapturedOut.append(text);
}

void PrintErr(const QString &text)
{
    Fuzz::CapturedErr.append(text);
}

std::optional<int> ParseCommand(QCommandLineParser &parser, const QStringList &args, const QString &, const QString &,
                                int, int)
{
    parser.parse(args);
    return std::nullopt;
}
