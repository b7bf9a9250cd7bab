#include "auto_enumeration.h"

#include "errors.h"
#include "outlets.h"
#include "project.h"

bool AutoEnumerate(TProject &project, int top, int bottom, const QString &startText, bool insertGap,
                   IMessageOutlets &outlets)
{
    if (startText.isEmpty()) {
        outlets.showError(QStringLiteral("#E04\r\nNo start address assigned"));
        return false;
    }
    const int start = StrToInt(startText);
    // 64-bit so that a huge start address or register count cannot overflow into a "valid" address.
    qint64 nextInput = start;
    qint64 nextHolding = start;
    TProjectTable &list = project.ProjectList;
    bottom = qMin(bottom, list.RowCount() - 1);
    for (int r = qMax(top, 1); r <= bottom; ++r) {
        list.SetCell(PrjCol::Mark, r, QString());
        qint64 &next = list.Cell(PrjCol::TypeReg, r) == QLatin1String("INPUT") ? nextInput : nextHolding;
        list.SetCell(PrjCol::Address, r, QString::number(next));
        next += StrToInt(list.Cell(PrjCol::Registers, r)) + (insertGap ? 1 : 0);
        if (nextInput > kMaxModbusAddress || nextHolding > kMaxModbusAddress) {
            list.SetCell(PrjCol::Mark, r, Mark::Error);
            outlets.showError(QStringLiteral("#E02\r\nAddress of Modbus-register > 16383"));
            return true;
        }
    }
    return true;
}
