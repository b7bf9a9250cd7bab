/*
 * Parses a whole text as a signed 32-bit decimal integer. tryToInt reports failure by returning
 * false and writes value only on success. toInt wraps it and throws ConversionError carrying the
 * text.
 */
#include "errors.h"

#include <limits>

bool tryToInt(QStringView text, int &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks only or a lone sign hold no digit and fail.
    if (i == n)
        return false;
    qint64 acc = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        acc = acc * 10 + (c.unicode() - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" survives until it is negated; it also
        // stops the 64-bit sum from overflowing on a long run of digits.
        if (acc > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        acc = -acc;
    if (acc > std::numeric_limits<int>::max() || acc < std::numeric_limits<int>::min())
        return false;
    value = int(acc);
    return true;
}

int toInt(QStringView text)
{
    int value = 0;
    if (!tryToInt(text, value))
        throw ConversionError(Error {.message = ErrorMessage::NotAnInteger, .value = text.toString()});
    return value;
}
