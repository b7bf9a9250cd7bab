#pragma once

// Configuration data files for tests of the download: well-formed unless asked otherwise.

#include "build/data_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a data file whose header announces `records` record lines and returns its bytes. Every line
// carries its check byte and the records all differ, so that a line sent twice or skipped shows.
// With `present` below `records` (but not negative) the file ends early, after that many records.
inline QByteArray makeDataFile(const QString &path, int records, int present = -1)
{
    if (present < 0)
        present = records;
    ConfigHeader header;
    header.bytes[0] = 0x2C;
    header.bytes[11] = quint8(records >> 8);
    header.bytes[12] = quint8(records);
    sealDataLine(header.bytes);
    QList<RegisterRecord> lines;
    for (int i = 0; i < present; ++i) {
        RegisterRecord record;
        for (int b = 0; b < kDataLineSize - 1; ++b)
            record.bytes[size_t(b)] = quint8(i * 7 + b);
        sealDataLine(record.bytes);
        lines.append(record);
    }
    writeDataFile(path, header, lines);
    return dataFileBytes(header, lines);
}
