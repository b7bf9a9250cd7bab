#pragma once

#include "model/command_line.h"

#include "model/byte_sink.h"
#include "model/outlets.h"

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;
class Project;

struct Error;
class QJsonObject;
class QJsonArray;

// Prints one JSON document (--json) on stdout, indented, ending with a line break. An object gets
// "schema": 1 first, the version of the documents' layout.
void printJson(const QJsonObject &object);
void printJson(const QJsonArray &array);
// The bytes printJson prints for object.
QByteArray jsonText(const QJsonObject &object);
// Says that a JSON document went to stdout by another way than printJson.
void markJsonPrinted();
// From now on printOut writes to stderr: stdout holds the JSON document alone, whatever the
// command reports on its way (status texts, "saved successfully").
void reserveStdoutForJson();
// Whether a JSON document was printed (main prints the error document when none was).
bool jsonPrinted();
// The document of a command that ended in an error: {"schema": 1, "error": {code, kind, message, file,
// line, row}} with the fields of document (a command's own fields, empty for the error), all made
// from the Error value: code "E03" or null, kind one of data, file, port, link, usage, system,
// message its text, file, line and row null where the error names none.
void printJsonError(const Error &error, QJsonObject document);
// The error object of such a document.
QJsonObject errorJson(const Error &error);
void printJsonError(const Error &error);
// The error a command reported last (reportError), for the error document of main.
const std::optional<Error> &lastError();

// Standard output as a sink for a large output (a dump, a point list): the bytes are held in pieces
// of 64 KiB and written whole; a write that fails throws FileError (CannotWriteStandardOutput).
// flush() writes what is held; the destructor drops it.
class StandardOutputSink : public IByteSink
{
public:
    StandardOutputSink();
    void write(QByteArrayView bytes) override;
    void flush();

private:
    void writeOut(QByteArrayView bytes);
    QByteArray m_buffer;
};

// Exit codes of korvexctl.
namespace Exit {
constexpr int Ok = 0;
constexpr int Failed = 1; // a check failed, a cell is not a number, the gateway refused ...
constexpr int File = 2;   // a file or the serial port could not be used
constexpr int Usage = 64; // bad command line
} // namespace Exit

// The exit code of a command that ended with error, by its kind: File for ErrorKind::File and
// ErrorKind::Port, Failed for the others.
int exitCodeOf(const Error &error);
// Reports the error (reportError) and returns its exit code.
int exitWith(const Error &error);

// One subcommand: korvexctl <name> ... runs run(args), args[0] being the name itself.
struct CliCommand
{
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

// Texts for the console: the system's "\r\n" line breaks become plain "\n".
void printOut(const QString &text);
void printErr(const QString &text);
// An error's text on stderr, its first line starting with "korvexctl: " as every error of the program
// does; the error is kept as lastError().
void reportError(const Error &error);
// Keeps error as lastError() without printing it: a fault already said in other words.
void rememberError(const Error &error);
// A fault of the command line (ErrorMessage::CommandLineFault) reported; returns Exit::Usage.
int commandLineError(const QString &text);

// Message outlets on a console: errors and warnings on stderr, the rest on stdout. A warning is
// answered with acceptWarnings (a script cannot press OK).
class ConsoleOutlets : public IMessageOutlets
{
public:
    explicit ConsoleOutlets(bool acceptWarnings = false)
        : m_acceptWarnings(acceptWarnings)
    { }

    void showError(const Error &error) override;
    bool askWarning(const QString &text) override;
    void showInformation(const QString &text) override;
    void setStatusText(const QString &text) override;

    int errorCount() const { return m_errors; }
    // The first error shown, for the exit code.
    const std::optional<Error> &firstError() const { return m_firstError; }

private:
    bool m_acceptWarnings;
    int m_errors = 0;
    std::optional<Error> m_firstError;
};

// Console outlets that hold back what reports success (status texts, information) until Flush():
// a command that saves afterwards says "done" only once the save has succeeded.
class DeferredConsoleOutlets : public ConsoleOutlets
{
public:
    using ConsoleOutlets::ConsoleOutlets;
    void showInformation(const QString &text) override { m_held << text; }
    void setStatusText(const QString &text) override { m_held << text; }
    void hold(const QString &text) { m_held << text; }
    // Prints what was held back, on stdout.
    void flush();

private:
    QStringList m_held;
};

// The bytes of an input data file: "-" reads standard input to its end (more than maxBytes is refused,
// exit 2), any other path as InputFile::read does. Throws FileError.
QByteArray readDataInput(const QString &path, qint64 maxBytes);

// Milliseconds since korvexctl started (keepRawArguments starts the clock): --trace stamps its lines.
qint64 msSinceStart();

// The command line as the bytes the shell gave: arguments() holds them decoded as UTF-8, which
// changes a file name that is not UTF-8 text. keepRawArguments is called first thing in main. On
// Windows there are none (the command line is text): rawOptionValue is empty there.
void keepRawArguments(int argc, char **argv);
// The bytes of the value of an option (-o VALUE, -oVALUE, --output VALUE, --output=VALUE) as given,
// or empty when it is not there.
QByteArray rawOptionValue(const char *shortName, const char *longName);

// Reports message with the usage hint of the subcommand args[0] (commandLineError), returns Exit::Usage.
int usageError(const QStringList &args, const QString &message);

// Parses a subcommand's arguments with --help added. syntax follows the name in the usage line
// ("[options] PROJECT.prj"). Returns the exit code when the command is done here: Ok after --help,
// Usage (message on stderr) for unknown options, a positional count outside min..max or an empty
// positional argument (an empty file name).
// nullopt: go on.
std::optional<int> parseCommand(QCommandLineParser &parser, const QStringList &args, const QString &syntax,
                                const QString &description, int minPositional, int maxPositional);

// Opens a project as the window shows it: the views' rules ("Access", "Registers") applied to every
// row. Throws FileError, and ConversionError when a row's "NV Size" is not a number.
void openProjectAsShown(Project &project, const QString &prjPath);
