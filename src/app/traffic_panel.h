#pragma once

#include <QDockWidget>

class IFileDialogs;
class IMessageOutlets;
class QLabel;
class QPushButton;
class QTableView;
class TTrafficLog;

// "Serial traffic": the frames between the tool and the gateway as they go, newest at the bottom,
// with buttons to copy them all to the clipboard, save them as a text file, or clear the list.
class TTrafficPanel : public QDockWidget
{
    Q_OBJECT
public:
    TTrafficPanel(TTrafficLog &log, IMessageOutlets &outlets, IFileDialogs &dialogs, QWidget *parent = nullptr);

    void btnCopyClick();
    void btnSaveClick();
    void btnClearClick();

    QTableView *View;
    QLabel *labFrames;
    QPushButton *btnCopy;
    QPushButton *btnSave;
    QPushButton *btnClear;

private:
    void updateCount();

    TTrafficLog &m_log;
    IMessageOutlets &m_outlets;
    IFileDialogs &m_dialogs;
    QString m_lastSaved;
    bool m_followEnd = true;  // the view was at its last row when frames came in
};

// Writes bytes to path through QSaveFile: all or nothing. Returns false with a sentence naming the
// file in error.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString &error);
