#pragma once

#include <QString>

class IMessageOutlets;
class QLabel;
class QWidget;

// The status bar's one line of text. Each text goes to the label and to the message outlets,
// which hear every status text (the command-line tool and the tests read them there). A link
// reports dozens of texts a second: those wait for flush(), which the link panel calls at most
// ten times a second; a text shown in the meantime replaces the one waiting.
class StatusLine
{
public:
    StatusLine(IMessageOutlets &boxes, QWidget *parent);

    QLabel *label() const { return m_label; }

    void show(const QString &text);
    // The text goes to the outlets now and to the label at the next flush().
    void showSoon(const QString &text);
    void flush();
    // The text shown, or the one waiting to be.
    QString text() const;

private:
    IMessageOutlets &m_boxes;
    QLabel *m_label;
    QString m_waiting;
    bool m_isWaiting = false;
};
