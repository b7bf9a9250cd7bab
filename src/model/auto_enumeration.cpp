#include "auto_enumeration.h"

#include "errors.h"
#include "outlets.h"
#include "project.h"
#include "vocabularies.h"

bool autoEnumerate(Project &project, int top, int bottom, const QString &startText, bool insertGap,
                   IMessageOutlets &outlets)
{
    if (startText.isEmpty()) {
        outlets.showError(Error {.message = ErrorMessage::NoStartAddress});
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
        // A row that is neither INPUT nor HOLDING has no counter to take its address from.
        const std::optional<RegisterType> type = Vocab::typeReg(list.cell(PrjCol::TypeReg, r));
        if (!type) {
            list.setCell(PrjCol::Mark, r, Mark::Error);
            outlets.showError(unknownCellError(list, PrjCol::TypeReg, r));
            return true;
        }
        qint64 &next = *type == RegisterType::Input ? nextInput : nextHolding;
        list.setCell(PrjCol::Address, r, QString::number(next));
        next += toInt(list.cell(PrjCol::Registers, r)) + (insertGap ? 1 : 0);
        if (nextInput > kMaxModbusAddress || nextHolding > kMaxModbusAddress) {
            list.setCell(PrjCol::Mark, r, Mark::Error);
            outlets.showError(Error {.message = ErrorMessage::AddressSpaceExceeded, .count = kMaxModbusAddress});
            return true;
        }
    }
    return true;
}
