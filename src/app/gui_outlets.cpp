/*
 * Qt-backed implementations of the file-dialog and message-box interfaces. Each dialog is parented
 * to m_owner, which may be null, and each message box carries kBoxTitle. Error, warning and
 * information texts have their CRLF pairs turned into line feeds before display; the save-changes
 * and replace questions insert the name unchanged.
 */
#include "gui_outlets.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
const QString kBoxTitle = QStringLiteral("KORVEX Tool");

// The texts carry the "\r\n" of their code line; a label wants plain line feeds.
QString displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// Joins folder and file name. For example, folder "/home/p" and name "a.prj" give "/home/p/a.prj";
// an empty name gives the folder alone.
QString startPath(const FileDialogRequest &request)
{
    if (request.fileName.isEmpty())
        return request.folder;
    return QDir(request.folder).filePath(request.fileName);
}
} // namespace

QString QtFileDialogs::openFileName(const FileDialogRequest &request)
{
    return QFileDialog::getOpenFileName(m_owner, request.title, startPath(request), request.filter);
}

QString QtFileDialogs::saveFileName(const FileDialogRequest &request)
{
    // A dialog object is used instead of the static helper so that the overwrite prompt can be
    // turned off and a default suffix set.
    QFileDialog dialog(m_owner, request.title, startPath(request), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Saving over a project is the everyday case (every Compile of an opened project): no question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Cancelling, or accepting with nothing selected, returns an empty string, as the FileDialogs
    // interface promises.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    // Not every platform dialog applies the default suffix itself.
    if (!request.defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + request.defaultSuffix;
    return path;
}

void MessageBoxes::showError(const Error &error)
{
    QMessageBox::critical(m_owner, kBoxTitle, displayText(error.text()), QMessageBox::Ok);
}

bool MessageBoxes::askWarning(const QString &text)
{
    // OK is the default button; Cancel, or closing the box, returns false.
    return QMessageBox::warning(m_owner, kBoxTitle, displayText(text), QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Ok)
        == QMessageBox::Ok;
}

SaveChoice MessageBoxes::askSaveChanges(const QString &name)
{
    QMessageBox box(QMessageBox::Question, kBoxTitle, QStringLiteral("Save changes to %1?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_owner);
    box.setObjectName(QStringLiteral("saveChangesBox"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Escape maps to Cancel; any result other than Save or Discard also counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

bool MessageBoxes::askReplace(const QString &name)
{
    QMessageBox box(QMessageBox::Warning, kBoxTitle, QStringLiteral("%1 already exists. Replace it?").arg(name),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setObjectName(QStringLiteral("replaceBox"));
    // No is both the default and the escape button, so Enter or Escape never replaces the file.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxes::showInformation(const QString &text)
{
    QMessageBox::information(m_owner, kBoxTitle, displayText(text), QMessageBox::Ok);
}
