#pragma once

// The serial traffic between the tool and the gateway, frame by frame, for the "Serial traffic"
// panel: when each frame went or came, its bytes, and what it says.

#include "link/frame_text.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QFont>

#include <deque>

using TrafficDirection = FrameDirection;

struct TrafficFrame
{
    QDateTime time; // sent: when handed to the port; received: its first byte
    TrafficDirection direction = TrafficDirection::Sent;
    QByteArray bytes;
};

// "00 04 FF FF 00 01 30 3F"
QString hexText(const QByteArray &bytes);

// The last frames, oldest first. Older frames make way for new ones beyond the limit, so a long
// session cannot eat the memory. Every frame ever appended has a number, counted on across clear().
class TrafficLog
{
public:
    static constexpr int MaxFrames = 10000;

    void append(TrafficFrame frame);
    void clear();
    int frameCount() const { return int(m_rows.size()); }
    const TrafficFrame &frame(int index) const { return m_rows.at(size_t(index)).frame; }
    const QString &decoding(int index) const { return m_rows.at(size_t(index)).decoding; }
    bool crcGood(int index) const { return m_rows.at(size_t(index)).crcGood; }
    // Frames dropped to keep within the limit since the last clear().
    qint64 droppedCount() const { return m_dropped; }
    // The number of the oldest frame kept, and the number the next frame will get.
    qint64 firstNumber() const { return m_next - qint64(m_rows.size()); }
    qint64 nextNumber() const { return m_next; }

    // One line per frame: time, direction, bytes, decoding, separated by tabs, ended by a line feed.
    QString text() const;

private:
    struct Row
    {
        TrafficFrame frame;
        QString decoding; // worked out once, when the frame comes in
        bool crcGood = false;
    };
    std::deque<Row> m_rows;
    qint64 m_dropped = 0;
    qint64 m_next = 0;
};

// The log as a table for a view: time, direction, bytes, decoding. It shows the log as it was at
// the last refresh(), so that a view is told of a burst of frames once rather than frame by frame.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeCol, DirectionCol, BytesCol, DecodingCol, ColumnCount };

    explicit TrafficModel(const TrafficLog &log, QObject *parent = nullptr);

    // Tells the views what the log gained and lost since the last refresh.
    void refresh();

    // The bytes column's font: fixed pitch, as large as the program's own font.
    static QFont bytesFont();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TrafficLog &m_log;
    const QFont m_bytesFont;
    qint64 m_first = 0; // the log's number of the frame in row 0
    int m_rows = 0;
};
