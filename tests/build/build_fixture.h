#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QString>

// Small projects for the Build tests. The default settings are those of the reference data file:
// Slave mode, slave address 1, 9600 baud, master timeout 1000 ms, High reg first, Subnet/Node
// addressing with subnet and node 127, domain length 1, Domain ID "2C", Buffering off.
namespace BuildFixture {

// Device "Dev" with subnet 1 and node 5.
inline void addDevice(Project &p, const QString &name = QStringLiteral("Dev"), const QString &subnet = "1",
                      const QString &node = "5", const QString &neuronId = QString())
{
    const int r = p.deviceList.rowForNewEntry();
    p.deviceList.setCell(DevCol::DeviceName, r, name);
    p.deviceList.setCell(DevCol::NeuronId, r, neuronId);
    p.deviceList.setCell(DevCol::Subnet, r, subnet);
    p.deviceList.setCell(DevCol::Node, r, node);
}

// The reference data file's row: "W", SNVT Id 105, Idx 3, S16, size 2, scales 1/-2/0, Slave# 1,
// MB Format S16, INPUT, the given address, 1 register, x1, /10. Returns its row.
inline int addRow(Project &p, const QString &nvName, const QString &address,
                  const QString &typeReg = QStringLiteral("INPUT"), const QString &registers = "1")
{
    ProjectTable &t = p.projectList;
    const int r = t.rowForNewEntry();
    t.setCell(PrjCol::DeviceName, r, QStringLiteral("Dev"));
    t.setCell(PrjCol::NvName, r, nvName);
    t.setCell(PrjCol::Idx, r, "3");
    t.setCell(PrjCol::Access, r, "W");
    t.setCell(PrjCol::Snvt, r, "SNVT_temp");
    t.setCell(PrjCol::SnvtId, r, "105");
    t.setCell(PrjCol::NvFormat, r, "S16");
    t.setCell(PrjCol::NvSize, r, "2");
    t.setCell(PrjCol::ScaleA, r, "1");
    t.setCell(PrjCol::ScaleB, r, "-2");
    t.setCell(PrjCol::ScaleC, r, "0");
    t.setCell(PrjCol::SlaveNo, r, "1");
    t.setCell(PrjCol::MbFormat, r, "S16");
    t.setCell(PrjCol::TypeReg, r, typeReg);
    t.setCell(PrjCol::Address, r, address);
    t.setCell(PrjCol::Registers, r, registers);
    t.setCell(PrjCol::Mul, r, "x1");
    t.setCell(PrjCol::Div, r, "/10");
    return r;
}

// Device "Dev" and the reference data file's row at address 100 ("nvoA") and a second at 200 ("nvoB").
inline Project twoRowProject()
{
    Project p;
    addDevice(p);
    addRow(p, "nvoA", "100");
    addRow(p, "nvoB", "200");
    return p;
}

// Project whose rows sit at Address 0, 1, 2, ... (INPUT, one register each, slave 1): already in
// key order and free of overlaps up to 65535 rows (addresses past 16383 are not checked by Build).
inline Project manyRowProject(int rows, bool master)
{
    Project p;
    p.modbusSettings.isMaster = master;
    addDevice(p);
    for (int i = 0; i < rows; ++i)
        addRow(p, QStringLiteral("nv%1").arg(i), QString::number(i), "INPUT", "1");
    return p;
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace BuildFixture
