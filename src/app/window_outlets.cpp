#include "window_outlets.h"

#include "error_mark_notes.h"
#include "status_line.h"

WindowOutlets::WindowOutlets(IMessageOutlets &boxes, StatusLine &status, ErrorMarkNotes &notes)
    : m_boxes(boxes)
    , m_status(status)
    , m_notes(notes)
{ }

void WindowOutlets::showError(const QString &text)
{
    m_notes.noteMessage(text);
    m_boxes.showError(text);
}

void WindowOutlets::setStatusText(const QString &text)
{
    m_status.show(text);
}

void WindowOutlets::endProjectListEditing()
{
    if (endEditing)
        endEditing();
}

QString WindowOutlets::saveProject()
{
    return save ? save() : QString();
}
