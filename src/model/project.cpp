#include "project.h"

#include "errors.h"
#include "outlets.h"
#include "vocabularies.h"

#include <QHash>
#include <QPair>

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
using NvKey = QPair<QString, QString>;
static_assert(int(NvCol::DeviceName) == int(PrjCol::DeviceName) && int(NvCol::Idx) == int(PrjCol::Idx));

NvKey nvKey(const ProjectTable &table, int row)
{
    return {table.cell(NvCol::DeviceName, row), table.cell(NvCol::Idx, row)};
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
    DeviceList.setHeader(captions(deviceListColumns()));
    NvList.setHeader(captions(nvListColumns()));
    ProjectList.setHeader(captions(projectListColumns()));
}

void Project::normalizeAccess(ProjectTable &table, int row, bool masterOrBuffering)
{
    // Same column number in the NV list and the Project list.
    static_assert(int(NvCol::Access) == int(PrjCol::Access));
    const QString access = table.cell(NvCol::Access, row);
    if (masterOrBuffering && access == QLatin1String("WR"))
        table.setCell(NvCol::Access, row, QStringLiteral("W"));
    else if (!masterOrBuffering && access == QLatin1String("W"))
        table.setCell(NvCol::Access, row, QStringLiteral("WR"));
}

void Project::deriveRegisters(int row)
{
    const int format = Vocab::indexOf(Vocab::mbFormats(), ProjectList.cell(PrjCol::MbFormat, row));
    if (format < 0)
        return;
    int registers = Vocab::registersPerFormat().at(format);
    if (format == 0) {
        const int size = toInt(ProjectList.cell(PrjCol::NvSize, row));
        registers = size % 2 + size / 2;
    }
    // Written only when it changes: the views apply this to every row whenever they are refreshed.
    const QString text = registerText(registers);
    if (ProjectList.cell(PrjCol::Registers, row) != text)
        ProjectList.setCell(PrjCol::Registers, row, text);
}

QString Project::applyRulesToAll()
{
    QString firstFault;
    const bool mode = accessMasterMode();
    for (int r = 1; r < NvList.rowCount(); ++r)
        normalizeAccess(NvList, r, mode);
    for (int r = 1; r < ProjectList.rowCount(); ++r) {
        normalizeAccess(ProjectList, r, mode);
        try {
            deriveRegisters(r);
        } catch (const ConversionError &e) {
            if (firstFault.isEmpty())
                firstFault = e.message();
        }
    }
    return firstFault;
}

int Project::lonVariableCount() const
{
    if (ProjectList.cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    return ProjectList.rowCount() - 1;
}

qint64 Project::modbusRegisterCount() const
{
    if (ProjectList.cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    qint64 sum = 0;
    for (int r = 1; r < ProjectList.rowCount(); ++r)
        sum += toInt(ProjectList.cell(PrjCol::Registers, r));
    return sum;
}

void Project::acceptMarkedNvs()
{
    // The NVs of the Project list, counted, so that each marked NV is looked up instead of compared
    // with every row. The rows written here join in as they are written; the blank first row of an
    // empty list takes part in the comparison until it is written over, as it always has.
    QHash<NvKey, int> present;
    present.reserve(ProjectList.rowCount());
    for (int p = 1; p < ProjectList.rowCount(); ++p)
        ++present[nvKey(ProjectList, p)];

    for (int r = 1; r < NvList.rowCount(); ++r) {
        if (NvList.cell(NvCol::Mark, r) != Mark::Chosen)
            continue;
        const NvKey key = nvKey(NvList, r);
        if (present.contains(key))
            continue;

        const bool overwritesFirstRow = ProjectList.isEmpty();
        if (overwritesFirstRow) {
            const auto first = present.find(nvKey(ProjectList, 1));
            if (first != present.end() && --*first == 0)
                present.erase(first);
        }
        const int t = ProjectList.rowForNewEntry();
        ++present[key];
        // Columns 1..11 are the NV list's columns 1..11, in the same order.
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            ProjectList.setCell(c, t, NvList.cell(c, r));
        ProjectList.setCell(PrjCol::SlaveNo, t, QStringLiteral("1"));
        ProjectList.setCell(PrjCol::MbFormat, t, QStringLiteral("RAW"));
        ProjectList.setCell(PrjCol::TypeReg, t, QStringLiteral("HOLDING"));
        const int size = toInt(NvList.cell(NvCol::Size, r));
        ProjectList.setCell(PrjCol::Registers, t, registerText(size % 2 + size / 2));
        ProjectList.setCell(PrjCol::Mul, t, QStringLiteral("x1"));
        ProjectList.setCell(PrjCol::Div, t, QStringLiteral("/1"));
        ProjectList.setCell(PrjCol::Description, t, NvList.cell(NvCol::Description, r));
        NvList.setCell(NvCol::Mark, r, Mark::Accepted);
    }
}

void Project::removeMarkedRows(int &currentRow)
{
    // Row by row from the top, each marked row frees the first NV of its (Device Name, Idx) and is
    // removed, the list's last data row only cleared. Done in one pass over each list: the NVs are
    // indexed once, and the marked rows leave together.
    QList<int> marked = ProjectList.findRows(PrjCol::Mark, Mark::Remove);
    if (!marked.isEmpty()) {
        QHash<NvKey, int> firstNv;
        firstNv.reserve(NvList.rowCount());
        for (int r = NvList.rowCount() - 1; r >= 1; --r) // from the bottom: the first row's number stays
            firstNv.insert(nvKey(NvList, r), r);
        for (int p : marked) {
            const auto nv = firstNv.constFind(nvKey(ProjectList, p));
            if (nv != firstNv.cend())
                NvList.setCell(NvCol::Mark, *nv, QString());
        }
        if (marked.size() == ProjectList.rowCount() - 1) {
            marked.removeFirst();
            ProjectList.removeRows(marked);
            ProjectList.clearRow(1);
        } else {
            ProjectList.removeRows(marked);
        }
    }
    currentRow = qBound(1, currentRow, ProjectList.rowCount() - 1);
}

bool Project::applyDevice(DeviceDialogMode mode, const DeviceFields &fields, int currentRow, IMessageOutlets &outlets)
{
    if (fields.name.isEmpty()) {
        outlets.showError(QStringLiteral("#E04\r\nSet a unique device name"));
        return false;
    }
    for (int r = 1; r < DeviceList.rowCount(); ++r) {
        if (DeviceList.cell(DevCol::DeviceName, r) != fields.name)
            continue;
        if (!(mode == DeviceDialogMode::Save && r == currentRow)) {
            outlets.showError(
                QStringLiteral("#E01\r\nDevice with name: %1 already exists in Device list").arg(fields.name));
            return false;
        }
    }

    int target = currentRow;
    if (mode == DeviceDialogMode::Add)
        target = DeviceList.rowForNewEntry();
    if (target < 1 || target >= DeviceList.rowCount())
        return true; // no current row to save into: nothing to write

    const QString oldName = DeviceList.cell(DevCol::DeviceName, target);
    if (!oldName.isEmpty() && oldName != fields.name) {
        if (!NvList.isEmpty())
            renameDevice(NvList, NvCol::DeviceName, oldName, fields.name);
        renameDevice(ProjectList, PrjCol::DeviceName, oldName, fields.name);
    }
    DeviceList.setCell(DevCol::DeviceName, target, fields.name);
    DeviceList.setCell(DevCol::NeuronId, target, fields.neuronId);
    DeviceList.setCell(DevCol::Subnet, target, fields.subnet);
    DeviceList.setCell(DevCol::Node, target, fields.node);
    DeviceList.setCell(DevCol::Description, target, fields.description);
    return true;
}

int Project::deleteDevice(int currentRow)
{
    if (DeviceList.isEmpty() || currentRow < 1 || currentRow >= DeviceList.rowCount())
        return currentRow;
    const QString name = DeviceList.cell(DevCol::DeviceName, currentRow);
    // An empty NV list stops the cascade: the Project list is then not searched either.
    if (!NvList.isEmpty()) {
        NvList.deleteRowsWhere(NvCol::DeviceName, name);
        if (!ProjectList.isEmpty())
            ProjectList.deleteRowsWhere(PrjCol::DeviceName, name);
    }
    DeviceList.deleteRow(currentRow);
    return qBound(1, currentRow, DeviceList.rowCount() - 1);
}
