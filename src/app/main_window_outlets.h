#pragma once

#include "model/file_dialog_start.h"

#include "main_window.h"
#include "dialogs/new_device_wizard.h"
#include "gui_outlets.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

// What the logic's commands see of the main window: its message boxes (through the replaceable
// boxes object), its status bar, and what Build needs from the window.
class MainWindow::WindowOutlets : public IBuildOutlets
{
public:
    explicit WindowOutlets(MainWindow &form)
        : m_form(form)
    { }

    void showError(const QString &text) override
    {
        m_form.noteErrorMarks(text);
        m_form.m_boxes.showError(text);
    }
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
    MainWindow &m_form;
};

// The main window as the link sees it. Before anything is shown the window catches up with the
// link, so a box never stands over a progress bar of a download that has already ended.
class MainWindow::LinkOutlets : public ILinkOutlets
{
public:
    explicit LinkOutlets(MainWindow &form)
        : m_form(form)
    { }

    void showError(const QString &text) override
    {
        m_form.followLink();
        m_form.m_boxes.showError(text);
    }
    bool askWarning(const QString &text) override
    {
        m_form.followLink();
        return m_form.m_boxes.askWarning(text);
    }
    void showInformation(const QString &text) override
    {
        m_form.followLink();
        m_form.m_boxes.showInformation(text);
    }
    void setStatusText(const QString &text) override
    {
        m_form.m_outlets->setStatusText(text);
        m_form.followLink();
    }
    QString statusText() const override { return m_form.statusText(); }
    QString selectedPortName() const override
    {
        return m_form.portCombo->currentIndex() >= 0 ? m_form.portCombo->currentText() : QString();
    }

    void setLoadCfgEnabled(bool enabled) override { m_form.loadCfgAction->setEnabled(enabled); }
    void setDiscoverEnabled(bool enabled) override { m_form.discoverButton->setEnabled(enabled); }
    void setCommissionEnabled(bool enabled) override { m_form.commissionButton->setEnabled(enabled); }

    QString chooseDataFile() override
    {
        m_form.followLink();
        // The open dialog is shared with Open Project and Import XIF and keeps the last file picked.
        const TFileDialogStart start =
            FileDialogStart(TDialogFile::DataFile, m_form.m_openDialogFile, QDir::currentPath(), m_form.m_projectFile);
        const QString path = m_form.m_dialogs.openFileName(
            {QStringLiteral("Load CFG"), start.folder, start.fileName, DataFileDialogFilter(), {}});
        if (!path.isEmpty())
            m_form.m_openDialogFile = path;
        return path;
    }

    void showWizard(const QString &deviceLabel) override { m_form.m_newDeviceWizard->showFor(deviceLabel); }
    void closeWizard() override { m_form.m_newDeviceWizard->closeQuietly(); }
    bool isWizardShown() const override { return m_form.m_newDeviceWizard->isVisible(); }

    int currentDeviceRow() const override { return m_form.deviceGrid->currentTableRow(); }
    void beep() override
    {
        if (m_form.m_beep)
            m_form.m_beep();
    }

private:
    MainWindow &m_form;
};
