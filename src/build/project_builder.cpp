/*
 * Turns a Project into the data file's header line and its record lines, sorted by register key,
 * checking every Project list row and the LON and Modbus settings on the way. A BuildPass does one
 * run: the size limit, an optional callback, a row pass that encodes each row into a
 * RegisterRecord and marks faulty rows, the sort, an overlap check between neighbouring records,
 * then the LON and Modbus settings, the record count and the header's check byte. In FirstError
 * mode a failure ends the run; in AllRowErrors mode row and overlap errors are collected and the
 * run goes on, while a settings error still ends it. ProjectBuilder::finish then shows the first
 * error, or saves the project and writes the data file beside it.
 */
#include "project_builder.h"

#include "build/register_sort.h"
#include "model/errors.h"
#include "model/project.h"
#include "model/vocabularies.h"
#include "project/project_file.h"

#include <QHash>
#include <QSet>

namespace {

// Checked only when the gateway is a Modbus slave: the most registers (with Buffering) or LON
// variables it may carry.
constexpr int kSlaveVariableLimit = 1400;

// A settings list index; "no choice" (-1) comes out as all ones in its field.
quint8 fieldBits(int index, int bits)
{
    // Masks the index to its field width, for example fieldBits(-1, 2) = 3 and fieldBits(5, 2) =
    // 1.
    return quint8(unsigned(index) & ((1u << bits) - 1));
}

// One run of the checks. Stops at the first error unless every row error is wanted.
class BuildPass
{
public:
    // With no eachError sink every error is kept in the result's error list.
    BuildPass(Project &project, ProjectBuilder::CheckMode mode, const ProjectBuilder::ErrorSink *eachError = nullptr)
        : m_project(project)
        , m_list(project.projectList)
        , m_all(mode == ProjectBuilder::CheckMode::AllRowErrors)
        , m_eachError(eachError)
    { }

    BuildResult run(const std::function<void()> &beforeRowPass)
    {
        // An empty Project list returns before the outcome is set to Failed.
        if (m_list.isEmpty())
            return m_result;
        // Set up front so that every early return below reports a failure.
        m_result.outcome = BuildResult::Outcome::Failed;
        if (!checkSizeLimit())
            return m_result;
        // Runs after the size check and before any row cell is read; Build uses it to end Project
        // list editing, so a pending edit is in the cells.
        if (beforeRowPass)
            beforeRowPass();
        if (!rowPass())
            return m_result;
        // The overlap check compares only neighbours, so the records must be in key order first.
        sortByRegisterKey(m_records);
        // The settings run only after the overlap check; m_errorCount catches row errors that let
        // an AllRowErrors run go on this far.
        if (!overlapCheck() || !lonSettings() || !modbusSettings() || m_errorCount > 0)
            return m_result;
        // Filled last: the count is of the records that passed, and the header is sealed only
        // here.
        fillHeaderCount();
        m_result.outcome = BuildResult::Outcome::Passed;
        m_result.records = std::move(m_records);
        return m_result;
    }

private:
    // Records the error; true when the pass goes on (only when collecting every row error).
    bool fail(Error error)
    {
        // Every error is counted; with a sink the result keeps only the first (the one Build
        // shows) and the sink gets each, so a list of 65,535 rows is not held twice.
        ++m_errorCount;
        if (m_eachError) {
            if (m_result.errors.isEmpty())
                m_result.errors.append(error);
            (*m_eachError)(std::move(error));
        } else {
            m_result.errors.append(std::move(error));
        }
        return m_all;
    }
    bool fail(ErrorMessage message) { return fail(Error {.message = message}); }
    // An error about row r alone.
    bool fail(Error error, int r)
    {
        // Any rows the error held are replaced by row r alone.
        error.rows = {rowOf(r)};
        return fail(std::move(error));
    }

    ErrorRow rowOf(int r, qint64 address = 0) const
    {
        return {r, cell(PrjCol::DeviceName, r), cell(PrjCol::NvName, r), address};
    }

    QString cell(int col, int row) const { return m_list.cell(col, row); }
    void mark(int row)
    {
        m_list.setCell(PrjCol::Mark, row, Mark::Error);
        // Only a mark on the row the row pass is at counts, so slaveByte can tell whether this run
        // marked it.
        m_rowMarked = m_rowMarked || row == m_row;
    }
    void unmark(int row) { m_list.setCell(PrjCol::Mark, row, QString()); }

    // A coded cell of row r that holds none of its words: the row is marked and the error recorded.
    bool unknownCell(int column, int r)
    {
        // Goes on only in AllRowErrors mode, as fail decides.
        mark(r);
        return fail(unknownCellError(m_list, column, r));
    }

    bool checkSizeLimit()
    {
        // A Modbus master has no size limit.
        if (m_project.modbusSettings.isMaster)
            return true;
        // The true sum of "Registers": a count kept in 16 bits would let 65536 + n registers pass.
        const qint64 count =
            m_project.lonSettings.buffering ? m_project.modbusRegisterCount() : qint64(m_project.lonVariableCount());
        // For example a slave with Buffering and 1,401 registers fails with TooManyRegisters
        // naming 1,400.
        if (count > kSlaveVariableLimit)
            return fail(Error {.message = ErrorMessage::TooManyRegisters, .count = kSlaveVariableLimit});
        return true;
    }

    bool rowPass()
    {
        const int rowCount = m_list.rowCount();
        m_records.reserve(rowCount - 1);
        // Data rows start at 1; row 0 is never read as a record.
        for (int r = 1; r < rowCount; ++r) {
            RegisterRecord record;
            record.row = r;
            m_row = r;
            m_rowMarked = false;
            // Compared after the steps to tell whether this row found an error.
            const qsizetype errorsBefore = m_errorCount;
            // A step returns false only when the pass must end; a recorded error that lets the
            // pass go on returns true, so the later steps of the same row still run and report
            // their own errors.
            if (!deviceAddress(record) || !nvFields(record) || !slaveByte(record) || !registerAddress(record)
                || !scalingAndFormat(record))
                return false;
            // A row with an error has no sound key: it takes no part in the order or the overlap check.
            if (m_errorCount == errorsBefore)
                m_records.append(record);
            else
                m_errorRows.insert(r);
        }
        return true;
    }

    bool deviceAddress(RegisterRecord &record)
    {
        const int r = record.row;
        const QString name = cell(PrjCol::DeviceName, r);
        const ProjectTable &devices = m_project.deviceList;
        const bool neuronId = m_project.lonSettings.addressingNeuronId;
        auto &b = record.bytes;
        // Every device of that name is visited; the last one's values stay.
        for (int d : devicesNamed(name)) {
            if (neuronId) {
                const QString nid = devices.cell(DevCol::NeuronId, d);
                // Six bytes take twelve hex digits; a shorter Neuron ID is an error for this row.
                if (nid.size() < 12)
                    return fail(Error {.message = ErrorMessage::NoNeuronId, .name = name}, r);
                // Zeroed first because hexTextToBytes leaves bytes it does not fill; with no
                // device of the name the loop never runs and the bytes stay zero.
                std::fill(b.begin(), b.begin() + 6, 0);
                hexTextToBytes(nid, b.data(), 6);
            } else {
                const QString subnet = devices.cell(DevCol::Subnet, d);
                if (subnet.isEmpty())
                    return fail(Error {.message = ErrorMessage::NoDeviceSubnet, .name = name}, r);
                b[DataLine::DeviceSubnet] = quint8(toInt(subnet));
                const QString node = devices.cell(DevCol::Node, d);
                if (node.isEmpty())
                    return fail(Error {.message = ErrorMessage::NoDeviceNode, .name = name}, r);
                // The node keeps 7 bits and moves up one, leaving bit 0 for Access "R": node 5
                // gives 0x0A, then 0x0B when read.
                b[DataLine::DeviceNodeAccess] = quint8((toInt(node) & 0x7F) << 1);
            }
        }
        return true;
    }

    // The Device list rows of a name, ascending; the list is indexed once per pass, not searched per row.
    const QList<int> &devicesNamed(const QString &name)
    {
        // Built lazily on the first lookup and reused for every row of the pass.
        if (!m_devicesIndexed) {
            const ProjectTable &devices = m_project.deviceList;
            for (int d = 1; d < devices.rowCount(); ++d)
                m_deviceRows[devices.cell(DevCol::DeviceName, d)].append(d);
            m_devicesIndexed = true;
        }
        // A static empty list lets a reference be returned for a name no device has.
        static const QList<int> none;
        const auto found = m_deviceRows.constFind(name);
        return found == m_deviceRows.cend() ? none : *found;
    }

    // The numbers first, in the order they have always been read, then the coded cells: a cell that
    // is not a number is reported before a word that is unknown.
    bool nvFields(RegisterRecord &record)
    {
        const int r = record.row;
        auto &b = record.bytes;
        b[DataLine::SnvtId] = quint8(toInt(cell(PrjCol::SnvtId, r)));
        const auto idx = quint16(toInt(cell(PrjCol::Idx, r)));
        b[DataLine::NvSize] = quint8(toInt(cell(PrjCol::NvSize, r)));
        // Each scale keeps its low 4 bits: A = -2 and B = 3 give 0xE3.
        b[DataLine::ScaleAB] =
            quint8((toInt(cell(PrjCol::ScaleA, r)) & 0x0F) << 4 | (toInt(cell(PrjCol::ScaleB, r)) & 0x0F));
        // Two's complement in 16 bits, so -1 is written as FF FF.
        const quint16 scaleC = quint16(toInt(cell(PrjCol::ScaleC, r)));
        b[DataLine::ScaleC] = quint8(scaleC >> 8);
        b[DataLine::ScaleC + 1] = quint8(scaleC);

        const std::optional<Access> access = Vocab::access(cell(PrjCol::Access, r));
        // In AllRowErrors mode an unknown Access still lets the format be checked; a missing
        // access sets no read bit.
        if (!access && !unknownCell(PrjCol::Access, r))
            return false;
        const std::optional<NvFormat> format = Vocab::nvFormat(cell(PrjCol::NvFormat, r));
        if (!format && !unknownCell(PrjCol::NvFormat, r))
            return false;
        if (access == Access::Read)
            b[DataLine::DeviceNodeAccess] |= 1;
        // The NV format index fills the top 4 bits: index 5 with format index 2 gives 0x2005. Init
        // stands in only for an unknown format, whose row already has an error and becomes no
        // record.
        const quint16 index = idx | quint16(int(format.value_or(NvFormat::Init)) << 12);
        b[DataLine::NvIndex] = quint8(index >> 8);
        b[DataLine::NvIndex + 1] = quint8(index);
        return true;
    }

    bool slaveByte(RegisterRecord &record)
    {
        const int r = record.row;
        quint8 slave = 0;
        if (m_project.modbusSettings.isMaster) {
            // An empty Slave No is written back into the cell as "0", which then fails below as an
            // incorrect slave.
            if (cell(PrjCol::SlaveNo, r).isEmpty())
                m_list.setCell(PrjCol::SlaveNo, r, QStringLiteral("0"));
            slave = quint8(toInt(cell(PrjCol::SlaveNo, r)));
        } else {
            const QString address = m_project.modbusSettings.slaveAddress;
            if (address.isEmpty()) {
                // Not a row's fault: every row would report it, so it ends the pass in any mode.
                fail(ErrorMessage::NoSlaveAddress);
                return false;
            }
            // As a slave every record carries the gateway's own slave address; the range 1 to 247
            // is checked later in modbusSettings.
            slave = quint8(toInt(address));
        }
        // Slave 0 is rejected: in master mode it comes from an empty or zero Slave No cell.
        if (slave == 0) {
            mark(r);
            return fail(Error {.message = ErrorMessage::IncorrectSlave, .value = cell(PrjCol::SlaveNo, r)}, r);
        }
        // A mark this run set on the row (an unknown word) stays.
        if (!m_rowMarked)
            unmark(r);
        record.bytes[DataLine::Slave] = slave;
        return true;
    }

    bool registerAddress(RegisterRecord &record)
    {
        const int r = record.row;
        const QString address = cell(PrjCol::Address, r);
        if (address.isEmpty()) {
            mark(r);
            return fail(Error {.message = ErrorMessage::NoAddress}, r);
        }
        // The key is slave << 16 | this word, so the HOLDING bit (0x4000) sorts holding registers
        // above input registers of the same slave: address 100 as HOLDING is 0x4064.
        quint16 word = quint16(toInt(address));
        const std::optional<RegisterType> type = Vocab::typeReg(cell(PrjCol::TypeReg, r));
        if (!type)
            return unknownCell(PrjCol::TypeReg, r);
        if (*type == RegisterType::Holding)
            word |= DataLine::HoldingBit;
        record.bytes[DataLine::Address] = quint8(word >> 8);
        record.bytes[DataLine::Address + 1] = quint8(word);
        return true;
    }

    bool scalingAndFormat(RegisterRecord &record)
    {
        const int r = record.row;
        const std::optional<MbFormat> format = Vocab::mbFormat(cell(PrjCol::MbFormat, r));
        if (!format && !unknownCell(PrjCol::MbFormat, r))
            return false;
        const std::optional<Multiplier> mul = Vocab::mul(cell(PrjCol::Mul, r));
        if (!mul && !unknownCell(PrjCol::Mul, r))
            return false;
        const std::optional<Divisor> div = Vocab::div(cell(PrjCol::Div, r));
        if (!div && !unknownCell(PrjCol::Div, r))
            return false;
        if (!format || !mul || !div)
            return true; // reported; the row goes into no record
        // For example Mul index 1, Div index 2 and MB format index 3 give 0x63.
        record.bytes[DataLine::MulDivFormat] = quint8(int(*mul) << 6 | int(*div) << 4 | int(*format));
        // Sealed only once every field of the line is in, since the check byte covers bytes 0 to
        // 18.
        sealDataLine(record.bytes);
        return true;
    }

    bool overlapCheck()
    {
        for (qsizetype k = 0; k + 1 < m_records.size(); ++k) {
            const int a = m_records[k].row;
            const int b = m_records[k + 1].row;
            const QString registers = cell(PrjCol::Registers, a);
            // A record overlaps its neighbour when its address word plus its Registers passes the
            // next one's: 100 + 2 against 101 is an intersection.
            if (qint64(m_records[k].addressWord()) + toInt(registers) > m_records[k + 1].addressWord()) {
                mark(a);
                mark(b);
                m_errorRows.insert(a);
                m_errorRows.insert(b);
                // The error shows the Address cells, without the HOLDING bit of the words compared
                // above.
                const qint64 addressA = toInt(cell(PrjCol::Address, a));
                const qint64 addressB = toInt(cell(PrjCol::Address, b));
                if (!fail(Error {.message = ErrorMessage::RegisterIntersection,
                                 .rows = {rowOf(a, addressA), rowOf(b, addressB)},
                                 .value = registers}))
                    return false;
            } else {
                // When collecting every error, a mark set by this run stays.
                if (!m_errorRows.contains(a))
                    unmark(a);
                // A row can sit in two neighbouring pairs; m_errorRows keeps one pair's mark from
                // being cleared by the other, and keeps row-error marks too.
                if (!m_errorRows.contains(b))
                    unmark(b);
            }
        }
        return true;
    }

    bool lonSettings()
    {
        const LonSettings &lon = m_project.lonSettings;
        auto &h = m_result.header.bytes;
        const int lengthIndex = lon.domainLengthIndex;
        // Read like the other numbers: no length chosen is a conversion error, not a default.
        const QStringList &lengths = Vocab::domainLengths();
        const int length =
            toInt(lengthIndex >= 0 && lengthIndex < lengths.size() ? lengths.at(lengthIndex) : QString());
        // Two hex digits per byte: a domain length of 3 needs at least six characters of Domain
        // ID.
        if (lon.domainId.size() < 2 * length) {
            fail(ErrorMessage::DomainTooShort);
            return false;
        }
        // Assigned rather than OR'd, so lonSettings must run before modbusSettings ORs the poll
        // period into the low 6 bits of the same byte.
        h[DataLine::DomainLengthPoll] = quint8(fieldBits(lengthIndex, 2) << 6);
        // At most six bytes, the width of the Domain ID field.
        hexTextToBytes(lon.domainId, h.data(), qMin(length, 6));
        if (lon.addressingNeuronId) {
            // With Neuron ID addressing the node byte is just the flag bit and the subnet byte
            // stays zero.
            h[DataLine::GatewayNode] = 1;
            return true;
        }
        std::optional<ErrorMessage> error;
        if (lon.gatewaySubnet.isEmpty())
            error = ErrorMessage::NoSubnetNumber;
        else if (toInt(lon.gatewaySubnet) > 255)
            error = ErrorMessage::SubnetTooLarge;
        else if (lon.gatewayNode.isEmpty())
            error = ErrorMessage::NoNodeNumber;
        else if (toInt(lon.gatewayNode) > 127)
            error = ErrorMessage::NodeTooLarge;
        if (error) {
            fail(*error);
            return false;
        }
        h[DataLine::GatewaySubnet] = quint8(toInt(lon.gatewaySubnet));
        // Node 127, the largest allowed, gives 0xFE.
        h[DataLine::GatewayNode] = quint8((toInt(lon.gatewayNode) & 0x7F) << 1);
        return true;
    }

    bool modbusSettings()
    {
        const ModbusSettings &mb = m_project.modbusSettings;
        const LonSettings &lon = m_project.lonSettings;
        auto &h = m_result.header.bytes;
        // Baud index 4, high register first and timeout index 2 give 0x82.
        h[DataLine::ModbusLine] = quint8(fieldBits(mb.baudRateIndex, 3) << 5 | (mb.highRegFirst ? 0 : 0x10)
                                         | fieldBits(mb.masterTimeoutIndex, 3));
        std::optional<ErrorMessage> error;
        if (mb.isMaster) {
            // The master bit; a poll period of 1 to 60 seconds fits the header's 6 poll bits.
            h[DataLine::ModbusLine] |= 0x08;
            if (mb.pollPeriod.isEmpty())
                error = ErrorMessage::NoPollPeriod;
            else if (const int period = toInt(mb.pollPeriod); period < 1 || period > 60)
                error = ErrorMessage::PollPeriodRange;
            else
                h[DataLine::DomainLengthPoll] |= quint8(period & 0x3F);
        } else {
            const int address = toInt(mb.slaveAddress);
            if (address < 1 || address > 247) {
                error = ErrorMessage::SlaveAddressRange;
            } else {
                h[DataLine::SlaveAddress] = quint8(address);
                // The LON poll period goes in as tenths of the value: 500 becomes 50.
                if (lon.buffering) {
                    if (lon.lonPollPeriod.isEmpty())
                        error = ErrorMessage::NoLonPollPeriod;
                    else if (const int period = toInt(lon.lonPollPeriod); period < 50 || period > 2500)
                        error = ErrorMessage::LonPollPeriodRange;
                    else
                        h[DataLine::DomainLengthPoll] |= quint8((period / 10) & 0x3F);
                }
            }
        }
        if (error) {
            fail(*error);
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
        // The header was filled by lonSettings, modbusSettings and the count, so its check byte is
        // set last.
        sealDataLine(h);
    }

    Project &m_project;
    ProjectTable &m_list;
    const bool m_all;
    const ProjectBuilder::ErrorSink *m_eachError; // null: the errors are kept in the result
    qsizetype m_errorCount = 0;                   // found by this pass, kept or handed over
    BuildResult m_result;
    QList<RegisterRecord> m_records;
    // Rows with a row error or in an intersection, whose marks the overlap check must not clear.
    QSet<int> m_errorRows;
    QHash<QString, QList<int>> m_deviceRows;
    bool m_devicesIndexed = false;
    int m_row = 0;            // the row the row pass is at
    bool m_rowMarked = false; // whether this run marked it
};

} // namespace

BuildResult ProjectBuilder::check(Project &project, CheckMode mode, const std::function<void()> &beforeRowPass)
{
    return BuildPass(project, mode).run(beforeRowPass);
}

BuildResult ProjectBuilder::check(Project &project, CheckMode mode, const std::function<void()> &beforeRowPass,
                                  const ErrorSink &eachError)
{
    // An empty sink function is treated as none, so every error is kept in the result.
    return BuildPass(project, mode, eachError ? &eachError : nullptr).run(beforeRowPass);
}

BuildOutcome ProjectBuilder::build(Project &project, IBuildOutlets &outlets)
{
    // FirstError mode: the first error ends the pass and is the one finish shows.
    return finish(check(project, CheckMode::FirstError, [&outlets] { outlets.endProjectListEditing(); }), outlets);
}

BuildOutcome ProjectBuilder::finish(const BuildResult &result, IBuildOutlets &outlets)
{
    if (result.outcome == BuildResult::Outcome::NothingToBuild)
        return BuildOutcome::NothingToBuild;
    if (!result.passed()) {
        // Only the first error is shown, even when the result holds more.
        outlets.showError(result.errors.constFirst());
        return BuildOutcome::Failed;
    }
    outlets.setStatusText(QStringLiteral("Build succeeded"));
    // An empty path means the project was not saved, so the data file has no name.
    const QString prjPath = outlets.saveProject();
    // Without a saved project there is no name to put the data file beside; writing "dat" into
    // the working directory would only leave a stray file.
    if (prjPath.isEmpty()) {
        outlets.setStatusText(kBuildNotSavedStatus);
        return BuildOutcome::NotSaved;
    }
    // Named after the saved project file; writeDataFile throws FileError when the file cannot be
    // written.
    writeDataFile(ProjectFile::dataFileName(prjPath), result.header, result.records);
    // The warning follows a successful write: the file is written even when some lines would land
    // on wrapped registers.
    if (const QString warning = registerWrapWarning(result.records.size()); !warning.isEmpty())
        outlets.showInformation(warning);
    return BuildOutcome::Written;
}
