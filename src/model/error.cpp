#include "error.h"

namespace {
QString codeLine(ErrorCode code)
{
    return QStringLiteral("#E%1").arg(int(code), 2, 10, QLatin1Char('0'));
}

QString messageText(const Error &e)
{
    switch (e.message) {
    case ErrorMessage::NotAnInteger:
        return QStringLiteral("'%1' is not a valid integer value").arg(e.value);
    case ErrorMessage::Text:
        return e.detail;
    }
    return e.detail;
}
} // namespace

QString Error::text() const
{
    const QString body = messageText(*this);
    return code == ErrorCode::None ? body : codeLine(code) + QStringLiteral("\r\n") + body;
}

KorvexError::KorvexError(Error error)
    : m_error(std::move(error))
    , m_utf8(m_error.text().toUtf8())
{ }

KorvexError::KorvexError(const QString &text, ErrorKind kind)
    : KorvexError(Error {.kind = kind, .message = ErrorMessage::Text, .detail = text})
{ }
