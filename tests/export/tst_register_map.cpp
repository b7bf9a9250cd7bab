// The register map's blocks: one per Project list row, in its slave's INPUT or HOLDING strip, and
// overlapping exactly where Build reports a register intersection.
#include "build/build_fixture.h"
#include "build/project_builder.h"
#include "export/register_map.h"
#include "model/errors.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <optional>

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
// Registering the std::function type lets QTest carry a setup callback as a data column.
Q_DECLARE_METATYPE(Setup)

namespace {
// "row:slave TYPE first..last", with " !" for an overlapping block.
QStringList describe(const RegisterMap &map)
{
    // Each block becomes "row:slave TYPE first..last", for example "1:1 INPUT 100..101" for row 1,
    // slave 1, two registers from 100.
    QStringList lines;
    for (const MapBlock &b : map.blocks)
        lines << QStringLiteral("%1:%2 %3 %4..%5%6")
                     .arg(b.row)
                     .arg(b.slave)
                     .arg(registerTypeName(b.type))
                     .arg(b.first)
                     .arg(b.last())
                     .arg(b.overlap ? QStringLiteral(" !") : QString());
    return lines;
}

// The rows Build names in its register intersection errors, every pair collected; nothing when Build
// cannot read the project.
std::optional<QSet<int>> rowsBuildFindsOverlapping(Project project)
{
    // Only RegistersOverlap errors count, and every row each one names is collected. A
    // ConversionError means Build could not read the project, and gives no answer at all.
    QSet<int> rows;
    BuildResult result;
    try {
        result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
    for (const Error &error : result.errors) {
        if (error.code() == ErrorCode::RegistersOverlap)
            for (int r : error.rowNumbers())
                rows.insert(r);
    }
    return rows;
}

// Defaults to one INPUT register, so most cases only need a slave and an address.
int rowWithSlave(Project &p, const QString &name, const QString &slave, const QString &address,
                 const QString &type = QStringLiteral("INPUT"), const QString &registers = QStringLiteral("1"))
{
    const int r = addRow(p, name, address, type, registers);
    p.projectList.setCell(PrjCol::SlaveNo, r, slave);
    return r;
}
} // namespace

class TstRegisterMap : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void stripsAndLookup();
    void emptyProjectList();
};

void TstRegisterMap::blocks_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("gap between blocks") << Setup([](Project &p) {
        // Two registers at 100 end at 101, and 103 leaves 102 free, so neither block overlaps.
        addRow(p, "a", "100", "INPUT", "2");
        addRow(p, "b", "103");
    }) << QStringList {"1:1 INPUT 100..101", "2:1 INPUT 103..103"};
    // 100..101 followed by 102 touch without sharing a register, so neither is flagged.
    QTest::newRow("end meets start") << Setup([](Project &p) {
        addRow(p, "a", "100", "INPUT", "2");
        addRow(p, "b", "102");
    }) << QStringList {"1:1 INPUT 100..101", "2:1 INPUT 102..102"};
    // Blocks keep table row order, not address order, and both sides of an overlap are flagged.
    QTest::newRow("overlap, table order reversed") << Setup([](Project &p) {
        addRow(p, "b", "101");
        addRow(p, "a", "100", "INPUT", "2");
    }) << QStringList {"1:1 INPUT 101..101 !", "2:1 INPUT 100..101 !"};
    QTest::newRow("several pairs in both tables")
        << Setup([](Project &p) {
               addRow(p, "a", "0", "HOLDING", "2");
               addRow(p, "b", "1", "HOLDING");
               addRow(p, "c", "10", "INPUT", "4");
               addRow(p, "d", "12", "INPUT");
               addRow(p, "e", "20", "INPUT");
           })
        << QStringList {"1:1 HOLDING 0..1 !", "2:1 HOLDING 1..1 !", "3:1 INPUT 10..13 !", "4:1 INPUT 12..12 !",
                        "5:1 INPUT 20..20"};
    // The HOLDING bit puts a slave's HOLDING table right after its INPUT table.
    QTest::newRow("last INPUT register runs into HOLDING 0") << Setup([](Project &p) {
        // Two INPUT registers from 16383 reach one past the INPUT table, which is HOLDING 0. Both
        // blocks are flagged, while the INPUT block is still drawn as 16383..16384.
        addRow(p, "a", "16383", "INPUT", "2");
        addRow(p, "b", "0", "HOLDING");
    }) << QStringList {"1:1 INPUT 16383..16384 !", "2:1 HOLDING 0..0 !"};
    // Zero registers give last = first - 1, so "5..4", and an empty block overlaps nothing.
    QTest::newRow("same address, no registers") << Setup([](Project &p) {
        addRow(p, "a", "5", "INPUT", "0");
        addRow(p, "b", "5", "INPUT", "0");
    }) << QStringList {"1:1 INPUT 5..4", "2:1 INPUT 5..4"};
    // Build compares addresses alone across the slave boundary.
    QTest::newRow("master: across slaves") << Setup([](Project &p) {
        // Slave 1 ends at 101 and slave 2's first block starts at 50, below that end, so both are
        // flagged. Slave 2's next block at 60 follows 50 and is not flagged.
        p.modbusSettings.isMaster = true;
        rowWithSlave(p, "a", "1", "100", "HOLDING", "2");
        rowWithSlave(p, "b", "2", "50", "HOLDING");
        rowWithSlave(p, "c", "2", "60", "HOLDING");
    }) << QStringList {"1:1 HOLDING 100..101 !", "2:2 HOLDING 50..50 !", "3:2 HOLDING 60..60"};
    // 257 is 256 + 1, so its low 8 bits make slave 1, and both rows sit on address 7 of the same
    // slave.
    QTest::newRow("master: slave byte is the low 8 bits") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        rowWithSlave(p, "a", "257", "7");
        rowWithSlave(p, "b", "1", "7");
    }) << QStringList {"1:1 INPUT 7..7 !", "2:1 INPUT 7..7 !"};
    // Build rejects a slave of 0 before its overlap check; the block is still drawn.
    QTest::newRow("master: slave 0 takes no part") << Setup([](Project &p) {
        // An empty slave cell becomes slave 0. Its block 100..101 shares 101 with row b, yet
        // neither is flagged.
        p.modbusSettings.isMaster = true;
        rowWithSlave(p, "a", "", "100", "INPUT", "2");
        rowWithSlave(p, "b", "1", "101");
    }) << QStringList {"1:0 INPUT 100..101", "2:1 INPUT 101..101"};
    QTest::newRow("slave mode: every row on the gateway's address") << Setup([](Project &p) {
        // In Slave mode both rows take slave 9 whatever their own cells say, so two blocks at
        // address 40 collide.
        p.modbusSettings.slaveAddress = "9";
        rowWithSlave(p, "a", "1", "40");
        rowWithSlave(p, "b", "2", "40");
    }) << QStringList {"1:9 INPUT 40..40 !", "2:9 INPUT 40..40 !"};
    QTest::newRow("unreadable rows hold no block") << Setup([](Project &p) {
        // An empty address and a register count of "two" give no block; only row 3 is drawn. Build
        // cannot read this project, which blocks() allows only for this case.
        addRow(p, "a", "");
        addRow(p, "b", "3", "INPUT", "two");
        addRow(p, "c", "3");
    }) << QStringList {"3:1 INPUT 3..3"};
    // A word that is not INPUT or HOLDING was drawn as INPUT, overlapping row b; it is no block.
    QTest::newRow("unknown words hold no block") << Setup([](Project &p) {
        // "Holding" in another case is not accepted as a register type. Row 3 carries a multiplier
        // "x2" and is left out too, so only row 2 remains.
        addRow(p, "a", "100", "Holding");
        addRow(p, "b", "100");
        addRow(p, "c", "100", "HOLDING");
        p.projectList.setCell(PrjCol::Mul, 3, "x2");
    }) << QStringList {"2:1 INPUT 100..100"};
}

void TstRegisterMap::blocks()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    Project project;
    addDevice(project);
    // The device is added before the case's setup, which adds rows to it.
    setup(project);
    const RegisterMap map = buildRegisterMap(project);
    QCOMPARE(describe(map), expected);

    QSet<int> flagged;
    for (const MapBlock &b : map.blocks) {
        if (b.overlap) {
            flagged.insert(b.row);
            // A flagged block must name a partner row that is a real row and not the block itself.
            QVERIFY2(b.overlapRow != 0 && b.overlapRow != b.row, qPrintable(QString::number(b.row)));
        }
    }
    const std::optional<QSet<int>> build = rowsBuildFindsOverlapping(project);
    // Only the unreadable-rows case may get no answer from Build; any other case must have one.
    if (QTest::currentDataTag() != QLatin1String("unreadable rows hold no block"))
        QVERIFY(build.has_value());
    if (build)
        QCOMPARE(flagged, *build);
}

void TstRegisterMap::stripsAndLookup()
{
    Project p;
    addDevice(p);
    p.modbusSettings.isMaster = true;
    rowWithSlave(p, "h2", "2", "0", "HOLDING", "3");
    rowWithSlave(p, "i1", "1", "10", "INPUT", "2");
    rowWithSlave(p, "h1", "1", "4", "HOLDING", "2");
    rowWithSlave(p, "i1b", "1", "0", "INPUT", "1");
    rowWithSlave(p, "long", "1", "20", "INPUT", "100");
    rowWithSlave(p, "inside", "1", "50", "INPUT", "1");
    // Strips come out by slave, INPUT before HOLDING, with blocks by address: i1b at 0, i1 at
    // 10..11, long at 20..119 and inside at 50, which lies within long.
    const RegisterMap map = buildRegisterMap(p);

    QStringList strips;
    for (const MapStrip &s : map.strips) {
        QStringList names;
        for (int b : s.blocks)
            names << map.blocks.at(b).name;
        strips << mapStripName(s.slave, s.type) + ": " + names.join(' ');
    }
    QCOMPARE(strips, (QStringList {"Slave 1 INPUT: i1b i1 long inside", "Slave 1 HOLDING: h1", "Slave 2 HOLDING: h2"}));
    QCOMPARE(map.lowest, 0);
    // highest is 120, one past long's last register 119, as nameAt(120) below confirms.
    QCOMPARE(map.highest, 120);

    const MapStrip &input = map.strips.at(0);
    auto nameAt = [&](int address) {
        const int b = map.blockAt(input, address);
        return b < 0 ? QString() : map.blocks.at(b).name;
    };
    // blockAt returns a negative index for an address no block covers. Addresses 1 and 12 fall
    // into gaps.
    QCOMPARE(nameAt(0), QStringLiteral("i1b"));
    QCOMPARE(nameAt(1), QString());
    QCOMPARE(nameAt(11), QStringLiteral("i1"));
    QCOMPARE(nameAt(12), QString());
    QCOMPARE(nameAt(99), QStringLiteral("long")); // reached from 79 addresses back
    // At 50 both long and inside cover the address; the lookup returns the smaller block, inside.
    QCOMPARE(nameAt(50), QStringLiteral("inside"));
    QCOMPARE(nameAt(120), QString());
    QCOMPARE(nameAt(-1), QString());
}

void TstRegisterMap::emptyProjectList()
{
    // No device and no rows.
    Project p;
    const RegisterMap map = buildRegisterMap(p);
    QVERIFY(map.isEmpty());
    QVERIFY(map.strips.isEmpty());
    QVERIFY(map.unmappedRows.isEmpty());
}

QTEST_GUILESS_MAIN(TstRegisterMap)
#include "tst_register_map.moc"
