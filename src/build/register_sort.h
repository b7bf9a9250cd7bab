#pragma once

#include "build/data_file.h"

#include <QList>

// Sorts the records by ascending register key, giving exactly the order of the data file's own
// partition sort: the pivot travels between two ends, records trade places only when the later
// one has the smaller key, so equal keys keep whatever relative order that leaves them in.
// With no two keys equal any sort gives that order; otherwise the partition sort runs with its
// exchanges found by searching a tree of key ranges, which keeps it at n log^2 n at worst (near
// n log n for nearly sorted lists) where stepping through it would be quadratic.
void sortByRegisterKey(QList<RegisterRecord> &records);
