#include "core/db/sideconnection.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

// The one runner of work off the starting thread: results come to that thread
// in order and before finished(); a stop or a newer start drops what the older
// work posted and ends a side statement it runs.
class TestOffThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resultsComeInOrderBeforeTheEnd();
    void stopDropsTheRestAndEndsTheStatement_data();
    void stopDropsTheRestAndEndsTheStatement();
    void newerStartReplacesTheOlder();
    void requestedStopEndsWithFinished();
    void stopActionHearsTheStop();
    // Last: the program's end leaves every later job stopped.
    void programEndStopsEveryJob();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

namespace {
// A statement that runs for minutes unless stopped.
const QString LongCount = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                         "WHERE x < 10000000000) SELECT count(*) FROM c");
} // namespace

void TestOffThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("data.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QVERIFY(Sql::exec(db, QStringLiteral("CREATE TABLE t (x INTEGER)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

void TestOffThread::resultsComeInOrderBeforeTheEnd()
{
    OffThread::Runner runner;
    QList<int> got;
    QList<bool> onThisThread;
    bool endedAfterAll = false;
    connect(&runner, &OffThread::Runner::finished, this, [&] { endedAfterAll = got.size() == 1000; });
    QThread *here = QThread::currentThread();
    runner.start([&](OffThread::Job &job) {
        for (int i = 0; i < 1000; ++i) {
            job.setProgress(i + 1);
            job.post([&, i, here] {
                got.append(i);
                onThisThread.append(QThread::currentThread() == here);
            });
        }
    });
    QVERIFY(runner.running());
    runner.wait();
    QVERIFY(!runner.running());
    QVERIFY(endedAfterAll);
    QCOMPARE(got.size(), 1000);
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), i);
    QVERIFY(!onThisThread.contains(false));
    QCOMPARE(runner.progress(), 1000);
    runner.wait(); // none running: returns at once
}

void TestOffThread::stopDropsTheRestAndEndsTheStatement_data()
{
    QTest::addColumn<bool>("beforeStatement");
    // Stopped while the statement runs, and between the opening and the
    // statement's first step (the stop must not be lost then).
    QTest::newRow("during the statement") << false;
    QTest::newRow("before its first step") << true;
}

void TestOffThread::stopDropsTheRestAndEndsTheStatement()
{
    QFETCH(bool, beforeStatement);
    OffThread::Runner runner;
    QSignalSpy finished(&runner, &OffThread::Runner::finished);
    std::atomic_bool opened = false;
    std::atomic_bool mayStep = !beforeStatement;
    std::atomic_bool ended = false;
    QString error;
    bool read = true;
    int delivered = 0;
    runner.start([&](OffThread::Job &job) {
        {
            const Db::SideConnection side(m_path, QStringLiteral("test"), job.sideStop());
            opened = side.isOpen();
            while (!mayStep && !job.stopped())
                QThread::yieldCurrentThread();
            read = Sql::scalar(side.db(), LongCount, {}, &error).has_value();
        }
        job.post([&] { ++delivered; });
        ended = true;
    });
    QTRY_VERIFY(opened.load());
    if (!beforeStatement)
        QTest::qWait(200); // into the statement
    runner.stop(); // waits for the thread: the statement had to end
    QVERIFY(ended.load());
    QVERIFY(!read);
    QVERIFY2(error.contains(QStringLiteral("interrupt")), qPrintable(error));
    QVERIFY(!runner.running());
    // Whatever the work posted is dropped, and no end is told.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
    QCOMPARE(finished.size(), 0);
}

void TestOffThread::newerStartReplacesTheOlder()
{
    OffThread::Runner runner;
    QStringList got;
    QSignalSpy finished(&runner, &OffThread::Runner::finished);
    std::atomic_bool olderStopped = false;
    runner.start([&](OffThread::Job &job) {
        job.post([&] { got << QStringLiteral("older"); });
        while (!job.stopped())
            QThread::msleep(1);
        olderStopped = true;
    });
    runner.start([&](OffThread::Job &job) { job.post([&] { got << QStringLiteral("newer"); }); });
    QVERIFY(olderStopped.load());
    QVERIFY(finished.wait(60000));
    QCOMPARE(got, QStringList{QStringLiteral("newer")});
    QCOMPARE(finished.size(), 1);
}

void TestOffThread::requestedStopEndsWithFinished()
{
    // The package build's cancel: the work is asked to end, says how far it got,
    // and the waiting caller hears the end.
    OffThread::Runner runner;
    QSignalSpy finished(&runner, &OffThread::Runner::finished);
    bool stoppedEarly = false;
    runner.start([&](OffThread::Job &job) {
        qsizetype done = 0;
        while (!job.stopped() && done < qsizetype(1) << 40)
            job.setProgress(++done);
        job.post([&stoppedEarly, done] { stoppedEarly = done < qsizetype(1) << 40; });
    });
    QTRY_VERIFY(runner.progress() > 0);
    runner.requestStop();
    runner.wait();
    QCOMPARE(finished.size(), 1);
    QVERIFY(stoppedEarly);
    QVERIFY(runner.progress() > 0);
}

void TestOffThread::stopActionHearsTheStop()
{
    // A step that cannot look at the stop (a library call) is ended by its
    // action, run by the thread that stops; one set after the stop runs at once.
    OffThread::Runner runner;
    std::atomic_bool release = false;
    std::atomic_bool actionSet = false;
    std::atomic_bool lateRan = false;
    runner.start([&](OffThread::Job &job) {
        job.setStopAction([&release] { release = true; });
        actionSet = true;
        while (!release) // stands for the call that sees nothing
            QThread::yieldCurrentThread();
        job.setStopAction({});
        job.setStopAction([&lateRan] { lateRan = true; });
        job.setStopAction({});
    });
    QTRY_VERIFY_WITH_TIMEOUT(actionSet.load(), 60000);
    runner.requestStop();
    runner.wait();
    QVERIFY(release.load());
    QVERIFY(lateRan.load());
    QVERIFY(runner.stopRequested());
}

void TestOffThread::programEndStopsEveryJob()
{
    // A job waited for when the program is told to end (every event loop
    // quits): the wait does not return while it runs, and it is stopped.
    OffThread::Runner waited;
    std::atomic_bool sawStop = false;
    std::atomic_bool running = false;
    waited.start([&](OffThread::Job &job) {
        running = true;
        while (!job.stopped())
            QThread::yieldCurrentThread();
        sawStop = true;
    });
    // A job that ended before the end: it reads as stopped after it, so
    // what was to follow it does not happen.
    OffThread::Runner ended;
    ended.start([](OffThread::Job &) {});
    ended.wait();
    QVERIFY(!ended.stopRequested());
    QTimer::singleShot(0, [&running] {
        while (!running)
            QThread::yieldCurrentThread();
        OffThread::endEveryJob();
    });
    waited.wait();
    QVERIFY(!waited.running());
    QVERIFY(sawStop.load());
    QVERIFY(waited.stopRequested());
    QVERIFY(ended.stopRequested());
    QVERIFY(OffThread::ending());
    // Work started once the program ends is stopped as it starts.
    std::atomic_bool stoppedAtOnce = false;
    ended.start([&stoppedAtOnce](OffThread::Job &job) { stoppedAtOnce = job.stopped(); });
    ended.wait();
    QVERIFY(stoppedAtOnce.load());
}

QTEST_GUILESS_MAIN(TestOffThread)
#include "tst_offthread.moc"
