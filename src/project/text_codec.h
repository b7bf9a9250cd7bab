#pragma once

#include "model/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Text encoding of the project files. Without a byte-order mark a file is 8-bit windows-1252 text, as
// the tool has always written it; a mark selects UTF-8 or UTF-16 (LE or BE).
namespace ProjectText {

// Decodes a whole file into text. On malformed bytes returns what is wrong and where
// ("line 12: not valid UTF-8 text": ErrorMessage::NotUtf8, Utf16Truncated, NotUtf16); the caller
// names the file (ErrorMessage::TextDamaged).
std::optional<Error> decode(const QByteArray &bytes, QString &text);

// windows-1252 when every character fits it, otherwise UTF-8 with a byte-order mark: no character is
// ever lost, and files that the 8-bit form can hold stay readable by older installations.
QByteArray encode(const QString &text);

// Splits at CR LF, LF or a lone CR. A break at the very end does not start another line.
QStringList splitLines(const QString &text);

// Each CR and LF becomes a blank, so that a cell or value stays on its own line.
QString oneLine(const QString &text);

} // namespace ProjectText
