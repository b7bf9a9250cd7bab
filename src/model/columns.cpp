/*
 * Builds each table's column captions and widths once, as function-local statics, and hands them
 * out by reference afterwards. Entries are in the order of the DevCol, NvCol and PrjCol numbers,
 * so entry i describes column i.
 */
#include "columns.h"

const QList<ColumnInfo> &deviceListColumns()
{
    // The first entry is the unnamed marker column, and -1 starts a column hidden; Domain ID and
    // Slave# can take the shown widths from the header.
    static const QList<ColumnInfo> list {
        {"", 18},          {"Device Name", 150}, {"Program ID", 135}, {"Neuron ID", 85},
        {"Domain ID", -1}, {"Subnet", 45},       {"Node", 45},        {"Description", 200},
    };
    return list;
}

const QList<ColumnInfo> &nvListColumns()
{
    static const QList<ColumnInfo> list {
        {"", 18},        {"Device Name", 150}, {"NV Name", 150},     {"Idx", -1},  {"Access", 45},
        {"SNVT", 110},   {"SNVT Id", -1},      {"Format", 50},       {"Size", 30}, {"Scale A", -1},
        {"Scale B", -1}, {"Scale C", -1},      {"Description", 335},
    };
    return list;
}

const QList<ColumnInfo> &projectListColumns()
{
    static const QList<ColumnInfo> list {
        {"", 18},        {"Device Name", 150}, {"NV Name", 150},  {"Idx", -1},       {"Access", 45},
        {"SNVT", 110},   {"SNVT Id", -1},      {"NV Format", 60}, {"NV Size", 45},   {"Scale A", -1},
        {"Scale B", -1}, {"Scale C", -1},      {"Slave#", -1},    {"MB Format", 60}, {"Type Reg", 55},
        {"Address", 50}, {"Registers", 55},    {"Mul", 40},       {"Div", 40},       {"Description", 335},
    };
    return list;
}
