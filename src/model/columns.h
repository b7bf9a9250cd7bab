#pragma once

#include <QList>
#include <QString>

// Column numbers of the three tables. Column 0 of each is the marker column.
namespace DevCol {
enum : int { Mark = 0, DeviceName, ProgramId, NeuronId, DomainId, Subnet, Node, Description, Count };
}
namespace NvCol {
enum : int {
    Mark = 0,
    DeviceName,
    NvName,
    Idx,
    Access,
    Snvt,
    SnvtId,
    Format,
    Size,
    ScaleA,
    ScaleB,
    ScaleC,
    Description,
    Count
};
}
namespace PrjCol {
enum : int {
    Mark = 0,
    DeviceName,
    NvName,
    Idx,
    Access,
    Snvt,
    SnvtId,
    NvFormat,
    NvSize,
    ScaleA,
    ScaleB,
    ScaleC,
    SlaveNo,
    MbFormat,
    TypeReg,
    Address,
    Registers,
    Mul,
    Div,
    Description,
    Count
};
}

// Caption and display width of a column; width -1 means hidden.
struct ColumnInfo
{
    QString caption;
    int width;
};

// The columns of each table as start-up writes them into the header row.
const QList<ColumnInfo> &deviceListColumns();
const QList<ColumnInfo> &nvListColumns();
const QList<ColumnInfo> &projectListColumns();

// Widths that depend on the settings: "Domain ID" in Neuron ID addressing, "Slave#" in Master mode.
constexpr int kDomainIdShownWidth = 85;
constexpr int kSlaveNoShownWidth = 45;
