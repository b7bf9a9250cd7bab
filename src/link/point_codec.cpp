/*
 * Converts between a Project list row's NV value and the Modbus registers that carry it.
 * pointFormat reads the row's MB format, Mul, Div, NV size and scaling cells into a PointFormat,
 * and the other functions use only that struct. decodePoint goes from registers to Modbus, NV and
 * engineering text. encodePoint goes the other way for a typed NV value, and nvFromEngineering
 * first undoes the scaling for a value given in engineering terms. Failures return an empty
 * optional and set the PointProblem when a pointer is given.
 */
#include "link/point_codec.h"

#include "model/columns.h"
#include "model/errors.h"
#include "model/project.h"
#include "model/vocabularies.h"

#include <QLocale>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// An NV format whose bytes are one number, with its signedness; size 0 for the others.
struct NvNumber
{
    int size = 0;
    bool isSigned = false;
    bool isFloat = false;
};

// The name must match exactly. An unlisted name gives size 0, so a RAW point with that format is
// shown and written as hex.
NvNumber nvNumber(const QString &nvFormat)
{
    static const struct
    {
        const char *name;
        NvNumber number;
    } table[] = {
        {"SCHAR", {1, true, false}}, {"S8", {1, true, false}},  {"UCHAR", {1, false, false}}, {"U8", {1, false, false}},
        {"ENUM", {1, false, false}}, {"S16", {2, true, false}}, {"U16", {2, false, false}},   {"S32", {4, true, false}},
        {"U32", {4, false, false}},  {"F32", {4, false, true}},
    };
    for (const auto &entry : table)
        if (nvFormat == QLatin1String(entry.name))
            return entry.number;
    return {};
}

QString floatText(float value)
{
    char buffer[32];
    // std::to_chars without a format writes the shortest text that reads back to the same float,
    // so 0.1f gives "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// A number as text: an integer without a fraction, anything else with 12 significant digits at most.
QString numberText(double value)
{
    // Whole numbers below 9e15 stay under 2^53, where doubles are exact. They print without
    // exponent, so 1e6 gives "1000000", not "1e+06".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 12);
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

float floatFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint32 bitsFromFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Big-endian bytes of a number of the NV's own format.
double numberFromBytes(const NvNumber &n, const QByteArray &bytes)
{
    // The bytes are folded big-endian. bytes must hold at least n.size bytes, and n.size is at
    // most 4.
    quint32 u = 0;
    for (int i = 0; i < n.size; ++i)
        u = u << 8 | quint8(bytes.at(i));
    if (n.isFloat)
        return double(floatFromBits(u));
    if (!n.isSigned)
        return double(u);
    // The low bytes are read as two's complement, so FF FE as S16 gives -2.
    if (n.size == 1)
        return double(qint8(u));
    if (n.size == 2)
        return double(qint16(u));
    return double(qint32(u));
}

bool parseNumber(const QString &text, double &value)
{
    bool ok = false;
    // The C locale fixes '.' as the decimal point whatever the user's locale. Surrounding blanks
    // are allowed, and infinities and NaN are refused.
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

bool fail(PointProblem *problem, PointProblem what)
{
    if (problem)
        *problem = what;
    return false;
}

} // namespace

QString pointProblemText(PointProblem problem)
{
    switch (problem) {
    case PointProblem::None:
        return {};
    case PointProblem::UnknownFormat:
        return QStringLiteral("the row's MB Format, Mul or Div is not one of its choices");
    case PointProblem::BadSize:
        return QStringLiteral("the row's NV Size does not fit its registers");
    case PointProblem::WrongCount:
        return QStringLiteral("not as many registers as the point takes");
    case PointProblem::NotANumber:
        return QStringLiteral("the value is not a number of the point's form");
    case PointProblem::OutOfRange:
        return QStringLiteral("the value does not fit the point's Modbus format");
    }
    return {};
}

std::optional<PointFormat> pointFormat(const Project &project, int row, PointProblem *problem)
{
    const ProjectTable &list = project.projectList;
    const auto cell = [&](int col) { return list.cell(col, row).trimmed(); };
    const auto mb = Vocab::mbFormat(list.cell(PrjCol::MbFormat, row));
    const auto mul = Vocab::mul(list.cell(PrjCol::Mul, row));
    const auto div = Vocab::div(list.cell(PrjCol::Div, row));
    if (!mb || !mul || !div) {
        fail(problem, PointProblem::UnknownFormat);
        return std::nullopt;
    }
    PointFormat f;
    f.mbFormat = *mb;
    f.nvFormat = cell(PrjCol::NvFormat);
    f.highRegFirst = project.modbusSettings.highRegFirst;
    f.mul = Vocab::factor(*mul);
    f.div = Vocab::factor(*div);
    // A missing or out-of-range NV size is fatal only for RAW, which needs it for its register
    // count. Other formats keep 0 and take their fixed count.
    if (!tryToInt(cell(PrjCol::NvSize), f.nvSize) || f.nvSize < 1 || f.nvSize > 250) {
        if (f.mbFormat == PointFormat::Mb::Raw) {
            fail(problem, PointProblem::BadSize);
            return std::nullopt;
        }
        f.nvSize = 0;
    }
    // RAW rounds bytes up to whole registers, so 5 bytes take 3 registers.
    f.registers = f.mbFormat == PointFormat::Mb::Raw ? (f.nvSize + 1) / 2 : Vocab::registersPerFormat().at(int(*mb));
    int a = 0;
    // Scaling holds only when A is a nonzero integer and B and C parse. Otherwise B and C are
    // zeroed and no engineering value is produced.
    if (tryToInt(cell(PrjCol::ScaleA), a) && a != 0 && tryToInt(cell(PrjCol::ScaleB), f.scaleB)
        && tryToInt(cell(PrjCol::ScaleC), f.scaleC)) {
        f.hasScaling = true;
        f.scaleA = a;
    } else {
        f.scaleB = f.scaleC = 0;
    }
    return f;
}

std::optional<PointValue> decodePoint(const PointFormat &format, const QList<quint16> &registers, PointProblem *problem)
{
    // The exact count check is what lets pair() read registers 1 for two-register formats.
    if (registers.size() != format.registers || format.registers == 0) {
        fail(problem, PointProblem::WrongCount);
        return std::nullopt;
    }
    PointValue v;
    v.registers = registers;
    const auto pair = [&]() -> quint32 {
        const quint32 first = registers.at(0), second = registers.at(1);
        // Registers 0x0001 and 0x0002 give 0x00010002 with high register first, and 0x00020001
        // otherwise.
        return format.highRegFirst ? (first << 16 | second) : (second << 16 | first);
    };
    double modbus = 0;
    switch (format.mbFormat) {
    case PointFormat::Mb::Raw: {
        QByteArray bytes;
        for (quint16 r : registers) {
            bytes.append(char(r >> 8));
            bytes.append(char(r & 0xFF));
        }
        // Drops the pad byte of an odd size: 3 bytes come from 2 registers.
        bytes.truncate(format.nvSize);
        v.modbusValue = hexText(bytes);
        const NvNumber n = nvNumber(format.nvFormat);
        // The bytes are read as a number only when the NV format's own size equals the row's NV
        // size. Otherwise the NV value repeats the hex.
        if (n.size != 0 && n.size == format.nvSize) {
            v.nvNumber = numberFromBytes(n, bytes);
            v.hasNumber = std::isfinite(v.nvNumber);
            v.nvValue = n.isFloat ? floatText(float(v.nvNumber)) : numberText(v.nvNumber);
        } else {
            v.nvValue = v.modbusValue;
        }
        break;
    }
    case PointFormat::Mb::S16:
        modbus = double(qint16(registers.at(0)));
        break;
    case PointFormat::Mb::U16:
        modbus = double(registers.at(0));
        break;
    case PointFormat::Mb::S32:
        modbus = double(qint32(pair()));
        break;
    case PointFormat::Mb::U32:
        modbus = double(pair());
        break;
    case PointFormat::Mb::F32:
        modbus = double(floatFromBits(pair()));
        break;
    }
    if (format.mbFormat != PointFormat::Mb::Raw) {
        v.modbusValue = format.mbFormat == PointFormat::Mb::F32 ? floatText(float(modbus)) : numberText(modbus);
        // A U16 register of 1234 with Mul 10 and Div 1 gives NV 123.4.
        v.nvNumber = modbus * format.div / format.mul;
        v.hasNumber = std::isfinite(v.nvNumber);
        // An F32 point's NV value is as precise as the float it came from: shown as its shortest text.
        if (!v.hasNumber)
            v.nvValue = v.modbusValue;
        else if (format.mbFormat == PointFormat::Mb::F32)
            v.nvValue = floatText(float(v.nvNumber));
        else
            v.nvValue = numberText(v.nvNumber);
    }
    if (format.hasScaling && v.hasNumber)
        v.engineeringValue = numberText(format.scaleA * std::pow(10.0, format.scaleB) * (v.nvNumber + format.scaleC));
    return v;
}

std::optional<QList<quint16>> encodePoint(const PointFormat &format, const QString &nvValue, PointProblem *problem)
{
    QList<quint16> out;
    double nv = 0;
    const bool isNumber = parseNumber(nvValue, nv);
    if (format.mbFormat == PointFormat::Mb::Raw) {
        QByteArray bytes;
        const NvNumber n = nvNumber(format.nvFormat);
        // RAW accepts a number only when the NV format is numeric with exactly nvSize bytes.
        // Otherwise it takes exactly 2 × nvSize hex digits with spaces ignored, so size 2 accepts
        // "01 A0".
        if (isNumber && n.size != 0 && n.size == format.nvSize) {
            quint32 u = 0;
            if (n.isFloat) {
                // Values beyond the float's maximum are refused rather than turned into infinity.
                if (std::fabs(nv) > double(std::numeric_limits<float>::max())) {
                    fail(problem, PointProblem::OutOfRange);
                    return std::nullopt;
                }
                u = bitsFromFloat(float(nv));
            } else {
                // The value is rounded before the range check, so as S8 127.6 becomes 128 and is
                // refused.
                const double r = std::round(nv);
                const double bits = 8.0 * n.size;
                const double low = n.isSigned ? -std::pow(2.0, bits - 1) : 0;
                const double high = n.isSigned ? std::pow(2.0, bits - 1) - 1 : std::pow(2.0, bits) - 1;
                if (r < low || r > high) {
                    fail(problem, PointProblem::OutOfRange);
                    return std::nullopt;
                }
                // Going through qint64 keeps the two's complement of negatives. -2 as S16 makes u
                // 0xFFFFFFFE, and the loop emits only its low bytes FF FE.
                u = quint32(qint64(r));
            }
            for (int i = n.size - 1; i >= 0; --i)
                bytes.append(char(u >> (8 * i)));
        } else {
            QString hex = nvValue;
            hex.remove(QLatin1Char(' '));
            bool ok = hex.size() == 2 * format.nvSize;
            // ASCII hex digits only: other scripts' digits are digits too, but no hex byte.
            for (const QChar c : std::as_const(hex))
                ok = ok && c.unicode() < 128 && std::isxdigit(c.unicode());
            if (!ok) {
                fail(problem, PointProblem::NotANumber);
                return std::nullopt;
            }
            bytes = QByteArray::fromHex(hex.toLatin1());
        }
        // An odd size gets a zero low byte so the last register is whole.
        if (bytes.size() % 2)
            bytes.append('\0');
        for (int i = 0; i < bytes.size(); i += 2)
            out.append(quint16(quint8(bytes.at(i)) << 8 | quint8(bytes.at(i + 1))));
        return out;
    }
    if (!isNumber) {
        fail(problem, PointProblem::NotANumber);
        return std::nullopt;
    }
    // Mul and Div are applied opposite to decodePoint, so NV 123.4 with Mul 10 and Div 1 gives
    // 1234.
    const double modbus = nv * format.mul / format.div;
    quint32 word = 0;
    if (format.mbFormat == PointFormat::Mb::F32) {
        if (std::fabs(modbus) > double(std::numeric_limits<float>::max())) {
            fail(problem, PointProblem::OutOfRange);
            return std::nullopt;
        }
        word = bitsFromFloat(float(modbus));
    } else {
        struct Range
        {
            double low, high;
        };
        // Indexed by the MB format's enum value, so the rows must follow that enum's order. The
        // first row stands for RAW, which has already returned.
        static const Range ranges[] = {
            {0, 0}, {-32768.0, 32767.0}, {0, 65535.0}, {-2147483648.0, 2147483647.0}, {0, 4294967295.0}};
        const double r = std::round(modbus);
        const Range range = ranges[int(format.mbFormat)];
        if (r < range.low || r > range.high) {
            fail(problem, PointProblem::OutOfRange);
            return std::nullopt;
        }
        // As S16, -1 becomes word 0xFFFFFFFF, whose low 16 bits give 0xFFFF.
        word = quint32(qint64(r));
    }
    if (format.registers == 1) {
        out.append(quint16(word));
    } else {
        const quint16 high = quint16(word >> 16), low = quint16(word);
        // The word order mirrors pair() in decodePoint.
        out = format.highRegFirst ? QList<quint16> {high, low} : QList<quint16> {low, high};
    }
    return out;
}

double nvFromEngineering(const PointFormat &format, double engineering)
{
    if (!format.hasScaling)
        return engineering;
    // Engineering 25 with A 1, B -1 and C 0 gives 25 / 0.1 − 0 = 250.
    return engineering / (format.scaleA * std::pow(10.0, format.scaleB)) - format.scaleC;
}
