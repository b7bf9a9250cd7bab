// The console side of korvexctl for the dump harness: what a command prints is kept in memory, and
// the command line is taken as given.

#include "cli_capture.h"

#include "model/input_file.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Fuzz {
QStringList CapturedOut;
QStringList CapturedErr;
} // namespace Fuzz

void printOut(const QString &text)
{
    Fuzz::CapturedOut.append(text);
}

void printErr(const QString &text)
{
    Fuzz::CapturedErr.append(text);
}

void reportError(const Error &error)
{
    Fuzz::CapturedErr.append(error.text());
}

void printJson(const QJsonObject &object)
{
    Fuzz::CapturedOut.append(QString::fromUtf8(QJsonDocument(object).toJson()));
}

void printJson(const QJsonArray &array)
{
    Fuzz::CapturedOut.append(QString::fromUtf8(QJsonDocument(array).toJson()));
}

QJsonObject errorJson(const Error &error)
{
    return {{"message", error.text()}};
}

void printJsonError(const Error &error, QJsonObject document)
{
    document.insert(QStringLiteral("error"), errorJson(error));
    printJson(document);
}

std::optional<int> parseCommand(QCommandLineParser &parser, const QStringList &args, const QString &, const QString &,
                                int, int)
{
    parser.parse(args);
    return std::nullopt;
}

QByteArray readDataInput(const QString &path, qint64 maxBytes)
{
    return InputFile::read(path, maxBytes);
}
