#pragma once

#include "model/vocabularies.h"

#include <QList>
#include <QString>

class Project;

// One Project list row's registers: "Registers" registers from "Address" on, in one slave's table.
struct MapBlock
{
    int row = 0;   // Project list row
    int slave = 0; // slave byte: the gateway's own address in Slave mode, the row's "Slave#" in Master mode
    RegisterType type = RegisterType::Holding;
    int first = 0; // "Address"
    int count = 0; // "Registers"; 0 is a block of no width
    QString name;  // "NV Name", the block's label
    // The row takes part in a register intersection as Build reports it; overlapRow is the first
    // other row it intersects with.
    bool overlap = false;
    int overlapRow = 0;

    int last() const { return first + count - 1; }
    int end() const { return first + count; }
};

// One strip of the map: a slave's INPUT or HOLDING table, its blocks in ascending order of first
// address (table order among equal addresses).
struct MapStrip
{
    int slave = 0;
    RegisterType type = RegisterType::Holding;
    QList<int> blocks; // indexes into RegisterMap::blocks
    int maxCount = 0;  // the longest block: how far back a block can reach into a range
};

struct RegisterMap
{
    QList<MapBlock> blocks;  // in Project list order
    QList<MapStrip> strips;  // by slave, INPUT before HOLDING
    QList<int> unmappedRows; // rows that hold no block: an "Address" or "Registers" that is not a number,
                             // a coded cell ("Type Reg", "Mul", ...) that holds none of its words
    int lowest = 0;          // smallest first address over all blocks (0 without blocks)
    int highest = 0;         // largest end() over all blocks (0 without blocks)

    bool isEmpty() const { return blocks.isEmpty(); }
    // The block of a strip whose registers hold address, the last of them in the strip's order
    // when several do; -1 when none.
    int blockAt(const MapStrip &strip, int address) const;
};

// The map of the Project list as it stands. Build's overlap rule decides which blocks overlap:
// the records are sorted by register key (slave, HOLDING bit, address) and each is compared with
// the next by address alone, so a block of one slave can overlap the first block of the next, and
// a slave's last INPUT block its first HOLDING block. Rows Build would reject before that check (a
// slave of 0) take no part in it. Never throws: a row whose cells cannot be read is unmapped.
RegisterMap buildRegisterMap(const Project &project);

// "Slave 1 INPUT", as strips and tips name a slave's table.
QString mapStripName(int slave, RegisterType type);
// "HOLDING" or "INPUT".
QString registerTypeName(RegisterType type);
