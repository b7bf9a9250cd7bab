#pragma once

#include "model/byte_sink.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

class QJsonValue;

// A JSON document written as it is made, laid out byte for byte as QJsonDocument::toJson(Indented)
// lays out the same tree: four spaces a level, ", " never used, an empty container as its two
// brackets on two lines, the document ending with a line break. Strings are UTF-8 with the escapes
// QJsonDocument uses (\" \\ \b \f \n \r \t, \u00xx for the other control characters, \udxxx for a
// surrogate without its pair; "/" and DEL as they are); numbers as QJsonValue keeps and writes them.
// The caller gives an object's keys in the order QJsonObject keeps them (sorted), which the writer
// does not check. The text goes to the sink in pieces of about kPiece bytes; flush() passes on the
// rest.
class JsonWriter
{
public:
    static constexpr qsizetype kPiece = 32 * 1024;

    explicit JsonWriter(IByteSink &sink);

    void beginObject();
    void beginArray();
    // Closes the innermost object or array; closing the outermost ends the document.
    void end();

    // The next member's key, in an object; its value follows.
    void key(QStringView name);
    void key(QLatin1StringView name);

    void string(QStringView text);
    void string(QLatin1StringView text);
    void integer(qint64 value);
    // As QJsonValue(double) keeps it: an integral value up to 2^53 as that integer, the others in
    // the shortest form that reads back the same double, a value that is not finite as null.
    void number(double value);
    void boolean(bool value);
    void null();
    // Any value, an object's members in QJsonObject's order.
    void value(const QJsonValue &value);

    void flush();

private:
    // The line break, indent and comma an array's element or an object's member starts with.
    void startItem();
    void indent();
    void passOnWhenFull();

    struct Level
    {
        char closer;
        bool filled = false; // holds an item yet
    };

    IByteSink &m_sink;
    QByteArray m_text;
    QList<Level> m_open;
    bool m_afterKey = false;
};
