/*
 * Saves the serial traffic log to a file in one piece and shows the log in a dockable panel. The
 * panel's table reads the log through a TrafficModel that catchUp refreshes, on a timer that runs
 * only while the panel is shown. The Copy, Save and Clear buttons act on the same log through
 * runGuarded. A filter on the table's viewport resizes the bytes column as the panel's width
 * changes.
 */
#include "traffic_panel.h"

#include "gui_outlets.h"
#include "views/fault.h"
#include "views/traffic_log.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed save leaves
// any existing file as it was. Returns the error, or nothing on success.
std::optional<Error> writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    const auto failed = [&] {
        return Error {.message = ErrorMessage::TrafficNotSaved,
                      .file = QDir::toNativeSeparators(path),
                      .detail = file.errorString()};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(bytes) != bytes.size()) {
        // The error is built before cancelWriting, so its detail comes from the failed write.
        const Error error = failed();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failed();
    return std::nullopt;
}

TrafficPanel::TrafficPanel(TrafficLog &log, IMessageOutlets &outlets, FileDialogs &dialogs, QWidget *parent)
    : QDockWidget(QStringLiteral("Serial traffic"), parent)
    , m_log(log)
    , m_model(new TrafficModel(log, this))
    , m_outlets(outlets)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TrafficPanel"));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea);

    auto *body = new QWidget(this);
    m_frameView = new QTableView(body);
    m_frameView->setObjectName(QStringLiteral("trafficView"));
    m_frameView->setModel(m_model);
    m_frameView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frameView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frameView->setWordWrap(false);
    m_frameView->verticalHeader()->hide();
    // Rows of one height let the view skip measuring thousands of them.
    m_frameView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frameView->verticalHeader()->setDefaultSectionSize(m_frameView->fontMetrics().height() + 4);
    const QFontMetrics fixed(TrafficModel::bytesFont());
    const QFontMetrics normal = m_frameView->fontMetrics();
    m_frameView->setColumnWidth(TrafficModel::TimeCol, normal.horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    m_frameView->setColumnWidth(TrafficModel::DirectionCol, normal.horizontalAdvance(QStringLiteral("Dir")) + 16);
    // Wide enough for a configuration line, the longest frame the tool sends, where the panel has
    // room for it beside the decoding; the decoding says what a frame is and is not cut first.
    m_bytesWidth = fixed.horizontalAdvance(QString(29 * 3, QLatin1Char('0'))) + 12;
    // Measured on a sample decoding line in the table's normal font; eventFilter keeps this much
    // room for the decoding column.
    m_decodingWidth =
        normal.horizontalAdvance(QStringLiteral("Service pin: NID 04A1B2C3D4E5, PID 80:00:0A:51:0C:04:04:10, CRC good"))
        + 12;
    m_frameView->setColumnWidth(TrafficModel::BytesCol, m_bytesWidth);
    m_frameView->horizontalHeader()->setStretchLastSection(true);
    // The viewport's resize events drive the bytes width that eventFilter sets.
    m_frameView->viewport()->installEventFilter(this);

    m_frameCountLabel = new QLabel(body);
    m_frameCountLabel->setObjectName(QStringLiteral("frameCountLabel"));
    m_copyButton = new QPushButton(QStringLiteral("Copy"), body);
    m_copyButton->setObjectName(QStringLiteral("trafficCopyButton"));
    m_copyButton->setToolTip(QStringLiteral("Copy every frame in the list to the clipboard as text"));
    m_saveButton = new QPushButton(QStringLiteral("Save..."), body);
    m_saveButton->setObjectName(QStringLiteral("trafficSaveButton"));
    m_saveButton->setToolTip(QStringLiteral("Save every frame in the list as a text file"));
    m_clearButton = new QPushButton(QStringLiteral("Clear"), body);
    m_clearButton->setObjectName(QStringLiteral("trafficClearButton"));
    m_clearButton->setToolTip(QStringLiteral("Empty the list"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_frameCountLabel, 1);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_clearButton);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(m_frameView, 1);
    layout->addLayout(buttons);
    setWidget(body);

    connect(m_copyButton, &QPushButton::clicked, this, [this] { runGuarded([this] { copyFrames(); }); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveFrames(); }); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { runGuarded([this] { clearFrames(); }); });
    // showEvent and hideEvent start and stop the timer. The catchUp call here fills in the frame
    // count before the panel is first shown.
    m_catchUpTimer.setInterval(CatchUpMs);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &TrafficPanel::catchUp);
    catchUp();
}

bool TrafficPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frameView->viewport() && event->type() == QEvent::Resize) {
        const int others =
            m_frameView->columnWidth(TrafficModel::TimeCol) + m_frameView->columnWidth(TrafficModel::DirectionCol);
        // Example: with m_bytesWidth 600, a room of 150 gives 200, a room of 400 gives 400, and a
        // room of 900 gives 600. The stretched last column takes whatever width is left.
        const int room = m_frameView->viewport()->width() - others - m_decodingWidth;
        // The bytes give way down to a third of their width; below that the list scrolls sideways.
        m_frameView->setColumnWidth(TrafficModel::BytesCol, qBound(m_bytesWidth / 3, room, m_bytesWidth));
    }
    return QDockWidget::eventFilter(watched, event);
}

void TrafficPanel::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    catchUp();
    m_catchUpTimer.start();
}

void TrafficPanel::hideEvent(QHideEvent *event)
{
    // A hidden panel does no refresh work; showEvent catches up as soon as the panel appears
    // again.
    m_catchUpTimer.stop();
    QDockWidget::hideEvent(event);
}

void TrafficPanel::catchUp()
{
    const QScrollBar *bar = m_frameView->verticalScrollBar();
    // Taken before refresh, which may move the maximum. The list follows new frames only when it
    // was already scrolled to the end, and otherwise stays where the user left it.
    const bool atEnd = bar->value() >= bar->maximum();
    m_model->refresh();
    if (atEnd)
        m_frameView->scrollToBottom();
    QString text = QStringLiteral("%1 frames").arg(m_log.frameCount());
    // A dropped count above zero means the log reached MaxFrames and let older frames go.
    if (m_log.droppedCount() > 0)
        text += QStringLiteral(" (the last %1 are kept)").arg(TrafficLog::MaxFrames);
    m_frameCountLabel->setText(text);
}

void TrafficPanel::copyFrames()
{
    QGuiApplication::clipboard()->setText(m_log.text());
}

void TrafficPanel::saveFrames()
{
    const QFileInfo last(m_lastSaved);
    // The folder of the last successful save, or the working folder before the first save.
    const QString folder = m_lastSaved.isEmpty() ? QDir::currentPath() : last.absolutePath();
    const QString path =
        m_dialogs.saveFileName({QStringLiteral("Save serial traffic"), folder, QStringLiteral("serial-traffic.txt"),
                                QStringLiteral("Text file (*.txt)"), QStringLiteral("txt")});
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (const std::optional<Error> error = writeWholeFile(path, m_log.text().toUtf8())) {
        m_outlets.showError(*error);
        return;
    }
    // Remembered only after the file is written, so a failed save does not change the next
    // dialog's folder.
    m_lastSaved = path;
    m_outlets.setStatusText(QStringLiteral("File ") + QFileInfo(path).fileName()
                            + QStringLiteral(" saved successfully"));
}

void TrafficPanel::clearFrames()
{
    m_log.clear();
    // Refreshes at once, so the list and the count empty even while the timer is stopped.
    catchUp();
}
