/*
 * Reads and writes the project files' text. Decoding picks the encoding from the first bytes: an
 * EF BB BF mark means UTF-8, FF FE or FE FF means UTF-16, and anything else is 8-bit windows-1252,
 * read straight as Latin-1 when no byte lies in 0x80..0x9F. On a decoding error, a separate pass
 * finds the 1-based line to report. Encoding tries the narrowest form that loses nothing, in this
 * order: Latin-1, windows-1252, then UTF-8 with a mark.
 */
#include "text_codec.h"

#include "model/windows_1252.h"

#include <QStringDecoder>
#include <QStringList>

namespace {
// windows-1252 agrees with Latin-1 everywhere except 0x80..0x9F; text that avoids that range needs
// no table look-up (the common case: ASCII with accented letters).
bool isSharedWithLatin1(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80 && uchar(c) < 0xA0)
            return false;
    return true;
}

bool isSharedWithLatin1(QStringView text)
{
    // Unlike the byte check, a character above 0xFF also fails here, because Latin-1 cannot hold
    // it.
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && (c.unicode() < 0xA0 || c.unicode() > 0xFF))
            return false;
    return true;
}

// 1-based line of the first malformed UTF-8 sequence, for the error text.
int firstBadUtf8Line(QByteArrayView bytes)
{
    int line = 1;
    qsizetype start = 0;
    // The `<=` also decodes the empty slice after a final LF. Each line gets its own decoder, so
    // the first line whose slice fails is the one reported.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytes.sliced(start, end - start));
        if (decoder.hasError())
            return line;
        ++line;
        start = end + 1;
    }
    return line;
}
// 1-based line of the first surrogate without its partner, 0 when there is none. The UTF-16 decoder
// passes such a half character through, and no file encoding can store it again.
int firstUnpairedSurrogateLine(QStringView text)
{
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A line ends at LF or at a lone CR, so CR LF counts as one break.
        if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n'))))
            ++line;
        // A high surrogate followed by a low one is skipped as a pair; any other surrogate is
        // reported.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return line;
    }
    return 0;
}
} // namespace

namespace ProjectText {

std::optional<Error> decode(const QByteArray &bytes, QString &text)
{
    const QByteArrayView view(bytes);
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

    if (view.startsWith("\xEF\xBB\xBF")) {
        const QByteArrayView body = view.sliced(3);
        QStringDecoder decoder(QStringDecoder::Utf8, flags);
        text = decoder.decode(body);
        if (decoder.hasError())
            return Error {.message = ErrorMessage::NotUtf8, .line = firstBadUtf8Line(body)};
        return std::nullopt;
    }
    const bool le = view.startsWith("\xFF\xFE");
    if (le || view.startsWith("\xFE\xFF")) {
        const QByteArrayView body = view.sliced(2);
        // An odd byte count cannot be UTF-16; for example, a 5-byte body has no whole last
        // character, and no line is reported.
        if (body.size() % 2 != 0)
            return Error {.message = ErrorMessage::Utf16Truncated};
        QStringDecoder decoder(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, flags);
        text = decoder.decode(body);
        const int badLine = firstUnpairedSurrogateLine(text);
        if (decoder.hasError() || badLine > 0)
            return Error {.message = ErrorMessage::NotUtf16, .line = qMax(badLine, 1)};
        return std::nullopt;
    }
    if (isSharedWithLatin1(view)) {
        text = QString::fromLatin1(view);
        return std::nullopt;
    }
    text = Windows1252::decode(view);
    return std::nullopt;
}

QByteArray encode(const QString &text)
{
    // Latin-1 first, since it needs no table; this covers pure ASCII too.
    if (isSharedWithLatin1(text))
        return text.toLatin1();
    if (std::optional<QByteArray> bytes = Windows1252::encode(text))
        return *bytes;
    // The mark makes decode read these bytes back as UTF-8, not as windows-1252.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // For example, "a\r\nb\n" gives "a" and "b", while "a\r\r" gives "a" and "". Empty text gives
    // no lines.
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

QString oneLine(const QString &text)
{
    // Text without a break is returned as it is, not copied and rescanned.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

} // namespace ProjectText
