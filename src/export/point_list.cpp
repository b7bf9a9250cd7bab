#include "point_list.h"

#include "model/byte_sink.h"
#include "model/errors.h"
#include "model/progress.h"
#include "model/project.h"
#include "model/vocabularies.h"

#include <algorithm>

namespace {
// Sort key of a point: slave, register type, address; a point whose slave or address cannot be read
// goes after all the others.
struct PointKey
{
    bool unreadable;
    int slave;
    int type;
    int address;
    auto operator<=>(const PointKey &) const = default;
};

PointKey pointKey(const QString &slave, RegisterType type, const QString &address)
{
    PointKey key {false, 0, int(type), 0};
    key.unreadable = !tryToInt(slave, key.slave) || !tryToInt(address, key.address);
    if (key.unreadable)
        key = {true, 0, 0, 0};
    return key;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString listItem(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QStringLiteral("(none)");
}
} // namespace

QStringList PointRow::fields() const
{
    return {slave,  registerType, address, reference, registers, mbFormat,   scaling,
            access, device,       nvName,  nvIndex,   snvt,      description};
}

const QStringList &pointListColumns()
{
    static const QStringList columns {QStringLiteral("Slave"),
                                      QStringLiteral("Register type"),
                                      QStringLiteral("Address (0-based)"),
                                      QStringLiteral("Register (1-based)"),
                                      QStringLiteral("Registers"),
                                      QStringLiteral("Modbus format"),
                                      QStringLiteral("Scaling"),
                                      QStringLiteral("Access"),
                                      QStringLiteral("Device"),
                                      QStringLiteral("NV name"),
                                      QStringLiteral("NV index"),
                                      QStringLiteral("SNVT type"),
                                      QStringLiteral("Description")};
    return columns;
}

QString scaleFactor(const QString &mulOrDiv)
{
    if (const std::optional<Multiplier> mul = Vocab::mul(mulOrDiv))
        return QString::number(Vocab::factor(*mul));
    if (const std::optional<Divisor> div = Vocab::div(mulOrDiv))
        return QString::number(Vocab::factor(*div));
    return mulOrDiv;
}

QString scalingFormula(const QString &mul, const QString &div)
{
    const QString m = scaleFactor(mul);
    const QString d = scaleFactor(div);
    QString formula = QStringLiteral("value = raw");
    if (m != QLatin1String("1"))
        formula += QStringLiteral(" × ") + m;
    if (d != QLatin1String("1"))
        formula += QStringLiteral(" / ") + d;
    return formula;
}

QString registerReference(const QString &registerType, const QString &address)
{
    const std::optional<RegisterType> type = Vocab::typeReg(registerType);
    int value = 0;
    if (!type || !tryToInt(address, value) || value < 0 || value > 65535)
        return QString();
    const QChar prefix = *type == RegisterType::Holding ? QLatin1Char('4') : QLatin1Char('3');
    const int number = value + 1;
    return prefix + QString::number(number).rightJustified(number <= 9999 ? 4 : 5, QLatin1Char('0'));
}

PointOrder::PointOrder(const Project &project)
    : m_project(project)
{
    const ProjectTable &list = project.projectList;
    if (list.isEmpty())
        return;
    const bool master = project.modbusSettings.isMaster;
    const QString &gatewaySlave = project.modbusSettings.slaveAddress;
    // The order from the three cells it needs; each point is made when asked for. A row whose coded
    // cells are not all known would be a wrong point: the list is refused instead.
    QList<QPair<PointKey, int>> order;
    order.reserve(list.rowCount() - 1);
    for (int r = 1; r < list.rowCount(); ++r) {
        if (std::optional<Error> unknown = firstUnknownCell(list, r))
            throw KorvexError(
                Error {.message = ErrorMessage::AtRow, .rows = unknown->rows}.because(std::move(*unknown)));
        const TableRow &cells = list.tableRow(r);
        order.append({pointKey(master ? cells.cell(PrjCol::SlaveNo) : gatewaySlave,
                               *Vocab::typeReg(cells.cell(PrjCol::TypeReg)), cells.cell(PrjCol::Address)),
                      r});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_rows.reserve(order.size());
    for (const auto &entry : std::as_const(order))
        m_rows.append(entry.second);
}

PointRow PointOrder::at(qsizetype i) const
{
    const int r = m_rows.at(i);
    const TableRow &cells = m_project.projectList.tableRow(r);
    PointRow p;
    p.row = r;
    p.slave = m_project.modbusSettings.isMaster ? cells.cell(PrjCol::SlaveNo) : m_project.modbusSettings.slaveAddress;
    p.registerType = cells.cell(PrjCol::TypeReg);
    p.address = cells.cell(PrjCol::Address);
    p.reference = registerReference(p.registerType, p.address);
    p.registers = cells.cell(PrjCol::Registers);
    p.mbFormat = cells.cell(PrjCol::MbFormat);
    p.scaling = scalingFormula(cells.cell(PrjCol::Mul), cells.cell(PrjCol::Div));
    p.access = cells.cell(PrjCol::Access);
    p.device = cells.cell(PrjCol::DeviceName);
    p.nvName = cells.cell(PrjCol::NvName);
    p.nvIndex = cells.cell(PrjCol::Idx);
    p.snvt = cells.cell(PrjCol::Snvt);
    p.description = cells.cell(PrjCol::Description);
    return p;
}

QList<PointRow> pointListRows(const Project &project)
{
    const PointOrder order(project);
    QList<PointRow> points;
    points.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        points.append(order.at(i));
    return points;
}

void checkPointListRows(const Project &project)
{
    const ProjectTable &list = project.projectList;
    for (int r = 1; r < list.rowCount(); ++r) {
        if (std::optional<Error> unknown = firstUnknownCell(list, r))
            throw KorvexError(
                Error {.message = ErrorMessage::AtRow, .rows = unknown->rows}.because(std::move(*unknown)));
    }
}

QList<QPair<QString, QString>> gatewaySummary(const Project &project)
{
    const ModbusSettings &mb = project.modbusSettings;
    const LonSettings &lon = project.lonSettings;
    QList<QPair<QString, QString>> lines;
    if (mb.isMaster) {
        lines.append({QStringLiteral("Modbus mode"), QStringLiteral("Master")});
        lines.append({QStringLiteral("Master timeout"),
                      listItem(Vocab::masterTimeouts(), mb.masterTimeoutIndex) + QStringLiteral(" ms")});
        lines.append({QStringLiteral("Poll period"), mb.pollPeriod + QStringLiteral(" s")});
    } else {
        lines.append({QStringLiteral("Modbus mode"), QStringLiteral("Slave")});
        lines.append({QStringLiteral("Slave address"), mb.slaveAddress});
    }
    lines.append(
        {QStringLiteral("Baud rate"), listItem(Vocab::baudRates(), mb.baudRateIndex) + QStringLiteral(" baud, 8-N-1")});
    lines.append({QStringLiteral("High register first"), onOff(mb.highRegFirst)});
    if (lon.addressingNeuronId)
        lines.append({QStringLiteral("LON addressing"), QStringLiteral("Neuron ID")});
    else
        lines.append({QStringLiteral("LON subnet/node"), lon.gatewaySubnet + QLatin1Char('/') + lon.gatewayNode});
    lines.append({QStringLiteral("LON domain"),
                  lon.domainId + QStringLiteral(" (length ") + listItem(Vocab::domainLengths(), lon.domainLengthIndex)
                      + QLatin1Char(')')});
    if (!mb.isMaster) {
        lines.append({QStringLiteral("Buffering"), onOff(lon.buffering)});
        if (lon.buffering)
            lines.append({QStringLiteral("LON poll period"), lon.lonPollPeriod + QStringLiteral(" ms")});
    }
    return lines;
}

namespace {
bool needsQuotes(const QString &text, QChar separator)
{
    for (const QChar c : text) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

// A spreadsheet takes a cell that starts with one of these as a formula (or, for TAB and CR, may strip
// them and then take it as one): a text from a device's interface file (an NV name) must stay text.
bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') && first != QLatin1Char('@')
        && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return false;
    // A number ("-5", "+0.25") is left as it is, so that it stays a number.
    bool number = false;
    text.toDouble(&number);
    return !number;
}

void appendField(QString &out, const QString &cell, QChar separator)
{
    // The usual neutralisation: a leading apostrophe makes the cell text.
    const QString text = looksLikeFormula(cell) ? QLatin1Char('\'') + cell : cell;
    if (!needsQuotes(text, separator)) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

void appendRecord(QString &out, const QStringList &fields, QChar separator)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += separator;
        appendField(out, fields.at(i), separator);
    }
    out += QLatin1String("\r\n");
}
} // namespace

QString csvField(const QString &text, QChar separator)
{
    QString out;
    appendField(out, text, separator);
    return out;
}

void writePointListCsv(IByteSink &sink, const Project &project, QChar separator, IProgress *progress)
{
    const PointOrder points(project);
    sink.write("\xEF\xBB\xBF");
    Utf8Writer out(sink);
    QString record;
    appendRecord(record, pointListColumns(), separator);
    out << record;
    ProgressSteps steps(progress, points.size());
    for (qsizetype r = 0; r < points.size(); ++r) {
        record.resize(0);
        appendRecord(record, points.at(r).fields(), separator);
        out << record;
        steps.reach(r + 1);
    }
    out.flush();
}

QByteArray pointListCsv(const Project &project, QChar separator, IProgress *progress)
{
    ByteArraySink bytes;
    writePointListCsv(bytes, project, separator, progress);
    return bytes.bytes();
}
