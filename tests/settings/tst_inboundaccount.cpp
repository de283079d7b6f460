/*
 * Exercises InboundAccountCheck::save, which sends a user name and password to the simulated
 * inbound service, shows one warning box, and writes the settings row and the password's secret
 * only when the outcome is Saved. Each test gets a fresh fixture: init stores the account old /
 * oldpass with the service off and sets two further columns directly, and cleanup removes the
 * inbound secret before finishing the fixture. In replies, each data row may force the simulator's
 * reply body and HTTP status. The test then checks the outcome, the box text, the single logged
 * request and what was stored. The other tests cover an unreachable service, empty boxes, keeping
 * the stored password, and moving an old clear-text password into the secret store.
 */
#include "settings/inboundaccountcheck.h"

#include "core/db/database.h"
#include "core/db/inboundsettings.h"
#include "core/db/sqlutil.h"
#include "shell/shellfixture.h"

#include <QTest>

using Outcome = InboundAccountCheck::Outcome;
using Switch = ProviderSimulator::Switch;

// The inbound tab's check and save against the simulated inbound service. The
// stored account at the start is old / oldpass with the service off.
class TestInboundAccount : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class; if the fixture cannot start, every test is abandoned.
    void initTestCase() { QVERIFY(f.start()); }
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void unreachableStoresNothing();
    void emptyBoxesSendNothing_data();
    void emptyBoxesSendNothing();
    void emptyPasswordBoxKeepsTheStoredOne();
    void clearTextPasswordOfAnOlderFileMovesToTheStore();

private:
    // Columns come back in table order: service flag, user name, password column, dgType,
    // Type1Msg.
    QStringList storedRow();
    void expectUnchanged();
    ShellFixture f;
};

void TestInboundAccount::init()
{
    QVERIFY(f.fresh());
    QVERIFY(InboundSettings::save(Db::DbConnection(), *f.secrets,
                                  {false, QStringLiteral("old"), QStringLiteral("oldpass")}));
    // These columns are not part of the inbound account, so later comparisons show that a save
    // leaves them as they were.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET dgType = '2', Type1Msg = 'yanıt'")));
}

void TestInboundAccount::cleanup()
{
    // Guards against a fixture whose secret store was never created.
    if (f.secrets)
        f.secrets->remove(SecretStore::inboundKey());
    f.finish();
}

QStringList TestInboundAccount::storedRow()
{
    return singleRowTexts(Db::DbConnection(), QStringLiteral("SELECT * FROM int_Settings"));
}

void TestInboundAccount::expectUnchanged()
{
    // The password column is null because the password lives in the secret store; the leading "0"
    // is the service being off.
    QCOMPARE(storedRow(), (QStringList{QStringLiteral("0"), QStringLiteral("old"), QString(), QStringLiteral("2"),
                                       QStringLiteral("yanıt")}));
    QCOMPARE(f.persistedSecret(SecretStore::inboundKey()), QStringLiteral("oldpass"));
}

void TestInboundAccount::replies_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reply"); // forced reply; null: the service's own
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("serviceOn");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("box");

    const QString saved = QStringLiteral("İşlem Başarı İle Kaydedildi");
    const QString refused = QStringLiteral("Hatalı Interaktif Kullanıcı Adı veya Parola");
    const QString failed = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
    const QString list = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><messages><message><id>7001</id>"
                                        "<gsmno>905321234567</gsmno><msgbody>BILGI Ahmet</msgbody></message></messages>");

    // The status column only matters when a reply is forced; the service-off row shows that the
    // check is still sent with the switch off.
    QTest::newRow("ok08-service-on") << "inbox" << "inbox123" << QString() << 200 << true << int(Outcome::Saved) << saved;
    QTest::newRow("ok08-service-off") << "inbox" << "inbox123" << QString() << 200 << false << int(Outcome::Saved) << saved;
    QTest::newRow("message-list") << "inbox" << "inbox123" << list << 200 << true << int(Outcome::Saved) << saved;
    QTest::newRow("wrong-password") << "inbox" << "nope" << QString() << 200 << true << int(Outcome::Refused) << refused;
    QTest::newRow("err") << "inbox" << "inbox123" << "err 01" << 200 << true << int(Outcome::Refused) << refused;
    // Mended: a refusal in capitals, an error page and an empty reply accept nothing.
    QTest::newRow("ERR") << "inbox" << "inbox123" << "ERR" << 200 << true << int(Outcome::Refused) << refused;
    // A 502 carrying an HTML page maps to Failed, not Refused, as do the other pages, the empty
    // body and the truncated list below.
    QTest::newRow("html502") << "inbox" << "inbox123" << "<HTML><BODY><H1>502 Bad Gateway</H1><BR></BODY></HTML>"
                             << 502 << true << int(Outcome::Failed) << failed;
    QTest::newRow("xhtml-page") << "inbox" << "inbox123" << "<html><body><p>Hata</p></body></html>" << 200 << true
                                << int(Outcome::Failed) << failed;
    QTest::newRow("empty") << "inbox" << "inbox123" << "" << 200 << true << int(Outcome::Failed) << failed;
    QTest::newRow("broken-list") << "inbox" << "inbox123" << "<messages><message><gsmno>9053" << 200 << true
                                 << int(Outcome::Failed) << failed;
    // Escaped by the writer: the service reads the name whole and accepts it.
    QTest::newRow("ampersand-user") << "o&<co" << "p'w\"&" << QString() << 200 << true << int(Outcome::Saved) << saved;
}

void TestInboundAccount::replies()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(bool, serviceOn);
    QFETCH(int, outcome);
    QFETCH(QString, box);
    // The account has markup characters, so the ampersand-user row is accepted only if the request
    // escapes them and the service reads them back whole.
    f.sim.setInboundAccount(QStringLiteral("o&<co"), QStringLiteral("p'w\"&"));
    // Only a null reply skips the switch; the "empty" row passes an empty but non-null string, so
    // it still forces an empty body.
    if (!reply.isNull()) {
        Switch s;
        s.service = QStringLiteral("inbound");
        s.kind = QStringLiteral("reply");
        s.param = reply;
        s.status = status;
        f.sim.addSwitch(s);
    }

    // The data table holds the outcome as int, so the enum is cast before comparing.
    QCOMPARE(int(InboundAccountCheck::save(f.ctx, user, password, serviceOn)), outcome);
    QCOMPARE(f.prompt.texts(), QStringList{box});
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));

    // One save must produce exactly one request to the service.
    QCOMPARE(f.sim.log().size(), 1);
    const auto entry = f.sim.log().first();
    QCOMPARE(entry.requestError, QString()); // well-formed, in the right order
    QCOMPARE(entry.parsed.value(QStringLiteral("userName")).toString(), user);
    QCOMPARE(entry.parsed.value(QStringLiteral("list")).toString(), QStringLiteral("REC READ"));
    // The logged body has the password masked, so the password must not appear in it, while the
    // parsed fields still carry the user name.
    QVERIFY(!entry.body.contains(password)); // masked in the log; sent in the body

    // Every outcome other than Saved must leave the row and the secret exactly as init stored
    // them.
    if (outcome != int(Outcome::Saved)) {
        expectUnchanged();
        return;
    }
    QCOMPARE(storedRow(), (QStringList{serviceOn ? QStringLiteral("1") : QStringLiteral("0"), user, QString(),
                                       QStringLiteral("2"), QStringLiteral("yanıt")}));
    // Pellora's way of reading it: its own store on the same folder.
    SecretStore pellora(f.db->folder());
    const auto account = InboundSettings::read(Db::DbConnection(), pellora);
    QVERIFY(account);
    QCOMPARE(account->password, password);
    QCOMPARE(account->userName, user);
    QCOMPARE(account->serviceOn, serviceOn);
}

void TestInboundAccount::unreachableStoresNothing()
{
    // Works on a copy so the fixture's own settings keep their URL; the context points at the copy
    // for this test only.
    ProviderSettings away = f.settings;
    away.inboundServiceUrl = ProviderSimulator::refusedUrl();
    f.ctx.provider = &away;
    QCOMPARE(int(InboundAccountCheck::save(f.ctx, QStringLiteral("inbox"), QStringLiteral("inbox123"), true)),
             int(Outcome::Failed));
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun")});
    expectUnchanged();
}

void TestInboundAccount::emptyBoxesSendNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("storedPassword");
    QTest::newRow("no-user") << "" << "x" << true;
    QTest::newRow("no-password-none-stored") << "inbox" << "" << false;
}

void TestInboundAccount::emptyBoxesSendNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, storedPassword);
    // With no stored secret, an empty password box has nothing to fall back on.
    if (!storedPassword)
        QVERIFY(f.secrets->remove(SecretStore::inboundKey()));
    QCOMPARE(int(InboundAccountCheck::save(f.ctx, user, password, true)), int(Outcome::Empty));
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Lütfen İnteraktif Kullanıcı Bilgilerinizi Giriniz")});
    // Empty input is rejected before any request reaches the simulator.
    QVERIFY(f.sim.log().isEmpty());
}

void TestInboundAccount::emptyPasswordBoxKeepsTheStoredOne()
{
    f.sim.setInboundAccount(QStringLiteral("old"), QStringLiteral("oldpass"));
    // A null password box falls back to the stored oldpass, which the simulator accepts; the
    // secret stays the same and only the service flag changes to "1".
    QCOMPARE(int(InboundAccountCheck::save(f.ctx, QStringLiteral("old"), QString(), true)), int(Outcome::Saved));
    QVERIFY(f.sim.log().first().passwordOk);
    QCOMPARE(f.persistedSecret(SecretStore::inboundKey()), QStringLiteral("oldpass"));
    QCOMPARE(storedRow().first(), QStringLiteral("1"));
}

void TestInboundAccount::clearTextPasswordOfAnOlderFileMovesToTheStore()
{
    // Writes a clear-text password into the row; the doubled quote is SQL escaping, so the stored
    // text is eski'parola.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET Password = 'eski''parola'")));
    // Reading moves the password into the secret store and clears the column, as the next three
    // checks show.
    const auto account = InboundSettings::read(Db::DbConnection(), *f.secrets);
    QVERIFY(account);
    QCOMPARE(account->password, QStringLiteral("eski'parola"));
    QCOMPARE(storedRow().at(2), QString());
    QCOMPARE(f.persistedSecret(SecretStore::inboundKey()), QStringLiteral("eski'parola"));
}

// Supplies main(); the moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestInboundAccount)
#include "tst_inboundaccount.moc"
