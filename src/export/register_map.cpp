#include "register_map.h"

#include "build/data_file.h"
#include "build/register_sort.h"
#include "model/errors.h"
#include "model/project.h"

#include <QMap>

#include <algorithm>

namespace {
// The slave byte as Build forms it; a slave that cannot be read counts as 0, which Build rejects.
int slaveByte(QStringView text)
{
    int value = 0;
    return tryToInt(text, value) ? value & 0xFF : 0;
}

// Build's overlap rule over the blocks that Build would put into the data file.
void markOverlaps(QList<MapBlock> &blocks)
{
    QList<RegisterRecord> records;
    records.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MapBlock &b = blocks.at(i);
        if (b.slave == 0)
            continue;
        RegisterRecord record;
        record.row = int(i); // the block's index here, not its Project list row
        const quint16 word = quint16(b.first) | (b.type == RegisterType::Holding ? DataLine::HoldingBit : 0);
        record.bytes[DataLine::Slave] = quint8(b.slave);
        record.bytes[DataLine::Address] = quint8(word >> 8);
        record.bytes[DataLine::Address + 1] = quint8(word);
        records.append(record);
    }
    sortByRegisterKey(records);
    for (qsizetype k = 0; k + 1 < records.size(); ++k) {
        MapBlock &a = blocks[records[k].row];
        MapBlock &b = blocks[records[k + 1].row];
        if (qint64(records[k].addressWord()) + a.count <= records[k + 1].addressWord())
            continue;
        a.overlap = b.overlap = true;
        if (a.overlapRow == 0)
            a.overlapRow = b.row;
        if (b.overlapRow == 0)
            b.overlapRow = a.row;
    }
}
} // namespace

int RegisterMap::blockAt(const MapStrip &strip, int address) const
{
    // The first block starting after address; the ones before it may reach it.
    auto after = std::upper_bound(strip.blocks.begin(), strip.blocks.end(), address,
                                  [this](int a, int index) { return a < blocks.at(index).first; });
    for (auto it = after; it != strip.blocks.begin();) {
        const MapBlock &b = blocks.at(*--it);
        if (qint64(b.first) + strip.maxCount <= address)
            break;
        if (address < b.end())
            return *it;
    }
    return -1;
}

RegisterMap buildRegisterMap(const Project &project)
{
    RegisterMap map;
    const ProjectTable &list = project.projectList;
    if (list.isEmpty())
        return map;
    const bool master = project.modbusSettings.isMaster;
    const int gatewaySlave = master ? 0 : slaveByte(project.modbusSettings.slaveAddress);
    map.blocks.reserve(list.rowCount() - 1);
    for (int r = 1; r < list.rowCount(); ++r) {
        // The cells read where they are, not copied: this goes through every row.
        const TableRow &cells = list.tableRow(r);
        auto cell = [&cells](int column) { return cells.at(column); };
        MapBlock b;
        b.row = r;
        // A row with a coded cell that holds none of its words (a register table that is neither
        // INPUT nor HOLDING among them) is one Build rejects: it is left out, not guessed.
        const std::optional<RegisterType> type = Vocab::typeReg(cell(PrjCol::TypeReg));
        if (!type || firstUnknownCell(list, r) || !tryToInt(cell(PrjCol::Address), b.first)
            || !tryToInt(cell(PrjCol::Registers), b.count)) {
            map.unmappedRows.append(r);
            continue;
        }
        b.slave = master ? slaveByte(cell(PrjCol::SlaveNo)) : gatewaySlave;
        b.type = *type;
        b.name = cell(PrjCol::NvName).toString();
        map.blocks.append(std::move(b));
    }
    markOverlaps(map.blocks);

    QMap<QPair<int, int>, QList<int>> byStrip;
    for (qsizetype i = 0; i < map.blocks.size(); ++i) {
        const MapBlock &b = map.blocks.at(i);
        byStrip[{b.slave, int(b.type)}].append(int(i));
    }
    map.strips.reserve(byStrip.size());
    for (auto it = byStrip.begin(); it != byStrip.end(); ++it) {
        MapStrip strip;
        strip.slave = it.key().first;
        strip.type = RegisterType(it.key().second);
        strip.blocks = std::move(it.value());
        std::stable_sort(strip.blocks.begin(), strip.blocks.end(),
                         [&](int a, int b) { return map.blocks.at(a).first < map.blocks.at(b).first; });
        for (int i : std::as_const(strip.blocks))
            strip.maxCount = qMax(strip.maxCount, map.blocks.at(i).count);
        map.strips.append(std::move(strip));
    }
    if (!map.blocks.isEmpty()) {
        map.lowest = map.blocks.constFirst().first;
        map.highest = map.blocks.constFirst().end();
        for (const MapBlock &b : std::as_const(map.blocks)) {
            map.lowest = qMin(map.lowest, b.first);
            map.highest = qMax(map.highest, qMax(b.first, b.end()));
        }
    }
    return map;
}

QString registerTypeName(RegisterType type)
{
    return Vocab::word(type);
}

QString mapStripName(int slave, RegisterType type)
{
    return QStringLiteral("Slave %1 %2").arg(slave).arg(registerTypeName(type));
}
