/*
 * Tests BufferPool, a fixed set of SlotCount slots addressed by index, each holding appended text.
 * allocate hands out the lowest free index, and release frees an index and clears its content.
 * append grows a slot's capacity in steps of 65536 and skips pieces made only of spaces. Failures
 * show up as a false or -1 return together with lastError and lastErrorText, which the
 * out-of-range and full-pool tests read.
 */
#include "core/text/bufferpool.h"

#include <QTest>

class TestBufferPool : public QObject
{
    Q_OBJECT
private slots:
    void allocationOrder();
    void appendRules_data();
    void appendRules();
    void growthSteps_data();
    void growthSteps();
    void releasedSlotStillUsable();
    void outOfRange();
    void fullPool();
};

void TestBufferPool::allocationOrder()
{
    BufferPool pool;
    QCOMPARE(pool.allocate(), 0);
    QCOMPARE(pool.allocate(), 1);
    QVERIFY(pool.release(0));
    // A released index is handed out again before any new one, so 0 comes back ahead of 2.
    QCOMPARE(pool.allocate(), 0);
    QCOMPARE(pool.allocate(), 2);
}

void TestBufferPool::appendRules_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("content");
    QTest::newRow("empty-ignored") << QStringList{""} << "";
    QTest::newRow("blanks-ignored") << QStringList{"   "} << "";
    QTest::newRow("blank-letter-blank-whole") << QStringList{" a "} << " a ";
    QTest::newRow("tab-is-not-blank") << QStringList{"\t"} << "\t";
    QTest::newRow("two-in-order") << QStringList{"abc", "def"} << "abcdef";
    // A piece of only spaces is dropped whole, so the two letter pieces join with nothing between
    // them.
    QTest::newRow("blanks-between") << QStringList{"ab", "  ", "cd"} << "abcd";
}

void TestBufferPool::appendRules()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, content);
    BufferPool pool;
    const int slot = pool.allocate();
    for (const QString &p : pieces)
        QVERIFY(pool.append(p, slot));
    QCOMPARE(pool.getString(slot), content);
    QCOMPARE(pool.usedLength(slot), content.size());
    // Capacity stays 0 while nothing is stored, and the first stored piece takes one full step of
    // 65536.
    QCOMPARE(pool.capacity(slot), content.isEmpty() ? 0 : 65536);
}

void TestBufferPool::growthSteps_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("300") << QList<int>{300} << qint64(65536);
    QTest::newRow("exactly-one-step") << QList<int>{65536} << qint64(65536);
    // Capacity grows in whole steps of 65536: 80000 characters need two steps (131072), and 200000
    // need four (262144).
    QTest::newRow("two-of-40000") << QList<int>{40000, 40000} << qint64(131072);
    QTest::newRow("one-of-200000") << QList<int>{200000} << qint64(262144);
    QTest::newRow("step-then-one") << QList<int>{65536, 1} << qint64(131072);
}

void TestBufferPool::growthSteps()
{
    QFETCH(QList<int>, lengths);
    QFETCH(qint64, capacity);
    BufferPool pool;
    const int slot = pool.allocate();
    QString expected;
    char letter = 'a';
    for (int n : lengths) {
        const QString piece(n, QLatin1Char(letter++));
        QVERIFY(pool.append(piece, slot));
        expected += piece;
    }
    QCOMPARE(pool.capacity(slot), capacity);
    QCOMPARE(pool.getString(slot), expected);
}

void TestBufferPool::releasedSlotStillUsable()
{
    BufferPool pool;
    const int slot = pool.allocate();
    pool.append(QStringLiteral("abc"), slot);
    QVERIFY(pool.release(slot));
    QCOMPARE(pool.getString(slot), QString());
    QCOMPARE(pool.capacity(slot), 0);
    // The result screen fills slots it has already released: that must work
    // and must not mark the slot in use.
    QVERIFY(pool.append(QStringLiteral("xyz"), slot));
    QCOMPARE(pool.getString(slot), QStringLiteral("xyz"));
    QVERIFY(!pool.inUse(slot));
    // The append left the slot marked free, so allocate hands it out again.
    QCOMPARE(pool.allocate(), slot);
}

void TestBufferPool::outOfRange()
{
    BufferPool pool;
    // -1 is below the first slot, and 65001 is one past 65000, the highest index append accepts,
    // as the check after the loop shows.
    for (int slot : {-1, 65001, 1 << 20}) {
        QVERIFY(!pool.append(QStringLiteral("a"), slot));
        QCOMPARE(pool.lastError(), BufferPool::Error::OutOfRange);
        QVERIFY(!pool.lastErrorText().isEmpty());
        QCOMPARE(pool.getString(slot), QString());
        QCOMPARE(pool.lastError(), BufferPool::Error::OutOfRange);
        QVERIFY(!pool.release(slot));
    }
    QVERIFY(pool.append(QStringLiteral("a"), 65000)); // the last real slot
    QCOMPARE(pool.lastError(), BufferPool::Error::None);
}

void TestBufferPool::fullPool()
{
    BufferPool pool;
    for (int i = 0; i < BufferPool::SlotCount; ++i)
        QCOMPARE(pool.allocate(), i);
    // Once every slot is taken, allocate returns -1 and records PoolFull.
    QCOMPARE(pool.allocate(), -1);
    QCOMPARE(pool.lastError(), BufferPool::Error::PoolFull);
    // Freeing one slot in the middle makes exactly that index the next one allocated.
    pool.release(4711);
    QCOMPARE(pool.allocate(), 4711);
}


QTEST_GUILESS_MAIN(TestBufferPool)
#include "tst_bufferpool.moc"
