#include "auto_enumeration.h"

#include "errors.h"
#include "outlets.h"
#include "project.h"

bool autoEnumerate(Project &project, int top, int bottom, const QString &startText, bool insertGap,
                   IMessageOutlets &outlets)
{
    if (startText.isEmpty()) {
        outlets.showError(QStringLiteral("#E04\r\nNo start address assigned"));
        return false;
    }
    const int start = toInt(startText);
    // 64-bit so that a huge start address or register count cannot overflow into a "valid" address.
    qint64 nextInput = start;
    qint64 nextHolding = start;
    ProjectTable &list = project.projectList;
    bottom = qMin(bottom, list.rowCount() - 1);
    for (int r = qMax(top, 1); r <= bottom; ++r) {
        list.setCell(PrjCol::Mark, r, QString());
        qint64 &next = list.cell(PrjCol::TypeReg, r) == QLatin1String("INPUT") ? nextInput : nextHolding;
        list.setCell(PrjCol::Address, r, QString::number(next));
        next += toInt(list.cell(PrjCol::Registers, r)) + (insertGap ? 1 : 0);
        if (nextInput > kMaxModbusAddress || nextHolding > kMaxModbusAddress) {
            list.setCell(PrjCol::Mark, r, Mark::Error);
            outlets.showError(QStringLiteral("#E02\r\nAddress of Modbus-register > 16383"));
            return true;
        }
    }
    return true;
}
