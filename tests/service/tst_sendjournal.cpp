// Pellora's send journal beside data.mdb: after a backup from before the sends is
// restored, each send is made good by what it was about (the entry with its moment
// and number, the contact with its number and day, the message with its sender and
// text), never by a row id alone; its row by the send's own mark; once, however
// often Pellora starts; and the journal is bounded by what it remembers, the oldest
// send dropped first whatever it was about, never by a clock.
#include "core/db/database.h"
#include "core/db/datafileidentity.h"
#include "core/db/schema.h"
#include "core/text/sharedprocs.h"
#include "core/platform/clock.h"
#include "core/db/sqlutil.h"
#include "service/noticethrottle.h"
#include "service/notices.h"
#include "service/inboundknown.h"
#include "service/sendjournal.h"
#include "service/servicejournal.h"
#include "support/seededrun.h"
#include "support/testdatabase.h"
#include "core/db/sentjournalfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class TestSendJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_db.reset(); }
    void sentSubjectsAreMadeGoodByWhatTheyAre_data();
    void sentSubjectsAreMadeGoodByWhatTheyAre();
    void refusedSendLeavesNothing();
    void whatGoesLeavesNoTextBehind_data();
    void whatGoesLeavesNoTextBehind();
    void aClockAheadDropsNothing();
    void twoRepliesInOneSecondKeepTheirOwnRows();
    void anEarlierVersionsLineFindsItsUnmarkedRow_data();
    void anEarlierVersionsLineFindsItsUnmarkedRow();
    void earlierLinesNeverMisKey_data();
    void earlierLinesNeverMisKey();
    void aSendNamesItsDataFile();
    void theJournalIsOwnerOnly();
    void aSendIsOnTheDiskBeforeItsRequestLeaves();
    void aDamagedJournalIsSaidOnceAndSetAside_data();
    void aDamagedJournalIsSaidOnceAndSetAside();
    void aSendAddsItsLinesAndNoMore();
    void theOldestGoesFirstWhateverItsKind_data();
    void theOldestGoesFirstWhateverItsKind();
    void anEarlierJournalIsTakenInOnce();
    void anEarlierJournalAtItsBoundHadForgotten_data();
    void anEarlierJournalAtItsBoundHadForgotten();
    void aBoundedJournalAgainstItsModel();
    void aYearOfLargeReminderSendsStaysReadable_data();
    void aYearOfLargeReminderSendsStaysReadable();
    void anUnreadableJournalIsSaidAndNeverTakenAsEmpty_data();
    void anUnreadableJournalIsSaidAndNeverTakenAsEmpty();
    void aFileOfAnEarlierVersionGainsTheLookupIndexes();
    void aLongMakingGoodIsSaidOnceAndMakesAllGood();
    void aStopInTheMiddleIsSaidInOneNotice();
    void aReplyMakesItsMessageKnown_data();
    void aReplyMakesItsMessageKnown();
    void theFileInPlaceIsToldToTheInboundSide_data();
    void theFileInPlaceIsToldToTheInboundSide();

private:
    QSqlDatabase db() const { return Db::DbConnection(); }
    QString file() const { return SendJournal::fileIn(m_db->folder()); }
    QString earlierFile() const { return SendJournal::earlierFileIn(m_db->folder()); }
    int count(const QString &sql) const
    {
        return Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM ") + sql).value_or(-1).toInt();
    }
    std::unique_ptr<TestDatabase> m_db;
    const QDateTime m_when{QDate(2026, 3, 2), QTime(10, 0, 5)};
};

void TestSendJournal::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    QVERIFY(ServiceJournal(db()).ensure());
}

void TestSendJournal::sentSubjectsAreMadeGoodByWhatTheyAre_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("same"); // the restored file holds that very subject
    for (const char *kind : {"agenda", "greeting", "reply"}) {
        QTest::addRow("%s", kind) << kind << true;
        QTest::addRow("%s: its id now names another", kind) << kind << false;
    }
}

// The restored file holds the subject unsent (or another thing under its id):
// the send's row comes back with its number either way; only its own subject is
// marked done.
void TestSendJournal::sentSubjectsAreMadeGoodByWhatTheyAre()
{
    QFETCH(QString, kind);
    QFETCH(bool, same);
    const QString number = same ? QStringLiteral("5321111111") : QStringLiteral("5329999999");
    SendJournal::Subject subject;
    if (kind == QLatin1String("agenda")) {
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                               "('2026-03-02 09:00:00', ?, 'Toplantı', '0')"),
                          {number}));
        subject = {SendJournal::Agenda, QStringLiteral("1"), QString(), QStringLiteral("5321111111"),
                   QStringLiteral("2026-03-02 09:00:00"), QString()};
    } else if (kind == QLatin1String("greeting")) {
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES (?, 'Ayşe', '02031990')"),
                          {number}));
        subject = {SendJournal::Greeting, QStringLiteral("dgun:1"), QStringLiteral("2026-03-02"),
                   QStringLiteral("5321111111"), QString(), QString()};
    } else {
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES "
                                               "('2026-03-02 10:00:00', '905321111111', ?)"),
                          {same ? QStringLiteral("merhaba") : QStringLiteral("başka")}));
        QVERIFY(ServiceJournal(db()).add(ServiceJournal::ReplyDue, QStringLiteral("1"), m_when.date(),
                                         ServiceJournal::ReplyWaiting, m_when));
        subject = {SendJournal::Reply, QStringLiteral("1"), QStringLiteral("2026-03-02"), QStringLiteral("905321111111"),
                   SendJournal::messageCheck(QStringLiteral("merhaba")), QStringLiteral("Teşekkürler")};
    }
    {
        SendJournal journal(file());
        QVERIFY(journal.begin({QStringLiteral("t1"), {}, {}, QStringLiteral("Gönderim"), QStringLiteral("Ajanda"),
                               QStringLiteral("metin"), m_when, {subject}}));
        QVERIFY(journal.settle(QStringLiteral("t1"), SendOutcome::Taken, QStringLiteral("5001")));
    }
    // A later start reads the file afresh.
    SendJournal journal(file());
    const auto restored = journal.restoreInto(db());
    QVERIFY(restored);
    QCOMPARE(restored->sends, 1);
    QCOMPARE(restored->rows, 1);
    QCOMPARE(restored->subjects, same ? 1 : 0);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '5001' AND msgdate = '2026-03-02 10:00:05'")), 1);
    if (kind == QLatin1String("agenda"))
        QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), same ? 1 : 0);
    if (kind == QLatin1String("greeting"))
        QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'greeting' AND ref = 'dgun:1' AND day = '2026-03-02'")),
                 same ? 1 : 0);
    if (kind == QLatin1String("reply")) {
        QCOMPARE(count(QStringLiteral("int_return WHERE g_id = 1 AND returnmsg = 'Teşekkürler'")), same ? 1 : 0);
        QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'reply-due'")), same ? 0 : 1);
    }
    // Once: the next start finds it all there.
    const auto again = SendJournal(file()).restoreInto(db());
    QVERIFY(again);
    QCOMPARE(again->sends, 0);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 1);
}

void TestSendJournal::refusedSendLeavesNothing()
{
    SendJournal journal(file());
    const SendJournal::Subject s{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                 QStringLiteral("2026-03-02 09:00:00"), {}};
    QVERIFY(journal.begin({QStringLiteral("t1"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when, {s}}));
    QVERIFY(QFile::exists(file()));
    QVERIFY(journal.settle(QStringLiteral("t1"), SendOutcome::Refused, QString()));
    QVERIFY(journal.entries().isEmpty());
    QVERIFY(!QFile::exists(file()));
}

void TestSendJournal::whatGoesLeavesNoTextBehind_data()
{
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("refused"); // places of refused sends, one digit each
    QTest::newRow("a refused send beside a kept one") << 2 << 100 << "1";
    QTest::newRow("a refused send before a kept one") << 2 << 100 << "0";
    QTest::newRow("sends the bound dropped") << 9 << 3 << "";
    QTest::newRow("both") << 9 << 3 << "47";
}

// The texts of a send that goes (refused, or dropped by the bound) go with it,
// unless a send still kept names them: a refused message's body and reply are
// not left readable in the file, and the file stays bounded as its sends are
// (personal greetings and reminders each have a body of their own).
void TestSendJournal::whatGoesLeavesNoTextBehind()
{
    QFETCH(int, sends);
    QFETCH(int, capacity);
    QFETCH(QString, refused);
    const auto own = [](int i) { return QStringLiteral("Sayın Ayşe Yılmaz %1, doğum gününüz kutlu olsun").arg(1000 + i); };
    const auto reply = [](int i) { return QStringLiteral("Cevabınız alındı, sıra numaranız %1").arg(7000 + i); };
    QSet<int> kept;
    {
        SendJournal journal(file(), capacity);
        for (int i = 0; i < sends; ++i) {
            const SendJournal::Subject s{SendJournal::Reply, QString::number(i + 1), QStringLiteral("2026-03-02"),
                                         QStringLiteral("905321111111"), QStringLiteral("c"), reply(i)};
            const SendJournal::Entry e{QStringLiteral("t%1").arg(i), {}, {}, QStringLiteral("Kutlama"),
                                       QStringLiteral("Kutlama"), own(i), m_when.addSecs(i), {s}};
            QVERIFY(journal.begin(e));
            const bool refuse = refused.contains(QString::number(i));
            QVERIFY(journal.settle(e.token, refuse ? SendOutcome::Refused : SendOutcome::Taken, QString::number(5000 + i)));
            if (!refuse)
                kept.insert(i);
        }
    }
    SendJournal read(file(), capacity);
    QSet<int> remembered;
    for (const SendJournal::Entry &e : read.entries()) {
        remembered.insert(e.token.mid(1).toInt());
        // What a kept send shares with those gone stays whole.
        QCOMPARE(e.msgtype + QLatin1Char('/') + e.what, QStringLiteral("Kutlama/Kutlama"));
        QCOMPARE(e.msgbody, own(e.token.mid(1).toInt()));
        QCOMPARE(e.subjects.value(0).text, reply(e.token.mid(1).toInt()));
    }
    QVERIFY(!remembered.isEmpty());
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (int i = 0; i < sends; ++i) {
        const bool there = remembered.contains(i);
        QVERIFY(!there || kept.contains(i));
        QVERIFY2(bytes.contains(own(i).toUtf8()) == there, qPrintable(QStringLiteral("%1: %2").arg(i).arg(own(i))));
        QVERIFY2(bytes.contains(reply(i).toUtf8()) == there, qPrintable(QStringLiteral("%1: %2").arg(i).arg(reply(i))));
    }
}

// No clock drops a send: sends made with the clock 4 and 400 days ahead (a wrong
// BIOS date, a VM resumed), then this morning's once the clock is right, all stay;
// only the bound drops the oldest.
void TestSendJournal::aClockAheadDropsNothing()
{
    SendJournal journal(file());
    const SendJournal::Subject greeting{SendJournal::Greeting, QStringLiteral("dgun:1"), QStringLiteral("2026-03-02"),
                                        QStringLiteral("5321111111"), {}, {}};
    const SendJournal::Subject agenda{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                      QStringLiteral("2026-03-02 09:00:00"), {}};
    QVERIFY(journal.begin({QStringLiteral("today-greeting"), {}, {}, {}, QStringLiteral("Otomatik Mesaj"),
                           QStringLiteral("m"), m_when, {greeting}}));
    QVERIFY(journal.begin({QStringLiteral("today-reminder"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"),
                           m_when, {agenda}}));
    QVERIFY(journal.begin({QStringLiteral("ahead-4"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"),
                           m_when.addDays(4), {agenda}}));
    QVERIFY(journal.begin({QStringLiteral("ahead-400"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"),
                           m_when.addDays(400), {agenda}}));
    QVERIFY(journal.begin({QStringLiteral("right-again"), {}, {}, {}, QStringLiteral("Otomatik Mesaj"),
                           QStringLiteral("m"), m_when.addSecs(60), {greeting}}));
    const QStringList all{"today-greeting", "today-reminder", "ahead-4", "ahead-400", "right-again"};
    const auto tokens = [](SendJournal &j) {
        QStringList out;
        for (const auto &e : j.entries())
            out << e.token;
        return out;
    };
    QCOMPARE(tokens(journal), all);
    SendJournal read(file());
    read.readFile();
    QCOMPARE(tokens(read), all);
}

// Reply to X refused and reply to Y taken in one second, with the same type and
// text: a backup between them (X's row, no id) restored. Y's number goes to a row
// of Y's own, found by Y's mark, never to X's; restored again, nothing more.
void TestSendJournal::twoRepliesInOneSecondKeepTheirOwnRows()
{
    const QString moment = DateTimeText(m_when);
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES "
                                           "('', 'İnteraktif SMS', 'Teşekkürler', ?, 'mark-x')"),
                      {moment}));
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, '905322222222', "
                                           "'selam')"),
                      {moment}));
    const SendJournal::Subject y{SendJournal::Reply, QStringLiteral("1"), m_when.date().toString(Qt::ISODate),
                                 QStringLiteral("905322222222"), SendJournal::messageCheck(QStringLiteral("selam")),
                                 QStringLiteral("Teşekkürler")};
    {
        SendJournal journal(file());
        QVERIFY(journal.begin({QStringLiteral("mark-y"), {}, {}, {}, QStringLiteral("İnteraktif SMS"),
                               QStringLiteral("Teşekkürler"), m_when, {y}}));
        QVERIFY(journal.settle(QStringLiteral("mark-y"), SendOutcome::Taken, QStringLiteral("5002")));
    }
    const auto restored = SendJournal(file()).restoreInto(db());
    QVERIFY(restored);
    QCOMPARE(restored->rows, 1);
    QCOMPARE(singleRowTexts(db(), QStringLiteral("SELECT msgid FROM GidenMesaj WHERE sendid = 'mark-x'")),
             QStringList{QString()});
    QCOMPARE(singleRowTexts(db(), QStringLiteral("SELECT msgid, msgdate FROM GidenMesaj WHERE sendid = 'mark-y'")),
             (QStringList{QStringLiteral("5002"), moment}));
    QCOMPARE(count(QStringLiteral("int_return WHERE g_id = 1")), 1);
    const auto again = SendJournal(file()).restoreInto(db());
    QVERIFY(again);
    QCOMPARE(again->sends, 0);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 2);
}

// A line of an earlier version names no file and its send's row carries no mark:
// the row of its moment, kind and text without an id is its own (and gains its id
// and mark); one that holds another id is not.
void TestSendJournal::anEarlierVersionsLineFindsItsUnmarkedRow_data()
{
    QTest::addColumn<QString>("rowId"); // the id the file's row holds
    QTest::addColumn<int>("rows");      // rows after the restore
    QTest::newRow("row-without-its-id") << QString() << 1;
    QTest::newRow("row-of-another-package") << QStringLiteral("4999") << 2;
}

void TestSendJournal::anEarlierVersionsLineFindsItsUnmarkedRow()
{
    QFETCH(QString, rowId);
    QFETCH(int, rows);
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES "
                                           "(?, 'Ajanda', 'm', ?)"),
                      {rowId, DateTimeText(m_when)}));
    const QJsonObject subject{{QStringLiteral("kind"), SendJournal::Agenda}, {QStringLiteral("ref"), QStringLiteral("9")},
                              {QStringLiteral("day"), QString()}, {QStringLiteral("number"), QStringLiteral("5321111111")},
                              {QStringLiteral("check"), QStringLiteral("2026-03-02 09:00:00")},
                              {QStringLiteral("text"), QString()}};
    QFile f(earlierFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("token"), QStringLiteral("old-token")},
                                      {QStringLiteral("state"), QStringLiteral("sent")},
                                      {QStringLiteral("msgid"), QStringLiteral("5001")},
                                      {QStringLiteral("what"), QString()},
                                      {QStringLiteral("msgtype"), QStringLiteral("Ajanda")},
                                      {QStringLiteral("msgbody"), QStringLiteral("m")},
                                      {QStringLiteral("moment"), DateTimeText(m_when)},
                                      {QStringLiteral("subjects"), QJsonArray{subject}}})
                .toJson(QJsonDocument::Compact)
            + '\n');
    f.close();
    const auto restored = SendJournal(file()).restoreInto(db());
    QVERIFY(restored);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), rows);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '5001' AND sendid = 'old-token'")), 1);
    QCOMPARE(SendJournal(file()).restoreInto(db())->sends, 0);
}

// Lines of an earlier version know their send only by moment, kind and text.
// Seeded cases over: how many such lines share a key (duplicates), whether each
// send's row is in the restored file (with its number, without it, or gone: an
// older backup), rows of other sends under the same key, with or without a
// number, and lines of this version beside them. A number goes only to its own
// send's row; where that row cannot be told, no row gets it, the send is said once
// as one that may have gone, and what it was about is marked done all the same.
// SEND_JOURNAL_SEED replays one case.
void TestSendJournal::earlierLinesNeverMisKey_data()
{
    QTest::addColumn<quint32>("seed");
    bool given = false;
    const quint32 seed = qEnvironmentVariable("SEND_JOURNAL_SEED").toUInt(&given);
    if (given) {
        QTest::addRow("seed %u", seed) << seed;
        return;
    }
    for (quint32 s = 0; s < 60; ++s)
        QTest::addRow("seed %u", s) << s;
}

void TestSendJournal::earlierLinesNeverMisKey()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    const auto pick = [&](int n) { return int(rng.bounded(n)); };
    const QString ident = DataFileIdentity::read(db())->ident;
    const int keys = 1 + pick(3);
    const auto keyMoment = [&](int k) { return DateTimeText(m_when.addSecs(k % 2)); };
    const auto keyText = [&](int k) { return k < 2 ? QStringLiteral("Teşekkürler") : QStringLiteral("Toplantı"); };

    struct Send
    {
        QString token, msgid;
        int key = 0;
        bool earlier = true;
        qint64 row = 0;   // its row in the restored file; 0: none
        qint64 agenda = 0; // what it was about
    };
    QList<Send> sends;
    QSet<qint64> strangers; // rows of settled sends the journal does not name
    const int count = 1 + pick(5);
    QByteArray lines;
    for (int i = 0; i < count; ++i) {
        Send s{QStringLiteral("t%1").arg(i), pick(5) == 0 ? QString() : QString::number(7000 + i), pick(keys),
               pick(4) != 0};
        const QString moment = keyMoment(s.key);
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, ?, 'm', '0')"),
                          {moment, QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0'))}));
        s.agenda = Sql::scalar(db(), QStringLiteral("SELECT max(id) FROM Ajanda"))->toLongLong();
        switch (pick(3)) {
        case 0: // the backup restored was taken before the send
            break;
        case 1: // taken while its request was on the way: no number yet
        case 2: {
            const QString had = pick(2) == 0 ? QString() : s.msgid;
            QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) "
                                                   "VALUES (?, 'Ajanda', ?, ?, ?)"),
                              {had, keyText(s.key), moment, s.earlier ? QString() : s.token}));
            s.row = Sql::scalar(db(), QStringLiteral("SELECT max(id) FROM GidenMesaj"))->toLongLong();
            // Its row was written with what it was about.
            QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE Ajanda SET status = '1' WHERE id = ?"), {s.agenda}));
            break;
        }
        }
        QJsonObject line{{QStringLiteral("token"), s.token},
                         {QStringLiteral("state"), s.msgid.isEmpty() ? QStringLiteral("unknown") : QStringLiteral("sent")},
                         {QStringLiteral("msgid"), s.msgid},
                         {QStringLiteral("what"), QString()},
                         {QStringLiteral("msgtype"), QStringLiteral("Ajanda")},
                         {QStringLiteral("msgbody"), keyText(s.key)},
                         {QStringLiteral("moment"), moment},
                         {QStringLiteral("subjects"),
                          QJsonArray{QJsonObject{{QStringLiteral("kind"), SendJournal::Agenda},
                                                 {QStringLiteral("ref"), QString::number(s.agenda)},
                                                 {QStringLiteral("day"), QString()},
                                                 {QStringLiteral("number"), QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0'))},
                                                 {QStringLiteral("check"), moment},
                                                 {QStringLiteral("text"), QString()}}}}};
        if (!s.earlier)
            line.insert(QStringLiteral("file"), ident);
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        sends << s;
    }
    for (int i = pick(3); i > 0; --i) {
        const int k = pick(keys);
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES "
                                               "(?, 'Ajanda', ?, ?)"),
                          {QString::number(6000 + i), keyText(k), keyMoment(k)}));
        strangers << Sql::scalar(db(), QStringLiteral("SELECT max(id) FROM GidenMesaj"))->toLongLong();
    }
    QFile f(earlierFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(lines);
    f.close();

    QList<SendJournal::Entry> said;
    for (int start = 0; start < 2; ++start) {
        const auto restored = SendJournal(file()).restoreInto(db());
        QVERIFY2(restored, qPrintable(QStringLiteral("seed %1").arg(seed)));
        said << restored->unkeyed;
    }
    const auto rowsOf = [&](const QString &msgid) {
        QList<qint64> out;
        const auto rows = Sql::rows(db(), QStringLiteral("SELECT id FROM GidenMesaj WHERE msgid = ?"), {msgid});
        for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
            out << r.at(0).toLongLong();
        return out;
    };
    const QString where = QStringLiteral("seed %1").arg(seed);
    for (const qint64 r : std::as_const(strangers)) {
        const QStringList row = singleRowTexts(db(), QStringLiteral("SELECT sendid FROM GidenMesaj WHERE id = ?"), {r});
        QVERIFY2(row == QStringList{QString()}, qPrintable(where + QStringLiteral(": another send's row was taken")));
    }
    for (const Send &s : std::as_const(sends)) {
        const QString what = where + QStringLiteral(", send ") + s.token;
        const int times = int(std::count_if(said.cbegin(), said.cend(), [&](const SendJournal::Entry &e) {
            return e.token == s.token;
        }));
        QVERIFY2(times <= 1, qPrintable(what + QStringLiteral(": said twice")));
        // What it was about never goes again, whatever became of its row.
        QVERIFY2(singleRowTexts(db(), QStringLiteral("SELECT status FROM Ajanda WHERE id = ?"), {s.agenda})
                     == QStringList{QStringLiteral("1")},
                 qPrintable(what));
        const auto marked = Sql::rows(db(), QStringLiteral("SELECT id FROM GidenMesaj WHERE sendid = ?"), {s.token});
        QVERIFY(marked && marked->size() <= 1);
        if (times == 1) {
            QVERIFY2(s.earlier, qPrintable(what + QStringLiteral(": a marked send was said as unkeyed")));
            QVERIFY2(marked->isEmpty(), qPrintable(what + QStringLiteral(": said, yet a row carries it")));
            if (!s.msgid.isEmpty())
                QVERIFY2(rowsOf(s.msgid).size() <= (s.row != 0 ? 1 : 0),
                         qPrintable(what + QStringLiteral(": its number was given to a row")));
            continue;
        }
        // Not said: its own row carries its mark (and its number), never another's.
        QVERIFY2(marked->size() == 1, qPrintable(what + QStringLiteral(": neither on a row nor said")));
        const qint64 got = marked->first().at(0).toLongLong();
        if (s.row != 0)
            QVERIFY2(got == s.row, qPrintable(what + QStringLiteral(": marked on another send's row")));
        if (!s.msgid.isEmpty())
            QVERIFY2(rowsOf(s.msgid) == QList<qint64>{got}, qPrintable(what + QStringLiteral(": its number is elsewhere")));
    }
    // A number of the journal on a row sits on its own send's row only.
    for (const Send &s : std::as_const(sends)) {
        if (s.msgid.isEmpty())
            continue;
        for (const qint64 r : rowsOf(s.msgid)) {
            const QStringList mark = singleRowTexts(db(), QStringLiteral("SELECT sendid FROM GidenMesaj WHERE id = ?"), {r});
            QVERIFY2(r == s.row || mark == QStringList{s.token},
                     qPrintable(where + QStringLiteral(": number %1 on a row not its send's").arg(s.msgid)));
        }
    }
}

// A send names the data file it went from; a send of another file made good here
// is counted as such.
void TestSendJournal::aSendNamesItsDataFile()
{
    const auto file0 = DataFileIdentity::read(db());
    QVERIFY(file0 && !file0->isNull());
    const SendJournal::Subject agenda{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                      QStringLiteral("2026-03-02 09:00:00"), {}};
    {
        SendJournal journal(file());
        QVERIFY(journal.restoreInto(db()));
        QCOMPARE(journal.file(), file0->ident);
        QVERIFY(journal.begin({QStringLiteral("t1"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when,
                               {agenda}}));
        QVERIFY(journal.settle(QStringLiteral("t1"), SendOutcome::Taken, QStringLiteral("5001")));
        QCOMPARE(journal.entries().first().file, file0->ident);
    }
    // Another PC's file in place, holding that very reminder unsent.
    QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE DataFile SET ident = 'another-pc'")));
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                           "('2026-03-02 09:00:00', '5321111111', 'Toplantı', '0')")));
    const auto restored = SendJournal(file()).restoreInto(db());
    QVERIFY(restored);
    QCOMPARE(restored->sends, 1);
    QCOMPARE(restored->otherFile, 1);
    QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), 1);
}

// Numbers and texts: the journal is its owner's alone, also one a copy left open.
void TestSendJournal::theJournalIsOwnerOnly()
{
    const SendJournal::Subject agenda{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                      QStringLiteral("2026-03-02 09:00:00"), {}};
    {
        SendJournal journal(file());
        QVERIFY(journal.begin({QStringLiteral("t1"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when,
                               {agenda}}));
    }
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(::chmod(QFile::encodeName(file()).constData(), 0644) == 0);
    SendJournal read(file());
    read.readFile();
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(read.entries().size(), 1);
}

namespace {
// The file system as SQLite sees it, noting each file it removes and whether
// it has the folder synced after (what makes a removal outlive a power cut).
struct RemovalsSeen
{
    static inline sqlite3_vfs *real = nullptr;
    static inline QList<std::pair<QString, bool>> removed;
    static int remove(sqlite3_vfs *, const char *name, int syncFolder)
    {
        removed.append({QString::fromUtf8(name), syncFolder != 0});
        return real->xDelete(real, name, syncFolder);
    }
    sqlite3_vfs vfs{};
    RemovalsSeen()
    {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "removals-seen";
        vfs.xDelete = &RemovalsSeen::remove;
        sqlite3_vfs_register(&vfs, 1);
        removed.clear();
    }
    ~RemovalsSeen()
    {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(real, 1);
    }
};
} // namespace

// A begun send is on the disk before its request leaves, also through a power
// cut right after: its write is committed by removing its rollback journal, and
// that removal reaches the disk (the folder synced) before begin returns;
// otherwise the journal would come back at the next start and undo the send.
// The same for its reply.
void TestSendJournal::aSendIsOnTheDiskBeforeItsRequestLeaves()
{
    const SendJournal::Subject agenda{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                      QStringLiteral("2026-03-02 09:00:00"), {}};
    const QString rollback = file() + QStringLiteral("-journal");
    RemovalsSeen seen;
    SendJournal journal(file());
    for (int i = 0; i < 2; ++i) {
        const QString token = QStringLiteral("t%1").arg(i);
        for (const bool reply : {false, true}) {
            RemovalsSeen::removed.clear();
            QVERIFY(reply ? journal.settle(token, SendOutcome::Taken, QStringLiteral("5001"))
                          : journal.begin({token, {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when, {agenda}}));
            QVERIFY(!QFile::exists(rollback));
            const auto last = std::find_if(RemovalsSeen::removed.crbegin(), RemovalsSeen::removed.crend(),
                                           [&](const auto &r) { return r.first == rollback; });
            QVERIFY2(last != RemovalsSeen::removed.crend(), qPrintable(token));
            QVERIFY2(last->second, qPrintable(QStringLiteral("%1 %2: its rollback journal removed, the folder not synced")
                                                  .arg(token, reply ? QStringLiteral("reply") : QStringLiteral("begin"))));
        }
    }
}

void TestSendJournal::aDamagedJournalIsSaidOnceAndSetAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("aside"); // moved aside, said once
    QTest::addColumn<int>("kept");   // of its three sends; -1: what a damaged page leaves
    QTest::addColumn<int>("skipped"); // sends read as none of ours, said at the making good
    QTest::newRow("text in its place") << "text" << true << 0 << 0;
    QTest::newRow("a folder in its place") << "folder" << true << 0 << 0;
    QTest::newRow("a pipe in its place") << "pipe" << true << 0 << 0;
    QTest::newRow("another program's SQLite file") << "foreign" << true << 0 << 0;
    QTest::newRow("a damaged page") << "page" << true << -1 << 0;
    QTest::newRow("a send of a kind it cannot have") << "kind" << false << 2 << 1;
    QTest::newRow("an empty file (made, then killed)") << "empty" << false << 0 << 0;
    QTest::newRow("a send cut by a kill while written (its rollback journal left)") << "kill" << false << 3 << 0;
}

// Whatever stands where the journal should: what is no journal of ours is
// moved aside beside it and said once, never read as sends nor waited on;
// what it remembered is gone with it, so it counts as forgotten up to now.
// A send that reads as none of ours is skipped and said; the others hold.
void TestSendJournal::aDamagedJournalIsSaidOnceAndSetAside()
{
    QFETCH(QString, damage);
    QFETCH(bool, aside);
    QFETCH(int, kept);
    QFETCH(int, skipped);
    {
        SendJournal journal(file());
        for (int i = 0; i < 3; ++i) {
            const QString token = QStringLiteral("t%1").arg(i);
            QVERIFY(journal.begin({token, {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when.addSecs(i),
                                   {{SendJournal::Agenda, QString::number(i + 1), {}, QStringLiteral("5321111111"),
                                     QStringLiteral("2026-03-02 09:00:00"), {}}}}));
            QVERIFY(journal.settle(token, SendOutcome::Taken, QString::number(5000 + i)));
        }
    }
    const QByteArray path = QFile::encodeName(file());
    if (damage == u"kind") {
        QSqlDatabase j = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        j.setDatabaseName(file());
        QVERIFY(j.open());
        QVERIFY(Sql::exec(j, QStringLiteral("UPDATE subject SET kind = 9 WHERE send = (SELECT id FROM send WHERE token = 't1')")));
        j.close();
        j = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    } else if (damage == u"kill") {
        // Killed in the middle of a send's write, its pages partly in the file:
        // the file and the rollback journal as the kill left them.
        const QString rollback = file() + QStringLiteral("-journal");
        {
            SentJournalFile::Connection j(file(), SentJournalFile::Connection::Access::Write);
            QVERIFY2(j.isOpen(), qPrintable(j.error()));
            QVERIFY(Sql::exec(j.db(), QStringLiteral("PRAGMA cache_size = 2")));
            QVERIFY(Sql::exec(j.db(), QStringLiteral("BEGIN IMMEDIATE")));
            for (int i = 0; i < 200; ++i)
                QVERIFY(Sql::exec(j.db(), QStringLiteral("INSERT INTO send (token, state, moment, n) VALUES (?, 0, ?, 1)"),
                                  {QStringLiteral("cut%1-").arg(i).repeated(20), DateTimeText(m_when)}));
            QVERIFY(Sql::exec(j.db(), QStringLiteral("UPDATE send SET msgid = 'cut' WHERE token = 't0'")));
            QVERIFY(QFile::exists(rollback));
            QVERIFY(QFile::copy(file(), file() + QStringLiteral(".cut")));
            QVERIFY(QFile::copy(rollback, rollback + QStringLiteral(".cut")));
            QVERIFY(Sql::exec(j.db(), QStringLiteral("ROLLBACK")));
        }
        QVERIFY(QFile::remove(file()) && QFile::rename(file() + QStringLiteral(".cut"), file()));
        QVERIFY(!QFile::exists(rollback) && QFile::rename(rollback + QStringLiteral(".cut"), rollback));
    } else if (damage == u"page") {
        QFile f(file());
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(size >= 4 * 4096);
        QVERIFY(f.seek(2 * 4096));
        QVERIFY(f.write(QByteArray(int(size - 2 * 4096), '\xa5')) == size - 2 * 4096);
    } else {
        QVERIFY(QFile::remove(file()));
        if (damage == u"text") {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"token\": \"t1\", \"state\": \"sent\"}\n");
        } else if (damage == u"folder") {
            QVERIFY(QDir().mkpath(file()));
        } else if (damage == u"pipe") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (damage == u"foreign") {
            QSqlDatabase j = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            j.setDatabaseName(file());
            QVERIFY(j.open());
            QVERIFY(Sql::exec(j, QStringLiteral("CREATE TABLE notlar (metin TEXT)")));
            QVERIFY(Sql::exec(j, QStringLiteral("INSERT INTO notlar VALUES ('bizim değil')")));
            j.close();
            j = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        } else {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    SendJournal read(file());
    read.readFile();
    QVERIFY(!read.unreadable());
    const QString said = read.takeDamage();
    QVERIFY2(said.isEmpty() != aside, qPrintable(said));
    QVERIFY(read.takeDamage().isEmpty()); // once
    const QStringList set = QDir(m_db->folder()).entryList({QStringLiteral("pellora-sent-journal.db.okunamayan-*")},
                                                           QDir::AllEntries | QDir::System);
    QCOMPARE(set.size(), aside ? 1 : 0);
    const qsizetype held = read.entries().size();
    if (kept >= 0)
        QCOMPARE(held, kept);
    else
        QVERIFY(held <= 3);
    if (damage == u"kill") {
        // The cut write is undone: each whole send as it was, and the next ones go on.
        QCOMPARE(read.entries().first().msgid, QStringLiteral("5000"));
        QVERIFY(!QFile::exists(file() + QStringLiteral("-journal")));
        QVERIFY(read.begin({QStringLiteral("t3"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when,
                            {{SendJournal::Agenda, QStringLiteral("4"), {}, QStringLiteral("5321111111"),
                              QStringLiteral("2026-03-02 09:00:00"), {}}}}));
        QCOMPARE(SendJournal(file()).entries().size(), 4);
    }
    if (aside) {
        // Forgotten, and said so to Textoria once a journal is there again.
        QVERIFY(read.forgotten().has_value());
        QVERIFY(read.begin({QStringLiteral("after"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when,
                            {{SendJournal::Agenda, QStringLiteral("9"), {}, QStringLiteral("5321111111"),
                              QStringLiteral("2026-03-02 09:00:00"), {}}}}));
        QVERIFY(SendJournal::forgottenUntil(m_db->folder()).has_value());
    } else {
        QVERIFY(!read.forgotten().has_value());
    }
    const auto restored = read.restoreInto(db());
    QVERIFY(restored);
    const QString atRestore = read.takeDamage();
    QCOMPARE(atRestore.contains(QStringLiteral("okunamadı ve atlandı")), skipped > 0);
    if (skipped > 0)
        QCOMPARE(restored->sends, 3 - skipped);
}

namespace {
qulonglong inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0;
}
} // namespace

// A send costs the same whatever the journal holds: its begin and its reply
// each change the file it holds (never written anew), and a later start reads
// every send with its reply, a refused one gone.
void TestSendJournal::aSendAddsItsLinesAndNoMore()
{
    const auto entry = [&](int i) {
        return SendJournal::Entry{QStringLiteral("t%1").arg(i), {}, {}, {}, QStringLiteral("Ajanda"),
                                  QStringLiteral("m%1").arg(i), m_when,
                                  {{SendJournal::Agenda, QString::number(i), {}, QStringLiteral("5321111111"),
                                    QStringLiteral("2026-03-02 09:00:00"), {}}}};
    };
    {
        SendJournal journal(file());
        for (int i = 0; i < 600; ++i) {
            QVERIFY(journal.begin(entry(i)));
            QVERIFY(journal.settle(entry(i).token, SendOutcome::Taken, QString::number(5000 + i)));
        }
    }
    SendJournal journal(file());
    QCOMPARE(journal.entries().size(), 600);
    const qulonglong inode = inodeOf(file());
    QVERIFY(inode != 0);
    for (int i = 600; i < 620; ++i) {
        QVERIFY(journal.begin(entry(i)));
        const SendOutcome outcome = i % 2 ? SendOutcome::Refused : i % 4 ? SendOutcome::Unknown : SendOutcome::Taken;
        QVERIFY(journal.settle(entry(i).token, outcome, QString::number(5000 + i)));
    }
    QCOMPARE(inodeOf(file()), inode); // changed in place, never replaced

    SendJournal read(file());
    read.readFile();
    QVERIFY(read.takeDamage().isEmpty());
    const QList<SendJournal::Entry> all = read.entries();
    QCOMPARE(all.size(), 610);
    QHash<QString, QString> states;
    for (const SendJournal::Entry &e : all)
        states.insert(e.token, e.state + QLatin1Char('/') + e.msgid);
    QCOMPARE(states.value(QStringLiteral("t599")), QStringLiteral("sent/5599"));
    QCOMPARE(states.value(QStringLiteral("t600")), QStringLiteral("sent/5600"));
    QCOMPARE(states.value(QStringLiteral("t602")), QStringLiteral("unknown/"));
    QVERIFY(!states.contains(QStringLiteral("t601")));
    // Whole, in order, with what each was about.
    QCOMPARE(all.first().msgbody, QStringLiteral("m0"));
    QCOMPARE(all.last().token, QStringLiteral("t618"));
    QCOMPARE(all.last().subjects.size(), 1);
    QCOMPARE(all.last().subjects.first().ref, QStringLiteral("618"));
}

void TestSendJournal::theOldestGoesFirstWhateverItsKind_data()
{
    QTest::addColumn<QString>("kinds");  // one letter a send, oldest first: a agenda, g greeting, r reply
    QTest::addColumn<QString>("sizes");  // subjects of each send, one digit a send
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("kept");   // the sends kept, by their place
    QTest::newRow("a morning's greetings, then a day of replies") << "gggrrrrr" << "11111111" << 5 << "34567";
    QTest::newRow("reminders go as replies do") << "arararar" << "11111111" << 3 << "567";
    QTest::newRow("one greeting of many contacts") << "rgrr" << "1511" << 6 << "23";
    QTest::newRow("the newest stays, however large") << "rrg" << "119" << 4 << "2";
    QTest::newRow("nothing over the bound") << "garg" << "1111" << 4 << "0123";
}

// Over its bound the journal drops the oldest sends, whatever they were about;
// the moment of the newest it dropped is what it says it forgot, and the data
// file the newest send names is kept.
void TestSendJournal::theOldestGoesFirstWhateverItsKind()
{
    QFETCH(QString, kinds);
    QFETCH(QString, sizes);
    QFETCH(int, capacity);
    QFETCH(QString, kept);
    QDateTime forgotten;
    {
        SendJournal journal(file(), capacity);
        for (int i = 0; i < kinds.size(); ++i) {
            const QString kind = kinds.at(i) == u'a' ? SendJournal::Agenda
                                 : kinds.at(i) == u'g' ? SendJournal::Greeting
                                                       : SendJournal::Reply;
            QList<SendJournal::Subject> subjects;
            for (int k = 0; k < sizes.at(i).digitValue(); ++k)
                subjects.append({kind, QStringLiteral("%1:%2").arg(i).arg(k), QStringLiteral("2026-03-02"),
                                 QStringLiteral("5321111111"), QStringLiteral("c"), QStringLiteral("Teşekkürler")});
            SendJournal::Entry e{QStringLiteral("t%1").arg(i), {}, {}, {}, QStringLiteral("m"), QStringLiteral("m"),
                                 m_when.addSecs(60 * i), subjects};
            e.file = QStringLiteral("dosya-%1").arg(i);
            QVERIFY(journal.begin(e));
            QVERIFY(journal.settle(e.token, SendOutcome::Taken, QString::number(5000 + i)));
            if (!kept.contains(QString::number(i)))
                forgotten = e.moment;
        }
    }
    SendJournal read(file(), capacity);
    QString places;
    for (const SendJournal::Entry &e : read.entries())
        places += e.token.mid(1);
    QCOMPARE(places, kept);
    QCOMPARE(read.forgotten(), forgotten.isValid() ? std::optional<QDateTime>(forgotten) : std::nullopt);
    QCOMPARE(SendJournal::forgottenUntil(m_db->folder()),
             forgotten.isValid() ? std::optional<QDateTime>(forgotten) : std::nullopt);
    QCOMPARE(SendJournal::lastFileNamed(m_db->folder()), std::optional<QString>(QStringLiteral("dosya-%1").arg(kinds.size() - 1)));
}

namespace {
// A send's line in the journal of earlier versions (one send a line).
QByteArray earlierLine(const QString &token, const QString &state, const QString &msgid, const QDateTime &moment,
                       const SendJournal::Subject &s, const QString &what, const QString &msgtype, const QString &msgbody)
{
    const QJsonObject subject{{QStringLiteral("kind"), s.kind},     {QStringLiteral("ref"), s.ref},
                              {QStringLiteral("day"), s.day},       {QStringLiteral("number"), s.number},
                              {QStringLiteral("check"), s.check},   {QStringLiteral("text"), s.text}};
    return QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                     {QStringLiteral("state"), state},
                                     {QStringLiteral("msgid"), msgid},
                                     {QStringLiteral("what"), what},
                                     {QStringLiteral("msgtype"), msgtype},
                                     {QStringLiteral("msgbody"), msgbody},
                                     {QStringLiteral("moment"), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                     {QStringLiteral("subjects"), QJsonArray{subject}}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The journal of an earlier version (one send a line, its reply a line after
// it, a last line cut by a kill) is taken in once: every whole send with its
// reply, a refused one gone, the cut line said; then it is moved aside under a
// name that says so, and the next start takes in nothing more.
void TestSendJournal::anEarlierJournalIsTakenInOnce()
{
    const auto line = [](const QString &token, const QString &kind, const QDateTime &moment) {
        return earlierLine(token, QStringLiteral("sending"), QString(), moment,
                           {kind, QStringLiteral("1"), moment.date().toString(Qt::ISODate), QStringLiteral("5321111111"),
                            QString(), QString()},
                           QString(), QStringLiteral("m"), QStringLiteral("m"));
    };
    const auto settled = [](const QString &token, const QString &state, const QString &msgid) {
        return QJsonDocument(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("settled"), state},
                                         {QStringLiteral("msgid"), msgid}})
                   .toJson(QJsonDocument::Compact)
               + '\n';
    };
    QByteArray bytes = line(QStringLiteral("old"), SendJournal::Agenda, m_when.addDays(-100));
    bytes += settled(QStringLiteral("old"), QStringLiteral("sent"), QStringLiteral("5001"));
    bytes += line(QStringLiteral("greeting"), SendJournal::Greeting, m_when.addDays(-1));
    bytes += line(QStringLiteral("refused"), SendJournal::Reply, m_when);
    bytes += settled(QStringLiteral("refused"), QStringLiteral("refused"), QString());
    bytes += settled(QStringLiteral("greeting"), QStringLiteral("unknown"), QString());
    bytes += line(QStringLiteral("cut"), SendJournal::Reply, m_when).left(40);
    QVERIFY(writeWhole(earlierFile(), bytes));

    SendJournal journal(file());
    journal.readFile();
    const QString said = journal.takeDamage();
    QVERIFY2(said.contains(QStringLiteral("2 gönderim")) && said.contains(QStringLiteral("1 satır okunamadı")),
             qPrintable(said));
    const QList<SendJournal::Entry> all = journal.entries();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).token + QLatin1Char('/') + all.at(0).state + QLatin1Char('/') + all.at(0).msgid,
             QStringLiteral("old/sent/5001"));
    QCOMPARE(all.at(1).token + QLatin1Char('/') + all.at(1).state, QStringLiteral("greeting/unknown"));
    QVERIFY(!QFile::exists(earlierFile()));
    const QStringList moved = QDir(m_db->folder()).entryList({QStringLiteral("pellora-sent-journal.jsonl.aktarildi-*")});
    QCOMPARE(moved.size(), 1);
    QFile kept(QDir(m_db->folder()).filePath(moved.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes); // kept as it was
    SendJournal again(file());
    again.readFile();
    QVERIFY(again.takeDamage().isEmpty());
    QCOMPARE(again.entries().size(), 2);
}

void TestSendJournal::anEarlierJournalAtItsBoundHadForgotten_data()
{
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("forgot");
    QTest::newRow("below its bound") << 19999 << false;
    QTest::newRow("at its bound") << 20000 << true;
    QTest::newRow("past its bound (sends added since it was written anew)") << 20400 << true;
}

// The journal of earlier versions kept 20,000 sends, dropping greetings and
// replies first without a word (a morning's greetings pushed out by a day of
// replies). Taken in at its bound, what it dropped counts as forgotten up to its
// newest send, so Textoria says a restore of a backup older than that.
void TestSendJournal::anEarlierJournalAtItsBoundHadForgotten()
{
    QFETCH(int, sends);
    QFETCH(bool, forgot);
    QByteArray bytes;
    QDateTime newest;
    for (int i = 0; i < sends; ++i) {
        // Replies over some days, in order, one a moment out of order (a clock set right).
        const QDateTime moment = i == sends / 2 ? m_when.addDays(30) : m_when.addSecs(20 * i);
        newest = std::max(newest, moment);
        bytes += earlierLine(QStringLiteral("t%1").arg(i), QStringLiteral("sent"), QString::number(5000 + i), moment,
                             {SendJournal::Reply, QString::number(i + 1), moment.date().toString(Qt::ISODate),
                              QStringLiteral("905321111111"), QStringLiteral("c"), QStringLiteral("Teşekkürler")},
                             QStringLiteral("Cevap"), QStringLiteral("Cevap"), QStringLiteral("Teşekkürler"));
    }
    QVERIFY(writeWhole(earlierFile(), bytes));

    SendJournal journal(file());
    journal.readFile();
    QVERIFY(!journal.unreadable());
    QVERIFY(journal.takeDamage().contains(QStringLiteral("%1 gönderim").arg(sends)));
    QCOMPARE(journal.entries().size(), sends);
    const auto until = forgot ? std::optional<QDateTime>(newest) : std::nullopt;
    QCOMPARE(journal.forgotten(), until);
    QCOMPARE(SendJournal::forgottenUntil(m_db->folder()), until);
}

// Generated: sends of every kind (reminders, greetings of many contacts,
// replies), over days, refused or not, through a small bound; then a backup
// taken after a random send is restored. Against a model of the bound: the
// journal keeps exactly the newest sends, dropping the oldest first whatever
// their kind; what it says it forgot is the newest moment it dropped; every
// subject of a lost send it still remembers is marked done after the making
// good (nothing it remembers goes twice); a lost send it forgot is never newer
// than what it says it forgot; and Textoria's check calls the backup older
// exactly when the restore lost a send the journal forgot.
// SENDJOURNAL_SEED replays a run, SENDJOURNAL_CASES sets how many cases.
void TestSendJournal::aBoundedJournalAgainstItsModel()
{
    SeededRun run("SENDJOURNAL_SEED", "SENDJOURNAL_CASES", 25);
    QSqlDatabase data = db();
    for (int c = 0; c < run.cases; ++c) {
        for (const char *table : {"Ajanda", "TelDef", "int_msgbox", "int_return", "PelloraJournal", "GidenMesaj", "SendToken"})
            QVERIFY(Sql::exec(data, QStringLiteral("DELETE FROM ") + QLatin1String(table)));
        QFile::remove(file());
        const qsizetype capacity = run.random.bounded(1, 13);
        const int sends = run.random.bounded(3, 28);
        const int backupAfter = run.random.bounded(0, sends + 1); // the backup holds sends [0, backupAfter)
        const QString label = QStringLiteral("case %1: capacity %2, %3 sends, backup after %4")
                                  .arg(c).arg(capacity).arg(sends).arg(backupAfter);
        struct Sent
        {
            SendJournal::Entry entry;
            bool refused = false;
        };
        QList<Sent> all;
        // The model of the bound: tokens kept, oldest first, and what was forgotten.
        QList<int> kept;
        qsizetype held = 0;
        QDateTime forgotten;
        QSet<int> dropped;
        QDateTime moment(QDate(2026, 3, 2), QTime(8, 0));
        {
            SendJournal journal(file(), capacity);
            for (int i = 0; i < sends; ++i) {
                moment = moment.addSecs(run.random.bounded(0, 36 * 3600)); // days go by, or none
                const int kind = run.random.bounded(3);
                const int count = kind == 2 ? 1 : run.random.bounded(1, 4);
                SendJournal::Entry e{QStringLiteral("t%1-%2").arg(c).arg(i), {}, {}, {},
                                     kind == 0 ? QStringLiteral("Ajanda") : kind == 1 ? QStringLiteral("Otomatik Mesaj")
                                                                                       : QStringLiteral("İnteraktif SMS Cevabı"),
                                     QStringLiteral("metin %1").arg(run.random.bounded(3)), moment, {}};
                for (int k = 0; k < count; ++k) {
                    const QString number = QStringLiteral("532%1").arg(run.random.bounded(1000000, 9999999));
                    if (kind == 0) {
                        const QString due = DateTimeText(moment.addSecs(-60));
                        QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, ?, 'Toplantı', '0')"),
                                          {due, number}));
                        e.subjects.append({SendJournal::Agenda, QString::number(Sql::lastInsertId(data)), {}, number, due, {}});
                    } else if (kind == 1) {
                        QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES (?, 'Ayşe', '02031990')"), {number}));
                        e.subjects.append({SendJournal::Greeting, QStringLiteral("dgun:%1").arg(Sql::lastInsertId(data)),
                                           moment.date().toString(Qt::ISODate), number, {}, {}});
                    } else {
                        const QString text = QStringLiteral("EVET %1").arg(i);
                        QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                                          {DateTimeText(moment), number, text}));
                        e.subjects.append({SendJournal::Reply, QString::number(Sql::lastInsertId(data)),
                                           moment.date().toString(Qt::ISODate), number, SendJournal::messageCheck(text),
                                           QStringLiteral("Teşekkürler")});
                    }
                }
                QVERIFY2(journal.begin(e), qPrintable(label));
                kept << i;
                held += count;
                while (held > capacity && kept.size() > 1) {
                    const int gone = kept.takeFirst();
                    held -= all.at(gone).entry.subjects.size();
                    dropped.insert(gone);
                    if (!forgotten.isValid() || all.at(gone).entry.moment > forgotten)
                        forgotten = all.at(gone).entry.moment;
                }
                const bool refused = run.random.bounded(6) == 0;
                all.append({e, refused});
                if (refused) {
                    QVERIFY(journal.settle(e.token, SendOutcome::Refused, {}));
                    kept.removeAll(i);
                    held -= count;
                    continue;
                }
                // What the program writes once the provider took it.
                const QString msgid = QString::number(7000 + i);
                for (const SendJournal::Subject &s : e.subjects) {
                    if (s.kind == SendJournal::Agenda)
                        QVERIFY(Sql::exec(data, QStringLiteral("UPDATE Ajanda SET status = '1' WHERE id = ?"), {s.ref}));
                    else if (s.kind == SendJournal::Greeting)
                        QVERIFY(ServiceJournal(data).add(ServiceJournal::Greeting, s.ref, moment.date(), QStringLiteral("sent"), moment));
                    else
                        QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"), {s.ref, s.text}));
                }
                QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES (?, ?, ?, ?, ?)"),
                                  {msgid, e.msgtype, e.msgbody, DateTimeText(moment), e.token}));
                const SendOutcome outcome = run.random.bounded(4) == 0 ? SendOutcome::Unknown : SendOutcome::Taken;
                QVERIFY(journal.settle(e.token, outcome, msgid));
            }
        }
        // The backup's file: what the sends after it did is not in it.
        for (int i = backupAfter; i < sends; ++i) {
            const SendJournal::Entry &e = all.at(i).entry;
            for (const SendJournal::Subject &s : e.subjects) {
                if (s.kind == SendJournal::Agenda)
                    QVERIFY(Sql::exec(data, QStringLiteral("UPDATE Ajanda SET status = '0' WHERE id = ?"), {s.ref}));
                else if (s.kind == SendJournal::Greeting)
                    QVERIFY(Sql::exec(data, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = 'greeting' AND ref = ?"), {s.ref}));
                else
                    QVERIFY(Sql::exec(data, QStringLiteral("DELETE FROM int_return WHERE g_id = ?"), {s.ref}));
            }
            QVERIFY(Sql::exec(data, QStringLiteral("DELETE FROM GidenMesaj WHERE sendid = ?"), {e.token}));
        }
        QTemporaryDir out;
        const QString backup = QDir(out.path()).filePath(QStringLiteral("data.mdb"));
        QVERIFY(Sql::exec(data, QStringLiteral("VACUUM INTO ?"), {backup}));

        // The model, against the journal as a later start reads it.
        SendJournal journal(file(), capacity);
        QList<int> places;
        for (const SendJournal::Entry &e : journal.entries())
            places << e.token.section(QLatin1Char('-'), 1).toInt();
        QVERIFY2(places == kept, qPrintable(label));
        QVERIFY2(journal.forgotten() == (forgotten.isValid() ? std::optional<QDateTime>(forgotten) : std::nullopt),
                 qPrintable(label));
        QVERIFY2(SendJournal::forgottenUntil(m_db->folder()) == journal.forgotten(), qPrintable(label));
        bool lostForgotten = false;
        for (int i = backupAfter; i < sends; ++i)
            lostForgotten = lostForgotten || (dropped.contains(i) && !all.at(i).refused);
        QVERIFY2(SentJournalFile::olderBackup(m_db->folder(), backup).has_value() == lostForgotten, qPrintable(label));

        QVERIFY2(journal.restoreInto(data), qPrintable(label));
        for (int i = backupAfter; i < sends; ++i) {
            const SendJournal::Entry &e = all.at(i).entry;
            if (all.at(i).refused)
                continue;
            if (dropped.contains(i)) {
                QVERIFY2(e.moment <= forgotten, qPrintable(label + QStringLiteral(": send %1 forgotten after what is said").arg(i)));
                continue;
            }
            for (const SendJournal::Subject &s : e.subjects) {
                const QString done = s.kind == SendJournal::Agenda
                                         ? QStringLiteral("SELECT count(*) FROM Ajanda WHERE id = ? AND status = '1'")
                                     : s.kind == SendJournal::Greeting
                                         ? QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = 'greeting' AND ref = ?")
                                         : QStringLiteral("SELECT count(*) FROM int_return WHERE g_id = ?");
                QVERIFY2(Sql::scalar(data, done, {s.ref}).value_or(0).toInt() == 1,
                         qPrintable(label + QStringLiteral(": send %1 (%2 %3) would go again").arg(i).arg(s.kind, s.ref)));
            }
            QVERIFY2(count(QStringLiteral("GidenMesaj WHERE sendid = '%1'").arg(e.token)) == 1, qPrintable(label));
        }
    }
}

void TestSendJournal::aYearOfLargeReminderSendsStaysReadable_data()
{
    QTest::addColumn<int>("perDay");
    QTest::addColumn<bool>("allKept");
    QTest::newRow("a thousand a day") << 1000 << true;
    QTest::newRow("fifteen hundred a day: the oldest go") << 1500 << false;
}

// A year of a school's daily reminders, a thousand or more in one send each
// morning: the journal the program writes is one it reads again at the next
// start, its newest sends above all, since they are the ones a restored backup
// knows least of; nothing of it is set aside as no file of ours. Past what it
// keeps, the oldest go first, each send whole.
void TestSendJournal::aYearOfLargeReminderSendsStaysReadable()
{
    QFETCH(int, perDay);
    QFETCH(bool, allKept);
    constexpr int days = 366;
    constexpr qsizetype capacity = 400000;
    QString last;
    {
        SendJournal journal(file(), capacity);
        for (int d = 0; d < days; ++d) {
            const QDateTime moment = m_when.addDays(d);
            QList<SendJournal::Subject> subjects;
            subjects.reserve(perDay);
            for (int i = 0; i < perDay; ++i)
                subjects.append({SendJournal::Agenda, QString::number(d * perDay + i), {},
                                 QStringLiteral("53211%1").arg(i, 5, 10, QLatin1Char('0')),
                                 moment.toString(QStringLiteral("yyyy-MM-dd 09:00:00")), {}});
            last = QStringLiteral("t%1").arg(d);
            QVERIFY(journal.begin({last, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("Ajanda"),
                                   QStringLiteral("Ajanda hatırlatması"), moment, subjects}));
            QVERIFY(journal.settle(last, SendOutcome::Taken, QString::number(5000 + d)));
        }
    }
    SendJournal read(file(), capacity);
    read.readFile();
    QVERIFY2(read.takeDamage().isEmpty(), "the program's own journal was taken for none of ours");
    const QList<SendJournal::Entry> all = read.entries();
    QCOMPARE(all.size() == days, allKept);
    QCOMPARE(all.size(), std::min<qsizetype>(days, capacity / perDay));
    QCOMPARE(all.last().token, last);
    QCOMPARE(all.last().msgid, QStringLiteral("5365"));
    // What goes is the oldest: the days kept are the last ones, each whole.
    QCOMPARE(all.first().token, QStringLiteral("t%1").arg(days - all.size()));
    QCOMPARE(all.first().subjects.size(), perDay);
    QCOMPARE(read.forgotten().has_value(), !allKept);
    if (!allKept)
        QCOMPARE(*read.forgotten(), m_when.addDays(days - all.size() - 1));
    QCOMPARE(QDir(m_db->folder()).entryList({QStringLiteral("pellora-sent-journal.db.okunamayan-*")}).size(), 0);
}

void TestSendJournal::anUnreadableJournalIsSaidAndNeverTakenAsEmpty_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("words"); // the reason said
    QTest::addColumn<bool>("earlier");  // the journal of an earlier version, not yet taken in
    for (const bool earlier : {false, true}) {
        const char *which = earlier ? "an earlier version's journal" : "the journal";
        // A regular file whose read fails with a disk error, as root sees one too.
        QTest::addRow("%s: read error", which) << "eio" << "disk hatası" << earlier;
        if (::geteuid() != 0) // root reads a file of mode 000
            QTest::addRow("%s: no permission", which) << "mode-000" << "okuma izniniz yok" << earlier;
    }
    // It reads, but the journal it is taken into cannot be made (its place a link
    // into a share not mounted): what it names is not known yet.
    QTest::addRow("an earlier version's journal, the new one cannot be made")
        << "no-room" << "No such file or directory" << true;
}

// After a restore the journal is all that knows a reminder went. A journal that
// cannot be read at Pellora's start is no empty one: nothing is made good from it
// nor written over it, the start is held (so nothing sends) and it is said in
// notices.log, once an hour; once it reads again, the very same run makes its
// sends good and sends none of them again.
void TestSendJournal::anUnreadableJournalIsSaidAndNeverTakenAsEmpty()
{
    QFETCH(QString, fault);
    QFETCH(QString, words);
    QFETCH(bool, earlier);
    const QString path = earlier ? earlierFile() : file();
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                           "('2026-03-02 09:00:00', '5321111111', 'Toplantı', '0')")));
    const SendJournal::Subject s{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
                                 QStringLiteral("2026-03-02 09:00:00"), {}};
    if (earlier) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QJsonObject subject{{QStringLiteral("kind"), s.kind}, {QStringLiteral("ref"), s.ref},
                                  {QStringLiteral("day"), QString()}, {QStringLiteral("number"), s.number},
                                  {QStringLiteral("check"), s.check}, {QStringLiteral("text"), QString()}};
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("token"), QStringLiteral("t1")},
                                          {QStringLiteral("state"), QStringLiteral("sent")},
                                          {QStringLiteral("msgid"), QStringLiteral("5001")},
                                          {QStringLiteral("what"), QStringLiteral("Gönderim")},
                                          {QStringLiteral("msgtype"), QStringLiteral("Ajanda")},
                                          {QStringLiteral("msgbody"), QStringLiteral("metin")},
                                          {QStringLiteral("moment"), DateTimeText(m_when)},
                                          {QStringLiteral("subjects"), QJsonArray{subject}}})
                    .toJson(QJsonDocument::Compact)
                + '\n');
    } else {
        SendJournal journal(file());
        QVERIFY(journal.begin({QStringLiteral("t1"), {}, {}, QStringLiteral("Gönderim"), QStringLiteral("Ajanda"),
                               QStringLiteral("metin"), m_when, {s}}));
        QVERIFY(journal.settle(QStringLiteral("t1"), SendOutcome::Taken, QStringLiteral("5001")));
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray kept = written.readAll();
    written.close();
    const QString aside = path + QStringLiteral(".test-aside");
    if (fault == u"eio") {
        QVERIFY(QFile::rename(path, aside));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    } else if (fault == u"no-room") {
        QVERIFY(QFile::link(QDir(m_db->folder()).filePath(QStringLiteral("paylaşım/yok/günlük.db")), file()));
    } else {
        QVERIFY(written.setPermissions(QFileDevice::Permissions()));
    }

    FakeClock clock(m_when);
    Notices notices(clock, QDir(m_db->folder()).filePath(QStringLiteral("notices.log")));
    NoticeThrottle throttle;
    SendJournal journal(file());
    QString error;
    QVERIFY(!RestoreSentSends(db(), journal, {}, notices, &error));
    QVERIFY(journal.unreadable());
    QVERIFY2(error.contains(words) && error.contains(file()), qPrintable(error));
    QVERIFY(journal.takeDamage().isEmpty()); // no damage: nothing of it was set aside
    QVERIFY(journal.entries().isEmpty());
    // A send while it cannot be read touches it not.
    QString beginError;
    QVERIFY(!journal.begin({QStringLiteral("t2"), {}, {}, QStringLiteral("Gönderim"), QStringLiteral("Ajanda"),
                            QStringLiteral("metin"), m_when, {s}},
                           &beginError));
    QCOMPARE(beginError, error);
    QVERIFY(SayUnreadableSendJournal(journal, throttle, notices, clock));
    clock.advanceSecs(600);
    QVERIFY(!RestoreSentSends(db(), journal, {}, notices, &error));
    QVERIFY2(!SayUnreadableSendJournal(journal, throttle, notices, clock), "said once an hour");
    QFile log(notices.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(log.readAll());
    QCOMPARE(said.count(QStringLiteral("gönderim günlüğü")), 1);
    QVERIFY2(said.contains(words) && said.contains(QStringLiteral("otomatik gönderim yapmıyor")), qPrintable(said));
    QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '0'")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
    QCOMPARE(QDir(m_db->folder()).entryList({QStringLiteral("pellora-sent-journal.db.okunamayan-*")}).size(), 0);

    // Readable again: the file is as it was, and the run makes its send good.
    if (fault == u"eio") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(aside, path));
    } else if (fault == u"no-room") {
        QVERIFY(QFile::remove(file()));
    } else {
        QVERIFY(written.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), kept);
    written.close();
    QVERIFY2(RestoreSentSends(db(), journal, {}, notices, &error), qPrintable(error));
    QVERIFY(!journal.unreadable());
    QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '5001'")), 1);
}


// A restored backup of an earlier version has no index on a send's mark nor on
// the message an answer answers: each send made good would read the whole log.
// The upgrade gives them, and the lookups use them.
void TestSendJournal::aFileOfAnEarlierVersionGainsTheLookupIndexes()
{
    QSqlDatabase data = db();
    QVERIFY(Sql::exec(data, QStringLiteral("DROP INDEX GidenMesaj_sendid")));
    QVERIFY(Sql::exec(data, QStringLiteral("DROP INDEX int_return_g_id")));
    QString error;
    QVERIFY2(Schema::upgrade(data, &error), qPrintable(error));
    const auto planOf = [&](const QString &sql) {
        QString plan;
        const auto rows = Sql::rows(data, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {QStringLiteral("x")});
        for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
            plan += r.last().toString() + QLatin1Char('\n');
        return plan;
    };
    QVERIFY2(planOf(QStringLiteral("SELECT id FROM GidenMesaj WHERE sendid = ? ORDER BY id LIMIT 1"))
                 .contains(QStringLiteral("GidenMesaj_sendid")),
             "a send is found by its mark through the index");
    QVERIFY2(planOf(QStringLiteral("SELECT 1 FROM int_return WHERE g_id = ? LIMIT 1")).contains(QStringLiteral("int_return_g_id")),
             "an answer is found by its message through the index");
    // The file as a new one is made holds them too, and a restore takes them as ours.
    QCOMPARE(count(QStringLiteral("sqlite_master WHERE type = 'index' AND name IN ('GidenMesaj_sendid', 'int_return_g_id')")), 2);
    QVERIFY(Schema::indexStatements().join(QLatin1Char(' ')).contains(QStringLiteral("GidenMesaj_sendid")));
}

// Sends made good in batches: every one of them gains its row and its subject,
// however the batches fall, and a wait past its bound is said once, with what is left.
void TestSendJournal::aLongMakingGoodIsSaidOnceAndMakesAllGood()
{
    const int n = SendJournal::MakeGoodBatch * 2 + 7;
    {
        QSqlDatabase data = db();
        Sql::Transaction tx(data);
        QVERIFY(tx.begin());
        for (int i = 0; i < n; ++i)
            QVERIFY(Sql::exec(data, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES "
                                                   "('2026-03-02 10:00:00', ?, 'EVET')"),
                              {QStringLiteral("90532%1").arg(i, 7, 10, QLatin1Char('0'))}));
        QVERIFY(tx.commit());
        SendJournal journal(file());
        for (int i = 0; i < n; ++i) {
            const QString token = QStringLiteral("t%1").arg(i);
            const SendJournal::Subject s{SendJournal::Reply, QString::number(i + 1), QStringLiteral("2026-03-02"),
                                         QStringLiteral("90532%1").arg(i, 7, 10, QLatin1Char('0')),
                                         SendJournal::messageCheck(QStringLiteral("EVET")), QStringLiteral("Teşekkürler")};
            QVERIFY(journal.begin({token, {}, {}, {}, QStringLiteral("İnteraktif SMS Cevabı"),
                                   QStringLiteral("Teşekkürler"), m_when, {s}}));
            QVERIFY(journal.settle(token, SendOutcome::Taken, QString::number(5000 + i)));
        }
    }
    QList<qsizetype> said;
    SendJournal journal(file());
    const auto restored = journal.restoreInto(db(), {}, nullptr, [&](qsizetype left) { said << left; }, 0);
    QVERIFY(restored);
    QCOMPARE(restored->sends, n);
    QCOMPARE(restored->rows, n);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE sendid LIKE 't%'")), n);
    QCOMPARE(count(QStringLiteral("int_return")), n);
    QCOMPARE(said, QList<qsizetype>{n - 1});
    // Once made good, a later start has nothing to do and says nothing.
    said.clear();
    QCOMPARE(SendJournal(file()).restoreInto(db(), {}, nullptr, [&](qsizetype left) { said << left; }, 0)->sends, 0);
    QVERIFY(said.isEmpty());
}


// Stopped part-way through a making good (Pellora asked to end): one notice
// says what was made good, by kind, and how many sends are left for the next
// start; that start makes good the rest and says it, nothing twice.
void TestSendJournal::aStopInTheMiddleIsSaidInOneNotice()
{
    constexpr int n = 12;
    constexpr int before = 5; // made good before the stop
    {
        SendJournal journal(file());
        for (int i = 0; i < n; ++i) {
            QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                                   "('2026-03-02 09:00:00', '5321111111', 'Toplantı', '0')")));
            const QString token = QStringLiteral("t%1").arg(i);
            QVERIFY(journal.begin({token, {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("m"), m_when,
                                   {{SendJournal::Agenda, QString::number(i + 1), {}, QStringLiteral("5321111111"),
                                     QStringLiteral("2026-03-02 09:00:00"), {}}}}));
            QVERIFY(journal.settle(token, SendOutcome::Taken, QString::number(5000 + i)));
        }
    }
    FakeClock clock(m_when);
    Notices notices(clock, QDir(m_db->folder()).filePath(QStringLiteral("notices.log")));
    int asked = 0;
    QString error;
    {
        SendJournal journal(file());
        QVERIFY(!RestoreSentSends(db(), journal, {}, notices, &error, QString(), [&] { return ++asked > before; }));
    }
    QCOMPARE(error, QStringLiteral("Pellora durduruluyor"));
    QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), before);
    QFile log(notices.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList first = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    log.close();
    QCOMPARE(first.size(), 1);
    QVERIFY2(first.first().contains(QStringLiteral("%1 hatırlatma gönderildi olarak işaretlendi").arg(before))
                 && first.first().contains(QStringLiteral("kalan %1 gönderime").arg(n - before)),
             qPrintable(first.first()));
    SendJournal journal(file());
    QVERIFY2(RestoreSentSends(db(), journal, {}, notices, &error), qPrintable(error));
    QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), n);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), n);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList all = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(all.size(), 2);
    QVERIFY2(all.last().contains(QStringLiteral("%1 hatırlatma gönderildi olarak işaretlendi").arg(n - before))
                 && !all.last().contains(QStringLiteral("kalan")),
             qPrintable(all.last()));
}

void TestSendJournal::aReplyMakesItsMessageKnown_data()
{
    QTest::addColumn<int>("replies");   // the journal's replies to one message (twins without an id)
    QTest::addColumn<int>("knownThere"); // how often the restored file knew it already
    QTest::addColumn<int>("expected");
    QTest::newRow("one, unknown") << 1 << 0 << 1;
    QTest::newRow("twins, unknown") << 2 << 0 << 2;
    QTest::newRow("twins, one known") << 2 << 1 << 2;
    QTest::newRow("one, known three times") << 1 << 3 << 3;
}

// A backup from before the message came: its row is not there to be marked, but
// what it is to the service is known from then on, as often as the journal
// answered it (never more), so no read list brings it in to be answered again.
void TestSendJournal::aReplyMakesItsMessageKnown()
{
    QFETCH(int, replies);
    QFETCH(int, knownThere);
    QFETCH(int, expected);
    const QString account = QStringLiteral("gelen");
    const QByteArray identity = InboundKnown::identity(QString(), QStringLiteral("905321111111"), QStringLiteral("EVET"));
    const QByteArray other = InboundKnown::identity(QStringLiteral("7001"), QStringLiteral("905321111111"), QStringLiteral("EVET"));
    if (knownThere > 0)
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, ?)"),
                          {account, identity, knownThere}));
    {
        SendJournal journal(file());
        for (int i = 0; i < replies; ++i) {
            const QString token = QStringLiteral("t%1").arg(i);
            const SendJournal::Subject s{SendJournal::Reply, QString::number(40 + i), QStringLiteral("2026-03-02"),
                                         QStringLiteral("905321111111"), SendJournal::messageCheck(QStringLiteral("EVET")),
                                         QStringLiteral("Teşekkürler"), InboundKnown::messageName(account, identity)};
            QVERIFY(journal.begin({token, {}, {}, {}, QStringLiteral("İnteraktif SMS Cevabı"),
                                   QStringLiteral("Teşekkürler"), m_when, {s}}));
            QVERIFY(journal.settle(token, SendOutcome::Taken, QString::number(5000 + i)));
        }
    }
    const auto known = [&](const QByteArray &ident) {
        return Sql::scalar(db(), QStringLiteral("SELECT coalesce(sum(n), 0) FROM InboundKnown WHERE account = ? AND ident = ?"),
                           {account, ident})
            .value_or(-1)
            .toInt();
    };
    QVERIFY(SendJournal(file()).restoreInto(db()));
    QCOMPARE(known(identity), expected);
    QCOMPARE(known(other), 0);
    // Made good once: a later start changes nothing.
    QVERIFY(SendJournal(file()).restoreInto(db()));
    QCOMPARE(known(identity), expected);
    QCOMPARE(InboundKnown::fromMessageName(InboundKnown::messageName(account, identity))->identity, identity);
    QVERIFY(!InboundKnown::fromMessageName(QStringLiteral("gelen\nzz")));
}


void TestSendJournal::theFileInPlaceIsToldToTheInboundSide_data()
{
    QTest::addColumn<QString>("sentFrom"); // the file the journal's newest send names: "this", "another", "" (none)
    QTest::addColumn<bool>("inFile");      // the file in place holds that send
    QTest::addColumn<int>("older");
    QTest::addColumn<int>("other");
    QTest::newRow("this file, holding it") << "this" << true << 0 << 0;
    QTest::newRow("this file, an older copy") << "this" << false << 1 << 0;
    QTest::newRow("another file's send, in a copy of it") << "another" << true << 0 << 1;
    QTest::newRow("another file's send, not in it") << "another" << false << 0 << 1;
    QTest::newRow("an earlier version's line") << "" << false << 1 << 0;
}

// What the journal knows of the file in place is kept in it for the inbound side,
// which may have no marks left: an older copy of this file (a send of it missing),
// another file (its newest send went from another one), once however often it starts.
void TestSendJournal::theFileInPlaceIsToldToTheInboundSide()
{
    QFETCH(QString, sentFrom);
    QFETCH(bool, inFile);
    QFETCH(int, older);
    QFETCH(int, other);
    const auto self = DataFileIdentity::ensure(db());
    QVERIFY(self);
    QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                           "('2026-03-02 09:00:00', '5321111111', 'Toplantı', '0')")));
    SendJournal::Entry e{QStringLiteral("t1"), {}, {}, {}, QStringLiteral("Ajanda"), QStringLiteral("metin"), m_when,
                         {{SendJournal::Agenda, QStringLiteral("1"), QString(), QStringLiteral("5321111111"),
                           QStringLiteral("2026-03-02 09:00:00"), QString()}}};
    e.file = sentFrom == QLatin1String("this") ? self->ident : sentFrom == QLatin1String("another") ? QStringLiteral("baska") : QString();
    {
        SendJournal journal(file());
        QVERIFY(journal.begin(e));
        QVERIFY(journal.settle(e.token, SendOutcome::Taken, QStringLiteral("5001")));
    }
    if (inFile)
        QVERIFY(Sql::exec(db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES "
                                               "('5001', 'Ajanda', 'metin', '2026-03-02 10:00:05', 't1')")));
    for (int start = 0; start < 2; ++start)
        QVERIFY(SendJournal(file()).restoreInto(db()));
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'file-older'")), older);
    QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = 'file-other' AND ref = 't1'")), other);
}

QTEST_GUILESS_MAIN(TestSendJournal)
#include "tst_sendjournal.moc"
