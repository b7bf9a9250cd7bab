#pragma once

#include "model/outlets.h"

#include <QString>

class QWidget;

// How a file dialog starts: its caption, folder, file name, filter ("Text (*.txt)") and the
// extension given to a name typed without one (save dialogs).
struct FileDialogRequest
{
    QString title;
    QString folder;
    QString fileName;
    QString filter;
    QString defaultSuffix;
};

// The open and save dialogs, behind an interface so that tests can answer them.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // The chosen file's path, or an empty string when the user cancelled.
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    virtual QString saveFileName(const FileDialogRequest &request) = 0;
};

// The real dialogs.
class QtFileDialogs : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *owner = nullptr)
        : m_owner(owner)
    { }
    void setOwner(QWidget *owner) { m_owner = owner; }
    QString openFileName(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;

private:
    QWidget *m_owner;
};

// The real message boxes: error (error icon, OK), warning (OK and Cancel), information (OK).
// The status text is the main window's business; this class ignores it.
class MessageBoxes : public IMessageOutlets
{
public:
    explicit MessageBoxes(QWidget *owner = nullptr)
        : m_owner(owner)
    { }
    void setOwner(QWidget *owner) { m_owner = owner; }
    void showError(const Error &error) override;
    bool askWarning(const QString &text) override;
    void showInformation(const QString &text) override;
    void setStatusText(const QString &) override { }
    // Question box with Save (the default), Discard and Cancel.
    SaveChoice askSaveChanges(const QString &name) override;
    // Question box with Yes and No (the default).
    bool askReplace(const QString &name) override;

private:
    QWidget *m_owner;
};
