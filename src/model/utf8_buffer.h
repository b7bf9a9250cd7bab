#pragma once

#include "byte_sink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

// Output made as UTF-8 straight into one reused buffer and handed to a sink in pieces of about
// kPiece bytes: markup and separators go in as the bytes they are, texts are converted where they
// land, so that writing a large output makes no string per field or per line.
//
// Each text is converted whole: a character is never cut between two calls, and a surrogate without
// its partner is written as U+FFFD, as converting the whole output at once would write it.
class Utf8Buffer
{
public:
    static constexpr qsizetype kPiece = 64 * 1024;

    explicit Utf8Buffer(IByteSink &sink)
        : m_sink(sink)
    {
        m_bytes.reserve(kPiece + kSlack);
    }
    Utf8Buffer(const Utf8Buffer &) = delete;
    Utf8Buffer &operator=(const Utf8Buffer &) = delete;

    // Bytes as they are (UTF-8 already).
    void append(QByteArrayView bytes)
    {
        m_bytes.append(bytes);
        passOnWhenFull();
    }
    void append(char c)
    {
        m_bytes.append(c);
        passOnWhenFull();
    }

    // text as UTF-8.
    void appendText(QStringView text)
    {
        // A long text goes in parts that fit the buffer's slack, never cut inside a surrogate pair.
        while (text.size() > kChunk) {
            qsizetype n = kChunk;
            if (text.at(n - 1).isHighSurrogate())
                --n;
            convert(text.first(n));
            text = text.sliced(n);
        }
        convert(text);
    }

    // Hands what is held to the sink.
    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        m_sink.write(m_bytes);
        m_bytes.resize(0);
    }

private:
    // Room kept past a piece, so that a converted part fits without the buffer growing.
    static constexpr qsizetype kChunk = 8 * 1024;
    static constexpr qsizetype kSlack = 3 * kChunk;

    void convert(QStringView text)
    {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + m_encoder.requiredSpace(text.size()));
        char *const end = m_encoder.appendToBuffer(m_bytes.data() + at, text);
        m_bytes.resize(end - m_bytes.constData());
        passOnWhenFull();
    }

    void passOnWhenFull()
    {
        if (m_bytes.size() >= kPiece)
            flush();
    }

    IByteSink &m_sink;
    QByteArray m_bytes;
    QStringEncoder m_encoder {QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};
