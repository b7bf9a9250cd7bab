#pragma once

#include "model/outlets.h"

#include <QString>

class QWidget;

// How a file dialog starts: its caption, folder, file name, filter ("Text (*.txt)") and the
// extension given to a name typed without one (save dialogs).
struct TFileDialogRequest
{
    QString title;
    QString folder;
    QString fileName;
    QString filter;
    QString defaultSuffix;
};

// The open and save dialogs, behind an interface so that tests can answer them.
class IFileDialogs
{
public:
    virtual ~IFileDialogs() = default;
    // The chosen file's path, or an empty string when the user cancelled.
    virtual QString openFileName(const TFileDialogRequest &request) = 0;
    virtual QString saveFileName(const TFileDialogRequest &request) = 0;
};

// The real dialogs.
class TFileDialogs : public IFileDialogs
{
public:
    explicit TFileDialogs(QWidget *owner = nullptr)
        : m_owner(owner)
    { }
    void setOwner(QWidget *owner) { m_owner = owner; }
    QString openFileName(const TFileDialogRequest &request) override;
    QString saveFileName(const TFileDialogRequest &request) override;

private:
    QWidget *m_owner;
};

// The real message boxes: error (error icon, OK), warning (OK and Cancel), information (OK).
// The status text is the main window's business; this class ignores it.
class TMessageBoxes : public IMessageOutlets
{
public:
    explicit TMessageBoxes(QWidget *owner = nullptr)
        : m_owner(owner)
    { }
    void setOwner(QWidget *owner) { m_owner = owner; }
    void showError(const QString &text) override;
    bool askWarning(const QString &text) override;
    void showInformation(const QString &text) override;
    void setStatusText(const QString &) override { }

private:
    QWidget *m_owner;
};
