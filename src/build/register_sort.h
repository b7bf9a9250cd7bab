#pragma once

#include "build/data_file.h"

#include <QList>

// Sorts the records by ascending register key, giving exactly the order of the gateway tool's
// partition sort: the pivot travels between two ends, records trade places only when the later
// one has the smaller key, so equal keys keep whatever relative order that leaves them in.
// Works with an explicit stack and skips ranges already in key order (they come out unchanged),
// so a large project already in order costs one pass and no deep recursion.
void SortByRegisterKey(QList<TRegisterRecord> &records);
