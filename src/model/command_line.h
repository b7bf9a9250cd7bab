#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The parser's message for an unknown option ("Unknown option 'x'.") names it without its
// dashes; the programs quote it as it was typed. Returns the parser's own error text when the
// command line failed for another reason, else "Unknown option '--x'." ("Unknown options:
// '--x', '-y'." for several). The three programs share this text.
QString unknownOptionsText(const QCommandLineParser &parser, const QStringList &arguments);
