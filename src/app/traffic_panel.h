#pragma once

#include <QDockWidget>
#include <QTimer>

class IFileDialogs;
class IMessageOutlets;
class QLabel;
class QPushButton;
class QTableView;
class TTrafficLog;
class TTrafficModel;

// "Serial traffic": the frames between the tool and the gateway, newest at the bottom, with buttons
// to copy them all to the clipboard, save them as a text file, or clear the list. While shown it
// catches up with the log a few times a second: redrawing the list for every frame of a download
// would cost more than the download itself.
class TTrafficPanel : public QDockWidget
{
    Q_OBJECT
public:
    TTrafficPanel(TTrafficLog &log, IMessageOutlets &outlets, IFileDialogs &dialogs, QWidget *parent = nullptr);

    // How long the list may lag behind the frames coming in.
    static constexpr int CatchUpMs = 100;

    // Shows the frames that came in since the last time; the view follows the newest frame when it
    // was at the end. Runs by itself while the panel is shown.
    void catchUp();

    void btnCopyClick();
    void btnSaveClick();
    void btnClearClick();

    QTableView *View;
    QLabel *labFrames;
    QPushButton *btnCopy;
    QPushButton *btnSave;
    QPushButton *btnClear;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TTrafficLog &m_log;
    TTrafficModel *m_model;
    IMessageOutlets &m_outlets;
    IFileDialogs &m_dialogs;
    QString m_lastSaved;
    QTimer m_catchUpTimer;
};

// Writes bytes to path through QSaveFile: all or nothing. Returns false with a sentence naming the
// file in error.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString &error);
