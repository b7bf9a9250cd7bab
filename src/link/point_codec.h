#pragma once

#include "model/vocabularies.h"

#include <QList>
#include <QString>

#include <optional>

class Project;

// How one Project list row's NV sits in its Modbus registers, read from the row's cells and the
// project's "High reg first", the same cells the Build packs into the row's record.
//
// The chain for a read: registers -> Modbus value (the number the MB format holds) -> NV value
// (the Modbus value with Mul/Div undone: the point list states "value = raw × Mul / Div", so the
// NV's raw number is the Modbus value × Div / Mul) -> engineering value (the SNVT's scaling,
// A × 10^B × (raw + C), when the row has a Scale A other than 0).
//
// RAW carries the NV's bytes in order: the first byte is the high byte of the first register, and
// an NV of odd size leaves the low byte of its last register 0. RAW is never scaled by Mul/Div.
// S32, U32 and F32 take two registers; with "High reg first" on the first register holds the high
// word. F32 is IEEE 754 single precision.
struct PointFormat
{
    using Mb = MbFormat;
    Mb mbFormat = Mb::Raw;
    QString nvFormat;  // the row's "NV Format" name
    int nvSize = 0;    // bytes
    int registers = 0; // registers the point takes
    bool highRegFirst = true;
    int mul = 1; // 1, 10, 100 or 1000
    int div = 1;
    bool hasScaling = false;
    int scaleA = 0;
    int scaleB = 0;
    int scaleC = 0;
};

// Why a row cannot be read or written by the rules above.
enum class PointProblem : quint8 {
    None,
    UnknownFormat, // "MB Format", "Mul" or "Div" not a name of its vocabulary
    BadSize,       // "NV Size" not a whole number from 1 to 250, or RAW's registers not matching it
    WrongCount,    // not as many registers as the point takes
    NotANumber,    // a value to write that is not a number (or not a hex byte string for RAW)
    OutOfRange,    // a value to write that the MB format cannot hold
};

// The text a caller shows for a problem (one line, English, no code).
QString pointProblemText(PointProblem problem);

// The row's format, or nothing with *problem set.
std::optional<PointFormat> pointFormat(const Project &project, int row, PointProblem *problem);

// One read decoded. Numbers as text: integers without a fraction, others with up to 7 significant
// digits (F32) or as many as the division needs.
struct PointValue
{
    QList<quint16> registers;
    QString modbusValue;      // the MB format's number; RAW: the NV's bytes in hex ("01A0FF")
    QString nvValue;          // the NV's raw number; RAW: the bytes read as the NV format where it is a number
    QString engineeringValue; // empty when the row has no scaling or the NV value is not a number
    double nvNumber = 0;      // nvValue as a number, when hasNumber
    bool hasNumber = false;
};

// Decodes registers read for the point. WrongCount when their number is not format.registers.
std::optional<PointValue> decodePoint(const PointFormat &format, const QList<quint16> &registers,
                                      PointProblem *problem);

// The registers that write an NV value (the NV's raw number, or for RAW the NV's bytes in hex):
// Mul/Div applied and the result rounded to the MB format's integer, refused when it does not fit.
std::optional<QList<quint16>> encodePoint(const PointFormat &format, const QString &nvValue, PointProblem *problem);

// The NV value that gives an engineering value under the row's scaling (the inverse of A × 10^B ×
// (raw + C)); the value itself when the row has no scaling.
double nvFromEngineering(const PointFormat &format, double engineering);
