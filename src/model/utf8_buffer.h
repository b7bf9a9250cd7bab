#pragma once

#include "byte_sink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

#include <cstring>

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
        , m_bytes(kPiece + kSlack, Qt::Uninitialized)
        , m_data(m_bytes.data())
    { }
    Utf8Buffer(const Utf8Buffer &) = delete;
    Utf8Buffer &operator=(const Utf8Buffer &) = delete;

    // Bytes as they are (UTF-8 already).
    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // nothing to copy, and maybe no characters to point to
        if (bytes.size() > kSlack) {
            flush();
            m_sink.write(bytes);
            return;
        }
        std::memcpy(m_data + m_used, bytes.data(), size_t(bytes.size()));
        m_used += bytes.size();
        passOnWhenFull();
    }
    void append(char c)
    {
        m_data[m_used++] = c;
        passOnWhenFull();
    }

    // text as UTF-8.
    void appendText(QStringView text)
    {
        // A long text goes in parts that fit the room kept past a piece, never cut inside a
        // surrogate pair.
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
        if (m_used == 0)
            return;
        const qsizetype used = m_used;
        m_used = 0;
        m_sink.write(QByteArrayView(m_data, used));
    }

private:
    // The buffer holds less than kPiece bytes between calls, so kSlack more always fit: a part of a
    // text of up to kChunk characters (3 bytes at most each) or bytes of up to kSlack.
    static constexpr qsizetype kChunk = 8 * 1024;
    static constexpr qsizetype kSlack = 3 * kChunk;

    void convert(QStringView text)
    {
        m_used = m_encoder.appendToBuffer(m_data + m_used, text) - m_data;
        passOnWhenFull();
    }

    void passOnWhenFull()
    {
        if (m_used >= kPiece)
            flush();
    }

    IByteSink &m_sink;
    QByteArray m_bytes;
    char *m_data;
    qsizetype m_used = 0;
    QStringEncoder m_encoder {QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};
