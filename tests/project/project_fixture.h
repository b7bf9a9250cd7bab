#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A small project with something in every table, marks of each kind, text the export has to quote,
// text that windows-1252 cannot hold ("Котёл": its files need UTF-8) and settings away from their defaults.
inline TProject sampleProject()
{
    TProject p;
    p.DeviceList.SetRow(1,
                        {"", "Kühlraum", "90:00:A2:41:05:04:04:10", "01A2B3C4D5E6", "", "1", "12", "Halle 3, Tür Ost"});
    p.DeviceList.SetRow(p.DeviceList.AppendRow(), {"U", "Котёл", "", "", "", "2", "7", ""});

    p.NvList.SetRow(
        1,
        {"G", "Kühlraum", "nvoTemp", "0", "R", "SNVT_temp_p", "105", "S16", "2", "1", "-2", "0", "Temperatur in °C"});
    p.NvList.SetRow(p.NvList.AppendRow(),
                    {"B", "Kühlraum", "nviSetpoint", "1", "WR", "SNVT_temp_p", "105", "S16", "2", "1", "-2", "0", ""});

    p.ProjectList.SetRow(
        1, {"",   "Kühlraum", "nvoTemp", "0",   "R",     "SNVT_temp_p", "105", "S16", "2",   "1",
            "-2", "0",        "1",       "S16", "INPUT", "0",           "1",   "x1",  "/10", "Temp; \"Raum\" 1"});
    p.ProjectList.SetRow(p.ProjectList.AppendRow(),
                         {"!", "Котёл", "nvoState", "4",   "R",       "SNVT_switch", "95", "STRUCT", "2",  "",
                          "",  "",      "3",        "RAW", "HOLDING", "100",         "1",  "x1",     "/1", "   "});

    p.ModbusSettings.BaudRateIndex = 5;
    p.ModbusSettings.SlaveAddress = "17";
    p.ModbusSettings.MasterTimeoutIndex = 2;
    p.ModbusSettings.PollPeriod = "5";
    p.ModbusSettings.IsMaster = true;
    p.ModbusSettings.HighRegFirst = false;
    p.LonSettings.GatewaySubnet = "3";
    p.LonSettings.GatewayNode = "44";
    p.LonSettings.DomainLengthIndex = 1;
    p.LonSettings.DomainId = "ABCDEF";
    p.LonSettings.AddressingNeuronId = true;
    p.LonSettings.Buffering = true;
    p.LonSettings.LonPollPeriod = "250";
    return p;
}

// The first difference between two tables, or an empty text when they are equal.
inline QString tableDifference(const TProjectTable &a, const TProjectTable &b)
{
    if (a.RowCount() != b.RowCount())
        return QStringLiteral("row count %1 vs %2").arg(a.RowCount()).arg(b.RowCount());
    for (int r = 0; r < a.RowCount(); ++r)
        for (int c = 0; c < a.ColCount(); ++c)
            if (a.Cell(c, r) != b.Cell(c, r))
                return QStringLiteral("cell (%1, %2): \"%3\" vs \"%4\"").arg(c).arg(r).arg(a.Cell(c, r), b.Cell(c, r));
    return QString();
}

inline QString projectDifference(const TProject &a, const TProject &b)
{
    if (!(a.ModbusSettings == b.ModbusSettings))
        return QStringLiteral("ModBus settings differ");
    if (!(a.LonSettings == b.LonSettings))
        return QStringLiteral("LON settings differ");
    const QString dev = tableDifference(a.DeviceList, b.DeviceList);
    if (!dev.isEmpty())
        return QStringLiteral("Device list: ") + dev;
    const QString nv = tableDifference(a.NvList, b.NvList);
    if (!nv.isEmpty())
        return QStringLiteral("NV list: ") + nv;
    const QString prj = tableDifference(a.ProjectList, b.ProjectList);
    if (!prj.isEmpty())
        return QStringLiteral("Project list: ") + prj;
    return QString();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
