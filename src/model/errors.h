#pragma once

#include <QString>
#include <exception>

// A run-time fault that ends the running command. The GUI's top-level handler shows message();
// the command-line tool prints it. Everything the command wrote before the fault stays.
class EKorvexError : public std::exception
{
public:
    explicit EKorvexError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A cell or setting that had to be a decimal number and was not.
class EConvertError : public EKorvexError
{
public:
    using EKorvexError::EKorvexError;
};

// A file that could not be opened, read or written; the message names the file.
class EFileError : public EKorvexError
{
public:
    using EKorvexError::EKorvexError;
};

// Converts a whole cell text to a signed 32-bit integer: optional leading blanks, an optional
// sign, decimal digits, nothing after them. Anything else throws
// EConvertError("'<text>' is not a valid integer value"). The one conversion used everywhere.
int StrToInt(const QString &text);

// As StrToInt, but returns false instead of throwing.
bool TryStrToInt(const QString &text, int &value);
