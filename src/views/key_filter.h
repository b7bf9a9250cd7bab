#pragma once

#include "model/field_rules.h"

#include <QValidator>

class QLineEdit;

// The typing filter of an edit: every character the user puts in (typed, pasted or dropped) passes
// editKeyPress, and the text may grow only up to maxLength. Text the program writes with
// setEditText is taken as it is, and text already in the edit is never shortened: a smaller
// maxLength only stops further growth.
class KeyFilter : public QValidator
{
    Q_OBJECT
public:
    KeyFilter(KeyClass keys, int maxLength, QLineEdit *edit);

    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    int maxLength() const { return m_maxLength; }

    State validate(QString &input, int &pos) const override;

    // Writes text into the edit unfiltered, as the program does (defaults, Open, a row's values).
    static void setEditText(QLineEdit *edit, const QString &text);

private:
    KeyClass m_keys;
    int m_maxLength;
    QString m_last; // the edit's text before the change being validated
    bool m_bypass = false;
};

// Installs a filter on the edit and returns it.
KeyFilter *installKeyFilter(QLineEdit *edit, KeyClass keys, int maxLength);
