#include "project.h"

#include "errors.h"
#include "outlets.h"
#include "vocabularies.h"

#include <QHash>

namespace {
QStringList captions(const QList<ColumnInfo> &columns)
{
    QStringList list;
    for (const ColumnInfo &c : columns)
        list.append(c.caption);
    return list;
}

void renameDevice(ProjectTable &table, int nameCol, const QString &oldName, const QString &newName)
{
    for (int r : table.findRows(nameCol, oldName))
        table.setCell(nameCol, r, newName);
}

// An NV across the NV list and the Project list: ("Device Name", "Idx").
static_assert(int(NvCol::DeviceName) == int(PrjCol::DeviceName) && int(NvCol::Idx) == int(PrjCol::Idx));

// The key read in place: it stands while the rows it was read from are left unchanged. It keeps
// its hash, so that a lookup compares texts only where the hashes agree: comparing them on every step
// of a probe reads rows all over memory.
struct NvKeyView
{
    QStringView device;
    QStringView idx;
    size_t hash = 0;

    friend bool operator==(const NvKeyView &a, const NvKeyView &b)
    {
        return a.hash == b.hash && a.device == b.device && a.idx == b.idx;
    }
    friend size_t qHash(const NvKeyView &key, size_t seed) { return key.hash ^ seed; }
};

NvKeyView nvKeyView(const ProjectTable &table, int row)
{
    NvKeyView key {table.cellView(NvCol::DeviceName, row), table.cellView(NvCol::Idx, row)};
    key.hash = qHashMulti(0, key.device, key.idx);
    return key;
}

// A register count as text; the usual small counts share one string each instead of one per row.
QString registerText(int registers)
{
    static const QList<QString> small = [] {
        QList<QString> texts;
        for (int n = 0; n < 256; ++n)
            texts.append(QString::number(n));
        return texts;
    }();
    return registers >= 0 && registers < small.size() ? small.at(registers) : QString::number(registers);
}
} // namespace

Project::Project()
{
    writeHeaders();
}

void Project::writeHeaders()
{
    deviceList.setHeader(captions(deviceListColumns()));
    nvList.setHeader(captions(nvListColumns()));
    projectList.setHeader(captions(projectListColumns()));
}

void Project::normalizeAccess(ProjectTable &table, int row, bool masterOrBuffering)
{
    // Same column number in the NV list and the Project list.
    static_assert(int(NvCol::Access) == int(PrjCol::Access));
    const std::optional<Access> access = Vocab::access(table.cellView(NvCol::Access, row));
    if (masterOrBuffering && access == Access::WriteRead)
        table.setCell(NvCol::Access, row, Vocab::word(Access::Write));
    else if (!masterOrBuffering && access == Access::Write)
        table.setCell(NvCol::Access, row, Vocab::word(Access::WriteRead));
}

void Project::deriveRegisters(int row)
{
    const std::optional<MbFormat> format = Vocab::mbFormat(projectList.cellView(PrjCol::MbFormat, row));
    if (!format)
        return;
    int registers = Vocab::registersPerFormat().at(int(*format));
    if (*format == MbFormat::Raw) {
        const int size = toInt(projectList.cellView(PrjCol::NvSize, row));
        registers = size % 2 + size / 2;
    }
    // Written only when it changes: the views apply this to every row whenever they are refreshed.
    const QString text = registerText(registers);
    if (projectList.cellView(PrjCol::Registers, row) != text)
        projectList.setCell(PrjCol::Registers, row, text);
}

std::optional<Error> Project::applyRulesToAll()
{
    std::optional<Error> firstFault;
    const bool mode = accessMasterMode();
    for (int r = 1; r < nvList.rowCount(); ++r)
        normalizeAccess(nvList, r, mode);
    for (int r = 1; r < projectList.rowCount(); ++r) {
        normalizeAccess(projectList, r, mode);
        try {
            deriveRegisters(r);
        } catch (const ConversionError &e) {
            if (!firstFault)
                firstFault = e.error();
        }
    }
    return firstFault;
}

int Project::lonVariableCount() const
{
    if (projectList.cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    return projectList.rowCount() - 1;
}

qint64 Project::modbusRegisterCount() const
{
    if (projectList.cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    qint64 sum = 0;
    for (int r = 1; r < projectList.rowCount(); ++r)
        sum += toInt(projectList.cellView(PrjCol::Registers, r));
    return sum;
}

void Project::acceptMarkedNvs()
{
    // The NVs of the Project list, counted, so that each marked NV is looked up instead of compared
    // with every row. The rows written here join in as they are written; the blank first row of an
    // empty list takes part in the comparison until it is written over, as it always has.
    // The keys are views of the Project list's rows, which stay as they are through the command but
    // for the blank first row of an empty list: its block is held here, so that a key still viewing it
    // once the row is written over (other rows may have the same key) reads what it read before.
    const TableRow firstRow = projectList.tableRow(1);
    QHash<NvKeyView, int> present;
    present.reserve(projectList.rowCount() + nvList.rowCount());
    for (int p = 1; p < projectList.rowCount(); ++p)
        ++present[nvKeyView(projectList, p)];

    TableRow::Builder row(projectList.columnCount());
    for (int r = 1; r < nvList.rowCount(); ++r) {
        if (nvList.cellView(NvCol::Mark, r) != Mark::Chosen)
            continue;
        if (present.contains(nvKeyView(nvList, r)))
            continue;

        const bool overwritesFirstRow = projectList.isEmpty();
        if (overwritesFirstRow) {
            const auto first = present.find(nvKeyView(projectList, 1));
            if (first != present.end() && --*first == 0)
                present.erase(first);
        }
        const int t = projectList.rowForNewEntry();
        // The row is made whole and written at once: columns 1..11 are the NV list's columns 1..11, in
        // the same order; the mark and the address stay as they were. An NV size that is no number
        // stops the command with the row written up to "Type Reg", as writing cell by cell would.
        row.append(projectList.cellView(PrjCol::Mark, t));
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            row.append(nvList.cellView(c, r));
        row.append(u"1");
        row.append(Vocab::word(MbFormat::Raw));
        row.append(Vocab::word(RegisterType::Holding));
        row.append(projectList.cellView(PrjCol::Address, t));
        static_assert(PrjCol::SlaveNo == PrjCol::ScaleC + 1 && PrjCol::TypeReg == PrjCol::SlaveNo + 2
                      && PrjCol::Address == PrjCol::TypeReg + 1 && PrjCol::Description == PrjCol::Count - 1);
        int size = 0;
        if (!tryToInt(nvList.cellView(NvCol::Size, r), size)) {
            for (int c = PrjCol::Registers; c < PrjCol::Count; ++c)
                row.append(projectList.cellView(c, t));
            projectList.setRow(t, row.take());
            toInt(nvList.cellView(NvCol::Size, r)); // throws, naming the size
        }
        row.append(registerText(size % 2 + size / 2));
        row.append(Vocab::word(Multiplier::X1));
        row.append(Vocab::word(Divisor::By1));
        row.append(nvList.cellView(NvCol::Description, r));
        projectList.setRow(t, row.take());
        ++present[nvKeyView(projectList, t)];
        nvList.setCell(NvCol::Mark, r, Mark::Accepted);
    }
}

void Project::removeMarkedRows(int &currentRow)
{
    // Row by row from the top, each marked row frees the first NV of its (Device Name, Idx) and is
    // removed, the list's last data row only cleared. Done in one pass over each list: the NVs are
    // indexed once, and the marked rows leave together.
    QList<int> marked = projectList.findRows(PrjCol::Mark, Mark::Remove);
    if (!marked.isEmpty()) {
        // The NVs are looked up by views of their cells (no copy of every name and index), so the marks
        // are cleared only once the lookups are done: clearing one may move its row's texts.
        QList<int> freed;
        freed.reserve(marked.size());
        {
            QHash<NvKeyView, int> firstNv;
            firstNv.reserve(nvList.rowCount());
            for (int r = nvList.rowCount() - 1; r >= 1; --r) // from the bottom: the first row's number stays
                firstNv.insert(nvKeyView(nvList, r), r);
            for (int p : marked) {
                const auto nv = firstNv.constFind(nvKeyView(projectList, p));
                if (nv != firstNv.cend())
                    freed.append(*nv);
            }
        }
        for (int r : freed)
            nvList.setCell(NvCol::Mark, r, QString());
        if (marked.size() == projectList.rowCount() - 1) {
            marked.removeFirst();
            projectList.removeRows(marked);
            projectList.clearRow(1);
        } else {
            projectList.removeRows(marked);
        }
    }
    currentRow = qBound(1, currentRow, projectList.rowCount() - 1);
}

bool Project::applyDevice(DeviceDialogMode mode, const DeviceFields &fields, int currentRow, IMessageOutlets &outlets)
{
    if (fields.name.isEmpty()) {
        outlets.showError(Error {.message = ErrorMessage::NoDeviceName});
        return false;
    }
    for (int r = 1; r < deviceList.rowCount(); ++r) {
        if (deviceList.cell(DevCol::DeviceName, r) != fields.name)
            continue;
        if (!(mode == DeviceDialogMode::Save && r == currentRow)) {
            outlets.showError(Error {.message = ErrorMessage::NameInDeviceList, .name = fields.name});
            return false;
        }
    }

    int target = currentRow;
    if (mode == DeviceDialogMode::Add)
        target = deviceList.rowForNewEntry();
    if (target < 1 || target >= deviceList.rowCount())
        return true; // no current row to save into: nothing to write

    const QString oldName = deviceList.cell(DevCol::DeviceName, target);
    if (!oldName.isEmpty() && oldName != fields.name) {
        if (!nvList.isEmpty())
            renameDevice(nvList, NvCol::DeviceName, oldName, fields.name);
        renameDevice(projectList, PrjCol::DeviceName, oldName, fields.name);
    }
    deviceList.setCell(DevCol::DeviceName, target, fields.name);
    deviceList.setCell(DevCol::NeuronId, target, fields.neuronId);
    deviceList.setCell(DevCol::Subnet, target, fields.subnet);
    deviceList.setCell(DevCol::Node, target, fields.node);
    deviceList.setCell(DevCol::Description, target, fields.description);
    return true;
}

int Project::deleteDevice(int currentRow)
{
    if (deviceList.isEmpty() || currentRow < 1 || currentRow >= deviceList.rowCount())
        return currentRow;
    const QString name = deviceList.cell(DevCol::DeviceName, currentRow);
    // An empty NV list stops the cascade: the Project list is then not searched either.
    if (!nvList.isEmpty()) {
        nvList.deleteRowsWhere(NvCol::DeviceName, name);
        if (!projectList.isEmpty())
            projectList.deleteRowsWhere(PrjCol::DeviceName, name);
    }
    deviceList.deleteRow(currentRow);
    return qBound(1, currentRow, deviceList.rowCount() - 1);
}
