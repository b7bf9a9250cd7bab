/*
 * Converts between windows-1252 bytes and UTF-16 text one unit per byte: bytes below 0x80 and from
 * 0xA0 keep their own code, and 0x80..0x9F go through kHighControls. Encoding does the reverse,
 * searching that table for any code outside the direct ranges.
 */
#include "windows_1252.h"

#include <algorithm>
#include <array>

namespace {
// 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

namespace Windows1252 {

char16_t character(uchar byte)
{
    // For 0x80 the table's first entry is used; 0xE9 stays U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

QString decode(QByteArrayView bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the text is sized up front.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes)
        *out++ = QChar(character(uchar(c)));
    return text;
}

std::optional<QByteArray> encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            *out++ = char(code);
            continue;
        }
        // The entry's index plus 0x80 is the byte; a code not in the table, a surrogate included,
        // makes the whole text fail.
        const auto *found = std::find(kHighControls.begin(), kHighControls.end(), code);
        if (found == kHighControls.end())
            return std::nullopt;
        *out++ = char(0x80 + (found - kHighControls.begin()));
    }
    return bytes;
}

} // namespace Windows1252
