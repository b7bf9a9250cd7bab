#pragma once

#include "model/file_dialog_start.h"

#include "main_window.h"
#include "dialogs/new_device_wizard.h"
#include "gui_outlets.h"
#include "link/gateway_link.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// What the logic's commands see of the main window: its message boxes (through the replaceable
// boxes object), its status bar, and what Build needs from the window.
class MainWindow::WindowOutlets : public IBuildOutlets
{
public:
    explicit WindowOutlets(MainWindow &form)
        : m_form(form)
    { }

    void showError(const Error &error) override
    {
        m_form.noteErrorMarks(error.text());
        m_form.m_boxes.showError(error);
    }
    bool askWarning(const QString &text) override { return m_form.m_boxes.askWarning(text); }
    void showInformation(const QString &text) override { m_form.m_boxes.showInformation(text); }
    void setStatusText(const QString &text) override;

    void endProjectListEditing() override { m_form.m_editing->returnToRowSelection(); }
    QString saveProject() override { return m_form.saveProject(); }

private:
    MainWindow &m_form;
};

// The main window as the link sees it. Before anything is shown the window catches up with the
// link, so a box never stands over a progress bar of a download that has already ended.
// A download reports every line (dozens a second); the status text and the progress bar follow at
// most ten times a second, and the last state always shows. A download starting or ending shows at once.
class MainWindow::LinkOutlets : public ILinkOutlets
{
public:
    static constexpr int kRepaintIntervalMs = 100;

    explicit LinkOutlets(MainWindow &form)
        : m_form(form)
    {
        m_later.setSingleShot(true);
        QObject::connect(&m_later, &QTimer::timeout, [this] { showNow(); });
    }

    // The window catches up with the link now, or within the repaint interval.
    void followSoon()
    {
        const bool startsOrEnds = m_form.m_link && m_form.m_link->dataFileOpen() == m_form.m_progress->isHidden();
        const qint64 since = m_shown.isValid() ? m_shown.elapsed() : kRepaintIntervalMs;
        if (startsOrEnds || since >= kRepaintIntervalMs)
            showNow();
        else if (!m_later.isActive())
            m_later.start(int(kRepaintIntervalMs - since));
    }
    void showNow()
    {
        m_later.stop();
        m_shown.start();
        if (m_statusPending) {
            m_statusPending = false;
            m_form.m_statusLabel->setText(m_status);
        }
        showLinkState();
    }
    // The Device list cells the link wrote and the download progress bar, as the link has them now.
    void showLinkState();
    // The status text the link gave last, shown or not yet.
    bool pendingStatus(QString &text) const
    {
        if (m_statusPending)
            text = m_status;
        return m_statusPending;
    }
    // Another command wrote the status bar: the link's older text no longer goes there.
    void dropPendingStatus() { m_statusPending = false; }

    void showError(const Error &error) override
    {
        showNow();
        m_form.m_boxes.showError(error);
    }
    bool askWarning(const QString &text) override
    {
        showNow();
        return m_form.m_boxes.askWarning(text);
    }
    void showInformation(const QString &text) override
    {
        showNow();
        m_form.m_boxes.showInformation(text);
    }
    void setStatusText(const QString &text) override
    {
        m_status = text;
        m_statusPending = true;
        m_form.m_boxes.setStatusText(text);
        followSoon();
    }
    QString statusText() const override { return m_form.statusText(); }
    QString selectedPortName() const override
    {
        return m_form.m_portCombo->currentIndex() >= 0 ? m_form.m_portCombo->currentText() : QString();
    }

    void setLoadCfgEnabled(bool enabled) override { m_form.m_loadCfgAction->setEnabled(enabled); }
    void setDiscoverEnabled(bool enabled) override { m_form.m_discoverButton->setEnabled(enabled); }
    void setCommissionEnabled(bool enabled) override { m_form.m_commissionButton->setEnabled(enabled); }

    QString chooseDataFile() override
    {
        showNow();
        // The open dialog is shared with Open Project and Import XIF and keeps the last file picked.
        const FileDialogStart start =
            fileDialogStart(DialogFile::DataFile, m_form.m_openDialogFile, QDir::currentPath(), m_form.m_projectFile);
        const QString path = m_form.m_dialogs.openFileName(
            {QStringLiteral("Load CFG"), start.folder, start.fileName, dataFileDialogFilter(), {}});
        if (!path.isEmpty())
            m_form.m_openDialogFile = path;
        return path;
    }

    void showWizard(const QString &deviceLabel) override { m_form.m_newDeviceWizard->showFor(deviceLabel); }
    void closeWizard() override { m_form.m_newDeviceWizard->closeQuietly(); }
    bool isWizardShown() const override { return m_form.m_newDeviceWizard->isVisible(); }

    int currentDeviceRow() const override { return m_form.m_deviceGrid->currentTableRow(); }
    void beep() override
    {
        if (m_form.m_beep)
            m_form.m_beep();
    }

private:
    MainWindow &m_form;
    QTimer m_later;        // the next catch-up, when the last was less than the interval ago
    QElapsedTimer m_shown; // since the last catch-up
    QString m_status;
    bool m_statusPending = false;
};

inline void MainWindow::WindowOutlets::setStatusText(const QString &text)
{
    if (m_form.m_linkOutlets)
        m_form.m_linkOutlets->dropPendingStatus();
    m_form.m_statusLabel->setText(text);
    m_form.m_boxes.setStatusText(text);
}
