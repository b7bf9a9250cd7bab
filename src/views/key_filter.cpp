/*
 * Lets the user change a line edit only through editKeyPress, one inserted character at a time,
 * while text the program sets passes unchecked. The constructor stores the edit's text and updates
 * it on every textChanged, so validate can compare the proposed input with the last accepted text.
 * setEditText raises the bypass flag around setText.
 */
#include "key_filter.h"

#include <QLineEdit>

KeyFilter::KeyFilter(KeyClass keys, int maxLength, QLineEdit *edit)
    : QValidator(edit)
    , m_keys(keys)
    , m_maxLength(maxLength)
    , m_last(edit->text())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_last = text; });
}

QValidator::State KeyFilter::validate(QString &input, int &pos) const
{
    if (m_bypass)
        return Acceptable;
    // The characters that this change puts in lie between what it kept of the old text's start and end.
    const QString &old = m_last;
    const qsizetype shorter = qMin(old.size(), input.size());
    qsizetype head = 0;
    // Example: old "ab", input "aXb" gives head 1, then tail 1 (tail stops below 2 - 1),
    // insertedEnd 2, so only "X" is checked.
    while (head < shorter && old.at(head) == input.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old.at(old.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
    const qsizetype insertedEnd = input.size() - tail;
    if (insertedEnd <= head)
        return Acceptable; // nothing was put in
    // Only growth beyond the limit is refused; an edit that keeps or shrinks an over-long text
    // passes.
    if (input.size() > m_maxLength && input.size() > old.size())
        return Invalid;
    for (qsizetype i = head; i < insertedEnd; ++i) {
        const QChar c = editKeyPress(m_keys, input.at(i));
        if (c.isNull())
            return Invalid;
        // The mapped character replaces the typed one, so the edit shows what editKeyPress
        // returned.
        input[i] = c;
    }
    Q_UNUSED(pos);
    return Acceptable;
}

void KeyFilter::setEditText(QLineEdit *edit, const QString &text)
{
    auto *filter = qobject_cast<KeyFilter *>(const_cast<QValidator *>(edit->validator()));
    if (filter)
        filter->m_bypass = true;
    edit->setText(text);
    if (filter)
        filter->m_bypass = false;
}

KeyFilter *installKeyFilter(QLineEdit *edit, KeyClass keys, int maxLength)
{
    auto *filter = new KeyFilter(keys, maxLength, edit);
    edit->setValidator(filter);
    return filter;
}
