#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringEncoder>

// Where an output's bytes go as they are made (a file written in pieces, or memory), so that a large
// output never has to be held whole.
class IByteSink
{
public:
    virtual ~IByteSink() = default;
    // Takes bytes; throws (FileError) when they cannot be written.
    virtual void write(QByteArrayView bytes) = 0;
};

// Keeps the bytes in memory.
class ByteArraySink : public IByteSink
{
public:
    void write(QByteArrayView bytes) override { m_bytes.append(bytes); }
    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Text written to a sink as UTF-8 in pieces of about kPiece characters. The encoder keeps its state
// from one piece to the next, so a character cut between two pieces comes out whole.
class Utf8Writer
{
public:
    static constexpr qsizetype kPiece = 32 * 1024;

    explicit Utf8Writer(IByteSink &sink)
        : m_sink(sink)
    {
        m_text.reserve(kPiece + 1024);
    }

    Utf8Writer &operator<<(const QString &text)
    {
        m_text += text;
        return passOnWhenFull();
    }
    Utf8Writer &operator<<(QLatin1StringView text)
    {
        m_text += text;
        return passOnWhenFull();
    }
    Utf8Writer &operator<<(QChar c)
    {
        m_text += c;
        return passOnWhenFull();
    }

    // Hands what is held to the sink.
    void flush()
    {
        if (m_text.isEmpty())
            return;
        const QByteArray bytes = m_encoder.encode(m_text);
        m_text.clear();
        m_sink.write(bytes);
    }

private:
    Utf8Writer &passOnWhenFull()
    {
        if (m_text.size() >= kPiece)
            flush();
        return *this;
    }

    IByteSink &m_sink;
    QString m_text;
    QStringEncoder m_encoder {QStringEncoder::Utf8};
};
