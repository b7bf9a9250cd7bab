#pragma once

#include <QString>

class IMessageOutlets;
class Project;

// Apply of the "Auto Enumeration" dialog: numbers the Project list rows top..bottom from startText,
// INPUT and HOLDING registers independently, each row taking its "Registers" count (plus one with
// insertGap). Returns true when the dialog closes: after success, or after the "#E02" address-space
// error (partial result kept), or at a row whose "Type Reg" is neither INPUT nor HOLDING (marked "!",
// its address unchanged, the rows above numbered). Returns false with "#E04" for an empty start
// address. A "Registers" cell that is not a number throws ConversionError; the dialog then stays open.
bool autoEnumerate(Project &project, int top, int bottom, const QString &startText, bool insertGap,
                   IMessageOutlets &outlets);

// The highest Modbus register address; bit 14 of the data file's address word marks HOLDING.
constexpr int kMaxModbusAddress = 16383;
