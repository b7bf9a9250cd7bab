#pragma once

#include "model/error.h"

#include <QDockWidget>
#include <QTimer>

#include <optional>

class FileDialogs;
class IMessageOutlets;
class QLabel;
class QPushButton;
class QTableView;
class TrafficLog;
class TrafficModel;

// "Serial traffic": the frames between the tool and the gateway, newest at the bottom, with buttons
// to copy them all to the clipboard, save them as a text file, or clear the list. While shown it
// catches up with the log a few times a second: redrawing the list for every frame of a download
// would cost more than the download itself.
class TrafficPanel : public QDockWidget
{
    Q_OBJECT
public:
    TrafficPanel(TrafficLog &log, IMessageOutlets &outlets, FileDialogs &dialogs, QWidget *parent = nullptr);

    // How long the list may lag behind the frames coming in.
    static constexpr int CatchUpMs = 100;

    // Shows the frames that came in since the last time; the view follows the newest frame when it
    // was at the end. Runs by itself while the panel is shown.
    void catchUp();

    void copyFrames();
    void saveFrames();
    void clearFrames();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTableView *m_frameView;
    QLabel *m_frameCountLabel;
    QPushButton *m_copyButton;
    QPushButton *m_saveButton;
    QPushButton *m_clearButton;
    TrafficLog &m_log;
    TrafficModel *m_model;
    IMessageOutlets &m_outlets;
    FileDialogs &m_dialogs;
    QString m_lastSaved;
    QTimer m_catchUpTimer;
    int m_bytesWidth = 0;    // the bytes column, wide enough for the longest frame
    int m_decodingWidth = 0; // what the longest decoding needs
};

// Writes bytes to path through QSaveFile: all or nothing. Returns the error naming the file when it
// cannot (ErrorMessage::TrafficNotSaved).
std::optional<Error> writeWholeFile(const QString &path, const QByteArray &bytes);
