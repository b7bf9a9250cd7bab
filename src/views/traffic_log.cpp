/*
 * TrafficLog keeps a bounded deque of frames, each with its decoding and CRC check worked out once
 * at append, and counts every appended frame in m_next so that a frame's number outlives its
 * position in the deque. TrafficModel remembers the number of the frame in its row 0 and its row
 * count; refresh() compares them with the log's firstNumber and nextNumber to announce rows lost
 * at the front and gained at the end. data() maps a row to a log index through these numbers, so
 * between refreshes rows whose frames have gone show nothing rather than another frame.
 */
#include "traffic_log.h"

#include "link/framing.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

QString timeText(const TrafficFrame &frame)
{
    return frame.time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString directionText(const TrafficFrame &frame)
{
    return frame.direction == TrafficDirection::Sent ? QStringLiteral("TX") : QStringLiteral("RX");
}

} // namespace

QString hexText(const QByteArray &bytes)
{
    // Bytes are separated by single spaces and shown in upper case.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void TrafficLog::append(TrafficFrame frame)
{
    // The oldest frame goes before the new one is added, so the log never holds more than
    // MaxFrames.
    if (m_rows.size() >= size_t(MaxFrames)) {
        m_rows.pop_front();
        ++m_dropped;
    }
    // Decoded and checked once here, so views repaint without working it out again.
    QString decoding = describeFrame(frame.direction, frame.bytes);
    const bool good = checkFrame(frame.bytes);
    m_rows.push_back({std::move(frame), std::move(decoding), good});
    // Counts every append; firstNumber is this minus the frames kept.
    ++m_next;
}

void TrafficLog::clear()
{
    // m_next is kept, so numbering goes on and a model sees firstNumber jump past every row it
    // shows.
    m_rows.clear();
    m_dropped = 0;
}

QString TrafficLog::text() const
{
    QString all;
    // Uses the same helpers as the view's columns, so the text matches what is shown.
    for (const Row &row : m_rows)
        all += timeText(row.frame) + QLatin1Char('\t') + directionText(row.frame) + QLatin1Char('\t')
            + hexText(row.frame.bytes) + QLatin1Char('\t') + row.decoding + QLatin1Char('\n');
    return all;
}

TrafficModel::TrafficModel(const TrafficLog &log, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_bytesFont(bytesFont())
{
    // The model starts out showing the whole log as it is now.
    m_first = m_log.firstNumber();
    m_rows = m_log.frameCount();
}

void TrafficModel::refresh()
{
    const qint64 logFirst = m_log.firstNumber();
    const qint64 logNext = m_log.nextNumber();
    // Shown frames that have left the log, at most all of them: m_first 100, 50 rows, log first
    // 120 gives 20.
    const qint64 gone = qBound(qint64(0), logFirst - m_first, qint64(m_rows));
    // When every shown frame is gone a reset replaces removing and inserting.
    if (m_rows > 0 && gone == m_rows) {
        // Nothing shown is left (cleared, or more new frames than the log keeps).
        beginResetModel();
        m_first = logFirst;
        m_rows = m_log.frameCount();
        endResetModel();
        return;
    }
    // An empty model takes the log's first frame as its row 0, so frames dropped before they were
    // ever shown are not counted as gone.
    if (m_rows == 0)
        m_first = logFirst;
    if (gone > 0) {
        beginRemoveRows({}, 0, int(gone) - 1);
        m_first += gone;
        m_rows -= int(gone);
        endRemoveRows();
    }
    // Continuing the example: m_first 120 with 30 rows and log next 160 adds 10 rows, 30 to 39.
    const int added = int(logNext - (m_first + m_rows));
    if (added > 0) {
        beginInsertRows({}, m_rows, m_rows + added - 1);
        m_rows += added;
        endInsertRows();
    }
}

QFont TrafficModel::bytesFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont own = QGuiApplication::font();
    // pixelSize is -1 for a font sized in points, so whichever size the program font uses is
    // copied.
    if (own.pixelSize() > 0)
        font.setPixelSize(own.pixelSize());
    else if (own.pointSizeF() > 0)
        font.setPointSizeF(own.pointSizeF());
    return font;
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A row whose frame the log has dropped since the last refresh shows nothing until then.
    const qint64 at = m_first + index.row() - m_log.firstNumber();
    if (at < 0 || at >= m_log.frameCount())
        return {};
    const int i = int(at);
    const TrafficFrame &frame = m_log.frame(i);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeCol:
            return timeText(frame);
        case DirectionCol:
            return directionText(frame);
        case BytesCol:
            return hexText(frame.bytes);
        case DecodingCol:
            return m_log.decoding(i);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == DirectionCol)
            return frame.direction == TrafficDirection::Sent ? QStringLiteral("Sent to the gateway")
                                                             : QStringLiteral("Received from the gateway");
        if (index.column() == BytesCol)
            return QStringLiteral("%1 bytes").arg(frame.bytes.size());
        return {};
    }
    if (role == Qt::FontRole && index.column() == BytesCol)
        return m_bytesFont;
    // The decoding of a frame that fails its CRC check is shown in red.
    if (role == Qt::ForegroundRole && index.column() == DecodingCol && !m_log.crcGood(i))
        return QColor(Qt::red);
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no header text.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case TimeCol:
        return QStringLiteral("Time");
    case DirectionCol:
        return QStringLiteral("Dir");
    case BytesCol:
        return QStringLiteral("Bytes (hex)");
    case DecodingCol:
        return QStringLiteral("Decoding");
    default:
        return {};
    }
}
