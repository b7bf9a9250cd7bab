#pragma once

#include "error.h"

#include <QString>

// The answer to "Save changes to <name>?".
enum class SaveChoice { Save, Discard, Cancel };

// What the logic needs from the main window to talk to the user. The GUI implements it with
// message boxes and the status bar; tests and the command-line tool fake it.
class IMessageOutlets
{
public:
    virtual ~IMessageOutlets() = default;

    // Error box: error icon, one OK button, showing error.text() ("<code>\r\n<message>"). The
    // command-line tool prints it and keeps the error for its exit code.
    virtual void showError(const Error &error) = 0;
    // Warning box with OK and Cancel; true only when OK was chosen.
    virtual bool askWarning(const QString &text) = 0;
    // Information box with one OK button.
    virtual void showInformation(const QString &text) = 0;
    // The status bar's single line; each text replaces the previous one.
    virtual void setStatusText(const QString &text) = 0;
    // "Save changes to <name>?" with Save, Discard and Cancel. Where only OK and Cancel can be had,
    // OK saves.
    virtual SaveChoice askSaveChanges(const QString &name)
    {
        return askWarning(QStringLiteral("Save changes to %1?").arg(name)) ? SaveChoice::Save : SaveChoice::Cancel;
    }
    // "<name> already exists. Replace it?" with Yes and No (the default); true only for Yes. Where
    // only OK and Cancel can be had, OK replaces.
    virtual bool askReplace(const QString &name)
    {
        return askWarning(QStringLiteral("%1 already exists. Replace it?").arg(name));
    }
};
