/*
 * Centres a dialog over its owner's top-level window and keeps it above that window.
 */
#include "dialog_placement.h"

#include <QWidget>
#include <QWindow>

void centreOver(QWidget *dialog, QWidget *owner)
{
    if (!owner)
        return;
    QWidget *ownerWindow = owner->window();
    // winId() creates the native window that windowHandle() needs.
    dialog->winId();
    if (dialog->windowHandle() && ownerWindow->windowHandle())
        dialog->windowHandle()->setTransientParent(ownerWindow->windowHandle());
    const QRect frame = ownerWindow->frameGeometry();
    dialog->adjustSize();
    dialog->move(frame.center() - dialog->rect().center());
}
