#pragma once

#include "build/data_file.h"

#include <QList>

// Sorts the records by ascending register key, giving exactly the order of the data file's own
// partition sort: the pivot travels between two ends, records trade places only when the later
// one has the smaller key, so equal keys keep whatever relative order that leaves them in.
// A range already in key order comes out of that sort unchanged and is skipped; the rest runs on
// an explicit stack, so a large project costs no deep recursion.
void SortByRegisterKey(QList<TRegisterRecord> &records);
