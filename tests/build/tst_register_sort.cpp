// The register sort must give the partition sort's order exactly, equal keys included.
#include "build/register_sort.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The partition sort written out directly, recursion and all: the reference order.
void referenceSort(QList<RegisterRecord> &r, qsizetype lo, qsizetype hi)
{
    if (lo >= hi)
        return;
    qsizetype i = lo;
    qsizetype j = hi;
    bool down = true;
    while (i < j) {
        if (r[j].key() < r[i].key()) {
            std::swap(r[i], r[j]);
            down = !down;
        }
        if (down)
            --j;
        else
            ++i;
    }
    referenceSort(r, lo, i - 1);
    referenceSort(r, i + 1, hi);
}

// The sort as the build ran it before its exchanges were searched for: the same partition steps
// on an explicit stack, skipping ranges already in key order. Quadratic on nearly sorted input,
// but deep lists cannot overflow the stack, so it is the reference for the large cases.
bool inKeyOrder(const QList<RegisterRecord> &r, qsizetype lo, qsizetype hi)
{
    for (qsizetype k = lo; k < hi; ++k) {
        if (r[k + 1].key() < r[k].key())
            return false;
    }
    return true;
}

void steppedSort(QList<RegisterRecord> &r)
{
    std::vector<std::pair<qsizetype, qsizetype>> pending {{0, r.size() - 1}};
    while (!pending.empty()) {
        const auto [lo, hi] = pending.back();
        pending.pop_back();
        if (lo >= hi || inKeyOrder(r, lo, hi))
            continue;
        qsizetype i = lo;
        qsizetype j = hi;
        bool down = true;
        while (i < j) {
            if (r[j].key() < r[i].key()) {
                std::swap(r[i], r[j]);
                down = !down;
            }
            if (down)
                --j;
            else
                ++i;
        }
        pending.emplace_back(lo, i - 1);
        pending.emplace_back(i + 1, hi);
    }
}

RegisterRecord record(int row, quint8 slave, quint16 address)
{
    RegisterRecord r;
    r.row = row;
    r.bytes[15] = slave;
    r.bytes[16] = quint8(address >> 8);
    r.bytes[17] = quint8(address);
    return r;
}

QList<int> rows(const QList<RegisterRecord> &records)
{
    QList<int> list;
    for (const RegisterRecord &r : records)
        list.append(r.row);
    return list;
}
} // namespace

class TstRegisterSort : public QObject
{
    Q_OBJECT

private slots:
    void matchesThePartitionSort_data();
    void matchesThePartitionSort();
    void largeListsMatchTheSteppedSort_data();
    void largeListsMatchTheSteppedSort();
    void equalKeysKeepThePartitionOrder();
    void keyIsSlaveThenAddress();
};

void TstRegisterSort::matchesThePartitionSort_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("distinctKeys");
    QTest::addColumn<int>("shape"); // 0 random, 1 ascending with a few out of place, 2 descending
    for (int size : {0, 1, 2, 3, 5, 8, 17, 64, 300}) {
        for (int keys : {1, 2, 3, 7, 1000}) {
            for (int shape : {0, 1, 2})
                QTest::addRow("n%d k%d shape%d", size, keys, shape) << size << keys << shape;
        }
    }
}

void TstRegisterSort::matchesThePartitionSort()
{
    QFETCH(int, size);
    QFETCH(int, distinctKeys);
    QFETCH(int, shape);
    QRandomGenerator rng(quint32(size * 7919 + distinctKeys * 31 + shape));
    for (int round = 0; round < 40; ++round) {
        QList<RegisterRecord> records;
        for (int i = 0; i < size; ++i) {
            int k = int(rng.bounded(distinctKeys));
            if (shape == 1)
                k = rng.bounded(8) == 0 ? k : i * distinctKeys / qMax(size, 1);
            else if (shape == 2)
                k = (size - i) * distinctKeys / qMax(size, 1);
            // Keys spread over slave bytes and the HOLDING bit, as real address words are.
            records.append(record(i + 1, quint8(1 + k % 3), quint16((k / 3) | (k % 2 ? 0x4000 : 0))));
        }
        QList<RegisterRecord> expected = records;
        referenceSort(expected, 0, expected.size() - 1);
        sortByRegisterKey(records);
        QCOMPARE(rows(records), rows(expected));
    }
}

// Lists of the size of real projects, in the shapes users make (nearly sorted with a few repeated
// keys: an NV appended at an address already in use) and shapes with many equal keys.
void TstRegisterSort::largeListsMatchTheSteppedSort_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("distinctKeys"); // for the random shapes
    for (int size : {2000, 9000}) {
        for (const char *shape :
             {"random", "ascending, a few repeats appended", "ascending, a few repeats anywhere",
              "ascending pairs, a few swapped", "descending, a few repeats", "ascending runs of equal keys"}) {
            QTest::addRow("%d %s", size, shape) << size << QString::fromLatin1(shape) << 0;
        }
        for (int keys : {2, 16, 500, size / 2})
            QTest::addRow("%d random, %d keys", size, keys) << size << QStringLiteral("random") << keys;
    }
}

void TstRegisterSort::largeListsMatchTheSteppedSort()
{
    QFETCH(int, size);
    QFETCH(QString, shape);
    QFETCH(int, distinctKeys);
    QRandomGenerator rng(quint32(size * 31 + distinctKeys) ^ qHash(shape));
    for (int round = 0; round < 3; ++round) {
        QList<quint32> keys;
        for (int i = 0; i < size; ++i)
            keys.append(quint32(i));
        if (shape == QLatin1String("random")) {
            const int range = distinctKeys > 0 ? distinctKeys : size;
            for (quint32 &k : keys)
                k = rng.bounded(range);
        } else if (shape == QLatin1String("ascending, a few repeats appended")) {
            for (int n = 0; n < 1 + round; ++n)
                keys.append(rng.bounded(size));
        } else if (shape == QLatin1String("ascending, a few repeats anywhere")) {
            for (int n = 0; n < 3; ++n)
                keys[rng.bounded(size)] = rng.bounded(size);
        } else if (shape == QLatin1String("ascending pairs, a few swapped")) {
            for (int i = 0; i < size; ++i)
                keys[i] = quint32(i / 2);
            for (int n = 0; n < 4; ++n)
                std::swap(keys[rng.bounded(size)], keys[rng.bounded(size)]);
        } else if (shape == QLatin1String("descending, a few repeats")) {
            std::reverse(keys.begin(), keys.end());
            for (int n = 0; n < 3; ++n)
                keys[rng.bounded(size)] = rng.bounded(size);
        } else if (shape == QLatin1String("ascending runs of equal keys")) {
            for (int i = 0; i < size; ++i)
                keys[i] = quint32(i / 50);
            for (int n = 0; n < 5; ++n)
                keys[rng.bounded(size)] = rng.bounded(size / 50);
        }
        QList<RegisterRecord> records;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const quint32 k = keys[i];
            records.append(record(int(i + 1), quint8(1 + k / 0x4000), quint16(k % 0x4000)));
        }
        QList<RegisterRecord> expected = records;
        steppedSort(expected);
        sortByRegisterKey(records);
        QCOMPARE(rows(records), rows(expected));
    }
}

// A small case worked by hand: the pivot run swaps the last record forward, so the two records
// with key 1 come out in the opposite of their table order.
void TstRegisterSort::equalKeysKeepThePartitionOrder()
{
    QList<RegisterRecord> records {record(1, 1, 5), record(2, 1, 1), record(3, 1, 1)};
    sortByRegisterKey(records);
    QCOMPARE(rows(records), (QList<int> {3, 2, 1}));
}

void TstRegisterSort::keyIsSlaveThenAddress()
{
    QList<RegisterRecord> records {record(1, 2, 0), record(2, 1, 0x4000), record(3, 1, 7)};
    sortByRegisterKey(records);
    QCOMPARE(rows(records), (QList<int> {3, 2, 1}));
}

QTEST_GUILESS_MAIN(TstRegisterSort)
#include "tst_register_sort.moc"
