#pragma once

class QWidget;

// Places a dialog over the centre of its owner window and keeps it above that window. The main
// window owns its dialogs for the whole run (they are not its Qt children, so that their lifetime
// is the window's members' and not the object tree's).
void centreOver(QWidget *dialog, QWidget *owner);
