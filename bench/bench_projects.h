// Large projects for the benchmarks: a Master project whose NV list and Project list each hold
// `rows` rows of eight devices on four Modbus slaves. Each device's rows form one block, in register
// order, as a project numbered by Auto Enumeration is; two devices share each slave. The addresses
// run on from slave to slave, since the overlap check compares neighbours across slaves too.
#pragma once

#include "model/project.h"

#include <QStringList>

namespace BenchProject {

constexpr int kDevices = 8;

inline QString deviceName(int d)
{
    return QStringLiteral("AHU-%1 Geschoss %2").arg(d + 1, 2, 10, QLatin1Char('0')).arg(d % 3);
}

inline const char *const kNvNames[] = {"nvoSpaceTemp", "nviSetpoint", "nvoValvePos", "nvoFanSpeed",
                                       "nviOccCmd",    "nvoAlarm",    "nvoEnergy",   "nviDamperCmd"};
inline const char *const kSnvts[] = {"SNVT_temp_p",    "SNVT_temp_p", "SNVT_lev_percent", "SNVT_switch",
                                     "SNVT_occupancy", "SNVT_alarm",  "SNVT_elec_kwh",    "SNVT_lev_percent"};
inline const char *const kDescriptions[] = {"Raumtemperatur", "Sollwert Heizung", "Ventilstellung", "Ventilator",
                                            "Belegung",       "Störmeldung",      "Energiezähler",  "Klappe"};

// The device of data row r (1-based) of a list of `rows` rows, and the row's place within its device.
inline int deviceOf(int r, int rows)
{
    return (r - 1) * kDevices / rows;
}

inline int firstRowOf(int d, int rows)
{
    // The first r with deviceOf(r) == d.
    return int((qint64(d) * rows + kDevices - 1) / kDevices) + 1;
}

// Device list with the eight devices; NV list and Project list left as they are.
inline void addDevices(Project &p)
{
    p.modbusSettings.isMaster = true;
    p.deviceList.setRowCount(kDevices + 1);
    for (int d = 0; d < kDevices; ++d)
        p.deviceList.setRow(d + 1,
                            {"", deviceName(d), "90:00:A2:41:05:04:04:10",
                             QStringLiteral("01A2B3C4%1").arg(d, 4, 16, QLatin1Char('0')).toUpper(), "2C",
                             QString::number(1 + d / 4), QString::number(10 + d), "Lüftungsgerät"});
}

// NV list row r (1-based) of `rows`, with the given mark.
inline QStringList nvRow(int r, int rows, const QString &mark)
{
    const int d = deviceOf(r, rows);
    const int idx = r - firstRowOf(d, rows);
    const int k = idx % 8;
    return {mark,
            deviceName(d),
            QStringLiteral("%1_%2").arg(QLatin1String(kNvNames[k])).arg(idx / 8),
            QString::number(idx),
            k == 1 || k == 4 || k == 7 ? QStringLiteral("W") : QStringLiteral("R"),
            QLatin1String(kSnvts[k]),
            QStringLiteral("105"),
            QStringLiteral("S16"),
            QStringLiteral("2"),
            QStringLiteral("1"),
            QStringLiteral("-2"),
            QStringLiteral("0"),
            QLatin1String(kDescriptions[k])};
}

// Project list row r (1-based) of `rows`: the NV of nvRow(r) mapped to one INPUT register at address r - 1.
inline QStringList projectRow(int r, int rows, const QString &mark)
{
    const QStringList nv = nvRow(r, rows, QString());
    const int d = deviceOf(r, rows);
    QStringList row = nv.mid(0, 12);
    row[0] = mark;
    row << QString::number(1 + d / 2) << QStringLiteral("S16") << QStringLiteral("INPUT") << QString::number(r - 1)
        << QStringLiteral("1") << QStringLiteral("x1") << QStringLiteral("/10") << nv.at(12);
    return row;
}

// The whole project: devices, `rows` NV list rows marked nvMark, `projectRows` Project list rows
// marked projectMark (none: one blank row).
inline Project make(int rows, const QString &nvMark, int projectRows, const QString &projectMark = QString())
{
    Project p;
    addDevices(p);
    p.nvList.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        p.nvList.setRow(r, nvRow(r, rows, nvMark));
    p.projectList.setRowCount(qMax(projectRows, 1) + 1);
    for (int r = 1; r <= projectRows; ++r)
        p.projectList.setRow(r, projectRow(r, projectRows, projectMark));
    return p;
}

// Appends a Project list row that takes the register of row 1 again: the usual mistake of an NV
// added at an address already in use.
inline void appendRepeatedKey(Project &p)
{
    const int rows = p.projectList.rowCount() - 1;
    QStringList row = projectRow(1, rows, QString());
    row[PrjCol::NvName] = QStringLiteral("nvoExtra");
    row[PrjCol::Idx] = QString::number(rows + 1);
    p.projectList.setRow(p.projectList.appendRow(), row);
}

} // namespace BenchProject
