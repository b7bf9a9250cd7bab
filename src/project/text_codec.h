#pragma once

#include <QByteArray>
#include <QString>

// Text encoding of the project files. Without a byte-order mark a file is 8-bit windows-1252 text, as
// the tool has always written it; a mark selects UTF-8 or UTF-16 (LE or BE).
namespace ProjectText {

// Decodes a whole file. On malformed bytes returns false and sets error to what is wrong and where
// ("line 12: not valid UTF-8"); the caller adds the file name.
bool decode(const QByteArray &bytes, QString &text, QString &error);

// windows-1252 when every character fits it, otherwise UTF-8 with a byte-order mark: no character is
// ever lost, and files that the 8-bit form can hold stay readable by older installations.
QByteArray encode(const QString &text);

// Splits at CR LF, LF or a lone CR. A break at the very end does not start another line.
QStringList splitLines(const QString &text);

// Each CR and LF becomes a blank, so that a cell or value stays on its own line.
QString oneLine(const QString &text);

} // namespace ProjectText
