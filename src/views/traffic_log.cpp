#include "traffic_log.h"

#include "link/framing.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

quint8 at(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}

const quint8 *data(const QByteArray &bytes, int from)
{
    return reinterpret_cast<const quint8 *>(bytes.constData()) + from;
}

quint16 bigEndian16(const QByteArray &bytes, int from)
{
    return quint16(at(bytes, from) << 8 | at(bytes, from + 1));
}

// The Neuron ID a LON request addresses (bytes 3-8), when the frame is long enough to hold it.
QString toDevice(const QByteArray &bytes)
{
    return bytes.size() >= 9 ? QStringLiteral(" to ") + NeuronIdText(data(bytes, 3)) : QString();
}

QString describeSent(const QByteArray &bytes)
{
    const quint8 fn = at(bytes, 1);
    switch (fn) {
    case Fn::ReadInputRegisters:
        return bytes == VersionProbe() ? QStringLiteral("Version probe") : QStringLiteral("Read input registers");
    case Fn::WriteMultipleRegisters: {
        const quint16 reg = bigEndian16(bytes, 2);
        if (reg % 10 == 0)
            return QStringLiteral("Configuration line %1").arg(reg / 10);
        return QStringLiteral("Write multiple registers at %1").arg(reg);
    }
    case Fn::QueryStatus:
        return QStringLiteral("Query Status") + toDevice(bytes);
    case Fn::QueryDomain:
        return QStringLiteral("Query Domain") + toDevice(bytes);
    case Fn::SetNodeMode: {
        const int mode = bytes.size() >= 12 ? at(bytes, 9) : -1;
        const QString what = mode == 3 ? QStringLiteral("Set Node Mode: configured")
            : mode == 1                ? QStringLiteral("Set Node Mode: online")
                                       : QStringLiteral("Set Node Mode");
        return what + toDevice(bytes);
    }
    case Fn::WriteMemory:
        return QStringLiteral("Write Memory") + toDevice(bytes);
    case Fn::Restart:
        return QStringLiteral("Restart");
    default:
        return QStringLiteral("Function %1").arg(fn);
    }
}

QString describeReceived(const QByteArray &bytes)
{
    const quint8 fn = at(bytes, 1);
    const bool complete = bytes.size() >= MinimumReplyLength(fn);
    switch (fn) {
    case Fn::ReadInputRegisters:
        return complete ? QStringLiteral("Version answer ") + VersionText(at(bytes, 4))
                        : QStringLiteral("Version answer");
    case Fn::WriteMultipleRegisters:
        if (bytes.size() >= ConfigAckEchoLength && bigEndian16(bytes, 2) % 10 == 0)
            return QStringLiteral("Line %1 acknowledged").arg(bigEndian16(bytes, 2) / 10);
        return QStringLiteral("Configuration line acknowledged");
    case Fn::ServicePin:
        if (!complete)
            return QStringLiteral("Service pin");
        return QStringLiteral("Service pin: NID ") + NeuronIdText(data(bytes, 3)) + QStringLiteral(", PID ")
            + ProgramIdText(data(bytes, 9));
    case Fn::QueryDomainAnswer:
        if (!complete)
            return QStringLiteral("Domain answer");
        return QStringLiteral("Domain answer: domain %1, subnet %2, node %3")
            .arg(DomainIdText(data(bytes, 3), at(bytes, 11)), SubnetText(at(bytes, 9)), NodeText(at(bytes, 10)));
    case Fn::QueryStatusAnswer:
        if (!complete)
            return QStringLiteral("Status answer");
        return IsNodeConfigured(at(bytes, 14)) ? QStringLiteral("Status answer: configured")
                                               : QStringLiteral("Status answer: not configured");
    case Fn::WriteMemoryAnswer:
        return QStringLiteral("Write Memory done");
    case Fn::SetNodeModeAnswer:
        return QStringLiteral("Set Node Mode done");
    case Fn::SetOnlineAnswer:
        return QStringLiteral("Set online done");
    case Fn::Restart:
        return QStringLiteral("Restart acknowledged");
    default:
        break;
    }
    if (fn >= Fn::ExceptionFlag) {
        const QString head = QStringLiteral("Exception to function %1").arg(fn - Fn::ExceptionFlag);
        if (bytes.size() < ExceptionReplyMinLength)
            return head;
        const QString name = ExceptionName(at(bytes, 2));
        return head + QStringLiteral(": ") + (name.isEmpty() ? QStringLiteral("code 0") : name);
    }
    return QStringLiteral("Function %1").arg(fn);
}

QString timeText(const TrafficFrame &frame)
{
    return frame.time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString directionText(const TrafficFrame &frame)
{
    return frame.direction == TrafficDirection::Sent ? QStringLiteral("TX") : QStringLiteral("RX");
}

} // namespace

QString HexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString DescribeFrame(TrafficDirection direction, const QByteArray &bytes)
{
    const QString crc = CheckFrame(bytes) ? QStringLiteral(", CRC good") : QStringLiteral(", CRC bad");
    // Address, function and a two-byte CRC at the least.
    if (bytes.size() < 4)
        return QStringLiteral("Fragment of %1 byte(s)").arg(bytes.size()) + crc;
    const QString address =
        at(bytes, 0) == Frame::Address ? QString() : QStringLiteral("address %1: ").arg(at(bytes, 0));
    const QString what = direction == TrafficDirection::Sent ? describeSent(bytes) : describeReceived(bytes);
    return address + what + crc;
}

void TrafficLog::append(TrafficFrame frame)
{
    if (m_rows.size() >= size_t(MaxFrames)) {
        m_rows.pop_front();
        ++m_dropped;
    }
    QString decoding = DescribeFrame(frame.direction, frame.bytes);
    const bool good = CheckFrame(frame.bytes);
    m_rows.push_back({std::move(frame), std::move(decoding), good});
    ++m_next;
}

void TrafficLog::clear()
{
    m_rows.clear();
    m_dropped = 0;
}

QString TrafficLog::text() const
{
    QString all;
    for (const TRow &row : m_rows)
        all += timeText(row.frame) + QLatin1Char('\t') + directionText(row.frame) + QLatin1Char('\t')
            + HexText(row.frame.bytes) + QLatin1Char('\t') + row.decoding + QLatin1Char('\n');
    return all;
}

TrafficModel::TrafficModel(const TrafficLog &log, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_bytesFont(bytesFont())
{
    m_first = m_log.firstNumber();
    m_rows = m_log.frameCount();
}

void TrafficModel::refresh()
{
    const qint64 logFirst = m_log.firstNumber();
    const qint64 logNext = m_log.nextNumber();
    const qint64 gone = qBound(qint64(0), logFirst - m_first, qint64(m_rows));
    if (m_rows > 0 && gone == m_rows) {
        // Nothing shown is left (cleared, or more new frames than the log keeps).
        beginResetModel();
        m_first = logFirst;
        m_rows = m_log.frameCount();
        endResetModel();
        return;
    }
    if (m_rows == 0)
        m_first = logFirst;
    if (gone > 0) {
        beginRemoveRows({}, 0, int(gone) - 1);
        m_first += gone;
        m_rows -= int(gone);
        endRemoveRows();
    }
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
            return HexText(frame.bytes);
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
    if (role == Qt::ForegroundRole && index.column() == DecodingCol && !m_log.crcGood(i))
        return QColor(Qt::red);
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
