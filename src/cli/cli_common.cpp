#include "cli_common.h"

#include "model/errors.h"
#include "model/input_file.h"
#include "model/native_file.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool s_stdoutForJson = false;
bool s_jsonPrinted = false;
std::optional<Error> s_lastError;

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

StandardOutputSink::StandardOutputSink()
{
    // What was printed before goes first.
    std::fflush(stdout);
}

void StandardOutputSink::write(QByteArrayView bytes)
{
    constexpr qsizetype kPiece = 64 * 1024;
    if (m_buffer.size() + bytes.size() < kPiece) {
        m_buffer.append(bytes);
        return;
    }
    flush();
    if (bytes.size() >= kPiece)
        writeOut(bytes);
    else
        m_buffer.append(bytes);
}

void StandardOutputSink::flush()
{
    if (m_buffer.isEmpty())
        return;
    writeOut(m_buffer);
    m_buffer.resize(0);
}

void StandardOutputSink::writeOut(QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const size_t n = std::fwrite(bytes.constData() + done, 1, size_t(bytes.size() - done), stdout);
        if (n == 0 || std::fflush(stdout) != 0) {
            m_buffer.clear();
            throw FileError(Error {.message = ErrorMessage::CannotWriteStandardOutput,
                                   .detail = QString::fromLocal8Bit(std::strerror(errno))});
        }
        done += qsizetype(n);
    }
}

QByteArray jsonText(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted; "schema" goes first by hand.
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (!object.contains(QLatin1String("schema")))
        body.replace(0, 2,
                     object.isEmpty() ? QByteArray("{\n    \"schema\": 1\n") : QByteArray("{\n    \"schema\": 1,\n"));
    return body;
}

void printJson(const QJsonObject &object)
{
    s_jsonPrinted = true;
    print(stdout, QString::fromUtf8(jsonText(object)));
}

void markJsonPrinted()
{
    s_jsonPrinted = true;
}

void printJson(const QJsonArray &array)
{
    s_jsonPrinted = true;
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

void reportError(const Error &error)
{
    s_lastError = error;
    printErr(QStringLiteral("korvexctl: ") + error.text());
}

void rememberError(const Error &error)
{
    s_lastError = error;
}

int commandLineError(const QString &text)
{
    reportError(Error {.message = ErrorMessage::CommandLineFault, .detail = text});
    return Exit::Usage;
}

const std::optional<Error> &lastError()
{
    return s_lastError;
}

bool jsonPrinted()
{
    return s_jsonPrinted;
}

QJsonObject errorJson(const Error &error)
{
    const auto kindName = [](ErrorKind kind) {
        switch (kind) {
        case ErrorKind::Data:
            return "data";
        case ErrorKind::File:
            return "file";
        case ErrorKind::Port:
            return "port";
        case ErrorKind::Link:
            return "link";
        case ErrorKind::Usage:
            return "usage";
        case ErrorKind::System:
            break;
        }
        return "system";
    };
    QString message = error.text();
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString code = error.codeText();
    // The line is the error's own or its cause's: a damaged data file names the line in its reason.
    int line = 0;
    for (const Error *e = &error; e && line <= 0; e = e->cause.get())
        line = e->line;
    return {
        {"code", code.isEmpty() ? QJsonValue() : QJsonValue(code.mid(1))},
        {"kind", QLatin1String(kindName(error.kind()))},
        {"message", message},
        {"file", error.file.isEmpty() ? QJsonValue() : QJsonValue(error.file)},
        {"line", line > 0 ? QJsonValue(line) : QJsonValue()},
        {"row", error.rows.isEmpty() ? QJsonValue() : QJsonValue(error.rows.constFirst().row)},
    };
}

void printJsonError(const Error &error, QJsonObject document)
{
    document.insert(QStringLiteral("error"), errorJson(error));
    printJson(document);
}

void printJsonError(const Error &error)
{
    printJsonError(error, QJsonObject());
}

void ConsoleOutlets::showError(const Error &error)
{
    ++m_errors;
    if (!m_firstError)
        m_firstError = error;
    reportError(error);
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

namespace {
QElapsedTimer &startClock()
{
    static QElapsedTimer clock;
    return clock;
}
} // namespace

qint64 msSinceStart()
{
    return startClock().isValid() ? startClock().elapsed() : 0;
}

void keepRawArguments(int argc, char **argv)
{
    startClock().start();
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
    return commandLineError(message + QStringLiteral("\nTry 'korvexctl %1 --help'.").arg(args.value(0)));
}

namespace {
// The positional arguments a usage syntax names, in order: "PROJECT.prj --device NAME FILE.xif
// [--snvt PATH]" names PROJECT.prj and FILE.xif (NAME is the value of --device, the bracketed part is
// optional).
QStringList positionalNames(const QString &syntax)
{
    QStringList names;
    int depth = 0;
    bool optionValue = false;
    for (const QString &word : syntax.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int opened = int(word.count(QLatin1Char('[')));
        const bool required = depth == 0 && opened == 0;
        depth += opened - int(word.count(QLatin1Char(']')));
        if (word.startsWith(QLatin1Char('-'))) {
            optionValue = true;
            continue;
        }
        if (required && !optionValue)
            names << word;
        optionValue = false;
    }
    return names;
}
} // namespace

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
        return commandLineError(unknownOptionsText(parser, args) + QLatin1Char('\n') + tryHelp);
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
        QString problem = QStringLiteral("Too many arguments.");
        if (count < minPositional) {
            const QString missing = positionalNames(syntax).value(count);
            problem = missing.isEmpty() ? QStringLiteral("Missing argument.")
                                        : QStringLiteral("Missing argument %1.").arg(missing);
        }
        return commandLineError(problem + QLatin1Char('\n') + usage + QLatin1Char('\n') + tryHelp);
    }
    // An empty file name is refused here; an empty name of something else (a device) is left to the
    // command's own check.
    const QStringList names = positionalNames(syntax);
    for (qsizetype i = 0; i < count; ++i)
        if (parser.positionalArguments().at(i).isEmpty() && names.value(i).contains(QLatin1Char('.')))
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
                throw FileError(Error {.message = ErrorMessage::ProjectNameNotUtf8, .file = prjPath});
        }
    }
    QString note;
    ProjectFile::open(project, prjPath, &note);
    if (!note.isEmpty())
        printErr(note);
    if (std::optional<Error> fault = project.applyRulesToAll())
        throw ConversionError(std::move(*fault));
}

QByteArray readDataInput(const QString &path, qint64 maxBytes)
{
    if (path != QLatin1String("-"))
        return InputFile::read(path, maxBytes);
    // The data file's bytes as they are: Windows would otherwise turn CR LF into LF and stop at ^Z.
    // Read through the C library, which takes a pipe whose writer has ended as the end of the input
    // on every system (Windows reports it to a direct read as an error).
    NativeFile::setBinary(stdin);
    QByteArray bytes;
    QByteArray piece(1 << 16, Qt::Uninitialized);
    while (bytes.size() <= maxBytes) {
        // A pipe delivers in pieces: wait for each until the writer ends.
        const size_t wanted = size_t(qMin<qint64>(piece.size(), maxBytes + 1 - bytes.size()));
        const size_t got = std::fread(piece.data(), 1, wanted, stdin);
        bytes.append(piece.constData(), qsizetype(got));
        if (got == wanted)
            continue;
        if (std::ferror(stdin))
            throw FileError(Error {.message = ErrorMessage::StandardInputUnreadable,
                                   .detail = QString::fromLocal8Bit(std::strerror(errno))});
        break;
    }
    if (bytes.size() > maxBytes)
        throw FileError(Error {.message = ErrorMessage::StandardInputTooLarge, .count = maxBytes});
    return bytes;
}
