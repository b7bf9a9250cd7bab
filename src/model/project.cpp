#include "project.h"

#include "errors.h"
#include "outlets.h"
#include "vocabularies.h"

#include <QHash>
#include <QPair>

namespace {
QStringList captions(const QList<TColumnInfo> &columns)
{
    QStringList list;
    for (const TColumnInfo &c : columns)
        list.append(c.caption);
    return list;
}

void renameDevice(TProjectTable &table, int nameCol, const QString &oldName, const QString &newName)
{
    for (int r : table.FindRows(nameCol, oldName))
        table.SetCell(nameCol, r, newName);
}

// An NV across the NV list and the Project list: ("Device Name", "Idx").
using TNvKey = QPair<QString, QString>;
static_assert(int(NvCol::DeviceName) == int(PrjCol::DeviceName) && int(NvCol::Idx) == int(PrjCol::Idx));

TNvKey nvKey(const TProjectTable &table, int row)
{
    return {table.Cell(NvCol::DeviceName, row), table.Cell(NvCol::Idx, row)};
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

TProject::TProject()
{
    WriteHeaders();
}

void TProject::WriteHeaders()
{
    DeviceList.SetHeader(captions(DeviceListColumns()));
    NvList.SetHeader(captions(NvListColumns()));
    ProjectList.SetHeader(captions(ProjectListColumns()));
}

void TProject::NormalizeAccess(TProjectTable &table, int row, bool masterOrBuffering)
{
    // Same column number in the NV list and the Project list.
    static_assert(int(NvCol::Access) == int(PrjCol::Access));
    const QString access = table.Cell(NvCol::Access, row);
    if (masterOrBuffering && access == QLatin1String("WR"))
        table.SetCell(NvCol::Access, row, QStringLiteral("W"));
    else if (!masterOrBuffering && access == QLatin1String("W"))
        table.SetCell(NvCol::Access, row, QStringLiteral("WR"));
}

void TProject::DeriveRegisters(int row)
{
    const int format = Vocab::IndexOf(Vocab::MbFormats(), ProjectList.Cell(PrjCol::MbFormat, row));
    if (format < 0)
        return;
    int registers = Vocab::RegistersPerFormat().at(format);
    if (format == 0) {
        const int size = StrToInt(ProjectList.Cell(PrjCol::NvSize, row));
        registers = size % 2 + size / 2;
    }
    // Written only when it changes: the views apply this to every row whenever they are refreshed.
    const QString text = registerText(registers);
    if (ProjectList.Cell(PrjCol::Registers, row) != text)
        ProjectList.SetCell(PrjCol::Registers, row, text);
}

QString TProject::ApplyRulesToAll()
{
    QString firstFault;
    const bool mode = AccessMasterMode();
    for (int r = 1; r < NvList.RowCount(); ++r)
        NormalizeAccess(NvList, r, mode);
    for (int r = 1; r < ProjectList.RowCount(); ++r) {
        NormalizeAccess(ProjectList, r, mode);
        try {
            DeriveRegisters(r);
        } catch (const EConvertError &e) {
            if (firstFault.isEmpty())
                firstFault = e.message();
        }
    }
    return firstFault;
}

int TProject::LonVariableCount() const
{
    if (ProjectList.Cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    return ProjectList.RowCount() - 1;
}

qint64 TProject::ModbusRegisterCount() const
{
    if (ProjectList.Cell(PrjCol::DeviceName, 1).isEmpty())
        return 0;
    qint64 sum = 0;
    for (int r = 1; r < ProjectList.RowCount(); ++r)
        sum += StrToInt(ProjectList.Cell(PrjCol::Registers, r));
    return sum;
}

void TProject::AcceptMarkedNvs()
{
    // The NVs of the Project list, counted, so that each marked NV is looked up instead of compared
    // with every row. The rows written here join in as they are written; the blank first row of an
    // empty list takes part in the comparison until it is written over, as it always has.
    QHash<TNvKey, int> present;
    present.reserve(ProjectList.RowCount());
    for (int p = 1; p < ProjectList.RowCount(); ++p)
        ++present[nvKey(ProjectList, p)];

    for (int r = 1; r < NvList.RowCount(); ++r) {
        if (NvList.Cell(NvCol::Mark, r) != Mark::Chosen)
            continue;
        const TNvKey key = nvKey(NvList, r);
        if (present.contains(key))
            continue;

        const bool overwritesFirstRow = ProjectList.IsEmpty();
        if (overwritesFirstRow) {
            const auto first = present.find(nvKey(ProjectList, 1));
            if (first != present.end() && --*first == 0)
                present.erase(first);
        }
        const int t = ProjectList.RowForNewEntry();
        ++present[key];
        // Columns 1..11 are the NV list's columns 1..11, in the same order.
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            ProjectList.SetCell(c, t, NvList.Cell(c, r));
        ProjectList.SetCell(PrjCol::SlaveNo, t, QStringLiteral("1"));
        ProjectList.SetCell(PrjCol::MbFormat, t, QStringLiteral("RAW"));
        ProjectList.SetCell(PrjCol::TypeReg, t, QStringLiteral("HOLDING"));
        const int size = StrToInt(NvList.Cell(NvCol::Size, r));
        ProjectList.SetCell(PrjCol::Registers, t, registerText(size % 2 + size / 2));
        ProjectList.SetCell(PrjCol::Mul, t, QStringLiteral("x1"));
        ProjectList.SetCell(PrjCol::Div, t, QStringLiteral("/1"));
        ProjectList.SetCell(PrjCol::Description, t, NvList.Cell(NvCol::Description, r));
        NvList.SetCell(NvCol::Mark, r, Mark::Accepted);
    }
}

void TProject::RemoveMarkedRows(int &currentRow)
{
    // Row by row from the top, each marked row frees the first NV of its (Device Name, Idx) and is
    // removed, the list's last data row only cleared. Done in one pass over each list: the NVs are
    // indexed once, and the marked rows leave together.
    QList<int> marked = ProjectList.FindRows(PrjCol::Mark, Mark::Remove);
    if (!marked.isEmpty()) {
        QHash<TNvKey, int> firstNv;
        firstNv.reserve(NvList.RowCount());
        for (int r = NvList.RowCount() - 1; r >= 1; --r) // from the bottom: the first row's number stays
            firstNv.insert(nvKey(NvList, r), r);
        for (int p : marked) {
            const auto nv = firstNv.constFind(nvKey(ProjectList, p));
            if (nv != firstNv.cend())
                NvList.SetCell(NvCol::Mark, *nv, QString());
        }
        if (marked.size() == ProjectList.RowCount() - 1) {
            marked.removeFirst();
            ProjectList.RemoveRows(marked);
            ProjectList.ClearRow(1);
        } else {
            ProjectList.RemoveRows(marked);
        }
    }
    currentRow = qBound(1, currentRow, ProjectList.RowCount() - 1);
}

bool TProject::ApplyDevice(TDeviceDialogMode mode, const TDeviceFields &fields, int currentRow,
                           IMessageOutlets &outlets)
{
    if (fields.name.isEmpty()) {
        outlets.showError(QStringLiteral("#E04\r\nSet a unique device name"));
        return false;
    }
    for (int r = 1; r < DeviceList.RowCount(); ++r) {
        if (DeviceList.Cell(DevCol::DeviceName, r) != fields.name)
            continue;
        if (!(mode == TDeviceDialogMode::Save && r == currentRow)) {
            outlets.showError(
                QStringLiteral("#E01\r\nDevice with name: %1 already exists in Device list").arg(fields.name));
            return false;
        }
    }

    int target = currentRow;
    if (mode == TDeviceDialogMode::Add)
        target = DeviceList.RowForNewEntry();
    if (target < 1 || target >= DeviceList.RowCount())
        return true; // no current row to save into: nothing to write

    const QString oldName = DeviceList.Cell(DevCol::DeviceName, target);
    if (!oldName.isEmpty() && oldName != fields.name) {
        if (!NvList.IsEmpty())
            renameDevice(NvList, NvCol::DeviceName, oldName, fields.name);
        renameDevice(ProjectList, PrjCol::DeviceName, oldName, fields.name);
    }
    DeviceList.SetCell(DevCol::DeviceName, target, fields.name);
    DeviceList.SetCell(DevCol::NeuronId, target, fields.neuronId);
    DeviceList.SetCell(DevCol::Subnet, target, fields.subnet);
    DeviceList.SetCell(DevCol::Node, target, fields.node);
    DeviceList.SetCell(DevCol::Description, target, fields.description);
    return true;
}

int TProject::DeleteDevice(int currentRow)
{
    if (DeviceList.IsEmpty() || currentRow < 1 || currentRow >= DeviceList.RowCount())
        return currentRow;
    const QString name = DeviceList.Cell(DevCol::DeviceName, currentRow);
    // An empty NV list stops the cascade: the Project list is then not searched either.
    if (!NvList.IsEmpty()) {
        NvList.DeleteRowsWhere(NvCol::DeviceName, name);
        if (!ProjectList.IsEmpty())
            ProjectList.DeleteRowsWhere(PrjCol::DeviceName, name);
    }
    DeviceList.DeleteRow(currentRow);
    return qBound(1, currentRow, DeviceList.RowCount() - 1);
}
