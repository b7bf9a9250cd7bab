#pragma once

#include "app/gui_outlets.h"

#include <QList>
#include <QStringList>

// Answers the file dialogs from a queue (an empty answer is Cancel) and records how each started.
class FakeDialogs : public FileDialogs
{
public:
    QString openFileName(const FileDialogRequest &request) override { return answer(request); }
    QString saveFileName(const FileDialogRequest &request) override { return answer(request); }

    QList<FileDialogRequest> requests;
    QStringList answers;

private:
    QString answer(const FileDialogRequest &request)
    {
        requests.append(request);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
