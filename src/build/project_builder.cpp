#include "project_builder.h"

#include "build/register_sort.h"
#include "model/errors.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "project/project_file.h"

#include <QHash>
#include <QSet>

namespace {

constexpr int kSlaveVariableLimit = 1400;

// "Address" as the overlap message shows it: at least five digits, zero-padded.
QString paddedAddress(int value)
{
    const QString digits = QString::number(qAbs(qint64(value)));
    return (value < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(5, QLatin1Char('0'));
}

// Position of name in its vocabulary; a name not in the list gives 0 (its bits stay clear).
quint8 vocabIndex(const QStringList &list, const QString &name)
{
    return quint8(qMax(0, Vocab::IndexOf(list, name)));
}

// A settings list index; "no choice" (-1) comes out as all ones in its field.
quint8 fieldBits(int index, int bits)
{
    return quint8(unsigned(index) & ((1u << bits) - 1));
}

// One run of the checks. Stops at the first error unless every row error is wanted.
class TBuildPass
{
public:
    TBuildPass(TProject &project, TProjectBuilder::CheckMode mode)
        : m_project(project)
        , m_list(project.ProjectList)
        , m_all(mode == TProjectBuilder::CheckMode::AllRowErrors)
    { }

    TBuildResult run(const std::function<void()> &beforeRowPass)
    {
        if (m_list.IsEmpty())
            return m_result;
        m_result.outcome = TBuildResult::Outcome::Failed;
        if (!checkSizeLimit())
            return m_result;
        if (beforeRowPass)
            beforeRowPass();
        if (!rowPass())
            return m_result;
        SortByRegisterKey(m_records);
        if (!overlapCheck() || !lonSettings() || !modbusSettings() || !m_result.errors.isEmpty())
            return m_result;
        fillHeaderCount();
        m_result.outcome = TBuildResult::Outcome::Passed;
        m_result.records = std::move(m_records);
        return m_result;
    }

private:
    // Records the error; true when the pass goes on (only when collecting every row error).
    bool fail(const QString &message, QList<int> rows = {})
    {
        m_result.errors.append({message, std::move(rows)});
        return m_all;
    }

    QString cell(int col, int row) const { return m_list.Cell(col, row); }
    void mark(int row) { m_list.SetCell(PrjCol::Mark, row, Mark::Error); }
    void unmark(int row) { m_list.SetCell(PrjCol::Mark, row, QString()); }

    bool checkSizeLimit()
    {
        if (m_project.ModbusSettings.IsMaster)
            return true;
        // The true sum of "Registers": a count kept in 16 bits would let 65536 + n registers pass.
        const qint64 count =
            m_project.LonSettings.Buffering ? m_project.ModbusRegisterCount() : qint64(m_project.LonVariableCount());
        if (count > kSlaveVariableLimit)
            return fail(QStringLiteral("#E08\r\nNumber of Modbus-registers > %1").arg(kSlaveVariableLimit));
        return true;
    }

    bool rowPass()
    {
        const int rowCount = m_list.RowCount();
        m_records.reserve(rowCount - 1);
        for (int r = 1; r < rowCount; ++r) {
            TRegisterRecord record;
            record.row = r;
            const qsizetype errorsBefore = m_result.errors.size();
            if (!deviceAddress(record) || !nvFields(record) || !slaveByte(record) || !registerAddress(record))
                return false;
            scalingAndFormat(record);
            // A row with an error has no sound key: it takes no part in the order or the overlap check.
            if (m_result.errors.size() == errorsBefore)
                m_records.append(record);
            else
                m_errorRows.insert(r);
        }
        return true;
    }

    bool deviceAddress(TRegisterRecord &record)
    {
        const int r = record.row;
        const QString name = cell(PrjCol::DeviceName, r);
        const TProjectTable &devices = m_project.DeviceList;
        const bool neuronId = m_project.LonSettings.AddressingNeuronId;
        auto &b = record.bytes;
        // Every device of that name is visited; the last one's values stay.
        for (int d : devicesNamed(name)) {
            const QString prefix = QStringLiteral("#E04\r\nDevice with name: ") + name;
            if (neuronId) {
                const QString nid = devices.Cell(DevCol::NeuronId, d);
                if (nid.size() < 12)
                    return fail(prefix + QStringLiteral(" is not assigned an Neuron ID"), {r});
                std::fill(b.begin(), b.begin() + 6, 0);
                HexTextToBytes(nid, b.data(), 6);
            } else {
                const QString subnet = devices.Cell(DevCol::Subnet, d);
                if (subnet.isEmpty())
                    return fail(prefix + QStringLiteral(" is not assigned an Subnet"), {r});
                b[DataLine::DeviceSubnet] = quint8(StrToInt(subnet));
                const QString node = devices.Cell(DevCol::Node, d);
                if (node.isEmpty())
                    return fail(prefix + QStringLiteral(" is not assigned an Node"), {r});
                b[DataLine::DeviceNodeAccess] = quint8((StrToInt(node) & 0x7F) << 1);
            }
        }
        return true;
    }

    // The Device list rows of a name, ascending; the list is indexed once per pass, not searched per row.
    const QList<int> &devicesNamed(const QString &name)
    {
        if (!m_devicesIndexed) {
            const TProjectTable &devices = m_project.DeviceList;
            for (int d = 1; d < devices.RowCount(); ++d)
                m_deviceRows[devices.Cell(DevCol::DeviceName, d)].append(d);
            m_devicesIndexed = true;
        }
        static const QList<int> none;
        const auto found = m_deviceRows.constFind(name);
        return found == m_deviceRows.cend() ? none : *found;
    }

    bool nvFields(TRegisterRecord &record)
    {
        const int r = record.row;
        auto &b = record.bytes;
        if (cell(PrjCol::Access, r) == QLatin1String("R"))
            b[DataLine::DeviceNodeAccess] |= 1;
        b[DataLine::SnvtId] = quint8(StrToInt(cell(PrjCol::SnvtId, r)));
        const quint16 index = quint16(StrToInt(cell(PrjCol::Idx, r)))
            | quint16(vocabIndex(Vocab::NvFormats(), cell(PrjCol::NvFormat, r)) << 12);
        b[DataLine::NvIndex] = quint8(index >> 8);
        b[DataLine::NvIndex + 1] = quint8(index);
        b[DataLine::NvSize] = quint8(StrToInt(cell(PrjCol::NvSize, r)));
        b[DataLine::ScaleAB] =
            quint8((StrToInt(cell(PrjCol::ScaleA, r)) & 0x0F) << 4 | (StrToInt(cell(PrjCol::ScaleB, r)) & 0x0F));
        const quint16 scaleC = quint16(StrToInt(cell(PrjCol::ScaleC, r)));
        b[DataLine::ScaleC] = quint8(scaleC >> 8);
        b[DataLine::ScaleC + 1] = quint8(scaleC);
        return true;
    }

    bool slaveByte(TRegisterRecord &record)
    {
        const int r = record.row;
        quint8 slave = 0;
        if (m_project.ModbusSettings.IsMaster) {
            if (cell(PrjCol::SlaveNo, r).isEmpty())
                m_list.SetCell(PrjCol::SlaveNo, r, QStringLiteral("0"));
            slave = quint8(StrToInt(cell(PrjCol::SlaveNo, r)));
        } else {
            const QString address = m_project.ModbusSettings.SlaveAddress;
            if (address.isEmpty()) {
                // Not a row's fault: every row would report it, so it ends the pass in any mode.
                fail(QStringLiteral("#E04\r\nNo slave address assigned"));
                return false;
            }
            slave = quint8(StrToInt(address));
        }
        if (slave == 0) {
            mark(r);
            return fail(QStringLiteral("#E02\r\nIncorrect address Slave:\r\n ") + cell(PrjCol::DeviceName, r)
                            + QLatin1Char('.') + cell(PrjCol::NvName, r) + QLatin1Char('.') + cell(PrjCol::SlaveNo, r),
                        {r});
        }
        unmark(r);
        record.bytes[DataLine::Slave] = slave;
        return true;
    }

    bool registerAddress(TRegisterRecord &record)
    {
        const int r = record.row;
        const QString address = cell(PrjCol::Address, r);
        if (address.isEmpty()) {
            mark(r);
            return fail(QStringLiteral("#E04\r\nNo address assigned:\r\n ") + cell(PrjCol::DeviceName, r)
                            + QLatin1Char('.') + cell(PrjCol::NvName, r),
                        {r});
        }
        quint16 word = quint16(StrToInt(address));
        if (cell(PrjCol::TypeReg, r) == QLatin1String("HOLDING"))
            word |= DataLine::HoldingBit;
        record.bytes[DataLine::Address] = quint8(word >> 8);
        record.bytes[DataLine::Address + 1] = quint8(word);
        return true;
    }

    void scalingAndFormat(TRegisterRecord &record)
    {
        const int r = record.row;
        record.bytes[DataLine::MulDivFormat] = quint8(vocabIndex(Vocab::Muls(), cell(PrjCol::Mul, r)) << 6
                                                      | vocabIndex(Vocab::Divs(), cell(PrjCol::Div, r)) << 4
                                                      | vocabIndex(Vocab::MbFormats(), cell(PrjCol::MbFormat, r)));
        SealDataLine(record.bytes);
    }

    bool overlapCheck()
    {
        for (qsizetype k = 0; k + 1 < m_records.size(); ++k) {
            const int a = m_records[k].row;
            const int b = m_records[k + 1].row;
            const QString registers = cell(PrjCol::Registers, a);
            if (qint64(m_records[k].addressWord()) + StrToInt(registers) > m_records[k + 1].addressWord()) {
                mark(a);
                mark(b);
                m_errorRows.insert(a);
                m_errorRows.insert(b);
                const QString text = QStringLiteral("#E05\r\nRegister intersection: \r\n") + cell(PrjCol::DeviceName, a)
                    + QLatin1Char('.') + cell(PrjCol::NvName, a) + QLatin1Char('.')
                    + paddedAddress(StrToInt(cell(PrjCol::Address, a))) + QStringLiteral(" + ") + registers
                    + QStringLiteral("\r\n") + cell(PrjCol::DeviceName, b) + QLatin1Char('.') + cell(PrjCol::NvName, b)
                    + QLatin1Char('.') + paddedAddress(StrToInt(cell(PrjCol::Address, b)));
                if (!fail(text, {a, b}))
                    return false;
            } else {
                // When collecting every error, a mark set by this run stays.
                if (!m_errorRows.contains(a))
                    unmark(a);
                if (!m_errorRows.contains(b))
                    unmark(b);
            }
        }
        return true;
    }

    bool lonSettings()
    {
        const TLonSettings &lon = m_project.LonSettings;
        auto &h = m_result.header.bytes;
        const int lengthIndex = lon.DomainLengthIndex;
        // Read like the other numbers: no length chosen is a conversion error, not a default.
        const QStringList &lengths = Vocab::DomainLengths();
        const int length =
            StrToInt(lengthIndex >= 0 && lengthIndex < lengths.size() ? lengths.at(lengthIndex) : QString());
        if (lon.DomainId.size() < 2 * length) {
            fail(QStringLiteral("#E02\r\nDomain length less than declared"));
            return false;
        }
        h[DataLine::DomainLengthPoll] = quint8(fieldBits(lengthIndex, 2) << 6);
        HexTextToBytes(lon.DomainId, h.data(), qMin(length, 6));
        if (lon.AddressingNeuronId) {
            h[DataLine::GatewayNode] = 1;
            return true;
        }
        QString error;
        if (lon.GatewaySubnet.isEmpty())
            error = QStringLiteral("#E04\r\nNo subnet number assigned");
        else if (StrToInt(lon.GatewaySubnet) > 255)
            error = QStringLiteral("#E02\r\nSubnet number > 255");
        else if (lon.GatewayNode.isEmpty())
            error = QStringLiteral("#E04\r\nNo node number assigned");
        else if (StrToInt(lon.GatewayNode) > 127)
            error = QStringLiteral("#E02\r\nNode number > 127");
        if (!error.isEmpty()) {
            fail(error);
            return false;
        }
        h[DataLine::GatewaySubnet] = quint8(StrToInt(lon.GatewaySubnet));
        h[DataLine::GatewayNode] = quint8((StrToInt(lon.GatewayNode) & 0x7F) << 1);
        return true;
    }

    bool modbusSettings()
    {
        const TModbusSettings &mb = m_project.ModbusSettings;
        const TLonSettings &lon = m_project.LonSettings;
        auto &h = m_result.header.bytes;
        h[DataLine::ModbusLine] = quint8(fieldBits(mb.BaudRateIndex, 3) << 5 | (mb.HighRegFirst ? 0 : 0x10)
                                         | fieldBits(mb.MasterTimeoutIndex, 3));
        QString error;
        if (mb.IsMaster) {
            h[DataLine::ModbusLine] |= 0x08;
            if (mb.PollPeriod.isEmpty())
                error = QStringLiteral("#E04\r\nModbus Poll period value is not set");
            else if (const int period = StrToInt(mb.PollPeriod); period < 1 || period > 60)
                error = QStringLiteral("#E02\r\nModbus Poll period must be 1..60 sec");
            else
                h[DataLine::DomainLengthPoll] |= quint8(period & 0x3F);
        } else {
            const int address = StrToInt(mb.SlaveAddress);
            if (address < 1 || address > 247) {
                error = QStringLiteral("#E02\r\nSlave address must be 1..247");
            } else {
                h[DataLine::SlaveAddress] = quint8(address);
                if (lon.Buffering) {
                    if (lon.LonPollPeriod.isEmpty())
                        error = QStringLiteral("#E04\r\nLON Poll period value is not set");
                    else if (const int period = StrToInt(lon.LonPollPeriod); period < 50 || period > 2500)
                        error = QStringLiteral("#E02\r\nLON Poll period must be 50..2500 ms");
                    else
                        h[DataLine::DomainLengthPoll] |= quint8((period / 10) & 0x3F);
                }
            }
        }
        if (!error.isEmpty()) {
            fail(error);
            return false;
        }
        return true;
    }

    void fillHeaderCount()
    {
        auto &h = m_result.header.bytes;
        const auto count = quint16(m_records.size());
        h[DataLine::RecordCount] = quint8(count >> 8);
        h[DataLine::RecordCount + 1] = quint8(count);
        SealDataLine(h);
    }

    TProject &m_project;
    TProjectTable &m_list;
    const bool m_all;
    TBuildResult m_result;
    QList<TRegisterRecord> m_records;
    QSet<int> m_errorRows;
    QHash<QString, QList<int>> m_deviceRows;
    bool m_devicesIndexed = false;
};

} // namespace

TBuildResult TProjectBuilder::Check(TProject &project, CheckMode mode, const std::function<void()> &beforeRowPass)
{
    return TBuildPass(project, mode).run(beforeRowPass);
}

TBuildOutcome TProjectBuilder::Build(TProject &project, IBuildOutlets &outlets)
{
    const TBuildResult result = Check(project, CheckMode::FirstError, [&outlets] { outlets.endProjectListEditing(); });
    if (result.outcome == TBuildResult::Outcome::NothingToBuild)
        return TBuildOutcome::NothingToBuild;
    if (!result.passed()) {
        outlets.showError(result.errors.constFirst().message);
        return TBuildOutcome::Failed;
    }
    outlets.setStatusText(QStringLiteral("Build succeeded"));
    const QString prjPath = outlets.saveProject();
    // Without a saved project there is no name to put the data file beside; writing "dat" into
    // the working directory would only leave a stray file.
    if (prjPath.isEmpty()) {
        outlets.setStatusText(kBuildNotSavedStatus);
        return TBuildOutcome::NotSaved;
    }
    WriteDataFile(TProjectFile::DataFileName(prjPath), result.header, result.records);
    return TBuildOutcome::Written;
}
