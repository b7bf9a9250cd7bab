/*
 * Sends each status text to the outlets at once, and to the label either at once through show or
 * at the next flush through showSoon; text() reports whichever is current.
 */
#include "status_line.h"

#include "model/outlets.h"

#include <QLabel>

StatusLine::StatusLine(IMessageOutlets &boxes, QWidget *parent)
    : m_boxes(boxes)
    , m_label(new QLabel(parent))
{
    m_label->setObjectName(QStringLiteral("statusText"));
}

void StatusLine::show(const QString &text)
{
    // Clearing the flag keeps a later flush from replacing this text with an older waiting one.
    m_isWaiting = false;
    m_label->setText(text);
    m_boxes.setStatusText(text);
}

void StatusLine::showSoon(const QString &text)
{
    m_waiting = text;
    m_isWaiting = true;
    m_boxes.setStatusText(text);
}

void StatusLine::flush()
{
    if (!m_isWaiting)
        return;
    m_isWaiting = false;
    m_label->setText(m_waiting);
}

QString StatusLine::text() const
{
    return m_isWaiting ? m_waiting : m_label->text();
}
