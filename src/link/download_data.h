#pragma once

// The data file a download sends, read whole and checked before anything goes to the gateway: every
// line as `korvexctl dump` checks it (parseDataFile: the header, the record count, each line's
// length and check byte), and a line count the download can count.

#include "model/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct DownloadData
{
    QByteArray lines;           // the whole file: the header line, then its records
    int lineCount = 0;          // records + 1
    std::optional<Error> error; // why it cannot be sent; nothing else is set then
};

// A download counts its lines (records + 1) in 16 bits: the most records one can send.
constexpr int kDownloadMaxRecords = 65534;

// Reads and checks the data file at path. The error names the file as the user chose it (without its
// folder where the file could be read) and, for a damaged file, the first bad line.
DownloadData readDownloadData(const QString &path);
