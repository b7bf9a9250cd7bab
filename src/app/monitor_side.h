#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class IMessageOutlets;
class IOneShotTimer;
class LinkPanel;
class MonitorPanel;
class PointMonitor;
class Project;
class QAction;
class QMainWindow;
class StatusLine;

// The point monitor in the window: the "Monitor" panel (a dock, F8) and the session behind it. The
// monitor opens the link's port at the project's baud rate, 8-N-1, and reads the rows chosen from
// the project's Slave address every period; the Modbus frames show in the serial traffic panel like
// the link's. The port has one user at a time: a link command (Load CFG, Discover, ...) stops the
// monitor and says so, and the monitor does not start while a link command runs. A HOLDING row
// with W access takes a value typed in the panel, written after the user confirmed the device, NV
// and address, then read back.
class MonitorSide : public QObject
{
    Q_OBJECT
public:
    using TimerMaker = std::function<std::unique_ptr<IOneShotTimer>()>;

    // boxes asks before a write and shows errors; newTimer makes the session's timers (Qt timers,
    // or a virtual clock's in tests).
    MonitorSide(Project &project, LinkPanel &link, IMessageOutlets &boxes, StatusLine &status, TimerMaker newTimer,
                QMainWindow *window);
    ~MonitorSide() override;

    // Shows and hides the panel (F8).
    QAction *panelAction() const;
    MonitorPanel *panel() const { return m_panel; }
    bool isRunning() const;

    // The rows the Project list has selected and the ones the find box shows; set by the main window.
    std::function<QList<int>()> selectedRows;
    std::function<QList<int>()> foundRows;

    void start();
    // Stops polling and lets the port go; why, when given, is said in the panel and the status line.
    void stop(const QString &why = {});
    // Writes an NV value into a row (after the user confirmed it), then reads it back.
    void write(int row, const QString &value);

    // The project was replaced or its rows changed under the monitor: it stops.
    void projectReplaced();

signals:
    // A line was activated: its Project list row to show.
    void rowWanted(int row);

private:
    QList<int> rowsChosen() const;
    bool openPort();
    void releasePort();
    void say(const QString &text);

    Project &m_project;
    LinkPanel &m_link;
    IMessageOutlets &m_boxes;
    StatusLine &m_status;
    TimerMaker m_newTimer;
    MonitorPanel *m_panel;
    QTimer m_ages; // the ages grow while the panel shows, polling or not
    // The session's timers; the line's is the clock its readings' times and the ages are on.
    std::unique_ptr<IOneShotTimer> m_lineTimer;
    std::unique_ptr<IOneShotTimer> m_cycleTimer;
    std::unique_ptr<PointMonitor> m_session;
};
