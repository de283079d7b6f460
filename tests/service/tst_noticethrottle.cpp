/*
 * Tests of NoticeThrottle against a FakeClock moved by hand. kindOf sorts error texts into kinds,
 * and trouble() writes a line through Notices into a log in a temporary folder, returning whether
 * one went in. Each test checks trouble()'s true returns against the lines the log actually holds.
 */
#include "core/platform/clock.h"
#include "service/noticethrottle.h"
#include "service/notices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Troubles of the records reach notices.log, each kind at most once an hour, and
// again as soon as the file takes them when it could not.
class TestNoticeThrottle : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void onceAnHourForEachKind();
    void saidAgainWhenTheLogCouldNotTakeIt();

private:
    // Returns an empty list when the log cannot be opened, for example when nothing was ever
    // written, and drops empty parts so a trailing newline adds no line.
    static QStringList lines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

void TestNoticeThrottle::kinds_data()
{
    QTest::addColumn<QString>("error");
    // Kept as int so the enum needs no registration with the test's data table; kinds() casts back
    // the same way.
    QTest::addColumn<int>("kind");
    // SQLite's and the file system's own words.
    QTest::newRow("locked") << "database is locked Unable to fetch row" << int(NoticeThrottle::Kind::Locked);
    QTest::newRow("busy") << "database is busy" << int(NoticeThrottle::Kind::Locked);
    QTest::newRow("readonly") << "attempt to write a readonly database" << int(NoticeThrottle::Kind::ReadOnly);
    QTest::newRow("full") << "database or disk is full" << int(NoticeThrottle::Kind::DiskFull);
    QTest::newRow("noSpace") << "No space left on device" << int(NoticeThrottle::Kind::DiskFull);
    QTest::newRow("io") << "disk I/O error" << int(NoticeThrottle::Kind::WriteFailed);
}

void TestNoticeThrottle::kinds()
{
    QFETCH(QString, error);
    QFETCH(int, kind);
    QCOMPARE(int(NoticeThrottle::kindOf(error)), kind);
}

void TestNoticeThrottle::onceAnHourForEachKind()
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    Notices notices(clock, dir.filePath(QStringLiteral("notices.log")));
    NoticeThrottle throttle;
    // A lock every poll for an hour and a minute, a read-only file once in between.
    int said = 0;
    // Polls 0 to 366, each 10 s apart, span 9:00:00 to 10:01:00. The lock is said at poll 0 and
    // again at poll 360, 3600 s later. The read-only trouble at poll 30 (9:05) is a different
    // kind, so it is said even though the lock is being held back, giving 3 in all.
    for (int poll = 0; poll <= 61 * 6; ++poll) {
        said += throttle.trouble(notices, clock, QStringLiteral("Gelen mesajlar sorgulanmadı"),
                                 QStringLiteral("database is locked")) ? 1 : 0;
        if (poll == 30)
            said += throttle.trouble(notices, clock, QStringLiteral("Ajanda okunamadı"),
                                     QStringLiteral("attempt to write a readonly database")) ? 1 : 0;
        clock.advanceSecs(10);
    }
    const QStringList log = lines(notices.logPath());
    QCOMPARE(said, 3);
    QCOMPARE(log.size(), 3);
    QVERIFY2(log.at(0).contains(QStringLiteral("kilitli")) && log.at(2).contains(QStringLiteral("kilitli")), qPrintable(log.join('\n')));
    QVERIFY2(log.at(1).contains(QStringLiteral("salt okunur")), qPrintable(log.at(1)));
    // Poll 360 is exactly one hour after the first lock notice, so a notice is due again at the
    // full hour, not later.
    QVERIFY(log.at(2).startsWith(QStringLiteral("2026-03-02 10:00:00")));
}

void TestNoticeThrottle::saidAgainWhenTheLogCouldNotTakeIt()
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const QString folder = dir.filePath(QStringLiteral("data"));
    // The missing folder makes the log write fail, so the first trouble() returns false.
    Notices notices(clock, folder + QStringLiteral("/notices.log")); // its folder is not there yet
    NoticeThrottle throttle;
    QVERIFY(!throttle.trouble(notices, clock, QStringLiteral("Gelen mesajlar kaydedilemedi"),
                              QStringLiteral("database or disk is full")));
    clock.advanceSecs(10);
    QVERIFY(QDir().mkpath(folder)); // the log can be written again
    // Only 10 s have passed, yet this notice goes in: a notice the log could not take does not
    // start the hour.
    QVERIFY(throttle.trouble(notices, clock, QStringLiteral("Gelen mesajlar kaydedilemedi"),
                             QStringLiteral("database or disk is full")));
    clock.advanceSecs(10);
    // This one was written 10 s ago, so the hour now holds it back and the log keeps a single
    // line.
    QVERIFY(!throttle.trouble(notices, clock, QStringLiteral("Gelen mesajlar kaydedilemedi"),
                              QStringLiteral("database or disk is full")));
    QCOMPARE(lines(notices.logPath()).size(), 1);
}

QTEST_GUILESS_MAIN(TestNoticeThrottle)
#include "tst_noticethrottle.moc"
