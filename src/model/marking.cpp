/*
 * Holds the rules for the marker column (column 0) of the NV and Project lists and for the Project
 * list's popup choices. markerClick changes the table itself, while canCommission, choiceItems and
 * choiceEnabled only read. choiceEnabled returns one flag per entry of choiceItems for the same
 * column, in the same order.
 */
#include "marking.h"

#include "model/project.h"
#include "model/vocabularies.h"

bool markerClick(ProjectTable &table, int row, const QString &mark, UnmarkAll unmarkAll)
{
    if (table.isEmpty() || row < 0 || row >= table.rowCount())
        return false;
    // A data row only toggles its own mark: a foreign mark such as "G" under mark "B" stays and no
    // change is reported.
    if (row > 0) {
        const QString current = table.cell(0, row);
        if (current.isEmpty())
            table.setCell(0, row, mark);
        else if (current == mark)
            table.setCell(0, row, QString());
        else
            return false;
        return true;
    }

    // First pass at the corner fills every empty mark cell: rows "", "B", "G" with mark "B" become
    // "B", "B", "G".
    bool marked = false;
    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cell(0, r).isEmpty()) {
            table.setCell(0, r, mark);
            marked = true;
        }
    }
    if (marked)
        return true;
    // Runs only when no cell was empty: with OwnMark, rows "B", "B", "G" become "", "", "G"; with
    // WholeColumn, all three are cleared.
    bool changed = false;
    for (int r = 1; r < table.rowCount(); ++r) {
        const QString current = table.cell(0, r);
        if (unmarkAll == UnmarkAll::WholeColumn ? !current.isEmpty() : current == mark) {
            table.setCell(0, r, QString());
            changed = true;
        }
    }
    return changed;
}

bool canCommission(const Project &project, int row)
{
    return row >= 1 && project.deviceList.cell(DevCol::Mark, row) == Mark::Uncommissioned;
}

const QStringList &choiceItems(int col)
{
    // Static so that the returned reference stays valid for columns without choices.
    static const QStringList none;
    switch (col) {
    case PrjCol::MbFormat:
        return Vocab::mbFormats();
    case PrjCol::TypeReg:
        return Vocab::typeRegs();
    case PrjCol::Mul:
        return Vocab::muls();
    case PrjCol::Div:
        return Vocab::divs();
    default:
        return none;
    }
}

namespace {
// SNVT_switch, the standard STRUCT type whose Modbus format may be chosen.
const QString kSwitchSnvtId = QStringLiteral("95");
} // namespace

QList<bool> choiceEnabled(const Project &project, int col, int row)
{
    const ProjectTable &list = project.projectList;
    const std::optional<NvFormat> format = Vocab::nvFormat(list.cell(PrjCol::NvFormat, row));
    // The "SNVT Id" text is compared as it stands: "095" is not the switch type here.
    const bool foreignStruct = format == NvFormat::Struct && list.cell(PrjCol::SnvtId, row) != kSwitchSnvtId;
    const QStringList &items = choiceItems(col);
    QList<bool> enabled(items.size(), true);
    switch (col) {
    case PrjCol::MbFormat:
        if (foreignStruct)
            for (int i = 0; i < enabled.size(); ++i)
                enabled[i] = i == int(MbFormat::Raw);
        break;
    case PrjCol::TypeReg:
        // A Modbus master row with Read access may not choose the Input register type.
        if (project.modbusSettings.isMaster && Vocab::access(list.cell(PrjCol::Access, row)) == Access::Read)
            enabled[int(RegisterType::Input)] = false;
        break;
    case PrjCol::Mul:
    case PrjCol::Div:
        if (format == NvFormat::Enum || foreignStruct)
            enabled.fill(false);
        break;
    default:
        break;
    }
    return enabled;
}
