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
inline QString ExternalDataDir(const char *variable)
{
    return qEnvironmentVariable(variable).split(QDir::listSeparator(), Qt::SkipEmptyParts).value(0);
}

// A file or folder of the shared XIF fixtures, e.g. FixturePath("xif/danfoss_vlt_fc100.xif").
inline QString FixturePath(const QString &relative)
{
    return QDir(ExternalDataDir("KORVEX_FIXTURES_DIR")).filePath(relative);
}

// A file of the reference data, e.g. ReferencePath("snvt-reference.csv").
inline QString ReferencePath(const QString &relative)
{
    return QDir(ExternalDataDir("KORVEX_REFERENCE_DIR")).filePath(relative);
}

// Why a test needing the folder of `variable` cannot run, or empty when the folder is there.
inline QString MissingExternalData(const char *variable)
{
    const QString dir = ExternalDataDir(variable);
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
        const QString korvexMissing = MissingExternalData(variable);                                                   \
        if (!korvexMissing.isEmpty())                                                                                  \
            QSKIP(qPrintable(korvexMissing));                                                                          \
    } while (false)
