/*
 * Rebuilds the parser's unknown-option message with each option's dashes restored, using the raw
 * arguments to tell "-x" from "--x".
 */
#include "model/command_line.h"

#include <QCommandLineParser>

QString unknownOptionsText(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    QStringList quoted;
    for (const QString &name : unknown) {
        // The parser keeps only the name: "-x" and "--x" both give "x".
        const bool longForm = name.size() > 1 || arguments.contains(QStringLiteral("--") + name);
        quoted << QStringLiteral("'%1%2'").arg(longForm ? QStringLiteral("--") : QStringLiteral("-"), name);
    }
    return (unknown.size() == 1 ? QStringLiteral("Unknown option %1.") : QStringLiteral("Unknown options: %1."))
        .arg(quoted.join(QStringLiteral(", ")));
}
