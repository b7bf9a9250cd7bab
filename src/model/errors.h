#pragma once

#include "error.h"

// A cell or setting that had to be a decimal number and was not (ErrorMessage::NotAnInteger).
class ConversionError : public KorvexError
{
public:
    using KorvexError::KorvexError;
};

// A file that could not be opened, read or written; the message names the file. Its message is one
// of ErrorKind::File.
class FileError : public KorvexError
{
public:
    explicit FileError(Error error)
        : KorvexError(std::move(error))
    {
        Q_ASSERT(this->error().kind() == ErrorKind::File);
    }
    // A text made where the fault was found; being replaced by messages of their own.
    explicit FileError(const QString &text)
        : KorvexError(Error {.message = ErrorMessage::FileFaultText, .detail = text})
    { }
};

// Converts a whole cell text to a signed 32-bit integer: optional leading blanks, an optional
// sign, decimal digits, nothing after them. Anything else throws ConversionError
// (ErrorMessage::NotAnInteger: "'<text>' is not a valid integer value"). The one conversion used everywhere.
int toInt(QStringView text);

// As toInt, but returns false instead of throwing.
bool tryToInt(QStringView text, int &value);
