/*
 * Packs a row into one QString: a count character whose top bit marks wide ends, then each cell's
 * running end offset, then all the texts back to back. compose is the one general writer of this
 * layout and serves both Builder::take and the rebuilding path of set; blank writes the all-zero
 * narrow form directly. Readers find cell i through endOf, from where cell i-1 ends to where cell
 * i ends. set edits the block in place when the row is unshared and the new text is no longer, and
 * otherwise rebuilds it through compose.
 */
#include "table_row.h"

#include <QtGlobal>

#include <cstring>

namespace {
// Copies n characters; an empty text may have no characters at all to point to.
void copyChars(QChar *to, const QChar *from, qsizetype n)
{
    // memmove rather than memcpy, since set shifts a row's tail within its own block, where the
    // source and destination overlap.
    if (n > 0)
        std::memmove(to, from, size_t(n) * sizeof(QChar));
}

// The row's string from its lengths and its texts one after the other.
QString compose(const qsizetype *lengths, int count, const QChar *texts, qsizetype textChars)
{
    // A row of no cells is the empty string, matching size()'s check.
    if (count == 0)
        return QString();
    Q_ASSERT(count <= 0x7FFF && quint64(textChars) <= 0xFFFFFFFFu);
    const bool wide = textChars > 0xFFFF;
    // The ends are running totals: cells "ab", "", "xyz" give count 3, ends 2, 2, 5, then "abxyz",
    // 9 characters in all.
    QString text(1 + qsizetype(count) * (wide ? 2 : 1) + textChars, Qt::Uninitialized);
    QChar *out = text.data();
    *out++ = QChar(char16_t(count | (wide ? 0x8000 : 0)));
    quint32 end = 0;
    for (int i = 0; i < count; ++i) {
        end += quint32(lengths[i]);
        if (wide)
            *out++ = QChar(char16_t(end >> 16));
        *out++ = QChar(char16_t(end & 0xFFFF));
    }
    copyChars(out, texts, textChars);
    return text;
}
} // namespace

TableRow TableRow::blank(int columns)
{
    Q_ASSERT(columns >= 0 && columns <= kCountMask);
    if (columns == 0)
        return {};
    // Every end is 0 and there are no texts; e.g. 3 columns give the four characters 3, 0, 0, 0.
    QString text(columns + 1, QChar(0));
    text[0] = QChar(char16_t(columns));
    return TableRow(std::move(text));
}

TableRow TableRow::fromCells(const QStringList &cells)
{
    Builder builder(int(cells.size()));
    for (const QString &cell : cells)
        builder.append(cell);
    return builder.take();
}

qsizetype TableRow::endOf(int i) const
{
    const QChar *ends = m_text.constData() + 1;
    if (isWide())
        return qsizetype(ends[2 * i].unicode()) << 16 | ends[2 * i + 1].unicode();
    return ends[i].unicode();
}

QStringView TableRow::at(int col) const
{
    if (col < 0 || col >= size())
        return {};
    // Cell 0 starts at 0, any other cell where the one before ends; with ends 2, 2, 5, cell 2 is
    // the 3 characters from offset 2.
    const qsizetype begin = col == 0 ? 0 : endOf(col - 1);
    return QStringView(m_text.constData() + textStart() + begin, endOf(col) - begin);
}

QString TableRow::cell(int col) const
{
    const QStringView text = at(col);
    // An empty cell comes back as a null QString.
    return text.isEmpty() ? QString() : text.toString();
}

QStringList TableRow::cells() const
{
    QStringList list;
    list.reserve(size());
    for (const QStringView text : *this)
        list.append(text.isEmpty() ? QString() : text.toString());
    return list;
}

void TableRow::set(int col, QStringView text)
{
    Q_ASSERT(col >= 0 && col < size());
    const QStringView old = at(col);
    if (old == text)
        return;
    const int count = size();
    const qsizetype texts0 = textStart();
    const qsizetype total = m_text.size() - texts0;
    const qsizetype before = col == 0 ? 0 : endOf(col - 1);
    const qsizetype delta = text.size() - old.size();
    // The text lies inside this row's own block, so it takes the rebuilding path and its
    // characters are not overwritten while being read.
    const bool aliased = text.data() >= m_text.constData() && text.data() < m_text.constData() + m_text.size();
    // A text no longer than the old one, in a row no one else holds and whose ends keep their width:
    // written over in place (undo, Auto Enumeration and the marks change many cells this way).
    if (delta <= 0 && !aliased && m_text.isDetached() && ((total + delta > 0xFFFF) == isWide())) {
        QChar *data = m_text.data();
        QChar *at = data + texts0 + before;
        copyChars(at, text.data(), text.size());
        // The tail after the cell moves left by -delta, into a range that overlaps its old one.
        copyChars(at + text.size(), at + old.size(), total - before - old.size());
        m_text.truncate(m_text.size() + delta);
        if (delta != 0) {
            data = m_text.data();
            // Only the ends from col on move; e.g. setting cell 0 of "ab", "", "xyz" to "a" turns
            // ends 2, 2, 5 into 1, 1, 4.
            for (int i = col; i < count; ++i) {
                const quint32 end = quint32(endOf(i) + delta);
                if (isWide()) {
                    data[1 + 2 * i] = QChar(char16_t(end >> 16));
                    data[2 + 2 * i] = QChar(char16_t(end & 0xFFFF));
                } else {
                    data[1 + i] = QChar(char16_t(end));
                }
            }
        }
        return;
    }
    // Lengths are recovered from consecutive ends, so compose can write fresh ends in whatever
    // width the new total needs.
    QVarLengthArray<qsizetype, 32> lengths(count);
    qsizetype begin = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = endOf(i);
        lengths[i] = end - begin;
        begin = end;
    }
    Q_ASSERT(begin == total);
    const QChar *texts = m_text.constData() + texts0;
    // The texts with col's replaced, then the row made again around them.
    QString replaced(total - old.size() + text.size(), Qt::Uninitialized);
    QChar *out = replaced.data();
    copyChars(out, texts, before);
    out += before;
    copyChars(out, text.data(), text.size());
    out += text.size();
    copyChars(out, texts + before + old.size(), total - before - old.size());
    lengths[col] = text.size();
    m_text = compose(lengths.constData(), count, replaced.constData(), replaced.size());
}

bool TableRow::isBlank() const
{
    // A row of no cells counts as blank.
    if (m_text.isEmpty())
        return true;
    // Scans all texts as one run, ignoring cell boundaries: any character above U+0020 in any cell
    // makes the row non-blank.
    for (const QChar *p = m_text.constData() + textStart(), *end = m_text.constData() + m_text.size(); p < end; ++p)
        if (p->unicode() > 0x20)
            return false;
    return true;
}

void TableRow::Builder::append(QStringView text)
{
    m_lengths.append(text.size());
    m_texts.append(text);
}

void TableRow::Builder::appendLatin1(const char *bytes, qsizetype n)
{
    m_lengths.append(n);
    const qsizetype at = m_texts.size();
    m_texts.resize(at + n);
    QChar *out = m_texts.data() + at;
    // The uchar cast keeps bytes 0x80..0xFF as U+0080..U+00FF rather than negative values.
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QChar(uchar(bytes[i]));
}

TableRow TableRow::Builder::take()
{
    TableRow row(compose(m_lengths.constData(), int(m_lengths.size()), m_texts.constData(), m_texts.size()));
    // Clearing leaves the builder ready for the next row.
    m_lengths.clear();
    m_texts.resize(0); // keeps the room
    return row;
}
