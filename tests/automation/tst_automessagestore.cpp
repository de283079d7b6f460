/*
 * Tests the automatic-message store, the agenda store and Appointment::check. Each test gets a
 * TestDatabase created anew in init and dropped in cleanup, so it starts from the same tables.
 * Rows are read back with the Sql helpers on the connection the stores were given. Each test
 * therefore checks what was actually written, not only what the stores' own readers return.
 */
#include "automation/agendastore.h"
#include "automation/automessagestore.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QTest>

#include <memory>

// The stores behind the automatic-message page: what reaches data.mdb, as
// Pellora's jobs read it.
class TestAutoMessageStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); QVERIFY(m_db->isValid()); }
    void cleanup() { m_db.reset(); }

    void missingRowBecomesTheDefaultRow();
    void saveWritesFlagsAndTextsAsTyped();
    void saveOnAReadOnlyConnectionFails();
    void addComparesCaptionsThroughTrFold_data();
    void addComparesCaptionsThroughTrFold();
    void updateOfADeletedEntryTouchesNoRow();
    void dateFieldCaptionsInColumnOrder();
    void dayCoversMidnightToMidnight();
    void appointmentChecks_data();
    void appointmentChecks();

private:
    QSqlDatabase db() const { return Db::DbConnection(); }
    std::unique_ptr<TestDatabase> m_db;
};

void TestAutoMessageStore::missingRowBecomesTheDefaultRow()
{
    // Emptying the table forces loadOrCreate down its insert path.
    QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM OtoMsg")));
    AutoMessageStore store(db());
    bool inserted = false;
    const auto s = store.loadOrCreate(&inserted);
    QVERIFY(s);
    QVERIFY(inserted);
    QCOMPARE(*s, AutoMessageSettings{});
    const auto rows = Sql::rows(db(), QStringLiteral("SELECT * FROM OtoMsg"));
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    // Sql::rows gives every column as text, in the table's column order: the three flags read back
    // as "0" and the two messages as empty strings.
    QCOMPARE(rows->first(), (Sql::Row{QStringLiteral("0"), QString(), QStringLiteral("0"), QString(), QStringLiteral("0")}));
    // A second load finds it and inserts nothing.
    QVERIFY(store.loadOrCreate(&inserted));
    QVERIFY(!inserted);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM OtoMsg"))->toInt(), 1);
}

void TestAutoMessageStore::saveWritesFlagsAndTextsAsTyped()
{
    AutoMessageStore store(db());
    QVERIFY(store.loadOrCreate());
    // The texts hold a quote, Turkish dotted and dotless letters and a [##Ad##] placeholder, which
    // shows they are stored as given: no escaping, no case change, no substitution.
    const AutoMessageSettings s{true, QStringLiteral("İyi ki doğdun [##Ad##], O'Neil ailesi"), false,
                                QStringLiteral("Mutlu yıllar"), true};
    QVERIFY(store.save(s));
    const auto rows = Sql::rows(db(), QStringLiteral("SELECT * FROM OtoMsg"));
    QCOMPARE(rows->size(), 1);
    // The columns follow the settings' member order: flag, s.dgunmsg, flag, s.evyilmsg, flag.
    QCOMPARE(rows->first(), (Sql::Row{QStringLiteral("1"), s.dgunmsg, QStringLiteral("0"), s.evyilmsg, QStringLiteral("1")}));
    QCOMPARE(*store.loadOrCreate(), s);

    // Pellora deleted the row meanwhile: the save puts it back.
    QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM OtoMsg")));
    QVERIFY(store.save(s));
    QCOMPARE(*store.loadOrCreate(), s);
}

void TestAutoMessageStore::saveOnAReadOnlyConnectionFails()
{
    AutoMessageStore store(db());
    QVERIFY(store.loadOrCreate());
    // query_only makes this SQLite connection refuse every write, and the store writes through
    // this same connection, so save must fail and fill in its error text.
    QVERIFY(Sql::exec(db(), QStringLiteral("PRAGMA query_only = 1")));
    QString error;
    QVERIFY(!store.save({true, QStringLiteral("x"), true, QStringLiteral("y"), true}, &error));
    QVERIFY(!error.isEmpty());
}

void TestAutoMessageStore::addComparesCaptionsThroughTrFold_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("same") << "Doğum Tarihi" << "Doğum Tarihi" << true;
    // Turkish upper-casing, i to İ and ğ to Ğ, still counts as the same caption.
    QTest::newRow("upperTurkish") << "Doğum Tarihi" << "DOĞUM TARİHİ" << true;
    QTest::newRow("dotlessI") << "İşe Giriş" << "ise giris" << false; // ş and s stay different letters
    // Dotless ı folds together with plain I.
    QTest::newRow("iAndI") << "Kayıt Tarihi" << "KAYIT TARIHI" << true;
    // An apostrophe passes through the fold unchanged.
    QTest::newRow("apostrophe") << "Ayşe'nin Günü" << "AYŞE'NİN GÜNÜ" << true;
    QTest::newRow("other") << "Doğum Tarihi" << "Evlilik Tarihi" << false;
}

void TestAutoMessageStore::addComparesCaptionsThroughTrFold()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, duplicate);
    AutoMessageStore store(db());
    QString stored;
    // The first add of a caption always succeeds and returns it as stored.
    QCOMPARE(store.add(first, &stored), AutoMessageStore::AddResult::Added);
    QCOMPARE(stored, first);
    QCOMPARE(store.add(second, &stored),
             duplicate ? AutoMessageStore::AddResult::Exists : AutoMessageStore::AddResult::Added);
    // On a duplicate the store returns the caption already present rather than the one passed in,
    // and adds no row.
    QCOMPARE(stored, duplicate ? first : second);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM OtoMsgCustF"))->toInt(), duplicate ? 1 : 2);
    const auto g = store.greeting(first);
    QVERIFY(g);
    QCOMPARE(g->msg, QString()); // a new entry starts with an empty template
}

void TestAutoMessageStore::updateOfADeletedEntryTouchesNoRow()
{
    AutoMessageStore store(db());
    QCOMPARE(store.add(QStringLiteral("Doğum Tarihi")), AutoMessageStore::AddResult::Added);
    // updateMessage returns the number of rows it changed.
    QCOMPARE(store.updateMessage(QStringLiteral("Doğum Tarihi"), QStringLiteral("Kutlu olsun [##Ad##]")), 1);
    QCOMPARE(store.greeting(QStringLiteral("Doğum Tarihi"))->msg, QStringLiteral("Kutlu olsun [##Ad##]"));
    QVERIFY(store.remove(QStringLiteral("Doğum Tarihi")));
    // After remove the update finds nothing: it returns 0 and creates no row.
    QCOMPARE(store.updateMessage(QStringLiteral("Doğum Tarihi"), QStringLiteral("x")), 0);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM OtoMsgCustF"))->toInt(), 0);
}

void TestAutoMessageStore::dateFieldCaptionsInColumnOrder()
{
    // cf07 is set before cf02, yet cf02 comes first, so the order follows the columns and not the
    // updates; cf03, whose type is not Tarih, is left out.
    QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE CustomFields SET caption = 'Son Ödeme', type = 'Tarih' WHERE name = 'cf07'")));
    QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE CustomFields SET caption = 'Doğum Tarihi', type = 'Tarih' WHERE name = 'cf02'")));
    QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE CustomFields SET caption = 'Tutar', type = 'Sayı' WHERE name = 'cf03'")));
    QCOMPARE(*AutoMessageStore(db()).dateFieldCaptions(), (QStringList{QStringLiteral("Doğum Tarihi"), QStringLiteral("Son Ödeme")}));
}

void TestAutoMessageStore::dayCoversMidnightToMidnight()
{
    AgendaStore store(db());
    const QDate d(2008, 3, 15);
    // The five moments are the last second of the day before, midnight, one second past it, the
    // day's last second and the next midnight; only the middle three fall on the day.
    const QList<QDateTime> moments{QDateTime(d.addDays(-1), QTime(23, 59, 59)), QDateTime(d, QTime(0, 0, 0)),
                                   QDateTime(d, QTime(0, 0, 1)), QDateTime(d, QTime(23, 59, 59)),
                                   QDateTime(d.addDays(1), QTime(0, 0, 0))};
    QList<qint64> ids;
    for (const QDateTime &m : moments)
        ids << *store.add(m, QStringLiteral("5321234567"), QStringLiteral("x"));
    const auto day = store.day(d);
    QVERIFY(day);
    QList<qint64> listed;
    for (const AgendaEntry &e : *day)
        listed << e.id;
    // Entries come back in time order. The opening midnight belongs to the day and the closing
    // midnight does not.
    QCOMPARE(listed, (QList<qint64>{ids[1], ids[2], ids[3]}));
    QCOMPARE(day->first().moment, moments[1]);
    // The moment is stored as text in the form yyyy-MM-dd HH:mm:ss.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT msgdate FROM Ajanda WHERE id = ?"), {ids[1]})->toString(),
             QStringLiteral("2008-03-15 00:00:00"));
    // The next day starts with its own midnight.
    QCOMPARE(store.day(d.addDays(1))->first().id, ids[4]);
}

void TestAutoMessageStore::appointmentChecks_data()
{
    QTest::addColumn<QString>("gsmno");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("focus");
    const QString invalid = QStringLiteral("Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil");
    const int number = int(Appointment::Focus::Number), message = int(Appointment::Focus::Message),
              none = int(Appointment::Focus::None);
    // Both fields are empty here; the number is checked first and takes the focus.
    QTest::newRow("emptyNumber") << "" << "" << QTime(10, 0) << "GsmNo Alanı Boş Geçilemez" << number;
    // These rows show the number's rule: ten digits starting with 5. Nine or eleven digits,
    // letters or another first digit all give the same text, with the focus on the number.
    QTest::newRow("nineDigits") << "532123456" << "m" << QTime(15, 0) << invalid << number;
    QTest::newRow("letters") << "5abcdefghi" << "m" << QTime(15, 0) << invalid << number;
    QTest::newRow("notFive") << "4321234567" << "m" << QTime(15, 0) << invalid << number;
    QTest::newRow("eleven") << "53212345678" << "m" << QTime(15, 0) << invalid << number;
    QTest::newRow("emptyMessage") << "5321234567" << "" << QTime(10, 0) << "Mesaj Alanı Boş Geçilemez" << message;
    // now is 14:35:00.900, so a time one second earlier is past, while 14:35:00 itself passes even
    // though it is 900 ms behind now.
    QTest::newRow("secondBefore") << "5321234567" << "m" << QTime(14, 34, 59) << "Geçmiş Tarihli Randevu Giremezsiniz" << none;
    QTest::newRow("now") << "5321234567" << "m" << QTime(14, 35, 0) << "" << none;
    QTest::newRow("later") << "5321234567" << "m" << QTime(14, 35, 1) << "" << none;
}

void TestAutoMessageStore::appointmentChecks()
{
    QFETCH(QString, gsmno);
    QFETCH(QString, msg);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QFETCH(int, focus);
    const QDate d(2008, 3, 15);
    // Only the row's time changes; the date and now stay fixed, so every row is judged against
    // 14:35:00.900 on the same day.
    const QDateTime now(d, QTime(14, 35, 0, 900));
    const Appointment::Verdict v = Appointment::check(gsmno, msg, QDateTime(d, time), now);
    QCOMPARE(v.message, expected);
    QCOMPARE(int(v.focus), focus);
}

QTEST_GUILESS_MAIN(TestAutoMessageStore)
#include "tst_automessagestore.moc"
