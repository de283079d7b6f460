// The service's timer slots against a clock that is moved by hand, here the
// guard for a clock set back (by the user or a time server): a slot never waits
// longer than its interval from the moment the clock went back.
#include "service/jobscheduler.h"

#include "core/platform/clock.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestJobScheduler : public QObject
{
    Q_OBJECT

private slots:
    void clockSetBack_data();
    void clockSetBack();
};

void TestJobScheduler::clockSetBack_data()
{
    QTest::addColumn<qint64>("backSecs");
    QTest::newRow("lessThanInterval") << qint64(30);
    QTest::newRow("oneHour") << qint64(3600);
    QTest::newRow("oneDay") << qint64(86400);
    QTest::newRow("oneYear") << qint64(365) * 86400;
}

void TestJobScheduler::clockSetBack()
{
    QFETCH(qint64, backSecs);
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    JobScheduler scheduler(clock);
    int runs = 0;
    scheduler.add(QStringLiteral("every minute"), 60s, [&] {
        ++runs;
        return true;
    });

    clock.advanceSecs(-backSecs - 20); // 20 s into the slot's minute, then back
    scheduler.runDue();
    QCOMPARE(runs, 0);
    clock.advanceSecs(59);
    scheduler.runDue();
    QCOMPARE(runs, 0); // not early either
    clock.advanceSecs(1);
    scheduler.runDue();
    QCOMPARE(runs, 1); // one interval after the clock went back, not a year later

    // And on its interval from then on.
    clock.advanceSecs(59);
    scheduler.runDue();
    QCOMPARE(runs, 1);
    clock.advanceSecs(1);
    scheduler.runDue();
    QCOMPARE(runs, 2);
}

QTEST_GUILESS_MAIN(TestJobScheduler)
#include "tst_jobscheduler.moc"
