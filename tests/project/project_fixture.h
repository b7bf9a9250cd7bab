/*
 * Shared helpers for the project file tests: a sample project to save and compare, difference
 * reports, and raw file reading and writing. sampleProject fills two data rows of each list, using
 * appendRow for the second, so every table and both settings blocks differ from a new project.
 * tableDifference and projectDifference return an empty text when equal and otherwise the first
 * difference found, ready to print in a failure message; fileBytes and writeBytes work on whole
 * files without any text decoding.
 */
#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A small project with something in every table, marks of each kind, text the export has to quote,
// text that windows-1252 cannot hold ("Котёл": its files need UTF-8) and settings away from their defaults.
inline Project sampleProject()
{
    Project p;
    p.deviceList.setRow(1,
                        {"", "Kühlraum", "90:00:A2:41:05:04:04:10", "01A2B3C4D5E6", "", "1", "12", "Halle 3, Tür Ost"});
    // appendRow returns the index of the row it adds, which setRow then fills; row 1 already
    // exists in a new table.
    p.deviceList.setRow(p.deviceList.appendRow(), {"U", "Котёл", "", "", "", "2", "7", ""});

    p.nvList.setRow(
        1,
        {"G", "Kühlraum", "nvoTemp", "0", "R", "SNVT_temp_p", "105", "S16", "2", "1", "-2", "0", "Temperatur in °C"});
    p.nvList.setRow(p.nvList.appendRow(),
                    {"B", "Kühlraum", "nviSetpoint", "1", "WR", "SNVT_temp_p", "105", "S16", "2", "1", "-2", "0", ""});

    p.projectList.setRow(
        1, {"",   "Kühlraum", "nvoTemp", "0",   "R",     "SNVT_temp_p", "105", "S16", "2",   "1",
            "-2", "0",        "1",       "S16", "INPUT", "0",           "1",   "x1",  "/10", "Temp; \"Raum\" 1"});
    // The second row's last cell holds blanks only, and the round-trip comparisons expect it back
    // exactly as it is.
    p.projectList.setRow(p.projectList.appendRow(),
                         {"!", "Котёл", "nvoState", "4",   "R",       "SNVT_switch", "95", "STRUCT", "2",  "",
                          "",  "",      "3",        "RAW", "HOLDING", "100",         "1",  "x1",     "/1", "   "});

    p.modbusSettings.baudRateIndex = 5;
    p.modbusSettings.slaveAddress = "17";
    p.modbusSettings.masterTimeoutIndex = 2;
    p.modbusSettings.pollPeriod = "5";
    p.modbusSettings.isMaster = true;
    p.modbusSettings.highRegFirst = false;
    p.lonSettings.gatewaySubnet = "3";
    p.lonSettings.gatewayNode = "44";
    p.lonSettings.domainLengthIndex = 1;
    p.lonSettings.domainId = "ABCDEF";
    p.lonSettings.addressingNeuronId = true;
    p.lonSettings.buffering = true;
    p.lonSettings.lonPollPeriod = "250";
    return p;
}

// The first difference between two tables, or an empty text when they are equal.
inline QString tableDifference(const ProjectTable &a, const ProjectTable &b)
{
    // Row counts are compared first, so a missing or extra row is reported instead of a shifted
    // cell.
    if (a.rowCount() != b.rowCount())
        return QStringLiteral("row count %1 vs %2").arg(a.rowCount()).arg(b.rowCount());
    // Cells are compared row by row, left to right, and the first mismatch is reported with its
    // column, then its row.
    for (int r = 0; r < a.rowCount(); ++r)
        for (int c = 0; c < a.columnCount(); ++c)
            if (a.cell(c, r) != b.cell(c, r))
                return QStringLiteral("cell (%1, %2): \"%3\" vs \"%4\"").arg(c).arg(r).arg(a.cell(c, r), b.cell(c, r));
    return QString();
}

inline QString projectDifference(const Project &a, const Project &b)
{
    // Settings are checked before the tables, and the tables in device, NV, project order; only
    // the first difference is returned.
    if (!(a.modbusSettings == b.modbusSettings))
        return QStringLiteral("ModBus settings differ");
    if (!(a.lonSettings == b.lonSettings))
        return QStringLiteral("LON settings differ");
    const QString dev = tableDifference(a.deviceList, b.deviceList);
    if (!dev.isEmpty())
        return QStringLiteral("Device list: ") + dev;
    const QString nv = tableDifference(a.nvList, b.nvList);
    if (!nv.isEmpty())
        return QStringLiteral("NV list: ") + nv;
    const QString prj = tableDifference(a.projectList, b.projectList);
    if (!prj.isEmpty())
        return QStringLiteral("Project list: ") + prj;
    return QString();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
