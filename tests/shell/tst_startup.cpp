/*
 * Tests the start-up path and the login pieces around it against the provider simulator held by
 * ShellFixture: Startup::run with injected dependencies, LoginFlow::submit, SetSettings fetching
 * branding, VersionCheck::run and the frmFirstSettings dialog. Prompts and shell launches are
 * recorded by the fixture instead of being shown or run, so each test asserts on f.prompt.shown
 * and f.shell.calls. The simulator's log tells which services were asked. Its switches replace a
 * service's answer with a dropped connection, an HTML error page, an empty body or a given reply.
 * Every test starts from a fresh fixture with the login fields of the shared state cleared.
 */
#include "ui/appcontext.h"
#include "support/signwaits.h"
#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/net/gateway.h"
#include "core/net/httptransport.h"
#include "shell/logindialog.h"
#include "shell/loginflow.h"
#include "ui/brandingfetch.h"
#include "controls/tavxpbutton.h"
#include "ui/pagestates.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "provider-sim/providersimulator.h"
#include "core/platform/secretstore.h"
#include "core/platform/shell.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "shell/startup.h"
#include "shellfixture.h"
#include "support/simulatedprovider.h"
#include "support/testdatabase.h"
#include "shell/versioncheck.h"
#include "ui/waitbox.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using Switch = ProviderSimulator::Switch;

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startDecision_data();
    void startDecision();
    void emptyConfigurationAsksForLogin();
    void sendLeftInFlightIsSaidOnce();
    void secondInstance();
    void picturesFolder();
    void login_data();
    void login();
    void loginToUnverifiableProvider();
    void loginStoreFails_data();
    void loginStoreFails();
    void loginStoresAndFetchesBranding_data();
    void loginStoresAndFetchesBranding();
    void brandingMessages_data();
    void brandingMessages();
    void versionCheck_data();
    void versionCheck();
    void loginDialog();
    void loginDialogEnter_data();
    void loginDialogEnter();
    void loginDialogCancelsOnEsc_data();
    void loginDialogCancelsOnEsc();

private:
    // Stores the demo login with the given saveset value, which decides whether start-up treats
    // the login as remembered; a failed save fails the test.
    void storeLogin(const QString &saveset);
    int configRequests() const;
    void addSwitch(const QString &service, int action, const QString &kind, const QString &param = {});

    ShellFixture f;
};

void TestStartup::initTestCase()
{
    QVERIFY(f.start());
}

// The login, company and version fields are cleared so a value left by an earlier row cannot
// change the login, branding or version decision of the next one.
void TestStartup::init()
{
    QVERIFY(f.fresh());
    f.state.VantrelCompany.clear();
    f.state.VantrelUserName.clear();
    f.state.VantrelPassword.clear();
    f.state.ClientVersion.clear();
}

void TestStartup::cleanup()
{
    f.finish();
}

void TestStartup::storeLogin(const QString &saveset)
{
    QVERIFY(SaveUserSettings(*f.secrets, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"),
                             saveset));
}

int TestStartup::configRequests() const
{
    int n = 0;
    // The bool adds as 0 or 1, so n ends up as the number of requests made to the branding
    // service.
    for (const auto &e : f.sim.log())
        n += e.service == QLatin1String("config");
    return n;
}

// Every switch added here gets times = 0, and action is passed through unchanged; callers use 4
// with the gateway service and 0 or 3 with the config service.
void TestStartup::addSwitch(const QString &service, int action, const QString &kind, const QString &param)
{
    Switch s;
    s.service = service;
    s.action = action;
    s.kind = kind;
    s.param = param;
    s.times = 0;
    f.sim.addSwitch(s);
}

void TestStartup::startDecision_data()
{
    QTest::addColumn<QString>("saveset");
    QTest::addColumn<QString>("kind");  // simulator switch for the account request; "" = the real answer
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("dialog");

    // Each entry holds a row tag, the simulator switch kind, its parameter, and whether the login
    // dialog is expected when the login is remembered.
    const QList<std::tuple<const char *, const char *, const char *, bool>> replies{
        {"account", "", "", false}, {"refused", "drop", "", true},   {"01", "reply", "01", true},
        {"03", "reply", "03", true}, {"04", "reply", "04", false},  {"05", "reply", "05", false},
        {"html", "html500", "", true}, {"empty", "empty", "", true}, {"garbage", "reply", "xyz", false},
    };
    // There are three saveset values times nine replies, so 27 rows. Only "1" counts as
    // remembered, so for "0" and "" the dialog is expected whatever the account request answers.
    for (const char *saveset : {"1", "0", ""}) {
        for (const auto &[tag, kind, param, dialogWhenRemembered] : replies) {
            const bool remembered = QByteArray(saveset) == "1";
            QTest::addRow("saveset%s-%s", saveset, tag)
                << QString::fromLatin1(saveset) << QString::fromLatin1(kind) << QString::fromLatin1(param)
                << (remembered ? dialogWhenRemembered : true);
        }
    }
}

void TestStartup::startDecision()
{
    QFETCH(QString, saveset);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(bool, dialog);
    storeLogin(saveset);
    if (!kind.isEmpty())
        addSwitch(QStringLiteral("gateway"), 4, kind, param);

    QStringList order;
    Startup::Deps deps;
    deps.state = &f.state;
    deps.prompt = &f.prompt;
    deps.shell = &f.shell;
    deps.secrets = f.secrets.get();
    // The account lookup and the dialog append to order, which proves the lookup comes first. The
    // user argument is the stored name and company joined by a hyphen, so demo and DEMO01 become
    // "demo-DEMO01".
    deps.accountInfo = [&](const QString &u, const QString &p) {
        order << QStringLiteral("account:") + u;
        return Gateway(f.settings, f.buffers).getinfo(u, p);
    };
    // This records how many shell calls had happened when the dialog opened; 0 shows the helper
    // program is started only after the login step.
    deps.loginDialog = [&] {
        order << QStringLiteral("dialog:shell-calls=%1").arg(f.shell.calls.size());
        return true;
    };
    deps.pelloraProgram = QStringLiteral("/opt/textoria/pellora");
    deps.dataFolder = f.db->folder();
    Startup startup(deps);
    // Every row reaches the main window, because the injected dialog always accepts.
    QCOMPARE(startup.run(), Startup::Outcome::ShowMainWindow);

    QCOMPARE(order.first(), QStringLiteral("account:demo-DEMO01"));
    // Exactly two entries means the dialog was shown; one entry means the account answer alone let
    // start-up continue.
    QCOMPARE(order.size() == 2, dialog);
    if (dialog) // Pellora starts only after the login step
        QCOMPARE(order.last(), QStringLiteral("dialog:shell-calls=0"));
    // Whatever path was taken, the program at deps.pelloraProgram is launched exactly once and
    // with no arguments.
    QCOMPARE(f.shell.calls.size(), 1);
    QCOMPARE(f.shell.calls.first().target, QStringLiteral("/opt/textoria/pellora"));
    QVERIFY(f.shell.calls.first().arguments.isEmpty());
}

void TestStartup::sendLeftInFlightIsSaidOnce()
{
    // What a run killed while its package was on the way leaves behind.
    storeLogin(QStringLiteral("1"));
    QVERIFY(Db::OpenDatabase());
    // The fixed time must appear in the prompt as 02.03.2026 and stay in GidenMesaj as "2026-03-02
    // 14:05:07".
    const QDateTime when(QDate(2026, 3, 2), QTime(14, 5, 7));
    // The trace is begun for 20011 recipients and never settled, which leaves the same rows an
    // interrupted send would.
    QVERIFY(SendTrace(Db::DbConnection()).begin(QStringLiteral("Gruba SMS Gönder"), QStringLiteral("İlk Kayıt :Kampanya"),
                                                20011, when, true));
    // Each call builds fresh dependencies and runs the whole start-up with the remembered login,
    // so the second call behaves like the next program start.
    const auto start = [this] {
        Startup::Deps deps;
        deps.state = &f.state;
        deps.prompt = &f.prompt;
        deps.shell = &f.shell;
        deps.secrets = f.secrets.get();
        deps.accountInfo = [&](const QString &u, const QString &p) { return Gateway(f.settings, f.buffers).getinfo(u, p); };
        deps.loginDialog = [] { return true; };
        deps.dataFolder = f.db->folder();
        Startup startup(deps);
        QCOMPARE(startup.run(), Startup::Outcome::ShowMainWindow);
    };
    start();
    QCOMPARE(f.prompt.shown.size(), 1);
    const QString text = f.prompt.shown.first().text;
    QVERIFY2(text.contains(QStringLiteral("02.03.2026")) && text.contains(QStringLiteral("Gruba SMS Gönder"))
                 && text.contains(QStringLiteral("20011 alıcı"))
                 && text.endsWith(QStringLiteral("Tekrar göndermeden önce SMS Raporları sayfasından kontrol ediniz.")),
             qPrintable(text));
    QCOMPARE(f.prompt.shown.first().icon, Prompt::Icon::Warning);
    // Said once; the package stays listed on the report page, without a package number.
    start();
    QCOMPARE(f.prompt.shown.size(), 1);
    const auto log = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT msgid, msgtype, msgdate FROM GidenMesaj"));
    QVERIFY(log);
    QCOMPARE(*log, QList<Sql::Row>({{QString(), QStringLiteral("Gruba SMS Gönder"), QStringLiteral("2026-03-02 14:05:07")}}));
}

// No login is stored, so the account lookup gets empty name and company, joined as "-", and the
// dialog's refusal ends start-up as Cancelled.
void TestStartup::emptyConfigurationAsksForLogin()
{
    bool dialogShown = false;
    QString askedUser;
    // The positional order is state, prompt, shell, secrets, account lookup, login dialog, program
    // path and data folder.
    Startup::Deps deps{&f.state, &f.prompt, &f.shell, f.secrets.get(),
                       [&](const QString &u, const QString &p) {
                           askedUser = u;
                           return Gateway(f.settings, f.buffers).getinfo(u, p);
                       },
                       [&] {
                           dialogShown = true;
                           return false; // "Vazgeç"
                       },
                       QStringLiteral("pellora"), f.db->folder()};
    Startup startup(deps);
    QCOMPARE(startup.run(), Startup::Outcome::Cancelled);
    QVERIFY(dialogShown);
    QCOMPARE(askedUser, QStringLiteral("-"));
    QVERIFY(f.shell.calls.isEmpty()); // cancelled: Pellora is not started
    auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM clientconfig"));
    // Even a cancelled start leaves exactly one clientconfig row.
    QCOMPARE(rows->size(), 1);
}

// Both runs happen in the same process, and first stays alive during the second run, so the second
// finds an instance already running. Clearing the prompts in between makes the counts below belong
// to the second run only.
void TestStartup::secondInstance()
{
    storeLogin(QStringLiteral("1"));
    Startup::Deps deps{&f.state, &f.prompt, &f.shell, f.secrets.get(),
                       [&](const QString &u, const QString &p) { return Gateway(f.settings, f.buffers).getinfo(u, p); },
                       [] { return true; }, QStringLiteral("pellora"), f.db->folder()};
    Startup first(deps);
    QCOMPARE(first.run(), Startup::Outcome::ShowMainWindow);
    f.prompt.clear();
    Startup second(deps);
    QCOMPARE(second.run(), Startup::Outcome::AlreadyRunning);
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Program Zaten Çalışıyor."));
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(f.shell.calls.size(), 1); // only the first started Pellora
}

// The first call creates the pictures folder with its default picture; a folder that already
// exists is left alone even when it is empty.
void TestStartup::picturesFolder()
{
    const QDir data(f.db->folder());
    Startup::ensurePicturesFolder(f.db->folder());
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("pictures/nopicture.jpg"))));

    // An existing folder stays as it is, even without the picture.
    QVERIFY(QFile::remove(data.filePath(QStringLiteral("pictures/nopicture.jpg"))));
    Startup::ensurePicturesFolder(f.db->folder());
    QVERIFY(QDir(data.filePath(QStringLiteral("pictures"))).isEmpty());
}

void TestStartup::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");

    const QString connection = QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                              "İnternet Bağlantınız kapalı olabilir ya da bir güvenlik uygulaması "
                                              "internet bağlantınızı kontrol ediyor olabilir.");
    const QString proxy = QStringLiteral("Mesaj Merkezine İlgili Bilgiler Gönderilemiyor\r\n"
                                         "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız");
    const QString wrong = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
    const int info = int(Prompt::Icon::Information), crit = int(Prompt::Icon::Critical);
    const int refused = int(LoginFlow::Outcome::Refused);

    // The three empty-field rows are told apart before any request is sent. Fields are checked in
    // the order user, password, company, and each of these rows leaves only one field empty.
    QTest::newRow("empty-user") << "" << "p" << "X" << "" << "" << int(LoginFlow::Outcome::EmptyUserName)
                                << "Kullanıcı Adı Boş Geçilemez" << info;
    QTest::newRow("empty-password") << "u" << "" << "X" << "" << "" << int(LoginFlow::Outcome::EmptyPassword)
                                    << "Parola Boş Geçilemez" << info;
    QTest::newRow("empty-company") << "u" << "p" << "" << "" << "" << int(LoginFlow::Outcome::EmptyCompany)
                                   << "Client Kodu Boş Geçilemez" << info;
    QTest::newRow("refused-connection") << "demo" << "demo123" << "DEMO01" << "drop" << "" << refused << connection << crit;
    QTest::newRow("html-page") << "demo" << "demo123" << "DEMO01" << "html500" << "" << refused << connection << crit;
    QTest::newRow("html-lower-case") << "demo" << "demo123" << "DEMO01" << "html500lower" << "" << refused << connection << crit;
    QTest::newRow("empty-reply") << "demo" << "demo123" << "DEMO01" << "empty" << "" << refused << connection << crit;
    // As these rows expect, reply 02 gives the connection text while 04 and 05 give the proxy
    // text; dropped, HTML and empty answers also give the connection text.
    QTest::newRow("02") << "demo" << "demo123" << "DEMO01" << "reply" << "02" << refused << connection << crit;
    QTest::newRow("04") << "demo" << "demo123" << "DEMO01" << "reply" << "04" << refused << proxy << crit;
    QTest::newRow("05") << "demo" << "demo123" << "DEMO01" << "reply" << "05" << refused << proxy << crit;
    QTest::newRow("wrong-password") << "demo" << "yanlis" << "DEMO01" << "" << "" << refused << wrong << crit;
    QTest::newRow("locked-03") << "locked" << "locked123" << "DEMO01" << "" << "" << refused << wrong << crit;
    // Fields made only of spaces are not treated as empty, so the request goes out and is refused
    // as a wrong login.
    QTest::newRow("blank-counts-as-content") << " " << " " << " " << "" << "" << refused << wrong << crit;
}

void TestStartup::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, company);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(int, icon);
    if (!kind.isEmpty())
        addSwitch(QStringLiteral("gateway"), 4, kind, param);

    // remember is true, yet a refused login must still store nothing.
    QCOMPARE(int(LoginFlow::submit(f.ctx, user, password, company, true)), outcome);
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.last()->text, text);
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(int(f.prompt.last()->icon), icon);
    // Nothing is stored and no branding is fetched for a refused login.
    auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT username FROM clientconfig"));
    // Either clientconfig has no row, or its username is still empty.
    QVERIFY(rows->isEmpty() || rows->first().at(0).toString().isEmpty());
    QCOMPARE(configRequests(), 0);
}

void TestStartup::loginToUnverifiableProvider()
{
    // A provider whose certificate signs itself.
    TestCa maker;
    ProviderSimulator tls;
    QVERIFY(SimulatedProvider::startSelfSigned(tls, maker));
    f.useProvider(tls.baseUrl(), 2000);
    // The scope guard points the fixture back at the main simulator when the test leaves,
    // including an early return from a failed check.
    const auto back = qScopeGuard([this] { f.useProvider(f.sim.baseUrl(), 2000); });

    QCOMPARE(LoginFlow::submit(f.ctx, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"), true),
             LoginFlow::Outcome::Refused);
    QCOMPARE(f.prompt.shown.size(), 1);
    // The prompt text is the one HttpResult::certificateText builds for the provider's host, and
    // the next check confirms it names that host.
    QCOMPARE(f.prompt.last()->text, HttpResult::certificateText(tls.baseUrl().host()));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY(f.prompt.last()->text.contains(tls.baseUrl().host()));
    // Nothing reached the stand-in, and nothing was stored.
    QCOMPARE(tls.log().size(), 0);
    QCOMPARE(configRequests(), 0);
    // No gateway secret was written to the file store.
    QCOMPARE(SecretStore(f.db->folder(), SecretStore::Backend::File).read(SecretStore::gatewayKey()), QString());
}

void TestStartup::loginStoreFails_data()
{
    QTest::addColumn<QString>("refuser"); // what refuses to keep the login
    QTest::newRow("database") << "database";
    QTest::newRow("secretStore") << "secrets";
}

void TestStartup::loginStoreFails()
{
    QFETCH(QString, refuser);
    // For the database case, a seeded empty row and a trigger that aborts every update make the
    // save fail inside SQLite. For the secrets case, a directory where secrets.json should go
    // makes the file write fail.
    if (refuser == u"database") {
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES ('','','','','','','','','')")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON clientconfig "
                                                             "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
    } else {
        // A folder where the secrets file would go: the file cannot be written.
        QVERIFY(QDir(f.db->folder()).mkdir(QStringLiteral("secrets.json")));
    }
    // This keeps the user name from before the call, to show that the state is not reloaded after
    // the failed save.
    const QString before = f.state.VantrelUserName;

    QCOMPARE(LoginFlow::submit(f.ctx, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"), true),
             LoginFlow::Outcome::SaveFailed);
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY2(f.prompt.last()->text.startsWith(
                 QStringLiteral("Giriş bilgileriniz kaydedilemedi. Lütfen Sistem Yöneticinize Başvurun\r\n")),
             qPrintable(f.prompt.last()->text));
    // The fixed first line is followed by the reason for the failure, which makes the whole text
    // longer than 70 characters.
    QVERIFY(f.prompt.last()->text.size() > 70); // and says why
    // The same text is also kept in PendingErrorText.
    QCOMPARE(f.state.PendingErrorText, f.prompt.last()->text);
    // Nothing reloaded, no branding fetched, no password anywhere in the folder.
    QCOMPARE(f.state.VantrelUserName, before);
    QCOMPARE(configRequests(), 0);
    QCOMPARE(SecretStore(f.db->folder(), SecretStore::Backend::File).read(SecretStore::gatewayKey()), QString());
    // The directory made above is removed, so no leftover of this row stays in the data folder.
    if (refuser == u"secrets")
        QVERIFY(QDir(f.db->folder()).rmdir(QStringLiteral("secrets.json")));
}

void TestStartup::loginStoresAndFetchesBranding_data()
{
    QTest::addColumn<QString>("storedCompany");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("brandingFetched");
    // Branding is fetched when no company was stored or when the stored one differs from DEMO01,
    // and skipped when it is the same. remember is varied independently of that.
    QTest::newRow("first-start") << "" << true << true;
    QTest::newRow("same-company") << "DEMO01" << false << false;
    QTest::newRow("other-company") << "OLD1" << true << true;
}

void TestStartup::loginStoresAndFetchesBranding()
{
    QFETCH(QString, storedCompany);
    QFETCH(bool, remember);
    QFETCH(bool, brandingFetched);
    f.state.VantrelCompany = storedCompany;

    QCOMPARE(LoginFlow::submit(f.ctx, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"), remember),
             LoginFlow::Outcome::Accepted);
    QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join(QLatin1Char('|'))));
    auto row = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT username, password, company, saveset, name FROM clientconfig"));
    QCOMPARE(row->first().at(0).toString(), QStringLiteral("demo"));
    // The password column stays empty, and the password is kept only in VantrelPassword in memory.
    QCOMPARE(row->first().at(1).toString(), QString()); // never the password
    QCOMPARE(row->first().at(2).toString(), QStringLiteral("DEMO01"));
    QCOMPARE(row->first().at(3).toString(), remember ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(configRequests(), brandingFetched ? 1 : 0);
    QCOMPARE(row->first().at(4).toString(), brandingFetched ? QStringLiteral("Demo Bayi Ltd.") : QString());
    QCOMPARE(f.state.VantrelPassword, QStringLiteral("demo123"));
    // A login that is not remembered leaves nothing on disk for later runs.
    QCOMPARE(QFile::exists(QDir(f.db->folder()).filePath(QStringLiteral("secrets.json"))), remember);
}

void TestStartup::brandingMessages_data()
{
    QTest::addColumn<QString>("kind"); // simulator switch for the branding request; "" = the real answer
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("databaseDown");
    QTest::addColumn<QString>("text"); // "" = no message
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("name"); // ClientName afterwards

    const QString unreadable = QStringLiteral("Textoria İçin Gerekli Ayarlar Okunamıyor. Lütfen sistem Yöneticinize Başvurun");
    const QString failed = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
    const int info = int(Prompt::Icon::Information), crit = int(Prompt::Icon::Critical);
    // The seeded row's old name "eski" must survive every failure; only a good reply that is
    // stored replaces it, here with "Demo Bayi Ltd.".
    QTest::newRow("stored-and-reloaded") << "" << "" << false << "" << 0 << "Demo Bayi Ltd.";
    QTest::newRow("err") << "reply" << "err" << false << unreadable << info << "eski";
    QTest::newRow("empty") << "empty" << "" << false << unreadable << info << "eski";
    // Here an unclosed ClientName element makes the reply unreadable.
    QTest::newRow("not-xml") << "reply" << "<r><ClientName>A</r>" << false << unreadable << info << "eski";
    // A request that never got an answer is the undefined error.
    QTest::newRow("no-connection") << "drop" << "" << false << failed << crit << "eski";
    // This reply parses, but it still fails with the critical text, as the expected row states.
    QTest::newRow("missing-about")
        << "reply" << "<r><ClientName>A</ClientName><Version>1</Version><MainImage/><AboutImage/></r>" << false
        << failed << crit << "eski";
    // The reply is judged first: an unreadable one is told as such even when the
    // database would fail as well; a good one then fails on the database.
    QTest::newRow("err-database-down") << "reply" << "err" << true << unreadable << info << "eski";
    QTest::newRow("good-reply-database-down") << "" << "" << true << failed << crit << "eski";
}

void TestStartup::brandingMessages()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(bool, databaseDown);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(QString, name);
    // The seeded row carries the old name and company DEMO01, so a failure leaves the name visible
    // in both the table and the state.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES ('eski','','demo','','DEMO01','1','','','')")));
    f.state.VantrelCompany = QStringLiteral("DEMO01");
    f.state.ClientName = QStringLiteral("eski");
    if (!kind.isEmpty())
        addSwitch(QStringLiteral("config"), 0, kind, param);
    // Closing the database and pointing it at a file inside folders that do not exist makes it
    // fail to open. The real path is restored right after SetSettings so the checks below can read
    // the table.
    if (databaseDown) {
        Db::CloseDatabase();
        Db::setDatabasePath(QDir(f.db->folder()).filePath(QStringLiteral("yok/yok/data.mdb")));
    }

    SetSettings(f.ctx, true);
    if (databaseDown) {
        Db::setDatabasePath(f.db->path());
        QVERIFY(Db::OpenDatabase());
    }

    // Exactly one branding request is made in every row, including those where the database is
    // down.
    QCOMPARE(configRequests(), 1);
    if (text.isEmpty()) {
        QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join(QLatin1Char('|'))));
    } else {
        QCOMPARE(f.prompt.shown.size(), 1);
        QCOMPARE(f.prompt.last()->text, text);
        QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
        QCOMPARE(int(f.prompt.last()->icon), icon);
    }
    QCOMPARE(f.state.ClientName, name);
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT name FROM clientconfig"))->toString(), name);
    // The wait box goes on every way out.
    QTRY_VERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
}

void TestStartup::versionCheck_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("asked");
    // With 3.5 running, only a higher reply asks; an empty running version always asks. 3.10 beats
    // 3.9, so the parts are compared as numbers, not as text.
    QTest::newRow("newer") << "3.5" << "reply" << "3.6" << true;
    QTest::newRow("same") << "3.5" << "reply" << "3.5" << false;
    QTest::newRow("older") << "3.5" << "reply" << "3.4" << false;
    QTest::newRow("never-fetched") << "" << "reply" << "3.5" << true;
    QTest::newRow("numeric-not-text") << "3.9" << "reply" << "3.10" << true;
    // An empty, error, HTML, long-text, non-numeric or dropped answer never asks and never
    // launches anything.
    QTest::newRow("empty") << "3.5" << "empty" << "" << false;
    QTest::newRow("err") << "3.5" << "reply" << "err" << false;
    QTest::newRow("html") << "3.5" << "html500lower" << "" << false;
    QTest::newRow("long-text") << "3.5" << "reply" << "Server Error" << false;
    QTest::newRow("not-a-version") << "3.5" << "reply" << "3.x" << false;
    QTest::newRow("no-connection") << "3.5" << "drop" << "" << false;
}

void TestStartup::versionCheck()
{
    QFETCH(QString, running);
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(bool, asked);
    f.state.ClientVersion = running;
    f.state.VantrelCompany = QStringLiteral("DEMO01");
    // Action 3 on the config service is switched to give each row's answer.
    addSwitch(QStringLiteral("config"), 3, kind, reply);

    // The queued Yes answers the update question. In rows that do not ask, it is never used.
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    const auto outcome = VersionCheck::run(f.ctx, QStringLiteral("/opt/textoria/quillet"));
    QCOMPARE(f.prompt.shown.size(), asked ? 1 : 0);
    if (!asked) {
        QCOMPARE(outcome, VersionCheck::Outcome::NoUpdate);
        QVERIFY(f.shell.calls.isEmpty());
        return;
    }
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Yeni Versiyon Tespit Edildi. Otomatik Olarak Yüklemek İstiyor musunuz?"));
    QCOMPARE(f.prompt.last()->buttons, Prompt::Buttons::YesNo);
    QCOMPARE(outcome, VersionCheck::Outcome::UpdaterStarted);
    QCOMPARE(f.shell.calls.first().target, QStringLiteral("/opt/textoria/quillet"));

    // A No leaves everything; an updater that cannot start is reported.
    f.prompt.clear();
    f.shell.calls.clear();
    f.prompt.queueAnswer(Prompt::Answer::No);
    QCOMPARE(VersionCheck::run(f.ctx, QStringLiteral("/opt/textoria/quillet")), VersionCheck::Outcome::Declined);
    QVERIFY(f.shell.calls.isEmpty());
    f.prompt.clear();
    f.shell.result = false;
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    QCOMPARE(VersionCheck::run(f.ctx, QStringLiteral("/opt/textoria/quillet")), VersionCheck::Outcome::UpdaterFailed);
    QCOMPARE(f.prompt.shown.size(), 2);
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
}

void TestStartup::loginDialog()
{
    frmFirstSettings dialog(f.ctx);
    dialog.show();
    auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("Text2"));
    auto *company = dialog.findChild<QLineEdit *>(QStringLiteral("Text3"));
    auto *ok = dialog.findChild<TavXpButton *>(QStringLiteral("TavXpButton1"));
    auto *cancel = dialog.findChild<TavXpButton *>(QStringLiteral("TavXpButton2"));
    QVERIFY(user && password && company && ok && cancel);
    // The login fields are limited to 20, 20 and 6 characters, and the password is masked.
    QCOMPARE(user->maxLength(), 20);
    QCOMPARE(password->maxLength(), 20);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(company->maxLength(), 6);
    QVERIFY(user->text().isEmpty() && !dialog.findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked());

    // An empty password: the box says so, the focus goes there, the dialog stays.
    user->setText(QStringLiteral("demo"));
    // The slot is called directly, so the checks below see its effects without a mouse event.
    dialog.TavXpButton1_Click();
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Parola Boş Geçilemez"));
    // Focus moves through the event loop, so the check retries until it lands on the password box.
    QTRY_COMPARE(QApplication::focusWidget(), password);
    QVERIFY(dialog.isVisible());

    // A refused login keeps the typed values and gives both buttons back.
    password->setText(QStringLiteral("yanlis"));
    company->setText(QStringLiteral("DEMO01"));
    dialog.TavXpButton1_Click();
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Hatalı Kullanıcı Adı veya Parola"));
    QVERIFY(dialog.isVisible());
    // After a refusal both buttons are usable again, and the typed user name is kept.
    QVERIFY(ok->isEnabled() && cancel->isEnabled());
    QCOMPARE(user->text(), QStringLiteral("demo"));

    password->setText(QStringLiteral("demo123"));
    dialog.TavXpButton1_Click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    frmFirstSettings second(f.ctx);
    second.show();
    QSignalSpy rejected(&second, &QDialog::rejected);
    // The second dialog is cancelled with a real mouse click, which must emit rejected exactly
    // once.
    QTest::mouseClick(second.findChild<TavXpButton *>(QStringLiteral("TavXpButton2")), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(second.result(), int(QDialog::Rejected));
    QVERIFY(!second.isVisible());
}

void TestStartup::loginDialogEnter_data()
{
    QTest::addColumn<QString>("box");     // where Enter is pressed
    QTest::addColumn<QString>("password"); // empty: the dialog asks for it and stays
    // Each of the four controls gets one row with a password and one without, so 8 rows.
    for (const char *box : {"Text1", "Text2", "Text3", "Check1"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1_login").arg(QLatin1String(box)))) << box << "demo123";
        QTest::newRow(qPrintable(QStringLiteral("%1_no_password").arg(QLatin1String(box)))) << box << "";
    }
}

// Enter in any box, and on the check box, logs in as "Tamam" does, once, with
// the same checks.
void TestStartup::loginDialogEnter()
{
    QFETCH(QString, box);
    QFETCH(QString, password);
    frmFirstSettings dialog(f.ctx);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("demo"));
    dialog.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(password);
    dialog.findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(QStringLiteral("DEMO01"));
    auto *where = dialog.findChild<QWidget *>(box);
    where->setFocus();
    // The log is cleared so the count below sees only the requests caused by this Enter press.
    f.sim.clearLog();
    QTest::keyClick(where, Qt::Key_Return);
    if (password.isEmpty()) {
        QCOMPARE(f.prompt.last()->text, QStringLiteral("Parola Boş Geçilemez"));
        QVERIFY(dialog.isVisible());
    } else {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        int logins = 0;
        for (const auto &entry : f.sim.log())
            logins += entry.service == u"gateway" ? 1 : 0;
        // Exactly one gateway request means a single Enter logs in once and is not handled twice.
        QCOMPARE(logins, 1);
    }
}

void TestStartup::loginDialogCancelsOnEsc_data()
{
    QTest::addColumn<QString>("box"); // where Esc is pressed; "close" closes the window instead
    // Both buttons are included, so Esc cancels even when the "Tamam" button has focus.
    for (const char *box : {"Text1", "Text2", "Text3", "Check1", "TavXpButton1", "TavXpButton2", "close"})
        QTest::newRow(box) << QString::fromLatin1(box);
}

// Esc in any control of the login dialog, or closing its window, is "Vazgeç":
// the dialog is rejected (start-up then ends), once, and nothing is asked.
void TestStartup::loginDialogCancelsOnEsc()
{
    QFETCH(QString, box);
    frmFirstSettings dialog(f.ctx);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("demo"));
    // Spying on finished counts every way the dialog can end, so an accept or a second finish
    // would also show up.
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (box == u"close") {
        dialog.close();
    } else {
        auto *widget = dialog.findChild<QWidget *>(box);
        QVERIFY(widget);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
    }
    QCOMPARE(finished.size(), 1);
    // The single finish carries the Rejected result.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(f.prompt.shown.isEmpty());
    QVERIFY(f.sim.log().isEmpty()); // nothing was asked of the gateway
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
