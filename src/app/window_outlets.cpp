/*
 * Routes the logic's messages to the window. Errors are noted against the rows they marked before
 * the box shows. The editing and save callbacks are used only once set, and an unset save gives an
 * empty string.
 */
#include "window_outlets.h"

#include "error_mark_notes.h"
#include "status_line.h"

WindowOutlets::WindowOutlets(IMessageOutlets &boxes, StatusLine &status, ErrorMarkNotes &notes)
    : m_boxes(boxes)
    , m_status(status)
    , m_notes(notes)
{ }

void WindowOutlets::showError(const Error &error)
{
    m_notes.noteMessage(error.text());
    m_boxes.showError(error);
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
