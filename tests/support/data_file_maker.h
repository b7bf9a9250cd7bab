#pragma once

// Configuration data files for tests of the download: well-formed unless asked otherwise.

#include "build/data_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a data file whose header announces `records` record lines and returns its bytes. Every line
// carries its check byte and the records all differ, so that a line sent twice or skipped shows.
// With `present` below `records` (but not negative) the file ends early, after that many records.
inline QByteArray MakeDataFile(const QString &path, int records, int present = -1)
{
    if (present < 0)
        present = records;
    TConfigHeader header;
    header.bytes[0] = 0x2C;
    header.bytes[11] = quint8(records >> 8);
    header.bytes[12] = quint8(records);
    SealDataLine(header.bytes);
    QList<TRegisterRecord> lines;
    for (int i = 0; i < present; ++i) {
        TRegisterRecord record;
        for (int b = 0; b < kDataLineSize - 1; ++b)
            record.bytes[size_t(b)] = quint8(i * 7 + b);
        SealDataLine(record.bytes);
        lines.append(record);
    }
    WriteDataFile(path, header, lines);
    return DataFileBytes(header, lines);
}
