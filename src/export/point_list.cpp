/*
 * Turns the Project list into Modbus points and writes them out as CSV. PointOrder checks every
 * row from 1 on with firstUnknownCell, sorts the row numbers by a PointKey, and keeps only the
 * sorted row indices. at() builds a PointRow that owns its texts, while fill() refills one reused
 * PointFields with views into the cells plus the two texts it makes. pointListRows collects at()
 * results in memory, writePointListCsv streams fill() results through a Utf8Buffer into a sink,
 * and gatewaySummary formats the gateway settings for a report header without reading any rows.
 */
#include "point_list.h"

#include "model/byte_sink.h"
#include "model/errors.h"
#include "model/progress.h"
#include "model/project.h"
#include "model/utf8_buffer.h"
#include "model/vocabularies.h"

#include <algorithm>
#include <charconv>

namespace {
// Sort key of a point: slave, register type, address; a point whose slave or address cannot be read
// goes after all the others.
struct PointKey
{
    // Declared first, so the defaulted comparison looks at it before anything else: false sorts
    // before true, which puts every readable key ahead of every unreadable one.
    bool unreadable;
    int slave;
    int type;
    int address;
    auto operator<=>(const PointKey &) const = default;
};

PointKey pointKey(QStringView slave, RegisterType type, QStringView address)
{
    PointKey key {false, 0, int(type), 0};
    key.unreadable = !tryToInt(slave, key.slave) || !tryToInt(address, key.address);
    // Zeroing the other members makes all unreadable keys equal, so the stable sort keeps them in
    // table order; slave "x" with address 5 and slave "" with address 2 both become {true, 0, 0,
    // 0}.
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
    // An index outside the list, negative or past the end, gives "(none)" instead of failing in
    // at().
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

namespace {
// value in decimal, zeros in front up to width digits.
void appendNumber(QString &out, int value, int width = 0)
{
    // Sixteen characters hold the decimal text of any int, sign included, so to_chars always
    // succeeds here.
    char digits[16];
    const char *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Pads only up to width: value 101 with width 4 has three digits, so one zero goes in front
    // and gives "0101"; with the default width of 0 nothing is added.
    for (qsizetype n = end - digits; n < width; ++n)
        out += QLatin1Char('0');
    out += QLatin1StringView(digits, end - digits);
}

// The point's texts that are made rather than read are appended to a string kept from one point to
// the next, so that no point allocates one.
void appendScaleFactor(QString &out, QStringView mulOrDiv)
{
    // A vocabulary word becomes its numeric factor; any other text is copied as it stands, so an
    // unknown cell still shows in the formula.
    if (const std::optional<Multiplier> mul = Vocab::mul(mulOrDiv))
        appendNumber(out, Vocab::factor(*mul));
    else if (const std::optional<Divisor> div = Vocab::div(mulOrDiv))
        appendNumber(out, Vocab::factor(*div));
    else
        out += mulOrDiv;
}

void appendScalingFormula(QString &out, QStringView mul, QStringView div)
{
    out += QLatin1StringView("value = raw");
    // A factor of 1 is left out, whether it came from the vocabulary or stood there as text.
    auto appendFactor = [&out](QStringView operation, QStringView text) {
        const qsizetype start = out.size();
        out += operation;
        const qsizetype factor = out.size();
        appendScaleFactor(out, text);
        // Only the text just appended is compared: "x10" keeps " × 10", while a vocabulary factor
        // of 1, or a literal "1", is cut back to start so that the operator disappears as well.
        if (QStringView(out).sliced(factor) == QLatin1StringView("1"))
            out.truncate(start);
    };
    appendFactor(u" × ", mul);
    appendFactor(u" / ", div);
}

void appendRegisterReference(QString &out, QStringView registerType, QStringView address)
{
    const std::optional<RegisterType> type = Vocab::typeReg(registerType);
    int value = 0;
    // An unknown register type, an address that is not a number, or one outside 0..65535 leaves
    // the output unchanged, which gives an empty reference.
    if (!type || !tryToInt(address, value) || value < 0 || value > 65535)
        return;
    // Any type other than Holding gets prefix 3.
    out += *type == RegisterType::Holding ? QLatin1Char('4') : QLatin1Char('3');
    const int number = value + 1;
    // Example: HOLDING 100 gives number 101, padded to four digits as "0101", so "40101"; INPUT
    // 9999 gives 10000, which takes five digits, so "310000".
    appendNumber(out, number, number <= 9999 ? 4 : 5);
}
} // namespace

QString scaleFactor(const QString &mulOrDiv)
{
    QString factor;
    appendScaleFactor(factor, mulOrDiv);
    return factor;
}

QString scalingFormula(const QString &mul, const QString &div)
{
    QString formula;
    appendScalingFormula(formula, mul, div);
    return formula;
}

QString registerReference(const QString &registerType, const QString &address)
{
    QString reference;
    appendRegisterReference(reference, registerType, address);
    return reference;
}

PointOrder::PointOrder(const Project &project)
    : m_project(project)
{
    const ProjectTable &list = project.projectList;
    // An empty list leaves m_rows empty, so size() is 0 and no point is ever made.
    if (list.isEmpty())
        return;
    const bool master = project.modbusSettings.isMaster;
    const QString &gatewaySlave = project.modbusSettings.slaveAddress;
    // The order from the three cells it needs; each point is made when asked for. A row whose coded
    // cells are not all known would be a wrong point: the list is refused instead.
    QList<QPair<PointKey, int>> order;
    // Row 0 is never read, so rowCount() - 1 is exactly the number of entries appended.
    order.reserve(list.rowCount() - 1);
    for (int r = 1; r < list.rowCount(); ++r) {
        // The first bad row throws before any sorting, so a caller never gets a partial order.
        if (std::optional<Error> unknown = firstUnknownCell(list, r))
            throw KorvexError(
                Error {.message = ErrorMessage::AtRow, .rows = unknown->rows}.because(std::move(*unknown)));
        const TableRow &cells = list.tableRow(r);
        auto cell = [&cells](int column) { return cells.at(column); };
        // In Slave mode every key takes the gateway's one address, so the order comes down to type
        // and then address; the typeReg dereference relies on the check above having refused a row
        // whose coded cells are not all known.
        order.append({pointKey(master ? QStringView(cell(PrjCol::SlaveNo)) : QStringView(gatewaySlave),
                               *Vocab::typeReg(cell(PrjCol::TypeReg)), cell(PrjCol::Address)),
                      r});
    }
    // The comparator looks only at the keys, and stable_sort keeps table order among rows whose
    // keys are equal.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_rows.reserve(order.size());
    for (const auto &entry : std::as_const(order))
        m_rows.append(entry.second);
}

PointRow PointOrder::at(qsizetype i) const
{
    // at() copies the cells into a PointRow that owns them, so the result stays valid after the
    // project changes, unlike what fill() hands out.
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

void PointOrder::fill(qsizetype i, PointFields &fields) const
{
    // Views of the table's cells: they stand while the project is not changed, as the export needs.
    const TableRow &cells = m_project.projectList.tableRow(m_rows.at(i));
    auto cell = [&cells](int column) { return cells.at(column); };
    std::array<QStringView, PointFields::kCount> &f = fields.m_views;
    f[0] =
        m_project.modbusSettings.isMaster ? cell(PrjCol::SlaveNo) : QStringView(m_project.modbusSettings.slaveAddress);
    f[1] = cell(PrjCol::TypeReg);
    f[2] = cell(PrjCol::Address);
    // truncate(0) keeps the capacity, so from the second point on the reference is rebuilt without
    // a new allocation.
    fields.m_reference.truncate(0);
    appendRegisterReference(fields.m_reference, cell(PrjCol::TypeReg), cell(PrjCol::Address));
    // Entries 3 and 6 are views of buffers inside fields, so they stay valid only until the next
    // fill rewrites those buffers.
    f[3] = fields.m_reference;
    f[4] = cell(PrjCol::Registers);
    f[5] = cell(PrjCol::MbFormat);
    const QStringView mul = cell(PrjCol::Mul);
    const QStringView div = cell(PrjCol::Div);
    // Without m_hasScaling, a first point whose Mul and Div are both empty would equal the empty
    // stored strings, and its formula would never be built.
    if (!fields.m_hasScaling || fields.m_mul != mul || fields.m_div != div) {
        fields.m_scaling.truncate(0);
        appendScalingFormula(fields.m_scaling, mul, div);
        // Copies are kept because mul and div view this point's own cells, and they are compared
        // against the cells of the next point.
        fields.m_mul = mul.toString();
        fields.m_div = div.toString();
        fields.m_hasScaling = true;
    }
    f[6] = fields.m_scaling;
    f[7] = cell(PrjCol::Access);
    f[8] = cell(PrjCol::DeviceName);
    f[9] = cell(PrjCol::NvName);
    f[10] = cell(PrjCol::Idx);
    f[11] = cell(PrjCol::Snvt);
    f[12] = cell(PrjCol::Description);
}

QList<PointRow> pointListRows(const Project &project)
{
    // Every PointRow is built at once, so memory grows with the list, unlike the CSV writer.
    const PointOrder order(project);
    QList<PointRow> points;
    points.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        points.append(order.at(i));
    return points;
}

// Runs the same per-row check and throws the same error as the PointOrder constructor, without
// sorting or building any points.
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
    // Buffering appears only in Slave mode, and the LON poll period only when buffering is on.
    if (!mb.isMaster) {
        lines.append({QStringLiteral("Buffering"), onOff(lon.buffering)});
        if (lon.buffering)
            lines.append({QStringLiteral("LON poll period"), lon.lonPollPeriod + QStringLiteral(" ms")});
    }
    return lines;
}

namespace {
bool needsQuotes(QStringView text, QChar separator)
{
    for (const QChar c : text) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

// A spreadsheet takes a cell that starts with one of these as a formula (or, for TAB and CR, may strip
// them and then take it as one): a text from a device's interface file (an NV name) must stay text.
bool looksLikeFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') && first != QLatin1Char('@')
        && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return false;
    // A number ("-5", "+0.25") is left as it is, so that it stays a number.
    bool number = false;
    (void)text.toDouble(&number);
    return !number;
}

void appendField(Utf8Buffer &out, QStringView cell, QChar separator)
{
    // The usual neutralisation: a leading apostrophe makes the cell text.
    const bool formula = looksLikeFormula(cell);
    if (!needsQuotes(cell, separator)) {
        if (formula)
            out.append('\'');
        out.appendText(cell);
        return;
    }
    out.append('"');
    // In a quoted field the apostrophe goes inside the quotes, so it becomes part of the cell's
    // text.
    if (formula)
        out.append('\'');
    // The text up to each double quote and that quote, then the quote once more.
    for (qsizetype quote = cell.indexOf(QLatin1Char('"')); quote >= 0; quote = cell.indexOf(QLatin1Char('"'))) {
        out.appendText(cell.first(quote + 1));
        out.append('"');
        cell = cell.sliced(quote + 1);
    }
    out.appendText(cell);
    out.append('"');
}
} // namespace

void writePointListCsv(IByteSink &sink, const Project &project, QChar separator, IProgress *progress)
{
    // PointOrder is built before the Utf8Buffer exists, so a bad row throws before any byte has
    // been written to the sink.
    const PointOrder points(project);
    // The separator is converted to UTF-8 once instead of once per field; a separator outside
    // ASCII takes more than one byte.
    const QByteArray separatorBytes = QString(separator).toUtf8();
    Utf8Buffer out(sink);
    out.append("\xEF\xBB\xBF");
    const QStringList &columns = pointListColumns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out.append(separatorBytes);
        appendField(out, columns.at(i), separator);
    }
    out.append("\r\n");
    // Progress counts points only; the header row is not a step, and each record reports r + 1
    // once it is complete.
    ProgressSteps steps(progress, points.size());
    // One PointFields serves every record, so its views and buffers are overwritten at each fill.
    PointFields fields;
    for (qsizetype r = 0; r < points.size(); ++r) {
        points.fill(r, fields);
        for (int i = 0; i < PointFields::kCount; ++i) {
            if (i > 0)
                out.append(separatorBytes);
            appendField(out, fields.at(i), separator);
        }
        out.append("\r\n");
        steps.reach(r + 1);
    }
    out.flush();
}

QByteArray pointListCsv(const Project &project, QChar separator, IProgress *progress)
{
    // ByteArraySink collects the whole CSV in memory, so this form holds all of it at once, unlike
    // writing to another sink.
    ByteArraySink bytes;
    writePointListCsv(bytes, project, separator, progress);
    return bytes.bytes();
}
