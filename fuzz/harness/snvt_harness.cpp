// SNVT.csv: the file is read and split into fields as the import reads it, then records are looked
// up. Entry must fail exactly outside the complete records and return the record's own six fields,
// and every field, quoted, must split back into itself.

#include "harness.h"

#include "import/snvt_table.h"
#include "model/errors.h"

#include <QFile>

#include <climits>

namespace {

QString quoted(const QStringList &fields)
{
    QStringList quoted;
    for (QString f : fields)
        quoted << QLatin1Char('"') + f.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1String(";\n")) + QLatin1Char('\n');
}

} // namespace

namespace Fuzz {

QString snvtTable(QByteArrayView input)
{
    const QString path = scratchPath(QStringLiteral("fuzz-snvt.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(input.data(), input.size()) != input.size())
            return QStringLiteral("cannot write the scratch file");
    }
    SnvtTable table;
    if (!table.load(path))
        return QStringLiteral("Load found no file");
    const QStringList &fields = table.fields();
    const int records = table.recordCount();
    if (qsizetype(records) * SnvtTable::kFieldsPerRecord > fields.size()
        || qsizetype(records + 1) * SnvtTable::kFieldsPerRecord <= fields.size())
        return QStringLiteral("%1 records from %2 fields").arg(records).arg(fields.size());

    for (const int k : {INT_MIN, -1, 0, 1, records / 2, records - 1, records, records + 1, INT_MAX}) {
        const bool exists = k >= 0 && k < records;
        try {
            const SnvtEntry e = table.entry(k);
            if (!exists)
                return QStringLiteral("Entry(%1) succeeded with %2 records").arg(k).arg(records);
            const qsizetype f = qsizetype(k) * SnvtTable::kFieldsPerRecord;
            const SnvtEntry expected {fields[f],     fields[f + 1], fields[f + 2],
                                      fields[f + 3], fields[f + 4], fields[f + 5]};
            if (!(e == expected))
                return QStringLiteral("Entry(%1) is not fields %2 to %3").arg(k).arg(f).arg(f + 5);
        } catch (const KorvexError &) {
            if (exists)
                return QStringLiteral("Entry(%1) failed with %2 records").arg(k).arg(records);
        }
    }

    // Every field, quoted, splits back into itself.
    const QStringList again = SnvtTable::splitFields(quoted(fields));
    if (again != fields)
        return QStringLiteral("quoted fields split into %1 fields instead of %2").arg(again.size()).arg(fields.size());
    return {};
}

} // namespace Fuzz
