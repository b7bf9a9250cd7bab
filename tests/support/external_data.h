#pragma once

// Data that stays outside the repository: the XIF files of real devices (KORVEX_FIXTURES_DIR) and the
// reference table of standard network variable types (KORVEX_REFERENCE_DIR). CTest names the folders
// (cmake/KorvexTest.cmake); a test that needs a missing folder skips and says which variable to set.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

// The folder named by `variable`. CTest may hand over a list ("from the environment:found at
// configuration"): the first entry is the one meant.
inline QString externalDataDir(const char *variable)
{
    return qEnvironmentVariable(variable).split(QDir::listSeparator(), Qt::SkipEmptyParts).value(0);
}

// A file or folder of the shared XIF fixtures, e.g. fixturePath("xif/danfoss_vlt_fc100.xif").
inline QString fixturePath(const QString &relative)
{
    return QDir(externalDataDir("KORVEX_FIXTURES_DIR")).filePath(relative);
}

// A file of the reference data, e.g. referencePath("snvt-reference.csv").
inline QString referencePath(const QString &relative)
{
    return QDir(externalDataDir("KORVEX_REFERENCE_DIR")).filePath(relative);
}

// Why a test needing the folder of `variable` cannot run, or empty when the folder is there.
inline QString missingExternalData(const char *variable)
{
    const QString dir = externalDataDir(variable);
    if (dir.isEmpty())
        return QStringLiteral("%1 is not set: no folder of data kept outside the repository")
            .arg(QLatin1String(variable));
    if (!QFileInfo(dir).isDir())
        return QStringLiteral("%1 names %2, which is not a folder").arg(QLatin1String(variable), dir);
    return {};
}

// Skips the calling test (or data function) when the folder of `variable` is missing.
#define KORVEX_REQUIRE_EXTERNAL_DATA(variable)                                                                         \
    do {                                                                                                               \
        const QString korvexMissing = missingExternalData(variable);                                                   \
        if (!korvexMissing.isEmpty())                                                                                  \
            QSKIP(qPrintable(korvexMissing));                                                                          \
    } while (false)
