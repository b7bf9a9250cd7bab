#pragma once

#include "build/project_builder.h"

#include <functional>

class ErrorMarkNotes;
class StatusLine;

// What the logic's commands see of the main window: its message boxes (the replaceable boxes
// object), its status line, and what Build needs besides: the Project list's edit ended, the
// project saved. An error shown is noted on the rows it marked "!".
class WindowOutlets : public IBuildOutlets
{
public:
    WindowOutlets(IMessageOutlets &boxes, StatusLine &status, ErrorMarkNotes &notes);

    void showError(const Error &error) override;
    bool askWarning(const QString &text) override { return m_boxes.askWarning(text); }
    void showInformation(const QString &text) override { m_boxes.showInformation(text); }
    void setStatusText(const QString &text) override;

    void endProjectListEditing() override;
    QString saveProject() override;

    // Set by the main window once the parts that do them are there.
    std::function<void()> endEditing;
    std::function<QString()> save;

private:
    IMessageOutlets &m_boxes;
    StatusLine &m_status;
    ErrorMarkNotes &m_notes;
};
