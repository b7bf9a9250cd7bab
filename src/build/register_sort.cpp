#include "register_sort.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
bool inKeyOrder(const QList<TRegisterRecord> &records, qsizetype lo, qsizetype hi)
{
    for (qsizetype k = lo; k < hi; ++k) {
        if (records[k + 1].key() < records[k].key())
            return false;
    }
    return true;
}

// One partition step of lo..hi; returns where the pivot came to rest.
qsizetype partition(QList<TRegisterRecord> &records, qsizetype lo, qsizetype hi)
{
    qsizetype i = lo;
    qsizetype j = hi;
    bool down = true;
    while (i < j) {
        if (records[j].key() < records[i].key()) {
            std::swap(records[i], records[j]);
            down = !down;
        }
        if (down)
            --j;
        else
            ++i;
    }
    return i;
}

bool keysDistinct(const QList<TRegisterRecord> &records)
{
    std::vector<quint32> keys;
    keys.reserve(records.size());
    for (const TRegisterRecord &record : records)
        keys.push_back(record.key());
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}
} // namespace

void SortByRegisterKey(QList<TRegisterRecord> &records)
{
    // With no two keys equal there is only one ascending order, whatever sort reaches it; this
    // spares the partition sort its quadratic cases (a project entered in descending order).
    if (records.size() < 2 || inKeyOrder(records, 0, records.size() - 1))
        return;
    if (keysDistinct(records)) {
        std::sort(records.begin(), records.end(),
                  [](const TRegisterRecord &a, const TRegisterRecord &b) { return a.key() < b.key(); });
        return;
    }
    // The two halves of a partition are disjoint, so the order they are sorted in does not matter;
    // taking the smaller one first keeps the stack logarithmic.
    std::vector<std::pair<qsizetype, qsizetype>> pending;
    pending.emplace_back(0, records.size() - 1);
    while (!pending.empty()) {
        const auto [lo, hi] = pending.back();
        pending.pop_back();
        if (lo >= hi || inKeyOrder(records, lo, hi))
            continue;
        const qsizetype p = partition(records, lo, hi);
        std::pair<qsizetype, qsizetype> left {lo, p - 1};
        std::pair<qsizetype, qsizetype> right {p + 1, hi};
        if (left.second - left.first > right.second - right.first)
            std::swap(left, right);
        pending.push_back(right);
        pending.push_back(left);
    }
}
