// Decoding a point's registers back to its values, and encoding a value to write, per Project list row.
//
// The register vectors are worked out by hand: a Modbus register is 16 bits sent high byte first
// (Modbus Application Protocol 1.1b3, 4.2); a 32-bit value takes two registers whose order is the
// row's "High reg first"; F32 is IEEE 754 binary32:
//   -200 as 16 bits          = 0xFF38                 (0x10000 - 200)
//   123456                   = 0x0001E240
//   -123456 as 32 bits       = 0xFFFE1DC0             (0x100000000 - 0x1E240)
//   1.5f                     = 0x3FC00000             (sign 0, exponent 127 = 0x7F, fraction .1)
//   -2.5f                    = 0xC0200000             (sign 1, exponent 128, fraction .01)
//   100.25f                  = 0x42C88000             (1.10010001b × 2^6: exponent 133 = 0x85)
//   0.1f                     = 0x3DCCCCCD             (the nearest binary32; shortest text "0.1")
//   2345                     = 0x0929,  2990 = 0x0BAE,  258 = 0x0102
// A second table holds vectors made by an independent Modbus stack (see independentVectors).
#include "link/point_codec.h"
#include "model/columns.h"
#include "model/project.h"

#include <QTest>

namespace {

struct RowCells
{
    QString mb, nvFormat, nvSize, mul, div, scaleA, scaleB, scaleC;
};

// Builds a one-row Project from the cells, putting them on the row that rowForNewEntry returns.
// The device and NV names are the same for every test; only the format, size, scale and Mul/Div
// cells vary.
Project projectWith(const RowCells &c, bool highRegFirst)
{
    Project p;
    // The register order is a project-wide Modbus setting rather than a cell of the row, so the
    // rows of one project all share it.
    p.modbusSettings.highRegFirst = highRegFirst;
    ProjectTable &t = p.projectList;
    const int r = t.rowForNewEntry();
    t.setCell(PrjCol::DeviceName, r, "Dev");
    t.setCell(PrjCol::NvName, r, "nvoX");
    t.setCell(PrjCol::NvFormat, r, c.nvFormat);
    t.setCell(PrjCol::NvSize, r, c.nvSize);
    t.setCell(PrjCol::ScaleA, r, c.scaleA);
    t.setCell(PrjCol::ScaleB, r, c.scaleB);
    t.setCell(PrjCol::ScaleC, r, c.scaleC);
    t.setCell(PrjCol::MbFormat, r, c.mb);
    t.setCell(PrjCol::Mul, r, c.mul);
    t.setCell(PrjCol::Div, r, c.div);
    return p;
}

// Asks pointFormat for row 1 of a new project. It is used only for rows the test expects to be
// accepted, so a refusal stops the whole run through qFatal, printing the problem's text, instead
// of failing a comparison.
PointFormat formatOf(const RowCells &c, bool highRegFirst)
{
    PointProblem problem = PointProblem::None;
    const auto f = pointFormat(projectWith(c, highRegFirst), 1, &problem);
    if (!f)
        qFatal("row refused: %s", qPrintable(pointProblemText(problem)));
    // The format is returned by value, so the Project built for it can go at once.
    return *f;
}

} // namespace

// Data-driven tests: each *_data slot fills a table, and the slot of the same name runs once per
// row, reading the columns through QFETCH or QTEST.
class TestPointCodec : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the row's cells, the registers read, and the three values; then the NV value
    // encodes back to the same registers (where the chain loses nothing).
    void decodeAndEncode_data()
    {
        // Each list must hold exactly eight entries, since the test reads cells[0] to cells[7] by
        // index.
        QTest::addColumn<QStringList>("cells"); // mb, nvFormat, nvSize, mul, div, A, B, C
        QTest::addColumn<bool>("highRegFirst");
        QTest::addColumn<QList<quint16>>("registers");
        QTest::addColumn<QString>("modbus");
        QTest::addColumn<QString>("nv");
        QTest::addColumn<QString>("engineering");
        // When true, the decoded NV text is encoded again and must give back the very registers
        // read; every row here sets it.
        QTest::addColumn<bool>("roundTrip");
        using R = QList<quint16>;
        // Scale A 1, B -2 and C 0. The rows expect the engineering value to be A × 10^B × (NV +
        // C), so 2345 gives 23.45 and -200 gives -2.
        const QStringList tempP {"S16", "S16", "2", "x1", "/1", "1", "-2", "0"};
        QTest::newRow("S16 negative, SNVT scaling") << tempP << true << R {0xFF38} << "-200"
                                                    << "-200"
                                                    << "-2" << true;
        QTest::newRow("S16 temperature 23.45") << tempP << true << R {0x0929} << "2345"
                                               << "2345"
                                               << "23.45" << true;
        // Div /10 is undone on reading: Modbus -200 gives NV -2000, and its engineering value
        // -2000 / 100 = -20.
        QTest::newRow("S16 /10 undone") << QStringList {"S16", "S16", "2", "x1", "/10", "1", "-2", "0"} << true
                                        << R {0xFF38} << "-200"
                                        << "-2000"
                                        << "-20" << true;
        // The same register as the first row, read unsigned: 0xFF38 = 65336. Scale A 0 gives an
        // empty engineering value, as the scaling test expects.
        QTest::newRow("U16 same bits") << QStringList {"U16", "U16", "2", "x1", "/1", "0", "0", "0"} << true
                                       << R {0xFF38} << "65336"
                                       << "65336"
                                       << "" << true;
        QTest::newRow("S32 high first") << QStringList {"S32", "S32", "4", "x1", "/1", "", "", ""} << true
                                        << R {0xFFFE, 0x1DC0} << "-123456"
                                        << "-123456"
                                        << "" << true;
        // Without "High reg first" the two registers swap, and the value stays -123456.
        QTest::newRow("S32 low first") << QStringList {"S32", "S32", "4", "x1", "/1", "", "", ""} << false
                                       << R {0x1DC0, 0xFFFE} << "-123456"
                                       << "-123456"
                                       << "" << true;
        // Mul x100 is undone on reading: Modbus 123456 / 100 gives NV 1234.56, and encoding
        // multiplies back.
        QTest::newRow("U32 x100 undone") << QStringList {"U32", "U32", "4", "x100", "/1", "", "", ""} << true
                                         << R {0x0001, 0xE240} << "123456"
                                         << "1234.56"
                                         << "" << true;
        // Low word first: 0x0000 and then 0x8000 make 0x80000000 = 2^31. The row must read as
        // 2147483648 and not as a negative S32.
        QTest::newRow("U32 top bit") << QStringList {"U32", "U32", "4", "x1", "/1", "", "", ""} << false
                                     << R {0x0000, 0x8000} << "2147483648"
                                     << "2147483648"
                                     << "" << true;
        QTest::newRow("F32 1.5 high first")
            << QStringList {"F32", "F32", "4", "x1", "/1", "", "", ""} << true << R {0x3FC0, 0x0000} << "1.5"
            << "1.5"
            << "" << true;
        // The high word 0xC020 comes second because the order is low first.
        QTest::newRow("F32 -2.5 low first")
            << QStringList {"F32", "F32", "4", "x1", "/1", "", "", ""} << false << R {0x0000, 0xC020} << "-2.5"
            << "-2.5"
            << "" << true;
        // Div /100 gives NV 100.25 × 100 = 10025. The engineering value is 2 × 10^1 × (10025 + 5)
        // = 200600.
        QTest::newRow("F32 100.25 /100 and scaling")
            << QStringList {"F32", "F32", "4", "x1", "/100", "2", "1", "5"} << true << R {0x42C8, 0x8000} << "100.25"
            << "10025"
            << "200600" << true;
        QTest::newRow("F32 0.1 shortest")
            << QStringList {"F32", "F32", "4", "x1", "/1", "", "", ""} << true << R {0x3DCC, 0xCCCD} << "0.1"
            << "0.1"
            << "" << true;
        // The register count follows the MB format, not the NV size: S16 takes one register
        // although the NV is 4 bytes. Div /1000 turns Modbus 7 into NV 7000, and encoding 7000 /
        // 1000 gives 7 again.
        QTest::newRow("S16 of an S32 NV, Mul cuts the fraction")
            << QStringList {"S16", "S32", "4", "x1", "/1000", "", "", ""} << true << R {0x0007} << "7"
            << "7000"
            << "" << true;
        QTest::newRow("SNVT offset C: 0.1 × (2990 - 2740)")
            << QStringList {"S16", "S16", "2", "x1", "/1", "1", "-1", "-2740"} << true << R {0x0BAE} << "2990"
            << "2990"
            << "25" << true;
        // With RAW the Modbus value is the register bytes as hex text. The NV format reads those
        // bytes as S16 (0x0102 = 258), and scaling gives 258 / 100 = 2.58.
        QTest::newRow("RAW S16 NV") << QStringList {"RAW", "S16", "2", "x1", "/1", "1", "-2", "0"} << true << R {0x0102}
                                    << "0102"
                                    << "258"
                                    << "2.58" << true;
        // NV size 1 still takes one register. Only the high byte 0xFF is read, as SCHAR -1, and
        // encoding puts 0 in the unused low byte.
        QTest::newRow("RAW SCHAR odd size: low byte left 0")
            << QStringList {"RAW", "SCHAR", "1", "x1", "/1", "", "", ""} << true << R {0xFF00} << "FF"
            << "-1"
            << "" << true;
        // RAW takes the registers as they come, even without "High reg first". So 0x3FC0, 0x0000
        // reads as bytes 3FC00000, which is F32 1.5. The plain F32 row with low-first order would
        // lay the same value out as 0x0000, 0x3FC0.
        QTest::newRow("RAW F32 NV keeps its byte order")
            << QStringList {"RAW", "F32", "4", "x1", "/1", "", "", ""} << false << R {0x3FC0, 0x0000} << "3FC00000"
            << "1.5"
            << "" << true;
        // Three bytes need two registers; the fourth byte is 0 and is not shown. For a STRUCT,
        // both the Modbus and the NV values are the hex text.
        QTest::newRow("RAW STRUCT of 3 bytes")
            << QStringList {"RAW", "STRUCT", "3", "x1", "/1", "", "", ""} << true << R {0x0A0B, 0x0C00} << "0A0B0C"
            << "0A0B0C"
            << "" << true;
    }
    void decodeAndEncode()
    {
        QFETCH(QStringList, cells);
        QFETCH(bool, highRegFirst);
        QFETCH(QList<quint16>, registers);
        const RowCells c {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]};
        const PointFormat f = formatOf(c, highRegFirst);
        // The format's register count must equal the vector's length; refusals shows that
        // decodePoint rejects any other length with WrongCount.
        QCOMPARE(f.registers, registers.size());
        PointProblem problem = PointProblem::None;
        const auto v = decodePoint(f, registers, &problem);
        QVERIFY(v);
        QTEST(v->modbusValue, "modbus");
        QTEST(v->nvValue, "nv");
        QTEST(v->engineeringValue, "engineering");
        QFETCH(bool, roundTrip);
        if (roundTrip) {
            // Encoding starts from the NV text, not the Modbus text, so Div and Mul are applied in
            // reverse on the way back to the registers.
            const auto back = encodePoint(f, v->nvValue, &problem);
            QVERIFY2(back, qPrintable(pointProblemText(problem)));
            QCOMPARE(*back, registers);
        }
    }

    // A value the MB format cannot hold is refused, never cut to its width; a fraction is rounded
    // to the nearest integer (half away from zero).
    // Vectors from an independent Modbus stack, pymodbus 3.0.0 (Debian's python3-pymodbus): each
    // value went through pymodbus.payload.BinaryPayloadBuilder(byteorder=Endian.Big,
    // wordorder=Endian.Big for "High reg first", Endian.Little without it) with add_16bit_int,
    // add_16bit_uint, add_32bit_int, add_32bit_uint or add_32bit_float, then to_registers(); and
    // BinaryPayloadDecoder.fromRegisters with the same orders gave the value back. The value text
    // is what the codec shows (F32 as the shortest text of the binary32 pymodbus decoded).
    void independentVectors_data()
    {
        QTest::addColumn<QString>("mb");
        QTest::addColumn<bool>("highRegFirst");
        // The text encoded. "shown" is what decoding gives back; it differs only where binary32
        // cannot hold the decimal, as with 123456.789 shown as 123456.79.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<quint16>>("registers");
        QTest::addColumn<QString>("shown");
        using R = QList<quint16>;
        QTest::newRow("S16 -200") << "S16" << true << "-200" << R {0xFF38} << "-200";
        QTest::newRow("S16 -32768") << "S16" << true << "-32768" << R {0x8000} << "-32768";
        QTest::newRow("U16 65535") << "U16" << true << "65535" << R {0xFFFF} << "65535";
        QTest::newRow("U16 40000") << "U16" << true << "40000" << R {0x9C40} << "40000";
        QTest::newRow("S32 -123456789 high first")
            << "S32" << true << "-123456789" << R {0xF8A4, 0x32EB} << "-123456789";
        QTest::newRow("S32 -123456789 low first")
            << "S32" << false << "-123456789" << R {0x32EB, 0xF8A4} << "-123456789";
        QTest::newRow("S32 max high first") << "S32" << true << "2147483647" << R {0x7FFF, 0xFFFF} << "2147483647";
        QTest::newRow("S32 max low first") << "S32" << false << "2147483647" << R {0xFFFF, 0x7FFF} << "2147483647";
        QTest::newRow("U32 3000000000 high first")
            << "U32" << true << "3000000000" << R {0xB2D0, 0x5E00} << "3000000000";
        QTest::newRow("U32 3000000000 low first")
            << "U32" << false << "3000000000" << R {0x5E00, 0xB2D0} << "3000000000";
        QTest::newRow("U32 65536 high first") << "U32" << true << "65536" << R {0x0001, 0x0000} << "65536";
        QTest::newRow("U32 65536 low first") << "U32" << false << "65536" << R {0x0000, 0x0001} << "65536";
        QTest::newRow("F32 1.5 high first") << "F32" << true << "1.5" << R {0x3FC0, 0x0000} << "1.5";
        QTest::newRow("F32 1.5 low first") << "F32" << false << "1.5" << R {0x0000, 0x3FC0} << "1.5";
        QTest::newRow("F32 -0.1 high first") << "F32" << true << "-0.1" << R {0xBDCC, 0xCCCD} << "-0.1";
        QTest::newRow("F32 -0.1 low first") << "F32" << false << "-0.1" << R {0xCCCD, 0xBDCC} << "-0.1";
        QTest::newRow("F32 123456.789 high first")
            << "F32" << true << "123456.789" << R {0x47F1, 0x2065} << "123456.79";
        QTest::newRow("F32 123456.789 low first")
            << "F32" << false << "123456.789" << R {0x2065, 0x47F1} << "123456.79";
    }

    void independentVectors()
    {
        QFETCH(QString, mb);
        QFETCH(bool, highRegFirst);
        QFETCH(QString, value);
        QFETCH(QList<quint16>, registers);
        QFETCH(QString, shown);
        // Only 16- and 32-bit formats appear in this table. A name ending in "16" takes NV size 2,
        // and every other name takes 4.
        const QString size = mb.endsWith(QLatin1String("16")) ? QStringLiteral("2") : QStringLiteral("4");
        // With x1, /1 and no scaling, the Modbus and NV values are equal, so both are compared
        // with the same "shown" text.
        const PointFormat f = formatOf({mb, mb, size, "x1", "/1", "", "", ""}, highRegFirst);
        PointProblem problem = PointProblem::None;
        // Encode first, then decode the expected registers. This checks both directions against
        // the same vector, not one direction against the other.
        const auto encoded = encodePoint(f, value, &problem);
        QVERIFY2(encoded, qPrintable(pointProblemText(problem)));
        QCOMPARE(*encoded, registers);
        const auto decoded = decodePoint(f, registers, &problem);
        QVERIFY2(decoded, qPrintable(pointProblemText(problem)));
        QCOMPARE(decoded->modbusValue, shown);
        QCOMPARE(decoded->nvValue, shown);
    }

    void encodeLimits_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QList<quint16>>("registers");
        using R = QList<quint16>;
        // A plain S16 row without scaling, shared by the rows that test only the value text.
        const QStringList s16 {"S16", "S16", "2", "x1", "/1", "", "", ""};
        // The problem column holds the enum as an int; encodeLimits converts what it receives
        // before comparing.
        const int none = int(PointProblem::None), range = int(PointProblem::OutOfRange),
                  nan = int(PointProblem::NotANumber);
        QTest::newRow("S16 top") << s16 << "32767" << none << R {0x7FFF};
        QTest::newRow("S16 bottom") << s16 << "-32768" << none << R {0x8000};
        QTest::newRow("S16 above") << s16 << "32768" << range << R {};
        // Mul x10 is applied before the range check: 3277 × 10 = 32770 > 32767, so it is refused,
        // while 3276 would give 32760.
        QTest::newRow("S16 x10 pushes it out")
            << QStringList {"S16", "S16", "2", "x10", "/1", "", "", ""} << "3277" << range << R {};
        // Div /10: 25 / 10 = 2.5, which rounds to 3. The negative row gives -2.5, which rounds to
        // -3 = 0xFFFD (0x10000 - 3).
        QTest::newRow("S16 /10 rounds 25 -> 2.5 -> 3")
            << QStringList {"S16", "S16", "2", "x1", "/10", "", "", ""} << "25" << none << R {0x0003};
        QTest::newRow("S16 /10 rounds -25 -> -3")
            << QStringList {"S16", "S16", "2", "x1", "/10", "", "", ""} << "-25" << none << R {0xFFFD};
        // -1 is refused rather than wrapped to 0xFFFF.
        QTest::newRow("U16 negative") << QStringList {"U16", "U16", "2", "x1", "/1", "", "", ""} << "-1" << range
                                      << R {};
        // 4294967296 = 2^32, one above the largest U32.
        QTest::newRow("U32 above") << QStringList {"U32", "U32", "4", "x1", "/1", "", "", ""} << "4294967296" << range
                                   << R {};
        // 1e39 is above the largest finite binary32, about 3.4e38.
        QTest::newRow("F32 beyond float")
            << QStringList {"F32", "F32", "4", "x1", "/1", "", "", ""} << "1e39" << range << R {};
        QTest::newRow("text") << s16 << "warm" << nan << R {};
        QTest::newRow("empty") << s16 << "" << nan << R {};
        // Infinity counts as not a number, while a finite but huge value such as 1e300 counts as
        // out of range.
        QTest::newRow("infinity") << s16 << "inf" << nan << R {};
        // Hex is taken in either case, with spaces between the bytes.
        QTest::newRow("RAW STRUCT hex with spaces")
            << QStringList {"RAW", "STRUCT", "3", "x1", "/1", "", "", ""} << "0a 0b 0c" << none << R {0x0A0B, 0x0C00};
        // Two bytes for a three-byte STRUCT are refused; the missing byte is not padded.
        QTest::newRow("RAW STRUCT too short")
            << QStringList {"RAW", "STRUCT", "3", "x1", "/1", "", "", ""} << "0A0B" << nan << R {};
        QTest::newRow("RAW STRUCT not hex")
            << QStringList {"RAW", "STRUCT", "3", "x1", "/1", "", "", ""} << "0A0B0G" << nan << R {};
        // Digits of another script are digits, but no hex: they would shrink to nothing on the way.
        QTest::newRow("RAW STRUCT Arabic-Indic digits")
            << QStringList {"RAW", "STRUCT", "3", "x1", "/1", "", "", ""}
            << QString::fromUtf8("\u0660\u0661\u0662\u0663\u0664\u0665") << nan << R {};
        QTest::newRow("S16 NaN") << s16 << "nan" << nan << R {};
        QTest::newRow("S16 huge") << s16 << "1e300" << range << R {};
        // With RAW the width is the NV's: U8 of size 1 refuses 256, although a register would hold
        // it.
        QTest::newRow("RAW U8 above a byte")
            << QStringList {"RAW", "U8", "1", "x1", "/1", "", "", ""} << "256" << range << R {};
    }
    void encodeLimits()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, value);
        QFETCH(int, problem);
        QFETCH(QList<quint16>, registers);
        const RowCells c {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]};
        PointProblem got = PointProblem::None;
        // Every row here uses "High reg first"; the order is tested by decodeAndEncode and
        // independentVectors.
        const auto out = encodePoint(formatOf(c, true), value, &got);
        QCOMPARE(int(got), problem);
        // A result must be present exactly when no problem is expected. The registers column is
        // empty for refused rows and is compared only on success.
        QCOMPARE(out.has_value(), problem == int(PointProblem::None));
        if (out)
            QCOMPARE(*out, registers);
    }

    // A row the rules cannot read, and a read of the wrong length.
    void refusals()
    {
        PointProblem problem = PointProblem::None;
        // S24 is not an MB format the rules accept, so pointFormat refuses it with UnknownFormat.
        RowCells c {"S24", "S16", "2", "x1", "/1", "", "", ""};
        QVERIFY(!pointFormat(projectWith(c, true), 1, &problem));
        QCOMPARE(problem, PointProblem::UnknownFormat);
        // Other rows accept /1, /10, /100 and /1000. A Div of /7 is refused with the same
        // UnknownFormat problem.
        c = {"S16", "S16", "2", "x1", "/7", "", "", ""};
        QVERIFY(!pointFormat(projectWith(c, true), 1, &problem));
        QCOMPARE(problem, PointProblem::UnknownFormat);
        // An empty NV size gives BadSize rather than a format problem.
        c = {"RAW", "STRUCT", "", "x1", "/1", "", "", ""};
        QVERIFY(!pointFormat(projectWith(c, true), 1, &problem));
        QCOMPARE(problem, PointProblem::BadSize);

        // S32 needs exactly two registers, so one register and three registers are both
        // WrongCount.
        const PointFormat f = formatOf({"S32", "S32", "4", "x1", "/1", "", "", ""}, true);
        QVERIFY(!decodePoint(f, {0x0001}, &problem));
        QCOMPARE(problem, PointProblem::WrongCount);
        QVERIFY(!decodePoint(f, {1, 2, 3}, &problem));
        QCOMPARE(problem, PointProblem::WrongCount);
    }

    // Scaling is taken only with a Scale A other than 0 and whole numbers in all three; the
    // engineering value inverts back to the NV value.
    void scaling()
    {
        // Scale A 0 turns scaling off even though B and C are whole numbers.
        QVERIFY(!formatOf({"S16", "S16", "2", "x1", "/1", "0", "-2", "0"}, true).hasScaling);
        // A Scale B that is not a number turns scaling off as well.
        QVERIFY(!formatOf({"S16", "S16", "2", "x1", "/1", "1", "x", "0"}, true).hasScaling);
        const PointFormat f = formatOf({"S16", "S16", "2", "x1", "/1", "1", "-1", "-2740"}, true);
        QVERIFY(f.hasScaling);
        // The inverse of A × 10^B × (NV + C): 25 / (1 × 10^-1) - (-2740) = 250 + 2740 = 2990.
        QCOMPARE(nvFromEngineering(f, 25.0), 2990.0);
    }
};

// A QCoreApplication is enough here, since nothing in these tests needs a GUI.
QTEST_GUILESS_MAIN(TestPointCodec)
#include "tst_point_codec.moc"
