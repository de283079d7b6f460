// The wait cursor over a statement that holds the GUI thread: up once the
// statement has run past the moment, down with the sign; nothing for a quick one.
#include "ui/busysign.h"

#include "core/db/nativestatement.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

class TestBusySign : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void longStatementShowsTheCursor();
    void quickStatementShowsNothing();

private:
    QSqlDatabase m_db;
};

void TestBusySign::init()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sign"));
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
}

void TestBusySign::cleanup()
{
    m_db.close();
    m_db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("sign"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestBusySign::longStatementShowsTheCursor()
{
    // A statement that never ends on its own: the sign stops it once it shows.
    sqlite3 *handle = Sql::nativeHandle(m_db);
    QVERIFY(handle);
    std::atomic_bool done = false;
    // A hang guard only: a sign that never shows ends the statement after a minute.
    std::thread guard([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done)
            sqlite3_interrupt(handle);
    });
    QElapsedTimer clock;
    int shownTimes = 0;
    qint64 shownAfter = -1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    {
        const StatementSign sign(m_db, [&] {
            ++shownTimes;
            shownAfter = clock.elapsed();
            shape = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            sqlite3_interrupt(handle);
        });
        clock.start();
        QSqlQuery q(m_db);
        QVERIFY(!q.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                       "SELECT count(*) FROM c")));
        QVERIFY2(q.lastError().text().contains(QStringLiteral("interrupt")), qPrintable(q.lastError().text()));
        QVERIFY(QGuiApplication::overrideCursor()); // up until the sign goes
    }
    done = true;
    guard.join();
    QCOMPARE(shownTimes, 1);
    QCOMPARE(shape, Qt::WaitCursor);
    QVERIFY2(shownAfter >= BusySign::DelayMs, qPrintable(QString::number(shownAfter)));
    QVERIFY(!QGuiApplication::overrideCursor());
    // The handler went with the sign: the connection runs as before.
    QSqlQuery after(m_db);
    QVERIFY(after.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 100000) "
                                      "SELECT count(*) FROM c")));
    QVERIFY(after.next());
    QCOMPARE(after.value(0).toInt(), 100000);
}

void TestBusySign::quickStatementShowsNothing()
{
    bool shown = false;
    {
        const StatementSign sign(m_db, [&] { shown = true; });
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("SELECT 1")));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
    QVERIFY(!shown);
}

QTEST_MAIN(TestBusySign)
#include "tst_busysign.moc"
