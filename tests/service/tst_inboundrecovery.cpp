#include "core/db/datafileidentity.h"
#include "servicejobrig.h"

#include "provider-sim/siminbound.h"

#include "service/inboundknown.h"
#include "service/inboundpoll.h"
#include "service/inboundspool.h"
#include "service/servicejournal.h"
#include "service/serviceoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QXmlStreamWriter>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
const QString InboundUser = ServiceJobRig::InboundUser;

struct Listed
{
    QString id;
    QString gsmno;
    QString text;
    QDateTime date; // by the service's clock
};

// A list as the service writes it; without ids when `withIds` is false. `raw`
// goes into the second message's text as it stands (not escaped).
QString listOf(const QList<Listed> &messages, bool withIds, const QString &raw = {})
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("messages"));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Listed &m = messages.at(i);
        w.writeStartElement(QStringLiteral("message"));
        if (withIds)
            w.writeTextElement(QStringLiteral("id"), m.id);
        w.writeTextElement(QStringLiteral("gsmno"), m.gsmno);
        w.writeTextElement(QStringLiteral("msgbody"), i == 1 && !raw.isEmpty() ? QStringLiteral("@RAW@") : m.text);
        if (m.date.isValid()) // a service that writes no date
            w.writeTextElement(QStringLiteral("date"), m.date.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        w.writeEndElement();
    }
    w.writeEndElement();
    return out.replace(QLatin1String("@RAW@"), raw);
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// While it lives, no file of this process can grow past `bytes`: a full disk as
// the program meets it, for data.mdb (and its WAL) and the spool alike.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails (EFBIG) instead of ending the process
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{bytes, m_old.rlim_max};
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    bool set() const { return m_set; }
    void lift()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_old);
        m_set = false;
    }

private:
    rlimit m_old{};
    bool m_set = false;
};
} // namespace

// What the inbound poll does when the service, the clocks or the disk let it down:
// every message the service read out is stored once, one bad message costs only
// itself, and each trouble is said once.
class TestInboundRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lostPollWhateverTheClocks_data();
    void lostPollWhateverTheClocks();
    void badMessageCostsOnlyItself_data();
    void badMessageCostsOnlyItself();
    void unreadableReadListEndsAfterAFewTries();
    void unreadableSpoolIsMovedAside_data();
    void unreadableSpoolIsMovedAside();
    void stateKeptWhenItsNextWriteFails();
    void spoolThatIsNoFileIsMovedAside_data();
    void spoolThatIsNoFileIsMovedAside();
    void spoolThatCannotBeReadNowWaits();
    void aRecoveredListAndThePollBothSpooledAreBothStored();
    void fullDiskDuringAPollLosesNothing();
    void newAccountsReadListIsHistory_data();
    void newAccountsReadListIsHistory();
    void idlePollsLeaveTheMarksAlone();
    void marksOfTheVersionBeforeAreReadOnce_data();
    void marksOfTheVersionBeforeAreReadOnce();
    void marksThatAreNoFileAreSaid_data();
    void marksThatAreNoFileAreSaid();
    void undatedIdentitiesCountOnceEach_data();
    void undatedIdentitiesCountOnceEach();

private:
    void poll() { InboundPoll(*m_rig->context, Db::DbConnection()).run(); }
    QString marks() const { return m_rig->files.inboundPollMarks(); }
    void inbound(const QString &kind, const QString &param, int status = 200, int times = 1)
    {
        m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, kind, param, status, times});
    }
    QStringList inbox()
    {
        QStringList out;
        for (const Sql::Row &r : m_rig->rows(QStringLiteral("SELECT gsmno, msg FROM int_msgbox ORDER BY id")))
            out << r.value(0).toString() + QLatin1Char('|') + r.value(1).toString();
        return out;
    }
    QStringList lists() const
    {
        QStringList out;
        for (const auto &e : m_rig->sim.log()) {
            if (e.service == QLatin1String("inbound"))
                out << e.parsed.value(QStringLiteral("list")).toString();
        }
        return out;
    }

    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestInboundRecovery::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    QVERIFY(m_rig->useInboundAccount());
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    // An account this PC has polled before (what it had read before is known: nothing
    // here), so each test's requests start with its own polls.
    poll();
    QCOMPARE(lists(), QStringList({"REC READ", "REC UNREAD"}));
    m_rig->sim.clearLog();
}

void TestInboundRecovery::cleanup()
{
    m_rig.reset();
}

void TestInboundRecovery::lostPollWhateverTheClocks_data()
{
    QTest::addColumn<int>("pcAhead");        // the PC's clock less the service's, in seconds
    QTest::addColumn<bool>("clockPutRight"); // the PC's clock is put right during the outage
    QTest::addColumn<bool>("withIds");
    for (const bool ids : {true, false}) {
        const char *suffix = ids ? "" : "-noIds";
        QTest::addRow("sameClock%s", suffix) << 0 << false << ids;
        QTest::addRow("hourAhead%s", suffix) << 3600 << false << ids;
        QTest::addRow("hourBehind%s", suffix) << -3600 << false << ids;
        QTest::addRow("dayAhead%s", suffix) << 86400 << false << ids;
        QTest::addRow("dayBehind%s", suffix) << -86400 << false << ids;
        QTest::addRow("hourAheadPutRight%s", suffix) << 3600 << true << ids;
        QTest::addRow("dayBehindPutRight%s", suffix) << -86400 << true << ids;
    }
}

// The service reads out a list whose reply never arrives and is down for a while;
// when it answers again, its read list holds what was lost: stored once, whatever
// the PC's clock said then or says now.
void TestInboundRecovery::lostPollWhateverTheClocks()
{
    QFETCH(int, pcAhead);
    QFETCH(bool, clockPutRight);
    QFETCH(bool, withIds);
    const QDateTime service0(QDate(2026, 3, 2), QTime(9, 0));
    m_rig->clock.set(service0.addSecs(pcAhead));
    m_rig->sim.followClock([this, pcAhead] { return m_rig->clock.now().addSecs(-pcAhead); });
    const Listed a{QStringLiteral("11"), QStringLiteral("905321111111"), QStringLiteral("bir"), service0};
    inbound(QStringLiteral("reply"), listOf({a}, withIds));
    poll();
    QCOMPARE(inbox(), QStringList{"905321111111|bir"});

    // Ten minutes on: the list is read out, its reply lost; "REC READ" answers 503.
    m_rig->clock.advanceSecs(600);
    const Listed b{QStringLiteral("12"), QStringLiteral("905322222222"), QStringLiteral("iki"), service0.addSecs(540)};
    const Listed c{QStringLiteral("13"), QStringLiteral("905323333333"), QStringLiteral("üç"), service0.addSecs(560)};
    inbound(QStringLiteral("drop"), QString());
    inbound(QStringLiteral("reply"), QStringLiteral("Service Unavailable"), 503);
    poll();
    QCOMPARE(inbox().size(), 1);

    if (clockPutRight) {
        m_rig->clock.advanceSecs(-pcAhead);
        m_rig->sim.followClock([this] { return m_rig->clock.now(); });
    }
    m_rig->clock.advanceSecs(10);
    // The read list is asked first, before a new unread list is stored.
    inbound(QStringLiteral("reply"), listOf({a, b, c}, withIds));
    inbound(QStringLiteral("reply"), QStringLiteral("ok 08"));
    poll();
    QCOMPARE(inbox(), QStringList({"905321111111|bir", "905322222222|iki", "905323333333|üç"}));

    // Settled: the next poll asks for the unread ones only, and nothing is stored twice.
    poll();
    QCOMPARE(lists(), QStringList({"REC UNREAD", "REC UNREAD", "REC READ", "REC READ", "REC UNREAD", "REC UNREAD"}));
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Teşekkürler"},
                                               {"5322222222", "Teşekkürler"},
                                               {"5323333333", "Teşekkürler"}}));
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

void TestInboundRecovery::badMessageCostsOnlyItself_data()
{
    QTest::addColumn<QString>("raw");     // the middle message's text as the service wrote it
    QTest::addColumn<QString>("stored");  // how it is stored; empty: it is kept aside
    const QString fffd(QChar(0xFFFD));
    // ESC is common in GSM 7-bit text.
    QTest::newRow("controlCharacters") << QStringLiteral("a\u0001b\u001Bc") << "a" + fffd + "b" + fffd + "c";
    QTest::newRow("controlReference") << QStringLiteral("a&#27;b") << "a" + fffd + "b";
    QTest::newRow("bareAmpersand") << QStringLiteral("Tom & Jerry") << QString();
    QTest::newRow("brokenTag") << QStringLiteral("1 < 2 <b") << QString();
}

// A list with one message that breaks XML: the others are stored; a message that
// still cannot be read is kept as it came and said once, also when a recovery
// lists it again.
void TestInboundRecovery::badMessageCostsOnlyItself()
{
    QFETCH(QString, raw);
    QFETCH(QString, stored);
    const QDateTime at = m_rig->clock.now();
    const QList<Listed> three{{QStringLiteral("1"), QStringLiteral("905321111111"), QStringLiteral("bir"), at},
                              {QStringLiteral("2"), QStringLiteral("905322222222"), QString(), at},
                              {QStringLiteral("3"), QStringLiteral("905323333333"), QStringLiteral("üç"), at}};
    const QString list = listOf(three, true, raw);
    inbound(QStringLiteral("reply"), list);
    poll();
    QStringList expected{"905321111111|bir"};
    if (!stored.isEmpty())
        expected << "905322222222|" + stored;
    expected << "905323333333|üç";
    QCOMPARE(inbox(), expected);
    const QStringList kept = filesIn(m_rig->db.folder(), QStringLiteral("pellora-okunamayan-*"));
    QCOMPARE(kept.size(), stored.isEmpty() ? 1 : 0);
    QCOMPARE(m_rig->prompt.shown.size(), stored.isEmpty() ? 1 : 0);
    if (stored.isEmpty()) {
        QFile file(QDir(m_rig->db.folder()).filePath(kept.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        QVERIFY2(content.contains(raw) && content.contains(QLatin1String("905322222222"))
                     && !content.contains(QLatin1String("905321111111")),
                 qPrintable(content));
        QVERIFY2(m_rig->prompt.shown.first().text.contains(kept.first()), qPrintable(m_rig->prompt.shown.first().text));
    }
    // A lost poll later: the read list holds the same three; nothing is stored or said again.
    m_rig->clock.advanceSecs(60);
    inbound(QStringLiteral("drop"), QString());
    inbound(QStringLiteral("reply"), list);
    poll();
    poll();
    QCOMPARE(inbox(), expected);
    QCOMPARE(filesIn(m_rig->db.folder(), QStringLiteral("pellora-okunamayan-*")).size(), stored.isEmpty() ? 1 : 0);
    QCOMPARE(m_rig->prompt.shown.size(), stored.isEmpty() ? 1 : 0);
    QCOMPARE(lists(), QStringList({"REC UNREAD", "REC UNREAD", "REC READ", "REC UNREAD"}));
}

// A read list that comes but can never be read: the recovery ends after a few
// tries with one notice and the reply kept; no "REC READ" follows every poll.
void TestInboundRecovery::unreadableReadListEndsAfterAFewTries()
{
    const QString broken = QStringLiteral("<messages><message><gsmno>905321111111</gsmno><msgbody>a");
    inbound(QStringLiteral("drop"), QString());
    inbound(QStringLiteral("reply"), broken, 200, 0); // every reply from now on
    for (int i = 0; i < InboundRecovery::RecoveryTries + 3; ++i) {
        poll();
        m_rig->clock.advanceSecs(10);
    }
    QCOMPARE(lists().count(QStringLiteral("REC READ")), InboundRecovery::RecoveryTries);
    QCOMPARE(lists().size(), 2 * InboundRecovery::RecoveryTries + 3);
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(QStringLiteral("%1 denemede").arg(InboundRecovery::RecoveryTries)),
             qPrintable(m_rig->prompt.shown.first().text));
    QCOMPARE(filesIn(m_rig->db.folder(), QStringLiteral("pellora-okunamayan-*")).size(), 1);

    // The service mends: a whole poll, and the next lost one is recovered again.
    m_rig->sim.clearSwitches();
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("geldi"));
    poll();
    QCOMPARE(inbox(), QStringList{"905329998877|geldi"});
    const int before = lists().size();
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998878"), QStringLiteral("kayıp"));
    inbound(QStringLiteral("drop"), QString());
    poll();
    QCOMPARE(lists().mid(before), QStringList({"REC UNREAD", "REC READ"}));
    QCOMPARE(inbox(), QStringList({"905329998877|geldi", "905329998878|kayıp"}));
    QCOMPARE(m_rig->prompt.shown.size(), 1);
}

void TestInboundRecovery::unreadableSpoolIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // What an older version left when the disk was full.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut") << QByteArray("[{\"account\":\"gelen\",\"gsmno\":\"9053");
    QTest::newRow("notAList") << QByteArray("{\"account\":\"gelen\"}");
}

void TestInboundRecovery::unreadableSpoolIsMovedAside()
{
    QFETCH(QByteArray, content);
    const QString spool = m_rig->files.inboundSpool();
    {
        QFile file(spool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905321111111"), QStringLiteral("bir"));
    for (int i = 0; i < 3; ++i)
        poll();
    // Polling goes on; the file is kept aside as it was, and said once.
    QCOMPARE(inbox(), QStringList{"905321111111|bir"});
    QVERIFY(!QFile::exists(spool));
    const QStringList aside = filesIn(m_rig->db.folder(), QStringLiteral("pellora-inbound.spool.okunamayan-*"));
    QCOMPARE(aside.size(), 1);
    QFile kept(QDir(m_rig->db.folder()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(aside.first()), qPrintable(m_rig->prompt.shown.first().text));
}

// A poll lost with two messages; then every write of the poll record fails (a
// full disk; a kill between its statements does the same) while the service is
// still gone. The record of the lost poll stays, so the next run reads them back.
void TestInboundRecovery::stateKeptWhenItsNextWriteFails()
{
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905321111111"), QStringLiteral("bir"));
    poll();
    QCOMPARE(inbox(), QStringList{"905321111111|bir"});
    inbound(QStringLiteral("drop"), {}, 200, 0);
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905322222222"), QStringLiteral("iki"));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905323333333"), QStringLiteral("üç"));
    poll();
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON PelloraJournal "
                                         "WHEN NEW.kind = 'inbound-state' BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    poll();
    QVERIFY(Sql::exec(db, QStringLiteral("DROP TRIGGER full_disk")));
    m_rig->sim.clearSwitches();
    poll();
    QCOMPARE(inbox(), QStringList({"905321111111|bir", "905322222222|iki", "905323333333|üç"}));
}

void TestInboundRecovery::spoolThatIsNoFileIsMovedAside_data()
{
    QTest::addColumn<bool>("pipe"); // else a folder
    QTest::newRow("pipe") << true;
    QTest::newRow("folder") << false;
}

// A named pipe (or a folder) where the spool belongs: never opened, so the tick
// does not wait for a writer that never comes; moved aside, and polling goes on.
void TestInboundRecovery::spoolThatIsNoFileIsMovedAside()
{
    QFETCH(bool, pipe);
    const QString spool = m_rig->files.inboundSpool();
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(spool).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(spool));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905321111111"), QStringLiteral("bir"));
    poll();
    poll();
    QCOMPARE(inbox(), QStringList{"905321111111|bir"});
    QVERIFY(!QFileInfo::exists(spool));
    const QStringList aside = QDir(m_rig->db.folder())
                                  .entryList({QStringLiteral("pellora-inbound.spool.okunamayan-*")},
                                             QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(aside.size(), 1);
    const QFileInfo kept(QDir(m_rig->db.folder()).filePath(aside.first()));
    QCOMPARE(kept.isDir(), !pipe);
    QCOMPARE(kept.isFile(), false);
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(aside.first()), qPrintable(m_rig->prompt.shown.first().text));
}

// A spool whose read fails now (a disk error; /proc/self/mem reads as one for
// root too) holds messages the service will never list again: it is neither
// moved aside nor taken as empty, and the service is not asked (what comes waits
// there, unread) until it reads; then its messages are stored, and the rest.
void TestInboundRecovery::spoolThatCannotBeReadNowWaits()
{
    const QString spool = m_rig->files.inboundSpool();
    QVERIFY(InboundSpool(spool).write({{InboundUser, QStringLiteral("7001"), QStringLiteral("905321111111"),
                                        QStringLiteral("bekleyen"), m_rig->clock.now(), QString(), true}}));
    const QString real = spool + QStringLiteral(".test-real");
    QVERIFY(QFile::rename(spool, real));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), spool));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905322222222"), QStringLiteral("yeni"));
    poll();
    poll();
    QCOMPARE(lists(), QStringList());
    QVERIFY(QFileInfo(spool).isSymLink());
    QCOMPARE(filesIn(m_rig->db.folder(), QStringLiteral("pellora-inbound.spool.okunamayan-*")).size(), 0);
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(spool)
                 && m_rig->prompt.shown.first().text.contains(QStringLiteral("disk hatası")),
             qPrintable(m_rig->prompt.shown.first().text));

    QVERIFY(QFile::remove(spool));
    QVERIFY(QFile::rename(real, spool));
    poll();
    QCOMPARE(inbox(), QStringList({"905321111111|bekleyen", "905322222222|yeni"}));
    QVERIFY(!QFileInfo::exists(spool));
}

// A lost poll is read back at a tick whose store fails (a full disk, a lock
// past its patience): what the read list brought waits in the spool. The same
// tick's poll, failing too, adds to the spool, never writes over it; once the
// store takes writes again, both are stored.
void TestInboundRecovery::aRecoveredListAndThePollBothSpooledAreBothStored()
{
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905321111111"), QStringLiteral("kayıp"));
    inbound(QStringLiteral("drop"), QString(), 200, 2); // the poll and its read-back both lost
    poll();
    QCOMPARE(inbox(), QStringList());
    m_rig->sim.clearSwitches();
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON int_msgbox "
                                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905322222222"), QStringLiteral("yeni"));
    poll();
    QVERIFY(InboundSpool(m_rig->files.inboundSpool()).exists());
    QVERIFY(Sql::exec(db, QStringLiteral("DROP TRIGGER full_disk")));
    poll();
    QCOMPARE(inbox(), QStringList({"905321111111|kayıp", "905322222222|yeni"}));
}

// The disk fills while a poll's reply is on its way: neither the store nor the
// spool can be written (and no empty spool is left). Once space is back, every
// message is stored and answered once; the trouble was said once.
void TestInboundRecovery::fullDiskDuringAPollLosesNothing()
{
    const QString long1000 = QString(1000, QLatin1Char('x'));
    for (int i = 0; i < 20; ++i)
        m_rig->sim.queueInbound(InboundUser, QStringLiteral("9053212345%1").arg(i, 2, 10, QLatin1Char('0')),
                                long1000 + QString::number(i));
    // The write-ahead log starts empty, so the first write past the limit fails.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    std::unique_ptr<FileSizeLimit> full;
    inbound(QStringLiteral("delay"), QStringLiteral("300"));
    QTimer::singleShot(100, [&full] { full = std::make_unique<FileSizeLimit>(4096); });
    poll();
    QVERIFY(full && full->set());
    QVERIFY(inbox().isEmpty() || inbox().size() == 20); // one transaction: all or none
    const int storedWhileFull = inbox().size();
    QVERIFY(!QFile::exists(m_rig->files.inboundSpool()));
    QVERIFY(!QFile::exists(m_rig->files.inboundSpool() + QStringLiteral(".new")));
    // Still full: a few more polls say nothing new.
    poll();
    poll();
    const int saidWhileFull = m_rig->prompt.shown.size();
    full->lift();

    poll();
    poll();
    QCOMPARE(inbox().size(), 20);
    QCOMPARE(m_rig->sentSms().size(), 20);
    QSet<QString> numbers;
    for (const SentSms &s : m_rig->sentSms())
        numbers.insert(s.number);
    QCOMPARE(numbers.size(), 20); // nothing answered twice
    QCOMPARE(storedWhileFull, 0);
    QVERIFY2(saidWhileFull >= 1, "the full disk was not said");
    QCOMPARE(m_rig->prompt.shown.size(), saidWhileFull);
}

void TestInboundRecovery::newAccountsReadListIsHistory_data()
{
    QTest::addColumn<bool>("historyFailsFirst"); // the first "REC READ" of the new account answers 503
    QTest::newRow("readListAnswers") << false;
    QTest::newRow("readListFailsFirst") << true;
}

// The user enters another inbound account, one that read three messages before;
// the first poll of it loses its reply: what it had read is history, never stored
// or answered; what the lost poll read is. No unread list is asked before the
// account's read list has been.
void TestInboundRecovery::newAccountsReadListIsHistory()
{
    QFETCH(bool, historyFailsFirst);
    const QString other = QStringLiteral("ikinci");
    m_rig->sim.setInboundAccount(other, ServiceJobRig::InboundPassword);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET UserName = ?"), {other}));
    const QDateTime at = m_rig->clock.now();
    const QList<Listed> history{{QStringLiteral("1"), QStringLiteral("905321111111"), QStringLiteral("eski"), at.addMonths(-1)},
                                {QStringLiteral("2"), QStringLiteral("905322222222"), QStringLiteral("eski"), at.addMonths(-1)},
                                {QStringLiteral("3"), QStringLiteral("905321111111"), QStringLiteral("eski"), at.addMonths(-1)}};
    const Listed fresh{QStringLiteral("4"), QStringLiteral("905323333333"), QStringLiteral("yeni"), at};
    if (historyFailsFirst) {
        inbound(QStringLiteral("reply"), QStringLiteral("Service Unavailable"), 503);
        poll();
        QCOMPARE(lists(), QStringList{"REC READ"});
    }
    inbound(QStringLiteral("reply"), listOf(history, true));
    inbound(QStringLiteral("drop"), QString());
    inbound(QStringLiteral("reply"), listOf(history + QList<Listed>{fresh}, true));
    poll();
    poll();
    QCOMPARE(inbox(), QStringList{"905323333333|yeni"});
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5323333333", "Teşekkürler"}}));
    QStringList expected{"REC READ", "REC UNREAD", "REC READ", "REC UNREAD"};
    if (historyFailsFirst)
        expected.prepend(QStringLiteral("REC READ"));
    QCOMPARE(lists(), expected);
}

// The marks name the file as it is after each store; an idle poll writes nothing
// (no rename, no sync): 20 idle polls leave the file as it was, and a poll that
// stores raises the file's counter and the marks with it.
void TestInboundRecovery::idlePollsLeaveTheMarksAlone()
{
    QVERIFY(QFileInfo::exists(marks()));
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(marks()).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0ULL;
    };
    const qulonglong before = inode();
    const auto counter = [] { return DataFileIdentity::read(Db::DbConnection())->counter; };
    const qint64 counted = counter();
    for (int i = 0; i < 20; ++i)
        poll();
    QCOMPARE(inode(), before);
    QCOMPARE(counter(), counted);
    m_rig->sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("merhaba"));
    poll();
    QCOMPARE(inbox(), QStringList{"905321111111|merhaba"});
    QCOMPARE(counter(), counted + 1);
    // Written anew (a number the file system may give again is no sign of it):
    // the file as it is now, and no longer the state before the rise, which a
    // backup taken before this poll still has.
    QFile f(marks());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    QCOMPARE(o.value(QStringLiteral("file")).toString(), DataFileIdentity::read(Db::DbConnection())->ident);
    QCOMPARE(o.value(QStringLiteral("now")).toObject().value(QStringLiteral("counter")).toInteger(), counted + 1);
    QVERIFY(!o.contains(QStringLiteral("before")));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(marks()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestInboundRecovery::marksOfTheVersionBeforeAreReadOnce_data()
{
    QTest::addColumn<qint64>("marked"); // the account's number in the marks of the version before
    QTest::addColumn<bool>("restored");
    QTest::addRow("record level with its mark") << qint64(0) << false;
    QTest::addRow("record behind its mark (an older copy)") << qint64(1000000) << true;
}

// Marks of the version before hold a number per account: read once as they were
// meant (a record behind its number was restored), then written in this
// version's form, naming the file.
void TestInboundRecovery::marksOfTheVersionBeforeAreReadOnce()
{
    QFETCH(qint64, marked);
    QFETCH(bool, restored);
    {
        QFile f(marks());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{ServiceJobRig::InboundUser, marked}}).toJson(QJsonDocument::Compact));
    }
    m_rig->prompt.shown.clear();
    poll();
    poll();
    int said = 0;
    for (const auto &shown : m_rig->prompt.shown)
        said += shown.text.contains(QStringLiteral("daha eski bir kopyadan geri yüklenmiş")) ? 1 : 0;
    QCOMPARE(said, restored ? 1 : 0);
    QFile f(marks());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("file")).toString(),
             DataFileIdentity::read(Db::DbConnection())->ident);
}

void TestInboundRecovery::marksThatAreNoFileAreSaid_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addRow("folder") << false;
    QTest::addRow("pipe") << true;
}

// A folder or a pipe in place of the marks: said (once an hour), never waited on,
// and the messages are still stored and answered.
void TestInboundRecovery::marksThatAreNoFileAreSaid()
{
    QFETCH(bool, pipe);
    QVERIFY(QFile::remove(marks()));
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(marks()).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(marks()));
    m_rig->prompt.shown.clear();
    m_rig->sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("merhaba"));
    poll();
    poll();
    QCOMPARE(inbox(), QStringList{"905321111111|merhaba"});
    int said = 0;
    for (const auto &shown : m_rig->prompt.shown)
        said += shown.text.contains(QStringLiteral("gelen mesaj işaretleri okunamıyor")) ? 1 : 0;
    QCOMPARE(said, 1);
}

QTEST_GUILESS_MAIN(TestInboundRecovery)
#include "tst_inboundrecovery.moc"

void TestInboundRecovery::undatedIdentitiesCountOnceEach_data()
{
    QTest::addColumn<quint32>("seed");
    bool given = false;
    const quint32 seed = qEnvironmentVariable("UNDATED_IDENTITY_SEED").toUInt(&given);
    if (given) {
        QTest::addRow("seed %u", seed) << seed;
        return;
    }
    for (quint32 s = 0; s < 24; ++s)
        QTest::addRow("seed %u", s) << s;
}

// Seeded cases over: messages a version before dates stored under one id, sender
// and text (1 to 3 of them, twins), then polls whose lists hold them again with
// their own date, the same messages again, new ones under the same id, sender
// and text on other dates, or, from a service that writes no date, no date at
// all; each poll's reply lost or not (its messages then come by the read list,
// which holds all the account has read, the earlier ones too). Against what the
// messages are: each new one stored and answered once, an earlier one never
// again, and no more lost than one per undated identity, each said with its id,
// sender and date text. UNDATED_IDENTITY_SEED replays one case.
void TestInboundRecovery::undatedIdentitiesCountOnceEach()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    const bool dated = rng.bounded(4) != 0;
    const QDateTime base = m_rig->clock.now();
    struct Identity
    {
        QString id, gsmno, text;
        QList<QDateTime> earlier; // the messages the version before stored, by the service's date
        QList<QDateTime> listed;  // dates listed since, each once
        QSet<QDateTime> newOnes;  // those that are messages the version before never saw
        QSet<QDateTime> seen;     // dates given to the program by a list it read
    };
    QList<Identity> identities;
    const int kinds = 1 + int(rng.bounded(2));
    for (int j = 0; j < kinds; ++j) {
        Identity one{QString::number(7001 + j), QStringLiteral("90532777700%1").arg(j), QStringLiteral("aynı söz %1").arg(j),
                     {}, {}, {}};
        const int n = 1 + int(rng.bounded(3));
        for (int k = 0; k < n; ++k)
            one.earlier << base.addDays(-10 - k);
        identities << one;
        // What the version before left: its inbox rows, and the identity without a date, n of it.
        for (int k = 0; k < n; ++k)
            QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                              {DateTimeText(base.addDays(-10 - k)), one.gsmno, one.text}));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, ?)"),
                          {InboundUser, InboundKnown::undatedIdentity(one.id, one.gsmno, one.text), n}));
    }
    QList<Listed> everRead; // the read list: all the account has read, oldest first
    for (const Identity &one : std::as_const(identities)) {
        for (const QDateTime &d : one.earlier)
            everRead << Listed{one.id, one.gsmno, one.text, dated ? d : QDateTime()};
    }
    const int steps = 3 + int(rng.bounded(4));
    QString trace = QStringLiteral("seed %1 (UNDATED_IDENTITY_SEED=%1 replays it), %2:")
                        .arg(seed)
                        .arg(dated ? QStringLiteral("dated") : QStringLiteral("no dates"));
    for (const Identity &one : std::as_const(identities))
        trace += QStringLiteral(" %1×%2").arg(one.id).arg(one.earlier.size());
    for (int step = 0; step < steps; ++step) {
        m_rig->clock.advanceSecs(600);
        QList<Listed> list;
        const int size = 1 + int(rng.bounded(3));
        for (int i = 0; i < size; ++i) {
            Identity &one = identities[int(rng.bounded(identities.size()))];
            QDateTime date;
            const int kind = int(rng.bounded(3));
            if (!dated) {
                date = QDateTime(); // an earlier one again, or one since: no date tells them apart
            } else if (kind == 0) {
                date = one.earlier.at(int(rng.bounded(one.earlier.size()))); // an earlier one again
            } else if (kind == 1 && !one.listed.isEmpty()) {
                date = one.listed.at(int(rng.bounded(one.listed.size()))); // one since, again
            } else {
                date = m_rig->clock.now().addSecs(i); // a new one under the same id, sender and text
                one.newOnes.insert(date);
            }
            if (date.isValid() && !one.listed.contains(date)) {
                one.listed << date;
                everRead << Listed{one.id, one.gsmno, one.text, date};
            }
            list << Listed{one.id, one.gsmno, one.text, date};
        }
        const bool lost = rng.bounded(3) == 0;
        trace += QStringLiteral(" | %1%2").arg(lost ? QStringLiteral("lost ") : QString()).arg(size);
        for (const Listed &m : std::as_const(list))
            trace += QStringLiteral(" %1@%2").arg(m.id, m.date.isValid() ? m.date.toString(QStringLiteral("dd.HH:mm:ss")) : QStringLiteral("-"));
        if (lost) {
            m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
            m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, QStringLiteral("reply"),
                                  listOf(everRead, true), 200, 1});
        } else {
            m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("reply"),
                                  listOf(list, true), 200, 1});
        }
        for (const Listed &m : lost ? everRead : list) {
            for (Identity &one : identities) {
                if (one.id == m.id && m.date.isValid())
                    one.seen.insert(m.date);
            }
        }
        for (int tick = 0; tick < 4 && m_rig->sim.switchesLeft() > 0; ++tick) {
            poll();
            m_rig->clock.advanceSecs(60);
        }
        QVERIFY2(m_rig->sim.switchesLeft() == 0, qPrintable(trace));
    }
    // Settled: polls more store nothing, and answer what waits (a few each round).
    for (int tick = 0; tick < 3; ++tick) {
        m_rig->clock.advanceSecs(60);
        poll();
    }
    qInfo().noquote() << trace;

    // What was said: each message taken as an earlier one listed again, by its id, sender and date text.
    QHash<QString, int> said; // sender -> how many
    // Senders of a message listed again as unread with another date, taken as the
    // one stored (said once): one of the same sender and words under the same id in
    // the list right after it cannot be told from it.
    QSet<QString> doubted;
    for (const auto &shown : std::as_const(m_rig->prompt.shown)) {
        trace += QStringLiteral("\nsaid: ") + shown.text;
        if (shown.text.contains(QStringLiteral("başka bir tarihle")) || shown.text.contains(QStringLiteral("kez listelendi"))) {
            for (const Identity &one : std::as_const(identities)) {
                if (shown.text.contains(one.gsmno))
                    doubted.insert(one.gsmno);
            }
            continue;
        }
        if (!shown.text.contains(QStringLiteral("önceki sürümün tarihsiz kaydettiği")))
            continue;
        bool named = false;
        for (const Identity &one : std::as_const(identities)) {
            for (const QDateTime &d : one.seen) {
                if (shown.text == InboundKnown::takenUpText(InboundUser, {one.id, one.gsmno, one.text,
                                                                          d.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))})) {
                    named = true;
                    ++said[one.gsmno];
                }
            }
        }
        QVERIFY2(named, qPrintable(trace + QStringLiteral("\nsaid: ") + shown.text));
    }
    QMap<QString, int> answered;
    for (const SentSms &sms : m_rig->sentSms())
        ++answered[sms.number];
    for (const Identity &one : std::as_const(identities)) {
        const int n = int(one.earlier.size());
        const int rows = m_rig->rows(QStringLiteral("SELECT count(*) FROM int_msgbox WHERE gsmno = ? AND msg = ?"),
                                     {one.gsmno, one.text})
                             .first()
                             .first()
                             .toInt();
        const int stored = rows - n; // the earlier ones' rows stay as they were
        const int fresh = dated ? int(one.newOnes.size()) : 0;
        const QString where = trace + QStringLiteral("\n%1: %2 earlier, %3 new, %4 stored, %5 said, %6 seen")
                                          .arg(one.id)
                                          .arg(n)
                                          .arg(fresh)
                                          .arg(stored)
                                          .arg(said.value(one.gsmno))
                                          .arg(one.seen.size());
        // No earlier one again, no new one twice; none lost beyond one per undated identity, and that one said.
        QVERIFY2(stored <= fresh, qPrintable(where));
        QVERIFY2(doubted.contains(one.gsmno) || fresh - stored <= said.value(one.gsmno), qPrintable(where));
        QVERIFY2(said.value(one.gsmno) <= n, qPrintable(where));
        // Each undated identity counts for one date given, the first. A date is no part
        // of a message across lists: one a read list gives while as many of the message
        // are known is one of those (neither stored nor said), so no date given is
        // stored or said twice, and what is lost is said (above).
        if (dated) {
            QVERIFY2(said.value(one.gsmno) == std::min<qsizetype>(n, one.seen.size()), qPrintable(where));
            QVERIFY2(stored + said.value(one.gsmno) <= one.seen.size(), qPrintable(where));
        }
        // Each stored one answered, up to a number's replies a day (all of it is in one day).
        QCOMPARE(answered.value(one.gsmno.right(10)), std::min(stored, ServiceOptions::DefaultRepliesPerNumberPerDay));
    }
}
