#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

// One row of a table: every cell's text in one string. A 65,535-row project has over two million
// cells, most of them a few characters long; a string per cell costs its pointer (24 bytes) and a
// block of its own, several times the text it holds. Here a row is one block: the cell count, each
// cell's length, then the texts one after the other. Rows are implicitly shared, so a step of the
// undo history holding a removed row holds the same block the table had.
class TableRow
{
public:
    // A row of no cells.
    TableRow() = default;
    // A row of columns empty cells.
    static TableRow blank(int columns);
    static TableRow fromCells(const QStringList &cells);

    int size() const { return m_text.isEmpty() ? 0 : int(m_text.front().unicode() & kCountMask); }
    // Out of range: empty. The view stands while the row is neither changed nor destroyed.
    QStringView at(int col) const;
    QString cell(int col) const;
    QStringList cells() const;
    // The row with cell col (in range) set to text.
    void set(int col, QStringView text);
    // Every cell empty or made only of characters U+0020 and below.
    bool isBlank() const;

    // Bytes the row's block takes (its own share counted fully).
    qsizetype memoryBytes() const { return m_text.isEmpty() ? 0 : 32 + m_text.size() * 2; }

    friend bool operator==(const TableRow &a, const TableRow &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const TableRow &a, const TableRow &b) { return !(a == b); }

    // The cells one after the other, as views.
    class Iterator
    {
    public:
        Iterator(const QChar *ends, const QChar *texts, int col, bool wide)
            : m_ends(ends)
            , m_texts(texts)
            , m_col(col)
            , m_wide(wide)
        { }
        QStringView operator*() const { return QStringView(m_texts + m_begin, end() - m_begin); }
        Iterator &operator++()
        {
            m_begin = end();
            ++m_col;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_col != other.m_col; }

    private:
        qsizetype end() const
        {
            return m_wide ? qsizetype(m_ends[2 * m_col].unicode()) << 16 | m_ends[2 * m_col + 1].unicode()
                          : qsizetype(m_ends[m_col].unicode());
        }
        const QChar *m_ends;
        const QChar *m_texts;
        qsizetype m_begin = 0;
        int m_col;
        bool m_wide;
    };
    Iterator begin() const
    {
        return m_text.isEmpty() ? end()
                                : Iterator(m_text.constData() + 1, m_text.constData() + textStart(), 0, isWide());
    }
    Iterator end() const { return Iterator(nullptr, nullptr, size(), false); }

    // Makes a row from its cells in order, without a list of strings in between.
    class Builder
    {
    public:
        explicit Builder(int columns) { m_lengths.reserve(columns); }
        void append(QStringView text);
        // 8-bit text whose every byte is its Latin-1 character.
        void appendLatin1(const char *bytes, qsizetype n);
        int size() const { return int(m_lengths.size()); }
        // The row made so far; the builder is empty afterwards, its room kept.
        TableRow take();

    private:
        QVarLengthArray<qsizetype, 32> m_lengths;
        QString m_texts;
    };

private:
    static constexpr char16_t kCountMask = 0x7FFF;
    static constexpr char16_t kWide = 0x8000;

    explicit TableRow(QString text)
        : m_text(std::move(text))
    { }
    bool isWide() const { return (m_text.front().unicode() & kWide) != 0; }
    // Where cell i's text ends, counted from the start of the texts.
    qsizetype endOf(int i) const;
    // Where the texts begin, past the count and the ends.
    qsizetype textStart() const { return 1 + qsizetype(size()) * (isWide() ? 2 : 1); }

    // [count][where each cell's text ends][the texts, one after the other]; empty for a row of no
    // cells. The ends take one character each; when the texts are longer than 0xFFFF characters, two
    // (the high and the low 16 bits), and the count carries kWide. Any cell is found in one step.
    QString m_text;
};
