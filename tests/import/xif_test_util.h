#pragma once

#include "import/xif_importer.h"
#include "model/project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QtTest>

// A small type table for the import tests; record 0 has a format of its own ("INIT") so that a
// type of the device's own shows whether its format was replaced.
inline const QByteArray kTestSnvt = "NONSTANDARD;INIT;0;1;0;0\n"
                                    "T_one;U8;1;1;0;0\n"
                                    "T_two;S16;2;1;-1;0\n"
                                    "T_three;F32;4;5;-3;7\n";

inline const QString kPid = QStringLiteral("80:00:0A:51:0C:04:04:10");

// The tests write SNVT.csv and other files into the working folder. A temporary folder of their own
// keeps a run started anywhere (the source tree included) from overwriting a real file.
inline void enterScratchFolder()
{
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
}

inline void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An XIF text: four header lines, the Program ID line, then the body lines.
inline QStringList xifLines(const QStringList &body, const QString &pid = kPid)
{
    return QStringList {"File: test.xif", "test device", "", "", pid} + body;
}

// A project with devices "Dev" (row 1) and "Other" (row 2).
inline Project projectWithDevices(const QString &devPid = QString())
{
    Project p;
    p.deviceList.setRowCount(3);
    p.deviceList.setCell(DevCol::DeviceName, 1, "Dev");
    p.deviceList.setCell(DevCol::ProgramId, 1, devPid);
    p.deviceList.setCell(DevCol::DeviceName, 2, "Other");
    return p;
}

// NV list data rows as "name|idx|access|snvt|snvtId|format|size|A|B|C|description".
inline QStringList nvRows(const ProjectTable &nv, const QString &device = QStringLiteral("Dev"))
{
    QStringList rows;
    for (int r : nv.findRows(NvCol::DeviceName, device)) {
        QStringList cells;
        for (int c = NvCol::NvName; c <= NvCol::Description; ++c)
            cells.append(nv.cell(c, r));
        rows.append(cells.join('|'));
    }
    return rows;
}

inline bool sameTable(const ProjectTable &a, const ProjectTable &b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}
