#include "register_sort.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {
bool inKeyOrder(const QList<RegisterRecord> &records)
{
    for (qsizetype k = 0; k + 1 < records.size(); ++k) {
        if (records[k + 1].key() < records[k].key())
            return false;
    }
    return true;
}

bool keysDistinct(const QList<RegisterRecord> &records)
{
    std::vector<quint32> keys;
    keys.reserve(records.size());
    for (const RegisterRecord &record : records)
        keys.push_back(record.key());
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// The partition sort over the keys alone, moving record numbers along with them. A partition step
// only ever exchanges the pivot with the next record that is out of place on its side, and every
// record the pivot passes over stays where it is; a tree of the smallest and largest key of each
// stretch finds those records directly instead of stepping past the others one by one. A step
// costs a few tree searches per exchange, and a record is exchanged only while it lies in the
// smaller part of its range, so a whole sort costs at most n log^2 n, with nearly sorted input
// (the usual case) close to n log n.
class PartitionSort
{
public:
    explicit PartitionSort(const QList<RegisterRecord> &records)
        : m_count(records.size())
    {
        m_keys.reserve(m_count);
        m_order.reserve(m_count);
        for (qsizetype k = 0; k < m_count; ++k) {
            m_keys.push_back(records[k].key());
            m_order.push_back(k);
        }
        m_leaves = 1;
        while (m_leaves < m_count)
            m_leaves *= 2;
        m_min.assign(2 * m_leaves, std::numeric_limits<quint32>::max());
        m_max.assign(2 * m_leaves, 0);
        for (qsizetype k = 0; k < m_count; ++k)
            m_min[m_leaves + k] = m_max[m_leaves + k] = m_keys[k];
        for (qsizetype n = m_leaves - 1; n >= 1; --n)
            pull(n);
    }

    // The records' original positions in sorted order.
    const std::vector<qsizetype> &run()
    {
        // The two halves of a partition are disjoint, so the order they are sorted in does not
        // matter; taking the smaller one first keeps the stack logarithmic.
        std::vector<std::pair<qsizetype, qsizetype>> pending;
        pending.emplace_back(0, m_count - 1);
        while (!pending.empty()) {
            const auto [lo, hi] = pending.back();
            pending.pop_back();
            if (hi - lo < kShortRange) {
                // No tree search looks into this range again, so the tree need not follow it.
                sortShortRange(lo, hi);
                continue;
            }
            const qsizetype p = partition(lo, hi);
            std::pair<qsizetype, qsizetype> left {lo, p - 1};
            std::pair<qsizetype, qsizetype> right {p + 1, hi};
            if (left.second - left.first > right.second - right.first)
                std::swap(left, right);
            pending.push_back(right);
            pending.push_back(left);
        }
        return m_order;
    }

private:
    static constexpr qsizetype kShortRange = 16;

    void pull(qsizetype n)
    {
        m_min[n] = std::min(m_min[2 * n], m_min[2 * n + 1]);
        m_max[n] = std::max(m_max[2 * n], m_max[2 * n + 1]);
    }

    void exchange(qsizetype a, qsizetype b)
    {
        std::swap(m_keys[a], m_keys[b]);
        std::swap(m_order[a], m_order[b]);
        for (qsizetype k : {a, b}) {
            qsizetype n = m_leaves + k;
            m_min[n] = m_max[n] = m_keys[k];
            for (n /= 2; n >= 1; n /= 2)
                pull(n);
        }
    }

    // The last position in first..last whose key is below pivot, or -1.
    qsizetype lastBelow(qsizetype first, qsizetype last, quint32 pivot) const
    {
        return first > last ? -1 : lastBelow(1, 0, m_leaves - 1, first, last, pivot);
    }
    qsizetype lastBelow(qsizetype n, qsizetype from, qsizetype to, qsizetype first, qsizetype last, quint32 pivot) const
    {
        if (to < first || from > last || m_min[n] >= pivot)
            return -1;
        if (from == to)
            return from;
        const qsizetype mid = from + (to - from) / 2;
        const qsizetype found = lastBelow(2 * n + 1, mid + 1, to, first, last, pivot);
        return found >= 0 ? found : lastBelow(2 * n, from, mid, first, last, pivot);
    }

    // The first position in first..last whose key is above pivot, or -1.
    qsizetype firstAbove(qsizetype first, qsizetype last, quint32 pivot) const
    {
        return first > last ? -1 : firstAbove(1, 0, m_leaves - 1, first, last, pivot);
    }
    qsizetype firstAbove(qsizetype n, qsizetype from, qsizetype to, qsizetype first, qsizetype last,
                         quint32 pivot) const
    {
        if (to < first || from > last || m_max[n] <= pivot)
            return -1;
        if (from == to)
            return from;
        const qsizetype mid = from + (to - from) / 2;
        const qsizetype found = firstAbove(2 * n, from, mid, first, last, pivot);
        return found >= 0 ? found : firstAbove(2 * n + 1, mid + 1, to, first, last, pivot);
    }

    // One partition step of lo..hi; returns where the pivot came to rest. The pivot starts at lo.
    // Moving down from the top end, it trades places with the first record met whose key is smaller;
    // then, moving up from just after its old place, with the first record whose key is larger;
    // and so on until the two ends meet. Records with the pivot's key never trade places.
    qsizetype partition(qsizetype lo, qsizetype hi)
    {
        const quint32 pivot = m_keys[lo];
        qsizetype i = lo; // the pivot's place while moving down
        qsizetype j = hi;
        for (;;) {
            const qsizetype smaller = lastBelow(i + 1, j, pivot);
            if (smaller < 0)
                return i;
            exchange(i, smaller);
            j = smaller; // the pivot's place while moving up
            const qsizetype larger = firstAbove(i + 1, j - 1, pivot);
            if (larger < 0)
                return j;
            exchange(larger, j);
            i = larger;
            j = j - 1;
        }
    }

    // The partition sort step by step, for a range short enough that searching is not worth it.
    void sortShortRange(qsizetype lo, qsizetype hi)
    {
        std::pair<qsizetype, qsizetype> stack[2 * kShortRange + 2];
        int depth = 0;
        stack[depth++] = {lo, hi};
        while (depth > 0) {
            const auto [a, b] = stack[--depth];
            if (a >= b)
                continue;
            qsizetype i = a;
            qsizetype j = b;
            bool down = true;
            while (i < j) {
                if (m_keys[j] < m_keys[i]) {
                    std::swap(m_keys[i], m_keys[j]);
                    std::swap(m_order[i], m_order[j]);
                    down = !down;
                }
                if (down)
                    --j;
                else
                    ++i;
            }
            stack[depth++] = {a, i - 1};
            stack[depth++] = {i + 1, b};
        }
    }

    qsizetype m_count;
    qsizetype m_leaves = 1;
    std::vector<quint32> m_keys;
    std::vector<qsizetype> m_order;
    std::vector<quint32> m_min;
    std::vector<quint32> m_max;
};
} // namespace

void sortByRegisterKey(QList<RegisterRecord> &records)
{
    if (records.size() < 2 || inKeyOrder(records))
        return;
    // With no two keys equal there is only one ascending order, whatever sort reaches it.
    if (keysDistinct(records)) {
        std::sort(records.begin(), records.end(),
                  [](const RegisterRecord &a, const RegisterRecord &b) { return a.key() < b.key(); });
        return;
    }
    PartitionSort sort(records);
    const std::vector<qsizetype> &order = sort.run();
    QList<RegisterRecord> sorted;
    sorted.reserve(records.size());
    for (qsizetype k : order)
        sorted.append(records[k]);
    records = std::move(sorted);
}
