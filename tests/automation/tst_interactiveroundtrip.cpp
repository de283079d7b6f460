#include "automation/frminteractivesms.h"
#include "support/signwaits.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/inboxmodel.h"
#include "automation/replyrulesstore.h"
#include "automationrig.h"
#include "core/db/clientconfig.h"
#include "core/db/pellorastatus.h"
#include "core/net/providersettings.h"
#include "core/platform/secretstore.h"
#include "provider-sim/providersimulator.h"
#include "settings/inboundaccountcheck.h"
#include "support/contactseed.h"
#include "ui/placeholdermenu.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The interactive-SMS page and the real Pellora on one data folder: a keyword
// rule made on the page answers a message the provider holds, and the page's
// inbox shows both.
class TestInteractiveRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keywordRuleAnswersThroughPellora();

private:
    void click(const char *name);
    bool startPellora();
    int count(const QString &table) const;
    int requests(const QString &service) const;
    // number:text of every SMS the gateway was asked to send.
    QStringList sent() const;

    AutomationRig f;
    ProviderSimulator m_sim;
    ProviderSettings m_provider;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<QTemporaryDir> m_configDir; // the log-on entry goes here, not to the user's
    std::unique_ptr<frmInteractiveSMS> m_page;
    std::unique_ptr<QProcess> m_pellora;
};

void TestInteractiveRoundTrip::init()
{
    QVERIFY(f.fresh());
    f.clock.set(QDateTime::currentDateTime());
    m_sim.clearState();
    QVERIFY(m_sim.start(0));
    m_sim.setGatewayAccount({QStringLiteral("ali-K7"), QStringLiteral("gizli"), 1000, {QString()}, false});
    m_sim.setInboundAccount(QStringLiteral("gelen"), QStringLiteral("gelen123"));
    m_provider = ProviderSettings::forBaseUrl(m_sim.baseUrl());
    m_secrets = std::make_unique<SecretStore>(f.db->folder(), SecretStore::Backend::File);
    f.ctx.secrets = m_secrets.get();
    f.ctx.provider = &m_provider;
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_configDir->isValid());
}

void TestInteractiveRoundTrip::cleanup()
{
    if (m_pellora && m_pellora->state() != QProcess::NotRunning) {
        PelloraStatus::write(PelloraStatus::StopRequested);
        if (!QTest::qWaitFor([this] { return m_pellora->state() == QProcess::NotRunning; }, 10000))
            m_pellora->kill();
        m_pellora->waitForFinished(5000);
    }
    m_pellora.reset();
    m_page.reset();
    frmPop::closeMenu();
    m_sim.stopListening();
    f.finish();
    m_secrets.reset();
    m_configDir.reset();
}

void TestInteractiveRoundTrip::click(const char *name)
{
    auto *button = m_page->findChild<TavXpButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    emit button->Click();
}

bool TestInteractiveRoundTrip::startPellora()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), f.db->folder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configDir->path());
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), m_sim.baseUrl().toString());
    // Its working timers a hundred times faster: the inbound poll comes every few tenths of a second.
    env.insert(QStringLiteral("PELLORA_TEST_SPEEDUP"), QStringLiteral("100"));
    m_pellora = std::make_unique<QProcess>();
    m_pellora->setProcessEnvironment(env);
    m_pellora->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pellora->start(QStringLiteral(PELLORA_PROGRAM), {});
    return m_pellora->waitForStarted();
}

int TestInteractiveRoundTrip::count(const QString &table) const
{
    const auto n = Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM ") + table);
    return n ? n->toInt() : -1;
}

int TestInteractiveRoundTrip::requests(const QString &service) const
{
    int n = 0;
    for (const auto &e : m_sim.log())
        n += e.service == service ? 1 : 0;
    return n;
}

QStringList TestInteractiveRoundTrip::sent() const
{
    QStringList out;
    for (const auto &e : m_sim.log()) {
        if (e.service != QLatin1String("gateway"))
            continue;
        for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray()) {
            const QJsonObject o = m.toObject();
            out << o.value(QStringLiteral("number")).toString() + QLatin1Char(':') + o.value(QStringLiteral("text")).toString();
        }
    }
    return out;
}

void TestInteractiveRoundTrip::keywordRuleAnswersThroughPellora()
{
    // The two accounts, as the settings page's tabs store them.
    QVERIFY(SaveUserSettings(*m_secrets, QStringLiteral("ali"), QStringLiteral("gizli"), QStringLiteral("K7"),
                             QStringLiteral("1")));
    QCOMPARE(int(InboundAccountCheck::save(f.ctx, QStringLiteral("gelen"), QStringLiteral("gelen123"), true)),
             int(InboundAccountCheck::Outcome::Saved));
    ContactSeed::contact(f.sql(), {{"GsmNo", "5329876543"}, {"Ad", "Ali"}, {"Soyad", "Kaya"}});
    ContactSeed::contact(f.sql(), {{"GsmNo", "5321234567"}, {"Ad", "İsmail"}, {"Soyad", "Yılmaz"}});
    f.prompt.clear();

    // The page: keyword rules on, a rule for "bilgi" answering with the surname of
    // the card whose Ad is the word after the keyword.
    m_page = std::make_unique<frmInteractiveSMS>(f.ctx);
    m_page->load();
    auto &ui = m_page->form();
    QCOMPARE(m_page->inbox()->rowCount(), 0);
    ui.Option3->setChecked(true);
    click("TavXpButton7");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("İşlem Başarı İle Kaydedildi")});

    m_page->setModalRunner([](QDialog &d) {
        auto *dialog = qobject_cast<frmInteractiveSMSprm *>(&d);
        QVERIFY(dialog);
        dialog->form().Text1->setText(QStringLiteral("bilgi"));
        dialog->onTamam();
    });
    click("TavXpButton3"); // "Yeni"
    QVERIFY(ui.List1->currentItem());
    QCOMPARE(ui.List1->currentItem()->text(), QStringLiteral("BILGI"));

    click("TavXpButton6"); // "Değiştir"
    QCOMPARE(ui.TavXpButton6->Caption(), QStringLiteral("Kaydet"));
    ui.Option5->setChecked(true);
    ui.Combo1->setCurrentText(QStringLiteral("Ad"));
    QCOMPARE(ui.Combo1->currentText(), QStringLiteral("Ad"));
    ui.Text5->setText(QStringLiteral("Sayın"));
    ui.Text5->moveCursor(QTextCursor::End);
    frmPop::instance().popup(m_page.get(), ui.Text5, QPoint(1, 1));
    frmPop::instance().choose(QStringLiteral("Soyad"));
    click("TavXpButton6"); // "Kaydet"
    QCOMPARE(ui.TavXpButton6->Caption(), QStringLiteral("Değiştir"));
    QCOMPARE(f.prompt.shown.size(), 1);
    const auto rule = ReplyRulesStore(f.sql()).rule(QStringLiteral("BILGI"));
    QVERIFY(rule);
    QVERIFY(rule->byValue);
    QCOMPARE(rule->field, QStringLiteral("Ad"));
    QCOMPARE(rule->returnmsg, QStringLiteral("Sayın[##Soyad##]"));

    // Pellora on the same folder; the gateway holds its answer a while, so the
    // inbox can be seen with the message before the reply is stored.
    QVERIFY(startPellora());
    QTRY_COMPARE_WITH_TIMEOUT(PelloraStatus::read().value_or(QVariant()).toString(), QStringLiteral("1"), 15000);
    m_sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("5000"), 200, 1});
    m_sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("bilgi ismail"));

    // The open inbox follows by its own refresh.
    m_page->refreshTimer().setInterval(100);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->inbox()->rowCount(), 1, 15000);
    const auto stored = Sql::rows(f.sql(), QStringLiteral("SELECT id, msg FROM int_msgbox"));
    QVERIFY(stored && stored->size() == 1);
    const qint64 id = stored->first().value(0).toLongLong();
    QCOMPARE(stored->first().value(1).toString(), QStringLiteral("bilgi ismail"));
    QCOMPARE(m_page->inbox()->idAt(0), id);
    QCOMPARE(m_page->currentId(), id);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("bilgi ismail"));

    // The reply is on record before its request leaves, so a later refresh shows it
    // while the gateway still holds it; its log row gets the package number once
    // the gateway has taken it.
    QTRY_COMPARE_WITH_TIMEOUT(ui.Text1->toPlainText(), QStringLiteral("Sayın Yılmaz"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("GidenMesaj WHERE msgtype = 'Interaktif SMS' AND msgid <> ''")), 1,
                              20000);
    QCOMPARE(m_page->currentId(), id);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("bilgi ismail"));
    const auto replies = Sql::rows(f.sql(), QStringLiteral("SELECT g_id, returnmsg FROM int_return"));
    QVERIFY(replies && replies->size() == 1);
    QCOMPARE(replies->first().value(0).toLongLong(), id);
    QCOMPARE(replies->first().value(1).toString(), QStringLiteral("Sayın Yılmaz"));
    const auto log = Sql::rows(f.sql(), QStringLiteral("SELECT msgtype FROM GidenMesaj"));
    QVERIFY(log && log->size() == 1);
    QCOMPARE(log->first().value(0).toString(), QStringLiteral("Interaktif SMS"));

    // Two more polls: the message is not answered again.
    const int polls = requests(QStringLiteral("inbound"));
    QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("inbound")) >= polls + 2, 15000);
    QCOMPARE(sent(), QStringList{QStringLiteral("5321234567:Sayın Yılmaz")});
    QCOMPARE(count(QStringLiteral("int_msgbox")), 1);

    // Stopped by the status row, it ends on its own.
    QSignalSpy finished(m_pellora.get(), &QProcess::finished);
    QVERIFY(PelloraStatus::write(PelloraStatus::StopRequested));
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_pellora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_pellora->exitCode(), 0);
    QVERIFY(PelloraLock::make(f.db->folder())->tryLock(0));
}

QTEST_MAIN(TestInteractiveRoundTrip)
#include "tst_interactiveroundtrip.moc"
