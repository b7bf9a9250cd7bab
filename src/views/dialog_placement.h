#pragma once

class QWidget;

// Places a parentless dialog over the centre of its owner window and keeps it above that window.
// The dialogs live for the whole run without a parent, so that each window's control names
// (`Edit1`, `btnApply` ...) stay its own.
void CentreOver(QWidget *dialog, QWidget *owner);
