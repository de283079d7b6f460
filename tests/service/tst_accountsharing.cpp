// Pellora's poll ticks in this process against the simulated service, on one run's
// schedule: when the read list is looked at for another PC's reads, what is done
// with what it finds, and what a lost poll on an account seen shared does.
#include "servicejobrig.h"

#include "core/db/sharedaccount.h"
#include "provider-sim/siminbound.h"
#include "service/accountsharing.h"
#include "service/inboundmarks.h"
#include "service/inboundpoll.h"
#include "support/inboundlist.h"
#include "support/inboundreadout.h"

#include <QTest>

class TestAccountSharing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readListIsLookedAtSeldom_data();
    void readListIsLookedAtSeldom();
    void anotherReaderIsSeenSaidAndNotAnswered();
    void quietChecksClearWhatIsSaid();
    void fileWithoutRecordsIsNoSecondPc();
    void readListsOtherFormIsNoSecondPc_data();
    void readListsOtherFormIsNoSecondPc();
    void unstoredReadsAreCountedOnce_data();
    void unstoredReadsAreCountedOnce();
    void restoreWithoutMarksIsNoSecondPc_data();
    void restoreWithoutMarksIsNoSecondPc();

private:
    // One tick of the run whose schedule is `schedule`.
    void poll(SharingSchedule &schedule)
    {
        InboundPoll poll(*m_rig->context, Db::DbConnection());
        poll.watchSharing(&schedule);
        poll.run();
    }
    // A poll of the run reads two messages dated `date`, and answers them.
    void pollTwo(const QString &date)
    {
        m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("reply"),
                              listOf({{QStringLiteral("71"), QStringLiteral("905321111111"), QStringLiteral("bir"), date},
                                      {QStringLiteral("72"), QStringLiteral("905322222222"), QStringLiteral("iki"), date}}),
                              200, 1});
        poll(m_run);
    }
    int readLists() const
    {
        int n = 0;
        for (const auto &e : m_rig->sim.log())
            n += e.service == QLatin1String("inbound") && e.parsed.value(QStringLiteral("list")).toString() == QLatin1String("REC READ");
        return n;
    }
    SharedAccount::State state() const
    {
        const auto s = SharedAccount::load(Db::DbConnection(), ServiceJobRig::InboundUser);
        return s.value_or(SharedAccount::State{});
    }
    QStringList said() const
    {
        QStringList out;
        for (const auto &p : m_rig->prompt.shown)
            out << p.text;
        return out;
    }
    int count(const QString &sql) const { return m_rig->rows(sql).first().first().toInt(); }

    std::unique_ptr<ServiceJobRig> m_rig;
    SharingSchedule m_run;
};

void TestAccountSharing::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    m_rig->sim.setLogLimit(100000); // every request of the longest case counted
    QVERIFY(m_rig->useInboundAccount());
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    // The run's first tick takes what the account had read as its history.
    m_run = {};
    poll(m_run);
    QCOMPARE(readLists(), 1);
    m_rig->sim.clearLog();
}

void TestAccountSharing::cleanup()
{
    m_rig.reset();
}

void TestAccountSharing::readListIsLookedAtSeldom_data()
{
    QTest::addColumn<QString>("kind"); // how the service answers "REC READ" from now on
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("status");
    QTest::addRow("whole") << QString() << QString() << 200;
    QTest::addRow("errorPage") << QStringLiteral("html500") << QString() << 500;
    QTest::addRow("unreadable") << QStringLiteral("reply") << QStringLiteral("<messages><message>") << 200;
    QTest::addRow("refused") << QStringLiteral("reply") << QStringLiteral("err 01") << 200;
}

// Once every CheckEveryPolls polls, whether the read list comes or not: one that
// never comes whole is not asked before every poll.
void TestAccountSharing::readListIsLookedAtSeldom()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(int, status);
    if (!kind.isEmpty())
        m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, kind, param, status, 0});
    const int ticks = 2 * AccountSharing::CheckEveryPolls;
    for (int t = 0; t < ticks; ++t)
        poll(m_run);
    QCOMPARE(readLists(), 2);
    QCOMPARE(m_rig->sim.log().size(), qsizetype(ticks + 2)); // every tick polled
    QVERIFY(!state().seen);
    // A new run looks at once.
    SharingSchedule next;
    poll(next);
    QCOMPARE(readLists(), 3);
}

// Another reader reads two messages out between two runs: the next run's first
// tick stores them unanswered, keeps and says the account shared; a lost poll's
// messages are then stored and said, not answered; the polls' own are answered.
void TestAccountSharing::anotherReaderIsSeenSaidAndNotAnswered()
{
    ServiceJobRig &r = *m_rig;
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("öteki bir"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905322222222"), QStringLiteral("öteki iki"));
    QVERIFY(readOutInbound(r.sim));
    poll(m_run); // not due in this run
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 0);
    SharingSchedule run;
    poll(run);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 2);
    QVERIFY(r.sentSms().isEmpty());
    const SharedAccount::State s = state();
    QVERIFY(s.seen && s.active);
    QCOMPARE(s.readElsewhere, qint64(2));
    QCOMPARE(s.firstSeen, r.clock.now().date());
    QCOMPARE(said().size(), 1);
    QVERIFY2(said().first().contains(QStringLiteral("okumadığı 2 mesaj var: hesabı başka bir bilgisayardaki Pellora da "
                                                     "okuyor")),
             qPrintable(said().join(u'\n')));

    // A poll of its own: answered.
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905323333333"), QStringLiteral("kendi"));
    poll(run);
    QCOMPARE(r.sentSms().size(), 1);
    // A lost poll: stored from the read list, said with its count, not answered.
    r.sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("html500"), {}, 500, 1});
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905324444444"), QStringLiteral("kayıp bir"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905325555555"), QStringLiteral("kayıp iki"));
    poll(run);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 5);
    QCOMPARE(r.sentSms().size(), 1);
    QVERIFY2(said().last().contains(QStringLiteral("kaybolan sorgusundan 2 mesaj geri alınıp kaydedildi, ancak "
                                                   "otomatik cevaplanmadı")),
             qPrintable(said().join(u'\n')));
    // Nothing of it waits for an answer.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = 'reply-due'")), 0);
}

// Checks that find nothing another PC read, QuietChecks in a row, clear what the
// strip says (said once); a lost poll's messages still go unanswered.
void TestAccountSharing::quietChecksClearWhatIsSaid()
{
    ServiceJobRig &r = *m_rig;
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("öteki"));
    QVERIFY(readOutInbound(r.sim));
    for (int run = 0; run <= SharedAccount::QuietChecks; ++run) {
        SharingSchedule fresh;
        poll(fresh);
        QVERIFY2(state().active == (run < SharedAccount::QuietChecks), qPrintable(QString::number(run)));
    }
    QVERIFY(state().seen);
    QCOMPARE(said().size(), 2);
    QVERIFY2(said().last().contains(QStringLiteral("son %1 denetimde").arg(SharedAccount::QuietChecks)),
             qPrintable(said().last()));
    r.sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("html500"), {}, 500, 1});
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905324444444"), QStringLiteral("kayıp"));
    poll(m_run);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 2);
    QVERIFY(r.sentSms().isEmpty());
}

// A file of the version that kept no records: its inbox rows count for what it
// read, and the read list is not asked. Its first look finds what that version read
// and the user deleted: stored, not answered, said; no second PC is taken for it.
void TestAccountSharing::fileWithoutRecordsIsNoSecondPc()
{
    ServiceJobRig &r = *m_rig;
    // What the account read then: two messages still in the inbox, one deleted since.
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("EVET"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905322222222"), QStringLiteral("HAYIR"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905323333333"), QStringLiteral("silinen"));
    QVERIFY(readOutInbound(r.sim));
    const QSqlDatabase db = Db::DbConnection();
    for (const char *table : {"PelloraJournal", "InboundKnown", "int_msgbox"})
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES ('2026-03-01 10:00:00', "
                                         "'905321111111', 'EVET'), ('2026-03-01 10:01:00', '905322222222', 'HAYIR')")));
    r.sim.clearLog();
    // Its first poll is a first poll's (the inbox rows taken over, no read list);
    // the run's next look (here the next run's first) is its baseline.
    SharingSchedule run;
    poll(run);
    QCOMPARE(readLists(), 0);
    QVERIFY(state().baseline);
    SharingSchedule later;
    poll(later);
    QCOMPARE(readLists(), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 3);
    QVERIFY(r.sentSms().isEmpty());
    QVERIFY2(!state().seen && !state().baseline, qPrintable(SharedAccount::stateText(state())));
    QVERIFY2(said().join(u'\n').contains(QStringLiteral("önceki sürümde okunmuş, veri dosyasında olmayan 1 mesajı")),
             qPrintable(said().join(u'\n')));
    // The next run's look finds nothing.
    SharingSchedule next;
    poll(next);
    QCOMPARE(readLists(), 2);
    QVERIFY(!state().seen);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 3);
}

void TestAccountSharing::readListsOtherFormIsNoSecondPc_data()
{
    QTest::addColumn<QString>("readDate"); // the date text the read list gives this PC's two messages
    QTest::addColumn<bool>("another");     // the read list also holds one another PC read
    const QString same = QStringLiteral("02.03.2026 09:00:00");
    QTest::addRow("sameForm") << same << false;
    QTest::addRow("restamped") << QStringLiteral("02.03.2026 09:05:17") << false;
    QTest::addRow("reformatted") << QStringLiteral("2026-03-02T09:00") << false;
    QTest::addRow("undated") << QString() << false;
    QTest::addRow("sameFormAndAnother") << same << true;
    QTest::addRow("restampedAndAnother") << QStringLiteral("02.03.2026 09:05:17") << true;
}

// A service that writes this PC's messages otherwise in its read list (the date
// re-stamped, reformatted or left out) makes nothing new: a message is its id,
// sender and text across lists. No second PC is taken for it and nothing is stored
// again; one that another PC read is seen and stored (unanswered), whatever the form.
void TestAccountSharing::readListsOtherFormIsNoSecondPc()
{
    QFETCH(QString, readDate);
    QFETCH(bool, another);
    ServiceJobRig &r = *m_rig;
    const QString polled = QStringLiteral("02.03.2026 09:00:00");
    pollTwo(polled);
    QCOMPARE(r.sentSms().size(), 2);
    QList<Listed> read{{QStringLiteral("71"), QStringLiteral("905321111111"), QStringLiteral("bir"), readDate},
                       {QStringLiteral("72"), QStringLiteral("905322222222"), QStringLiteral("iki"), readDate}};
    if (another)
        read.append({QStringLiteral("73"), QStringLiteral("905323333333"), QStringLiteral("üç"), readDate});
    r.sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, QStringLiteral("reply"), listOf(read), 200, 1});
    SharingSchedule run;
    poll(run);
    QCOMPARE(readLists(), 1);
    QCOMPARE(state().seen, another);
    QCOMPARE(state().readElsewhere, qint64(another ? 1 : 0));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), another ? 3 : 2);
    QCOMPARE(r.sentSms().size(), 2);
    if (another)
        QVERIFY2(said().last().contains(QStringLiteral("Bu mesajlar kaydedildi")), qPrintable(said().join(u'\n')));
}

void TestAccountSharing::unstoredReadsAreCountedOnce_data()
{
    QTest::addColumn<QString>("readDate"); // the date text the read list gives every message
    QTest::addRow("restamped") << QStringLiteral("02.03.2026 09:05:17");
    QTest::addRow("undated") << QString();
}

// What another PC read stays in the read list, written otherwise than this PC's
// polls wrote it: each later look lists it again. It is counted (and stored) once;
// looks that find nothing more are quiet, and QuietChecks of them clear what the
// strip says.
void TestAccountSharing::unstoredReadsAreCountedOnce()
{
    QFETCH(QString, readDate);
    ServiceJobRig &r = *m_rig;
    const QString polled = QStringLiteral("02.03.2026 09:00:00");
    pollTwo(polled);
    QCOMPARE(r.sentSms().size(), 2);
    const QList<Listed> read{{QStringLiteral("71"), QStringLiteral("905321111111"), QStringLiteral("bir"), readDate},
                             {QStringLiteral("72"), QStringLiteral("905322222222"), QStringLiteral("iki"), readDate},
                             {QStringLiteral("73"), QStringLiteral("905323333333"), QStringLiteral("üç"), readDate}};
    r.sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, QStringLiteral("reply"), listOf(read), 200, 0});
    for (int run = 0; run <= SharedAccount::QuietChecks; ++run) {
        SharingSchedule fresh;
        poll(fresh);
        QCOMPARE(readLists(), run + 1);
        const SharedAccount::State s = state();
        QVERIFY2(s.seen && s.readElsewhere == 1 && s.active == (run < SharedAccount::QuietChecks),
                 qPrintable(QStringLiteral("look %1: %2").arg(run).arg(SharedAccount::stateText(s))));
    }
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 3);
    QCOMPARE(r.sentSms().size(), 2);
    QVERIFY2(said().last().contains(QStringLiteral("son %1 denetimde").arg(SharedAccount::QuietChecks)),
             qPrintable(said().join(u'\n')));
    // What is left over hides nothing read elsewhere later.
    QList<Listed> more = read;
    more.append({QStringLiteral("74"), QStringLiteral("905324444444"), QStringLiteral("dört"), readDate});
    r.sim.clearSwitches();
    r.sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, QStringLiteral("reply"), listOf(more), 200, 0});
    SharingSchedule last;
    poll(last);
    QVERIFY2(state().active && state().readElsewhere == 2, qPrintable(SharedAccount::stateText(state())));
    QCOMPARE(r.sentSms().size(), 2);
}

void TestAccountSharing::restoreWithoutMarksIsNoSecondPc_data()
{
    QTest::addColumn<QString>("dgType"); // "0": nothing answered (no send tells the older file)
    QTest::addColumn<bool>("marksGone");  // the marks deleted (else made a folder: unreadable)
    QTest::addRow("unansweredMarksDeleted") << QStringLiteral("0") << true;
    QTest::addRow("unansweredMarksUnreadable") << QStringLiteral("0") << false;
    QTest::addRow("answeredMarksDeleted") << QStringLiteral("1") << true;
}

// A backup of data.mdb restored with the marks beside it lost: the messages this PC
// read since the backup are in the read list and not in the file. Nothing can tell
// them from another PC's reads, so they are stored (never answered), said, and no
// second PC is taken from them.
void TestAccountSharing::restoreWithoutMarksIsNoSecondPc()
{
    QFETCH(QString, dgType);
    QFETCH(bool, marksGone);
    ServiceJobRig &r = *m_rig;
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), dgType, QStringLiteral("Teşekkürler"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905321111111"), QStringLiteral("önce"));
    poll(m_run);
    const QDir home(r.db.folder());
    const QString backup = home.filePath(QStringLiteral("yedek.mdb"));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905322222222"), QStringLiteral("sonra"));
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905323333333"), QStringLiteral("sonra"));
    poll(m_run);
    const qsizetype answered = r.sentSms().size();
    QCOMPARE(answered, dgType == QLatin1String("1") ? 3 : 0);
    Db::CloseDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(home.filePath(QStringLiteral("data.mdb")) + suffix);
    QVERIFY(QFile::copy(backup, home.filePath(QStringLiteral("data.mdb"))));
    QFile::setPermissions(home.filePath(QStringLiteral("data.mdb")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Db::adoptReplacedFile();
    QVERIFY(Db::OpenDatabase());
    // Both copies of the marks: either alone still tells the older file.
    const QString marks = home.filePath(QStringLiteral("pellora-inbound.marks"));
    QVERIFY(QFile::remove(marks));
    QVERIFY(QFile::remove(InboundMarks::copyOf(marks)));
    if (!marksGone)
        QVERIFY(home.mkdir(QStringLiteral("pellora-inbound.marks")));
    // Two runs, each looking at the read list at its start.
    SharingSchedule run;
    for (int start = 0; start < 2; ++start) {
        run = {};
        poll(run);
        QVERIFY2(!state().seen, qPrintable(SharedAccount::stateText(state()) + QLatin1Char('\n') + said().join(u'\n')));
    }
    QVERIFY(!said().join(u'\n').contains(QStringLiteral("başka bir bilgisayardaki Pellora")));
    QCOMPARE(r.sentSms().size(), answered);
    // The two read since the backup are back in the file, said once.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM int_msgbox")), 3);
    QCOMPARE(said().filter(QStringLiteral("işaretleri kaybolduğu ya da okunamadığı")).size(), 1);
    QVERIFY2(said().join(u'\n').contains(QStringLiteral("okunmuş mesajlarından 2 tanesi veri dosyasında yok")),
             qPrintable(said().join(u'\n')));
    // A later look of the run sees another PC as ever.
    r.sim.queueInbound(ServiceJobRig::InboundUser, QStringLiteral("905324444444"), QStringLiteral("öteki"));
    QVERIFY(readOutInbound(r.sim));
    for (int t = 0; t < AccountSharing::CheckEveryPolls && !state().seen; ++t)
        poll(run);
    QVERIFY2(state().seen, qPrintable(SharedAccount::stateText(state())));
    QCOMPARE(r.sentSms().size(), answered);
}

QTEST_GUILESS_MAIN(TestAccountSharing)
#include "tst_accountsharing.moc"
