#include "vocabularies.h"

namespace Vocab {

const QStringList &nvFormats()
{
    static const QStringList list {"INIT",  "SCHAR",  "UCHAR", "S8",  "U8",  "S16", "U16", "ENUM",
                                   "ARRAY", "STRUCT", "UNION", "BIT", "F32", "S32", "REF", "U32"};
    return list;
}

const QStringList &mbFormats()
{
    static const QStringList list {"RAW", "S16", "U16", "S32", "U32", "F32"};
    return list;
}

const QList<int> &registersPerFormat()
{
    static const QList<int> list {0, 1, 1, 2, 2, 2};
    return list;
}

const QStringList &typeRegs()
{
    static const QStringList list {"INPUT", "HOLDING"};
    return list;
}

const QStringList &muls()
{
    static const QStringList list {"x1", "x10", "x100", "x1000"};
    return list;
}

const QStringList &divs()
{
    static const QStringList list {"/1", "/10", "/100", "/1000"};
    return list;
}

const QStringList &baudRates()
{
    static const QStringList list {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return list;
}

const QStringList &masterTimeouts()
{
    static const QStringList list {"10", "25", "50", "100", "250", "500", "1000"};
    return list;
}

const QStringList &domainLengths()
{
    static const QStringList list {"1", "3", "6"};
    return list;
}

int indexOf(const QStringList &list, const QString &name)
{
    return int(list.indexOf(name));
}

} // namespace Vocab
