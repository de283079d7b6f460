#include "automation/agendastore.h"
#include "automation/automessagestore.h"
#include "automation/frmajandagir.h"
#include "core/appstate.h"
#include "service/agendareminders.h"
#include "service/automaticmessages.h"
#include "service/servicejobrig.h"
#include "support/contactseed.h"
#include "ui/appcontext.h"

#include <QTest>

#include <memory>

// What the automatic-message page stores is what Pellora's agenda and greetings
// jobs read: an appointment made in the page's dialog goes out once it falls due,
// and the greeting templates saved on the page reach the contacts they name.
class TestPagesAndJobs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appointmentGoesOutWhenItFallsDue();
    void savedGreetingsReachTheirContacts();

private:
    void runAgenda() { AgendaReminders(*m_rig->context, Db::DbConnection()).run(); }
    void runGreetings() { AutomaticMessages(*m_rig->context, Db::DbConnection()).run(); }

    std::unique_ptr<ServiceJobRig> m_rig; // data.mdb, simulator, fake clock, Pellora's job context
    AppState m_state;
    AppContext m_ctx; // the page's side, on the same clock and file
};

void TestPagesAndJobs::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    m_state = AppState{};
    m_ctx = AppContext{};
    m_ctx.state = &m_state;
    m_ctx.prompt = &m_rig->prompt;
    m_ctx.clock = &m_rig->clock;
}

void TestPagesAndJobs::cleanup()
{
    m_rig.reset();
}

void TestPagesAndJobs::appointmentGoesOutWhenItFallsDue()
{
    // A clock with a fraction of a second, as a real one has.
    m_rig->clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 400)));
    const QDateTime due = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 1));

    // "Yeni Randevu Oluştur", filled in for one second from now.
    frmAjandaGir dialog(m_ctx, {});
    dialog.form().Text1->setText(QStringLiteral("5321234567"));
    dialog.form().Text2->setText(QStringLiteral("Toplantı saat 10'da"));
    QCOMPARE(dialog.form().DTPicker1->date(), due.date());
    dialog.form().DTPicker2->setTime(due.time());
    dialog.onTamam();
    QVERIFY2(m_rig->prompt.shown.isEmpty(), qPrintable(m_rig->prompt.texts().join(QLatin1Char('|'))));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const AgendaStore store(Db::DbConnection());
    auto entries = store.day(due.date());
    QVERIFY(entries && entries->size() == 1);
    QCOMPARE(entries->first().moment, due);
    QCOMPARE(entries->first().status, QStringLiteral("0"));

    // Not yet due: the job sends nothing, also at the very second it is set for.
    runAgenda();
    m_rig->clock.set(due);
    runAgenda();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);

    m_rig->clock.advanceSecs(1);
    runAgenda();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Toplanti saat 10'da"}}));
    QVERIFY(m_rig->prompt.shown.isEmpty());

    // The page's day list sees the entry sent; it goes out once.
    entries = store.day(due.date());
    QVERIFY(entries && entries->size() == 1);
    QCOMPARE(entries->first().status, QStringLiteral("1"));
    m_rig->clock.advanceSecs(30);
    runAgenda();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
}

void TestPagesAndJobs::savedGreetingsReachTheirContacts()
{
    const QSqlDatabase db = Db::DbConnection();
    // A date-typed custom field, as the settings page defines it.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üyelik Tarihi', type = 'Tarih' "
                                         "WHERE name = 'cf03'")));
    ContactSeed::contact(db, {{"GsmNo", "5321111111"}, {"Ad", "Ayşe"}, {"DGun", "02031990"}});
    ContactSeed::contact(db, {{"GsmNo", "5322222222"}, {"Ad", "Mehmet"}, {"DGun", "03031990"}});
    ContactSeed::contact(db, {{"GsmNo", "5323333333"}, {"Ad", "İlker"}, {"cf03", "02032020"}});
    ContactSeed::contact(db, {{"GsmNo", "5324444444"}, {"Ad", "Nur"}, {"cf03", "01032020"}});

    // The page: the settings row, then a custom-date entry for the field the
    // dialog offers, its template written by "Tamam".
    const AutoMessageStore store(db);
    QVERIFY(store.loadOrCreate());
    AutoMessageSettings settings;
    settings.dgun = true;
    settings.dgunmsg = QStringLiteral("İyi ki doğdun [##Ad##]");
    settings.cust = true;
    QVERIFY(store.save(settings));
    const auto captions = store.dateFieldCaptions();
    QVERIFY(captions);
    QCOMPARE(*captions, QStringList{QStringLiteral("Üyelik Tarihi")});
    QCOMPARE(store.add(captions->first()), AutoMessageStore::AddResult::Added);
    QCOMPARE(store.updateMessage(captions->first(), QStringLiteral("Üyelik yıl dönümün kutlu olsun [##Ad##]")), 1);

    // Before ten nothing goes; the first run from ten on greets by name.
    m_rig->clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 59, 59)));
    runGreetings();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    m_rig->clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    runGreetings();
    QVERIFY2(m_rig->prompt.shown.isEmpty(), qPrintable(m_rig->prompt.texts().join(QLatin1Char('|'))));
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "İyi ki doğdun Ayşe"},
                                               {"5323333333", "Üyelik yıl dönümün kutlu olsun İlker"}}));
    // Once a day.
    m_rig->clock.set(QDateTime(QDate(2026, 3, 2), QTime(15, 0, 0)));
    runGreetings();
    QCOMPARE(m_rig->sentSms().size(), 2);
    // The page still reads back what it saved (the job switched nothing off).
    QCOMPARE(*store.loadOrCreate(), settings);
}

QTEST_MAIN(TestPagesAndJobs)
#include "tst_pagesandjobs.moc"
