#include "cli_common.h"

#include "model/errors.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringDecoder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
bool s_stdoutForJson = false;

void print(FILE *stream, const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!plain.endsWith(QLatin1Char('\n')))
        plain += QLatin1Char('\n');
    const QByteArray bytes = plain.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void printJson(const QJsonObject &object)
{
    print(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void printJson(const QJsonArray &array)
{
    print(stdout, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
}

void reserveStdoutForJson()
{
    s_stdoutForJson = true;
}

void printOut(const QString &text)
{
    print(s_stdoutForJson ? stderr : stdout, text);
}

void printErr(const QString &text)
{
    print(stderr, text);
}

void ConsoleOutlets::showError(const Error &error)
{
    ++m_errors;
    if (!m_firstError)
        m_firstError = error;
    printErr(error.text());
}

bool ConsoleOutlets::askWarning(const QString &text)
{
    printErr(text);
    printErr(m_acceptWarnings ? QStringLiteral("(accepted)") : QStringLiteral("(refused)"));
    return m_acceptWarnings;
}

void ConsoleOutlets::showInformation(const QString &text)
{
    printOut(text);
}

void ConsoleOutlets::setStatusText(const QString &text)
{
    printOut(text);
}

void DeferredConsoleOutlets::flush()
{
    for (const QString &text : std::exchange(m_held, {}))
        printOut(text);
}

namespace {
QList<QByteArray> &rawArguments()
{
    static QList<QByteArray> arguments;
    return arguments;
}
} // namespace

void keepRawArguments(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Windows hands the command line over as UTF-16 text, whole in arguments(); argv holds it in the
    // ANSI code page, which loses what that cannot write.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#else
    for (int i = 1; i < argc; ++i)
        rawArguments().append(QByteArray(argv[i]));
#endif
}

QByteArray rawOptionValue(const char *shortName, const char *longName)
{
    const QByteArray shortOption = QByteArray("-") + shortName;
    const QByteArray longOption = QByteArray("--") + longName;
    const QList<QByteArray> &args = rawArguments();
    QByteArray value;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray &a = args[i];
        if (a == "--")
            break;
        if ((a == shortOption || a == longOption) && i + 1 < args.size())
            value = args[++i];
        else if (a.startsWith(longOption + '='))
            value = a.mid(longOption.size() + 1);
        else if (a.startsWith(shortOption) && !a.startsWith("--") && a.size() > shortOption.size())
            value = a.mid(shortOption.size());
    }
    return value;
}

int usageError(const QStringList &args, const QString &message)
{
    printErr(message + QStringLiteral("\nTry 'korvexctl %1 --help'.").arg(args.value(0)));
    return Exit::Usage;
}

std::optional<int> parseCommand(QCommandLineParser &parser, const QStringList &args, const QString &syntax,
                                const QString &description, int minPositional, int maxPositional)
{
    const QString name = args.value(0);
    const QString usage = QStringLiteral("Usage: korvexctl %1 [-h] %2").arg(name, syntax);
    const QString tryHelp = QStringLiteral("Try 'korvexctl %1 --help'.").arg(name);
    parser.setApplicationDescription(description);
    const QCommandLineOption help(QStringList {"h", "help"}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    if (!parser.parse(args)) {
        printErr(unknownOptionsText(parser, args) + QLatin1Char('\n') + tryHelp);
        return Exit::Usage;
    }
    if (parser.isSet(help)) {
        // The parser's own usage line names the executable but not the subcommand.
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        lines[0] = usage;
        printOut(lines.join(QLatin1Char('\n')));
        return Exit::Ok;
    }
    const qsizetype count = parser.positionalArguments().size();
    if (count < minPositional || count > maxPositional) {
        printErr((count < minPositional ? QStringLiteral("Missing argument.") : QStringLiteral("Too many arguments."))
                 + QLatin1Char('\n') + usage + QLatin1Char('\n') + tryHelp);
        return Exit::Usage;
    }
    if (parser.positionalArguments().contains(QString()))
        return usageError(args, QStringLiteral("A file name is empty.\n") + usage);
    return std::nullopt;
}

void openProjectAsShown(Project &project, const QString &prjPath)
{
    // A name that is not UTF-8 text reaches the tool changed (its bad bytes become U+FFFD): say so
    // rather than report a file that does not exist.
    if (prjPath.contains(QChar(QChar::ReplacementCharacter)) && !QFileInfo::exists(prjPath)) {
        for (const QByteArray &raw : rawArguments()) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8.decode(raw);
            if (utf8.hasError() && decoded == prjPath)
                throw FileError(QStringLiteral("Cannot open the project \"%1\": its name is not UTF-8 text, and the "
                                               "tool needs UTF-8 names for the project's files. Rename it.")
                                    .arg(prjPath));
        }
    }
    QString note;
    ProjectFile::open(project, prjPath, &note);
    if (!note.isEmpty())
        printErr(note);
    if (std::optional<Error> fault = project.applyRulesToAll())
        throw ConversionError(std::move(*fault));
}
