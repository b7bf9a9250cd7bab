/*
 * Streams JSON text into a byte buffer that is handed to an IByteSink in pieces, in the layout
 * QJsonDocument gives its indented form. Each value method first calls startItem, which writes the
 * comma, line break and indent the current level needs, unless a key was just written. beginObject
 * and beginArray push a Level and end pops it. The helpers above the class encode UTF-16 or
 * Latin-1 text as a quoted, escaped UTF-8 string straight into the buffer. Every container begun
 * must be ended, and flush must be called at the close, because text is passed on only once kPiece
 * bytes have built up.
 */
#include "json_writer.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";

// Room for the indent of any nesting a document here has; deeper levels are written in runs of it.
constexpr QByteArrayView kSpaces("                                                                ");

char *escapeUnit(char *to, char16_t unit)
{
    *to++ = '\\';
    *to++ = 'u';
    *to++ = kHexDigits[unit >> 12];
    *to++ = kHexDigits[(unit >> 8) & 0xF];
    *to++ = kHexDigits[(unit >> 4) & 0xF];
    *to++ = kHexDigits[unit & 0xF];
    return to;
}

// An ASCII character as it stands inside a string.
char *appendAscii(char *to, char16_t c)
{
    // Printable ASCII, space and DEL included, is copied as it is; the quote and the backslash are
    // the only printable characters that need an escape.
    if (c >= 0x20 && c != u'"' && c != u'\\') {
        *to++ = char(c);
        return to;
    }
    char escape = 0;
    switch (c) {
    case u'"':
        escape = '"';
        break;
    case u'\\':
        escape = '\\';
        break;
    case u'\b':
        escape = 'b';
        break;
    case u'\f':
        escape = 'f';
        break;
    case u'\n':
        escape = 'n';
        break;
    case u'\r':
        escape = 'r';
        break;
    case u'\t':
        escape = 't';
        break;
    // Control characters below 0x20 that have no short escape get the six-byte form.
    default:
        return escapeUnit(to, c);
    }
    *to++ = '\\';
    *to++ = escape;
    return to;
}

void appendQuoted(QByteArray &out, QStringView text)
{
    // Six bytes at most for one UTF-16 unit ("\udxxx"); a pair makes four.
    const qsizetype start = out.size();
    // The buffer is grown to the worst case first, so the loop writes through a raw pointer with
    // no bounds checks; the unused tail is cut off at the end.
    out.resize(start + text.size() * 6 + 2);
    char *to = out.data() + start;
    *to++ = '"';
    const char16_t *from = text.utf16();
    const char16_t *const stop = from + text.size();
    while (from < stop) {
        const char16_t c = *from++;
        // Each unit becomes one to three UTF-8 bytes by its value: 0xE9 becomes C3 A9, and 0x20AC
        // becomes E2 82 AC.
        if (c < 0x80) {
            to = appendAscii(to, c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && from < stop && QChar::isLowSurrogate(*from)) {
            // A high surrogate followed by a low one is a single code point above 0xFFFF and is
            // written in four bytes; the low unit is consumed here.
            const char32_t u = QChar::surrogateToUcs4(c, *from++);
            *to++ = char(0xF0 | (u >> 18));
            *to++ = char(0x80 | ((u >> 12) & 0x3F));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        } else {
            to = escapeUnit(to, c);
        }
    }
    *to++ = '"';
    out.resize(to - out.constData());
}

void appendQuoted(QByteArray &out, QLatin1StringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 6 + 2);
    char *to = out.data() + start;
    *to++ = '"';
    for (const char byte : text) {
        // Each Latin-1 byte is the code point of the same value, below 0x100, so any byte at or
        // above 0x80 takes exactly two UTF-8 bytes.
        const auto c = char16_t(uchar(byte));
        if (c < 0x80) {
            to = appendAscii(to, c);
        } else {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    *to++ = '"';
    out.resize(to - out.constData());
}
} // namespace

JsonWriter::JsonWriter(IByteSink &sink)
    : m_sink(sink)
{
    // Reserves a full piece plus some slack, so an item that takes the buffer past kPiece does not
    // usually force a reallocation before it is passed on.
    m_text.reserve(kPiece + 4096);
}

void JsonWriter::startItem()
{
    // A value right after its key stays on the key's line, because the key has already written
    // this member's separator and indent.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // The top-level value sits in no container, so nothing is written before it.
    if (m_open.isEmpty())
        return;
    // The first item of a level gets only a line break, and later items get a comma first.
    m_text += m_open.constLast().filled ? QByteArrayView(",\n") : QByteArrayView("\n");
    m_open.last().filled = true;
    indent();
}

void JsonWriter::indent()
{
    // Writes four spaces per open level in runs of at most 64: at depth 20 that is 80 spaces,
    // written as 64 and then 16.
    for (qsizetype spaces = 4 * m_open.size(); spaces > 0; spaces -= kSpaces.size())
        m_text += kSpaces.first(std::min(spaces, kSpaces.size()));
}

void JsonWriter::passOnWhenFull()
{
    // Text is passed on only once it reaches kPiece, so every piece but the last is at least that
    // long.
    if (m_text.size() >= kPiece)
        flush();
}

void JsonWriter::beginObject()
{
    startItem();
    m_text += '{';
    m_open.append(Level {'}'});
}

void JsonWriter::beginArray()
{
    startItem();
    m_text += '[';
    m_open.append(Level {']'});
}

void JsonWriter::end()
{
    Q_ASSERT(!m_open.isEmpty());
    const char closer = m_open.takeLast().closer;
    // The level is popped first, so the closer goes on its own line at the parent's indent. An
    // empty container thus comes out as its two brackets on two lines.
    m_text += '\n';
    indent();
    m_text += closer;
    if (m_open.isEmpty())
        m_text += '\n';
    passOnWhenFull();
}

void JsonWriter::key(QStringView name)
{
    startItem();
    appendQuoted(m_text, name);
    m_text += ": ";
    // Makes the next startItem skip the separator. key never passes text on, so the key and its
    // value always reach the sink in the same piece.
    m_afterKey = true;
}

void JsonWriter::key(QLatin1StringView name)
{
    startItem();
    appendQuoted(m_text, name);
    m_text += ": ";
    m_afterKey = true;
}

void JsonWriter::string(QStringView text)
{
    startItem();
    appendQuoted(m_text, text);
    passOnWhenFull();
}

void JsonWriter::string(QLatin1StringView text)
{
    startItem();
    appendQuoted(m_text, text);
    passOnWhenFull();
}

void JsonWriter::integer(qint64 value)
{
    startItem();
    char digits[24];
    // 24 bytes hold any qint64, which needs 20 characters at most including the sign.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    m_text += QByteArrayView(digits, result.ptr - digits);
    passOnWhenFull();
}

void JsonWriter::number(double value)
{
    // QJsonValue keeps a double as an integer when it is integral and no larger than 2^53, the
    // integers a double holds exactly; 9e15 is written "9000000000000000", 1e16 "1e+16".
    constexpr double kExact = 9007199254740992.0;
    // -0.0 passes this test too and is written as 0.
    if (std::abs(value) <= kExact && std::trunc(value) == value)
        return integer(qint64(value));
    startItem();
    if (std::isfinite(value))
        m_text += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    else
        m_text += "null";
    passOnWhenFull();
}

void JsonWriter::boolean(bool value)
{
    startItem();
    m_text += value ? QByteArrayView("true") : QByteArrayView("false");
    passOnWhenFull();
}

void JsonWriter::null()
{
    startItem();
    m_text += "null";
    passOnWhenFull();
}

void JsonWriter::value(const QJsonValue &value)
{
    // Arrays and objects recurse through this method, with one Level pushed for each container.
    switch (value.type()) {
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        // A 64-bit integer is kept whole, beyond what its double holds.
        if (QCborValue::fromJsonValue(value).isInteger())
            return integer(value.toInteger());
        return number(value.toDouble());
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue &element : value.toArray())
            this->value(element);
        return end();
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = value.toObject();
        // QJsonObject iterates its keys in sorted order, which is the order the header asks
        // callers to keep.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            key(it.key());
            this->value(it.value());
        }
        return end();
    }
    // Null and Undefined both leave the switch and are written as null below it.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    null();
}

void JsonWriter::flush()
{
    // An empty buffer is never passed on, so a second flush in a row writes nothing.
    if (m_text.isEmpty())
        return;
    m_sink.write(m_text);
    // resize(0) rather than clear() keeps the reserved capacity for the next piece.
    m_text.resize(0);
}
