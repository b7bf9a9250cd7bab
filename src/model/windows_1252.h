#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// windows-1252, the 8-bit text of the project files and of XIF files, by a table of our own: Qt offers
// it only through ICU, which not every build of Qt has (the Windows one has none). It is Latin-1 but
// for 0x80..0x9F, where it holds the euro sign, typographic quotes and a few letters. The five bytes
// that code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) stand for the control characters of the
// same code (U+0081 ...), as Windows itself and ICU read them: every byte decodes, and every decoded
// text encodes back to the same bytes.
namespace Windows1252 {

QString decode(QByteArrayView bytes);

// The bytes of text, or nothing when a character has no byte in windows-1252.
std::optional<QByteArray> encode(QStringView text);

// The character of one byte.
char16_t character(uchar byte);

} // namespace Windows1252
