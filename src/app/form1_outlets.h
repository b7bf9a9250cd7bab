#pragma once

#include "form1.h"
#include "views/project_list_editing.h"

#include <QLabel>

// What the logic's commands see of the main window: its message boxes (through the replaceable
// boxes object), its status bar, and what Build needs from the window.
class TForm1::TWindowOutlets : public IBuildOutlets
{
public:
    explicit TWindowOutlets(TForm1 &form) : m_form(form) {}

    void showError(const QString &text) override { m_form.m_boxes.showError(text); }
    bool askWarning(const QString &text) override { return m_form.m_boxes.askWarning(text); }
    void showInformation(const QString &text) override { m_form.m_boxes.showInformation(text); }
    void setStatusText(const QString &text) override
    {
        m_form.m_statusLabel->setText(text);
        m_form.m_boxes.setStatusText(text);
    }

    void endProjectListEditing() override { m_form.m_editing->returnToRowSelection(); }
    QString saveProject() override { return m_form.saveProject(); }

private:
    TForm1 &m_form;
};
