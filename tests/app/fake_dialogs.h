#pragma once

#include "app/gui_outlets.h"

#include <QList>
#include <QStringList>

// Answers the file dialogs from a queue (an empty answer is Cancel) and records how each started.
class FakeDialogs : public IFileDialogs
{
public:
    QString openFileName(const TFileDialogRequest &request) override { return answer(request); }
    QString saveFileName(const TFileDialogRequest &request) override { return answer(request); }

    QList<TFileDialogRequest> requests;
    QStringList answers;

private:
    QString answer(const TFileDialogRequest &request)
    {
        requests.append(request);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
