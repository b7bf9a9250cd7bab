#pragma once

// The serial traffic between the tool and the gateway, frame by frame, for the "Serial traffic"
// panel: when each frame went or came, its bytes, and what it says.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QFont>

#include <deque>

enum class TTrafficDirection { Sent, Received };

struct TTrafficFrame
{
    QDateTime time;               // sent: when handed to the port; received: its first byte
    TTrafficDirection direction = TTrafficDirection::Sent;
    QByteArray bytes;
};

// A short reading of a frame as the tool or the gateway means it: the function (with the fields
// worth seeing: line number, Neuron ID, version, exception name), then "CRC good" or "CRC bad".
QString DescribeFrame(TTrafficDirection direction, const QByteArray &bytes);
// "00 04 FF FF 00 01 30 3F"
QString HexText(const QByteArray &bytes);

// The last frames, oldest first, as a table: time, direction, bytes, decoding. Older frames make
// way for new ones beyond the limit, so a long session cannot eat the memory.
class TTrafficLog : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int MaxFrames = 10000;
    enum Column { TimeCol, DirectionCol, BytesCol, DecodingCol, ColumnCount };

    explicit TTrafficLog(QObject *parent = nullptr);

    void append(TTrafficFrame frame);
    void clear();
    int frameCount() const { return int(m_rows.size()); }
    const TTrafficFrame &frame(int index) const { return m_rows.at(size_t(index)).frame; }
    // Frames dropped to keep within the limit since the last clear().
    qint64 droppedCount() const { return m_dropped; }

    // The bytes column's font: fixed pitch, as large as the program's own font.
    static QFont bytesFont();

    // One line per frame, columns separated by tabs, each line ended by a line feed.
    QString text() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow
    {
        TTrafficFrame frame;
        QString decoding;  // worked out once, when the frame comes in
        bool crcGood = false;
    };
    std::deque<TRow> m_rows;
    qint64 m_dropped = 0;
};
