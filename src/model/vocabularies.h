#pragma once

#include <QString>
#include <QStringList>

// Fixed value lists. The position of a name matters: the data file encodes the index.
namespace Vocab {
const QStringList &nvFormats();         // 16: "INIT" .. "U32"
const QStringList &mbFormats();         // 6: "RAW", "S16", "U16", "S32", "U32", "F32"
const QList<int> &registersPerFormat(); // 6, same order; 0 for RAW (derived from NV Size)
const QStringList &typeRegs();          // "INPUT", "HOLDING"
const QStringList &muls();              // "x1", "x10", "x100", "x1000"
const QStringList &divs();              // "/1", "/10", "/100", "/1000"
const QStringList &baudRates();         // "1200" .. "115200", slowest first
const QStringList &masterTimeouts();    // milliseconds "10" .. "1000"
const QStringList &domainLengths();     // bytes "1", "3", "6"

// Index of name in list, or -1.
int indexOf(const QStringList &list, const QString &name);
} // namespace Vocab
