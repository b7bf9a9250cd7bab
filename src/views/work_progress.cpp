#include "work_progress.h"

#include <QProgressDialog>

namespace {
// The dialog's range: steps scaled to it, whatever the work counts in.
constexpr int kRange = 1000;
} // namespace

WorkProgress::WorkProgress(const QString &label, QWidget *parent)
    : m_dialog(new QProgressDialog(label, QStringLiteral("Cancel"), 0, kRange, parent))
{
    m_dialog->setObjectName(QStringLiteral("workProgressDialog"));
    m_dialog->setWindowTitle(label);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(kMinimumDurationMs);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
}

WorkProgress::~WorkProgress()
{
    delete m_dialog.data();
}

bool WorkProgress::advance(qint64 done, qint64 total)
{
    if (!m_dialog)
        return false;
    // setValue shows the dialog when the work looks like it will last, and handles the events
    // (Cancel among them) while it is shown.
    m_dialog->setValue(int(total > 0 ? qBound(qint64(0), done * kRange / total, qint64(kRange - 1)) : 0));
    return !m_dialog->wasCanceled();
}
