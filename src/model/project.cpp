#include "project.h"

#include "errors.h"
#include "outlets.h"
#include "vocabularies.h"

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
    ProjectList.SetCell(PrjCol::Registers, row, QString::number(registers));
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
    for (int r = 1; r < NvList.RowCount(); ++r) {
        if (NvList.Cell(NvCol::Mark, r) != Mark::Chosen)
            continue;
        const QString device = NvList.Cell(NvCol::DeviceName, r);
        const QString idx = NvList.Cell(NvCol::Idx, r);
        bool present = false;
        for (int p = 1; p < ProjectList.RowCount() && !present; ++p)
            present = ProjectList.Cell(PrjCol::DeviceName, p) == device && ProjectList.Cell(PrjCol::Idx, p) == idx;
        if (present)
            continue;

        const int t = ProjectList.RowForNewEntry();
        // Columns 1..11 are the NV list's columns 1..11, in the same order.
        for (int c = PrjCol::DeviceName; c <= PrjCol::ScaleC; ++c)
            ProjectList.SetCell(c, t, NvList.Cell(c, r));
        ProjectList.SetCell(PrjCol::SlaveNo, t, QStringLiteral("1"));
        ProjectList.SetCell(PrjCol::MbFormat, t, QStringLiteral("RAW"));
        ProjectList.SetCell(PrjCol::TypeReg, t, QStringLiteral("HOLDING"));
        const int size = StrToInt(NvList.Cell(NvCol::Size, r));
        ProjectList.SetCell(PrjCol::Registers, t, QString::number(size % 2 + size / 2));
        ProjectList.SetCell(PrjCol::Mul, t, QStringLiteral("x1"));
        ProjectList.SetCell(PrjCol::Div, t, QStringLiteral("/1"));
        ProjectList.SetCell(PrjCol::Description, t, NvList.Cell(NvCol::Description, r));
        NvList.SetCell(NvCol::Mark, r, Mark::Accepted);
    }
}

void TProject::RemoveMarkedRows(int &currentRow)
{
    for (;;) {
        const QList<int> marked = ProjectList.FindRows(PrjCol::Mark, Mark::Remove);
        if (marked.isEmpty())
            break;
        const int p = marked.first();
        const QString device = ProjectList.Cell(PrjCol::DeviceName, p);
        const QString idx = ProjectList.Cell(PrjCol::Idx, p);
        for (int r = 1; r < NvList.RowCount(); ++r) {
            if (NvList.Cell(NvCol::DeviceName, r) == device && NvList.Cell(NvCol::Idx, r) == idx) {
                NvList.SetCell(NvCol::Mark, r, QString());
                break;
            }
        }
        ProjectList.ClearRow(p);
        ProjectList.DeleteRow(p);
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
