// The register sort must give the partition sort's order exactly, equal keys included.
#include "build/register_sort.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// The partition sort written out directly, recursion and all: the reference order.
void referenceSort(QList<TRegisterRecord> &r, qsizetype lo, qsizetype hi)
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

TRegisterRecord record(int row, quint8 slave, quint16 address)
{
    TRegisterRecord r;
    r.row = row;
    r.bytes[15] = slave;
    r.bytes[16] = quint8(address >> 8);
    r.bytes[17] = quint8(address);
    return r;
}

QList<int> rows(const QList<TRegisterRecord> &records)
{
    QList<int> list;
    for (const TRegisterRecord &r : records)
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
        QList<TRegisterRecord> records;
        for (int i = 0; i < size; ++i) {
            int k = int(rng.bounded(distinctKeys));
            if (shape == 1)
                k = rng.bounded(8) == 0 ? k : i * distinctKeys / qMax(size, 1);
            else if (shape == 2)
                k = (size - i) * distinctKeys / qMax(size, 1);
            // Keys spread over slave bytes and the HOLDING bit, as real address words are.
            records.append(record(i + 1, quint8(1 + k % 3), quint16((k / 3) | (k % 2 ? 0x4000 : 0))));
        }
        QList<TRegisterRecord> expected = records;
        referenceSort(expected, 0, expected.size() - 1);
        SortByRegisterKey(records);
        QCOMPARE(rows(records), rows(expected));
    }
}

// A small case worked by hand: the pivot run swaps the last record forward, so the two records
// with key 1 come out in the opposite of their table order.
void TstRegisterSort::equalKeysKeepThePartitionOrder()
{
    QList<TRegisterRecord> records {record(1, 1, 5), record(2, 1, 1), record(3, 1, 1)};
    SortByRegisterKey(records);
    QCOMPARE(rows(records), (QList<int> {3, 2, 1}));
}

void TstRegisterSort::keyIsSlaveThenAddress()
{
    QList<TRegisterRecord> records {record(1, 2, 0), record(2, 1, 0x4000), record(3, 1, 7)};
    SortByRegisterKey(records);
    QCOMPARE(rows(records), (QList<int> {3, 2, 1}));
}

QTEST_GUILESS_MAIN(TstRegisterSort)
#include "tst_register_sort.moc"
