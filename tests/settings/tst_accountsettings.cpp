/*
 * Exercises AccountSettings::save against the ShellFixture's simulated gateway and configuration
 * service, starting each test from a stored demo / demo123 / DEMO01 login with remember set.
 * emptyBoxes checks that a blank user, password or company box is rejected with one message and no
 * request sent. gatewayReplies forces gateway answers through a simulator switch, or lets the real
 * account answer, and checks the outcome, the first message box and the sent user name. Refused
 * rows must leave the stored row, the persisted secret and the state untouched, while saves must
 * update all three. emptyPasswordBoxKeepsTheStoredOne shows that a blank password box falls back
 * to the stored password.
 */
#include "settings/accountsettings.h"

#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "shell/shellfixture.h"

#include <QTest>

using Outcome = AccountSettings::Outcome;
using Switch = ProviderSimulator::Switch;

// The account tab's save against the simulated gateway and configuration service.
// The stored login is demo / demo123 / DEMO01, remembered.
class TestAccountSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class, so a failed start fails every test function.
    void initTestCase() { QVERIFY(f.start()); }
    void init();
    void cleanup() { f.finish(); }

    void emptyBoxes_data();
    void emptyBoxes();
    void gatewayReplies_data();
    void gatewayReplies();
    void emptyPasswordBoxKeepsTheStoredOne();

private:
    void gatewayReply(const QString &text);
    QStringList storedRow();
    ShellFixture f;
};

// Runs before every data row, so each row sees the same stored login. An empty string from
// LoadClientConfig is what counts as a successful load, and the last compare proves the stored
// password reached the state that save reads.
void TestAccountSettings::init()
{
    QVERIFY(f.fresh());
    QVERIFY(SaveUserSettings(*f.secrets, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"),
                             QStringLiteral("1")));
    QVERIFY(LoadClientConfig(f.state, *f.secrets).isEmpty());
    QCOMPARE(f.state.VantrelPassword, QStringLiteral("demo123"));
}

// A null QString never gets here, because gatewayReplies uses null to mean that the real account
// answers.
void TestAccountSettings::gatewayReply(const QString &text)
{
    Switch s;
    s.service = QStringLiteral("gateway");
    s.action = 4;
    s.kind = QStringLiteral("reply");
    s.param = text;
    f.sim.addSwitch(s);
}

// The columns come back in the order username, password, company, saveset, name, which the index
// checks in gatewayReplies rely on.
QStringList TestAccountSettings::storedRow()
{
    return singleRowTexts(Db::DbConnection(),
                          QStringLiteral("SELECT username, password, company, saveset, name FROM clientconfig"));
}

// Each row blanks one box; the password row also clears the stored password, because save falls
// back to it.
void TestAccountSettings::emptyBoxes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("user") << "" << "demo123" << "DEMO01" << int(Outcome::EmptyUserName) << "Kullanıcı Adı Boş Geçilemez";
    QTest::newRow("password-none-stored") << "demo" << "" << "DEMO01" << int(Outcome::EmptyPassword)
                                          << "Parola Boş Geçilemez";
    QTest::newRow("company") << "demo" << "demo123" << "" << int(Outcome::EmptyCompany) << "Client Kodu Boş Geçilemez";
}

void TestAccountSettings::emptyBoxes()
{
    QFETCH(QString, user);
    QFETCH(QString, storedPassword);
    QFETCH(QString, company);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    f.state.VantrelPassword = storedPassword;
    // The password box is always null here, so only the row whose stored password is empty can
    // reach EmptyPassword; in the other rows demo123 fills the box.
    QCOMPARE(int(AccountSettings::save(f.ctx, user, QString(), company, true)), outcome);
    QCOMPARE(f.prompt.texts(), QStringList{text});
    // An empty simulator log proves that validation stops the save before any request.
    QVERIFY(f.sim.log().isEmpty()); // nothing sent
}

void TestAccountSettings::gatewayReplies_data()
{
    QTest::addColumn<QString>("reply");    // forced gateway reply; empty: the real account
    QTest::addColumn<QString>("password"); // as typed
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("firstBox");

    // Every refused row expects the same outcome and differs only in the first message box.
    const int refused = int(Outcome::Refused);
    const QString noNet = QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz");
    const QString proxy = QStringLiteral("SMS Merkezine İlgili Bilgiler Gönderilemiyor\r\n"
                                         "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız");
    const QString wrong = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
    const QString saved = QStringLiteral("İşlem Başarı İle Kaydedildi");
    const QString restart = saved + QStringLiteral("\r\nBayi Değişikliği Yaptınız. Textoria Programını Tekrar Başlatmanız Gerekli");
    const QString credit = QStringLiteral("1500\nDEMO\n");

    // The replies -1, an HTML page in either letter case, an empty reply and "02" all give the
    // no-connection text.
    QTest::newRow("minus1") << "-1" << "demo123" << "DEMO01" << true << refused << noNet;
    QTest::newRow("html") << "<HTML><BODY>proxy</BODY></HTML>" << "demo123" << "DEMO01" << true << refused << noNet;
    // Mended: a page in lower case, an empty reply and "02" carry no account information.
    QTest::newRow("html-lower") << "<html><body>proxy</body></html>" << "demo123" << "DEMO01" << true << refused << noNet;
    QTest::newRow("empty") << "" << "demo123" << "DEMO01" << true << refused << noNet;
    QTest::newRow("02") << "02" << "demo123" << "DEMO01" << true << refused << noNet;
    QTest::newRow("05") << "05" << "demo123" << "DEMO01" << true << refused << proxy;
    QTest::newRow("04") << "04" << "demo123" << "DEMO01" << true << refused << proxy;
    QTest::newRow("03") << "03" << "demo123" << "DEMO01" << true << refused << wrong;
    // A null reply means no forced answer, so the real account rejects the typed password "nope".
    QTest::newRow("wrong-password") << QString() << "nope" << "DEMO01" << true << refused << wrong;

    QTest::newRow("same-code-remembered") << QString() << "demo123" << "DEMO01" << true << int(Outcome::Saved) << saved;
    QTest::newRow("same-code-not-remembered") << QString() << "demo123" << "DEMO01" << false << int(Outcome::Saved)
                                              << saved;
    // A credit reply with a company code different from the stored one gives NewCompany and the
    // restart text.
    QTest::newRow("new-code") << credit << "yeni" << "İZMİR" << true << int(Outcome::NewCompany) << restart;
    QTest::newRow("new-code-not-remembered") << credit << "yeni" << "İZMİR" << false << int(Outcome::NewCompany)
                                             << restart;
    // Another letter case is another dealer: the branding of "demo01" is refused
    // by the service, and the restart still comes.
    QTest::newRow("code-case-only") << credit << "demo123" << "demo01" << true << int(Outcome::NewCompany)
                                    << "Textoria İçin Gerekli Ayarlar Okunamıyor. Lütfen sistem Yöneticinize Başvurun";
}

void TestAccountSettings::gatewayReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, password);
    QFETCH(QString, company);
    QFETCH(bool, remember);
    QFETCH(int, outcome);
    QFETCH(QString, firstBox);
    // isNull rather than isEmpty, so the "empty" row, whose reply is "", still forces an empty
    // answer.
    if (!reply.isNull())
        gatewayReply(reply);
    const QStringList before = storedRow();

    QCOMPARE(int(AccountSettings::save(f.ctx, QStringLiteral("demo"), password, company, remember)), outcome);
    QVERIFY(!f.prompt.shown.isEmpty());
    QCOMPARE(f.prompt.shown.first().text, firstBox);
    QCOMPARE(f.prompt.shown.first().title, QStringLiteral("Uyarı"));
    // The first logged request carries "demo-" plus the typed company, for example "demo-DEMO01",
    // even for refused rows.
    QCOMPARE(f.sim.log().first().parsed.value(QStringLiteral("userName")).toString(), QStringLiteral("demo-") + company);

        // After a refusal nothing stored may change: the row, the gateway secret, the company and
        // the restart flag keep their values from before the save.
        if (outcome == int(Outcome::Refused)) {
        QCOMPARE(storedRow(), before);
        QCOMPARE(f.persistedSecret(SecretStore::gatewayKey()), QStringLiteral("demo123"));
        QCOMPARE(f.state.VantrelCompany, QStringLiteral("DEMO01"));
        QVERIFY(!f.state.RestartPending);
        return;
    }
    const QStringList row = storedRow();
    // The password column is always stored empty, and saveset is "1" or "0" from remember.
    QCOMPARE(row.mid(0, 4), (QStringList{QStringLiteral("demo"), QString(), company,
                                         remember ? QStringLiteral("1") : QStringLiteral("0")}));
    // The secret is persisted only when remember is set; otherwise it is empty, while the
    // in-memory password still takes the typed value.
    QCOMPARE(f.persistedSecret(SecretStore::gatewayKey()), remember ? password : QString());
    QCOMPARE(f.state.VantrelPassword, password);
    QCOMPARE(f.state.VantrelCompany, company);
    const bool restart = outcome == int(Outcome::NewCompany);
    QCOMPARE(f.state.RestartPending, restart);
    // The configuration service is asked only when the company changed, which is exactly when a
    // restart is pending.
    const bool brandingAsked = std::any_of(f.sim.log().cbegin(), f.sim.log().cend(),
                                           [](const auto &e) { return e.service == QLatin1String("config"); });
    QCOMPARE(brandingAsked, restart);
    // Only the İZMİR rows get a client name from the configuration service; code-case-only has its
    // branding refused.
    if (company == QLatin1String("İZMİR")) {
        QCOMPARE(row.at(4), QStringLiteral("İzmir İletişim"));
        QCOMPARE(f.state.ClientName, QStringLiteral("İzmir İletişim"));
    }
    if (restart)
        QCOMPARE(f.prompt.last()->text, QStringLiteral("İşlem Başarı İle Kaydedildi\r\nBayi Değişikliği Yaptınız. "
                                                       "Textoria Programını Tekrar Başlatmanız Gerekli"));
    // No row, refused or saved, may leave a request error in the simulator.
    QCOMPARE(f.sim.requestErrorCount(), 0);
}

// The null password box uses the stored demo123, and passwordOk on the first logged request shows
// that the gateway accepted it.
void TestAccountSettings::emptyPasswordBoxKeepsTheStoredOne()
{
    QCOMPARE(int(AccountSettings::save(f.ctx, QStringLiteral("demo"), QString(), QStringLiteral("DEMO01"), true)),
             int(Outcome::Saved));
    QVERIFY(f.sim.log().first().passwordOk);
    QCOMPARE(f.persistedSecret(SecretStore::gatewayKey()), QStringLiteral("demo123"));
}

QTEST_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
