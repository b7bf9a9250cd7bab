#pragma once

#include "model/progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// A long piece of work (an export) shown in a window-modal progress dialog with a Cancel button:
// the dialog appears once the work has taken half a second and is not about to end, follows the
// steps the work reports, and Cancel makes the work stop (it then throws Cancelled and writes
// nothing). Events are handled while the work runs, so the window repaints and Cancel is heard.
class WorkProgress : public IProgress
{
public:
    WorkProgress(const QString &label, QWidget *parent);
    ~WorkProgress() override;
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    bool advance(qint64 done, qint64 total) override;

    static constexpr int kMinimumDurationMs = 500;

private:
    QPointer<QProgressDialog> m_dialog;
};
