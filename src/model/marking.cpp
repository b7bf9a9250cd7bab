#include "marking.h"

#include "model/project.h"
#include "model/vocabularies.h"

bool MarkerClick(TProjectTable &table, int row, const QString &mark, TUnmarkAll unmarkAll)
{
    if (table.IsEmpty() || row < 0 || row >= table.RowCount())
        return false;
    if (row > 0) {
        const QString current = table.Cell(0, row);
        if (current.isEmpty())
            table.SetCell(0, row, mark);
        else if (current == mark)
            table.SetCell(0, row, QString());
        else
            return false;
        return true;
    }

    bool marked = false;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.Cell(0, r).isEmpty()) {
            table.SetCell(0, r, mark);
            marked = true;
        }
    }
    if (marked)
        return true;
    bool changed = false;
    for (int r = 1; r < table.RowCount(); ++r) {
        const QString current = table.Cell(0, r);
        if (unmarkAll == TUnmarkAll::WholeColumn ? !current.isEmpty() : current == mark) {
            table.SetCell(0, r, QString());
            changed = true;
        }
    }
    return changed;
}

bool CanCommission(const TProject &project, int row)
{
    return row >= 1 && project.DeviceList.Cell(DevCol::Mark, row) == Mark::Uncommissioned;
}

const QStringList &ChoiceItems(int col)
{
    static const QStringList none;
    switch (col) {
    case PrjCol::MbFormat:
        return Vocab::MbFormats();
    case PrjCol::TypeReg:
        return Vocab::TypeRegs();
    case PrjCol::Mul:
        return Vocab::Muls();
    case PrjCol::Div:
        return Vocab::Divs();
    default:
        return none;
    }
}

QList<bool> ChoiceEnabled(const TProject &project, int col, int row)
{
    const TProjectTable &list = project.ProjectList;
    const QString format = list.Cell(PrjCol::NvFormat, row);
    const bool foreignStruct =
        format == QLatin1String("STRUCT") && list.Cell(PrjCol::SnvtId, row) != QLatin1String("95");
    const QStringList &items = ChoiceItems(col);
    QList<bool> enabled(items.size(), true);
    switch (col) {
    case PrjCol::MbFormat:
        if (foreignStruct)
            for (int i = 1; i < enabled.size(); ++i)
                enabled[i] = false;
        break;
    case PrjCol::TypeReg:
        if (project.ModbusSettings.IsMaster && list.Cell(PrjCol::Access, row) == QLatin1String("R"))
            enabled[0] = false;
        break;
    case PrjCol::Mul:
    case PrjCol::Div:
        if (format == QLatin1String("ENUM") || foreignStruct)
            enabled.fill(false);
        break;
    default:
        break;
    }
    return enabled;
}
