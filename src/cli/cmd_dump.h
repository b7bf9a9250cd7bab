#pragma once

#include "build/data_file.h"
#include "model/byte_sink.h"
#include "model/error.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The same facts as the text dump's header lines, for scripts: numbers as numbers, names as the
// text shows them, with the vocabulary index where the text gives one.
QJsonObject headerJson(const DecodedHeader &header);

// dump --json's document for the data file read from path: {"schema": 1, error, file, header,
// records}, error being fault's (or null). Written to out as it is made, byte for byte what jsonText
// makes of the whole tree.
void writeDumpJson(IByteSink &out, const QString &path, const DataFileContents &contents,
                   const std::optional<Error> &fault);
