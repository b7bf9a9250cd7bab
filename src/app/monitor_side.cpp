/*
 * Runs the point monitor on the port that the link panel shares. The constructor docks the panel,
 * builds a PointMonitor session on two timers from the injected maker, and wires the panel's
 * start, stop, write and row signals to this object. start checks the session's refusal, the
 * link's busy state and the chosen rows before openPort opens the shared port at the project's
 * baud rate. releasePort closes the port when a running monitor stops, when the session fails to
 * start, or when the session reports the port gone. The link's portWanted hook stops a running
 * monitor before a link command takes the port.
 */
#include "monitor_side.h"

#include "link/point_monitor.h"
#include "link_panel.h"
#include "model/columns.h"
#include "model/error.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "status_line.h"
#include "views/monitor_panel.h"

#include <QAction>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

namespace {
// 32 x 32 tool bar picture in the manner of the others: a screen with a pulse line on it.
QIcon monitorIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 1.5));
    p.setBrush(QColor(232, 234, 238));
    p.drawRoundedRect(QRectF(2.5, 5.5, 27, 19), 2, 2);
    p.drawLine(QPointF(16, 25), QPointF(16, 28));
    p.drawLine(QPointF(10, 28.5), QPointF(22, 28.5));
    p.setPen(QPen(QColor(0, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The pulse runs flat at y 16 from x 5 to 10, rises to 9, drops to 21, rises to 13 and settles
    // back to 16 at x 27.
    p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(10, 16), QPointF(13, 9), QPointF(17, 21), QPointF(20, 13),
                              QPointF(22, 16), QPointF(27, 16)}));
    p.end();
    return QIcon(picture);
}
} // namespace

MonitorSide::MonitorSide(Project &project, LinkPanel &link, IMessageOutlets &boxes, StatusLine &status,
                         TimerMaker newTimer, QMainWindow *window)
    : m_project(project)
    , m_link(link)
    , m_boxes(boxes)
    , m_status(status)
    , m_newTimer(std::move(newTimer))
    , m_panel(new MonitorPanel(project, window))
{
    // The panel is docked and then hidden, so the window opens without it; F8 or the tool bar
    // toggle shows it.
    window->addDockWidget(Qt::BottomDockWidgetArea, m_panel);
    m_panel->hide();
    QAction *toggle = m_panel->toggleViewAction();
    toggle->setText(QStringLiteral("Monitor"));
    toggle->setIcon(monitorIcon());
    toggle->setShortcut(QKeySequence(Qt::Key_F8));
    toggle->setToolTip(QStringLiteral("Monitor: read the mapped points from the gateway (%1)")
                           .arg(toggle->shortcut().toString(QKeySequence::NativeText)));
    window->addAction(toggle); // the shortcut works while the panel is hidden
    // The window gives the panel its room below the tabs (PanelRoom).

    m_lineTimer = m_newTimer();
    m_cycleTimer = m_newTimer();
    m_session = std::make_unique<PointMonitor>(m_project, m_link.sharedPort(), *m_lineTimer, *m_cycleTimer);
    // Each finished cycle only tells the model to refresh; the readings themselves are handed to
    // the model in start.
    m_session->setCycleCallback([this](const QList<PointReading> &) { m_panel->model()->valuesChanged(); });
    // The session lost the port: it is freed here directly rather than through stop, and the
    // session's reason follows "Monitor stopped: ".
    m_session->setPortGoneCallback([this](const QString &reason) {
        releasePort();
        m_panel->setRunning(false);
        say(QStringLiteral("Monitor stopped: ") + reason);
    });
    // The model measures its ages on the line timer's elapsed milliseconds.
    m_panel->model()->setClock([this] { return m_lineTimer->elapsedMs(); });
    // The ages are refreshed once a second, and only while the panel is visible.
    m_ages.setInterval(1000);
    connect(&m_ages, &QTimer::timeout, this, [this] { m_panel->model()->agesChanged(); });
    connect(m_panel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            m_ages.start();
        else
            m_ages.stop();
    });
    // A row takes a typed value only when the session gives no refusal text for it; write checks
    // this again before sending.
    m_panel->isWritable = [this](int row) { return m_session->writeRefusal(row).isEmpty(); };
    connect(m_panel, &MonitorPanel::startWanted, this, [this] { start(); });
    connect(m_panel, &MonitorPanel::stopWanted, this, [this] { stop(QStringLiteral("Stopped.")); });
    connect(m_panel, &MonitorPanel::writeWanted, this, &MonitorSide::write);
    connect(m_panel, &MonitorPanel::rowActivated, this, &MonitorSide::rowWanted);
    // Before a link command uses the port, a running monitor stops. For a command C, stop turns
    // this into "Monitor stopped: C uses the port."
    m_link.portWanted = [this](const QString &command) {
        if (isRunning())
            stop(QStringLiteral("Stopped: %1 uses the port.").arg(command));
    };
    m_panel->setMessage(QStringLiteral("Start reads the rows from the gateway's Modbus side."));
}

MonitorSide::~MonitorSide()
{
    // The hook is cleared first, so a later link command does not call into a destroyed object.
    // The model drops its pointer into the session's readings before the session is reset.
    m_link.portWanted = {};
    m_panel->model()->setReadings(nullptr);
    // With no reason given, stop frees the port if the panel shows running and says nothing.
    stop();
    // The session goes while the timers it was given are still alive.
    m_session.reset();
}

QAction *MonitorSide::panelAction() const
{
    return m_panel->toggleViewAction();
}

bool MonitorSide::isRunning() const
{
    return m_session->isRunning();
}

QList<int> MonitorSide::rowsChosen() const
{
    // An empty list means all rows only under All. When the window has not set selectedRows or
    // foundRows, the choice yields an empty list, which start refuses.
    switch (m_panel->rowsChoice()) {
    case MonitorRows::All:
        return {};
    case MonitorRows::Selected:
        return selectedRows ? selectedRows() : QList<int>();
    case MonitorRows::Found:
        return foundRows ? foundRows() : QList<int>();
    }
    return {};
}

void MonitorSide::say(const QString &text)
{
    // Said texts go to both the panel and the status line; refusals elsewhere go to the panel
    // only.
    m_panel->setMessage(text);
    m_status.show(text);
}

void MonitorSide::start()
{
    // A start while already running does nothing.
    if (isRunning())
        return;
    const QString refusal = m_session->refusal();
    if (!refusal.isEmpty()) {
        m_panel->setMessage(refusal);
        return;
    }
    if (m_link.isBusy()) {
        m_panel->setMessage(QStringLiteral("The link is busy: start the monitor when its command has ended."));
        return;
    }
    const QList<int> rows = rowsChosen();
    // An empty Selected or Found list has nothing to read, and the message names the choice.
    if (rows.isEmpty() && m_panel->rowsChoice() != MonitorRows::All) {
        m_panel->setMessage(m_panel->rowsChoice() == MonitorRows::Selected
                                ? QStringLiteral("No rows to read: select rows in the Project list, or read all.")
                                : QStringLiteral("No rows to read: find rows in the Project list, or read all."));
        return;
    }
    // The port is opened only after every check has passed, so a refused start leaves the port as
    // it was.
    if (!openPort())
        return;
    m_session->setRows(rows);
    // The model is given the session's readings before the session starts, so the first cycle can
    // be shown.
    m_panel->model()->setReadings(&m_session->readings());
    QString why;
    // A session that will not start frees the port again and shows its reason.
    if (!m_session->start(m_panel->periodMs(), &why)) {
        releasePort();
        m_panel->setMessage(why);
        return;
    }
    m_panel->setRunning(true);
    // This gives, for example, "Monitor: reading 12 rows from slave 1 at 19200 baud every 1000
    // ms"; the baud is read back from the port.
    say(QStringLiteral("Monitor: reading %1 rows from slave %2 at %3 baud every %4 ms.")
            .arg(m_session->readings().size())
            .arg(m_project.modbusSettings.slaveAddress)
            .arg(m_link.sharedPort().baudRate())
            .arg(m_session->periodMs()));
}

bool MonitorSide::openPort()
{
    ISerialPort &port = m_link.sharedPort();
    const QString name = m_link.portName();
    // Without a port name, an error box shows and the port is not touched.
    if (name.isEmpty()) {
        m_boxes.showError(Error {.message = ErrorMessage::SelectPort});
        return false;
    }
    // An index outside the vocabulary list yields a default value whose toInt is 0, so the check
    // below catches it.
    const qint32 baud = Vocab::baudRates().value(m_project.modbusSettings.baudRateIndex).toInt();
    if (baud <= 0) {
        m_panel->setMessage(QStringLiteral("The project has no baud rate: choose one in the Modbus settings."));
        return false;
    }
    // A port left open, for example by the link, is closed before it is renamed.
    if (port.isOpen())
        port.close();
    port.setPortName(name);
    QString error;
    // A failure to open or to set the baud closes the port again and shows the name with the
    // error's detail.
    if (!port.open(error) || !port.setBaudRate(baud, error)) {
        if (port.isOpen())
            port.close();
        m_boxes.showError(Error {.message = ErrorMessage::PortFault, .name = name, .detail = error});
        return false;
    }
    return true;
}

void MonitorSide::releasePort()
{
    // The port is closed and hears nobody until a link command or the next start takes it.
    ISerialPort &port = m_link.sharedPort();
    if (port.isOpen())
        port.close();
    port.setListener(nullptr);
}

void MonitorSide::stop(const QString &why)
{
    // The running flag is read from the panel before the session stops. The session is always
    // stopped, but an idle monitor frees nothing and says nothing.
    const bool wasRunning = m_panel->isRunning();
    m_session->stop();
    if (!wasRunning)
        return;
    releasePort();
    m_panel->setRunning(false);
    if (!why.isEmpty())
        say(QStringLiteral("Monitor ") + why.at(0).toLower() + why.mid(1));
}

void MonitorSide::write(int row, const QString &value)
{
    // The call is ignored silently when the monitor is not running, when a write is outstanding,
    // or when the row refuses writes.
    if (!isRunning() || m_session->isWriting() || !m_session->writeRefusal(row).isEmpty())
        return;
    // A value the row's format cannot carry is refused before anything is asked or sent.
    const QString refusal =
        value.isEmpty() ? QStringLiteral("Row %1: no value typed.").arg(row) : m_session->checkWrite(row, value);
    if (!refusal.isEmpty()) {
        m_panel->setMessage(QStringLiteral("Not written: ") + refusal);
        return;
    }
    const ProjectTable &list = m_project.projectList;
    const QString question = QStringLiteral("Write %1 into %2.%3, holding register %4 of slave %5?")
                                 .arg(value, list.cell(PrjCol::DeviceName, row), list.cell(PrjCol::NvName, row),
                                      list.cell(PrjCol::Address, row), m_project.modbusSettings.slaveAddress);
    // The monitor may have stopped while the question was open (a lost port or a link command), so
    // isRunning is checked again.
    if (!m_boxes.askWarning(question) || !isRunning())
        return;
    QString why;
    // The callback refreshes the values and reports either the value read back or the error. A
    // write that was never sent shows its reason in the panel only.
    const bool sent = m_session->write(
        row, value,
        [this](const PointWriteResult &result) {
            m_panel->model()->valuesChanged();
            say(result.error.isEmpty()
                    ? QStringLiteral("Row %1 written; read back: %2").arg(result.row).arg(result.readBack.nvValue)
                    : QStringLiteral("Row %1 not written: %2").arg(result.row).arg(result.error));
        },
        &why);
    if (!sent)
        m_panel->setMessage(QStringLiteral("Row %1 not written: %2").arg(row).arg(why));
}

void MonitorSide::projectReplaced()
{
    // An idle monitor stays silent here, because stop returns early when the panel is not running.
    stop(QStringLiteral("Stopped: another project is open."));
}
