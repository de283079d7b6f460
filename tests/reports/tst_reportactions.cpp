// The report page's number history, message texts, resend to failed numbers and
// removal of rejected numbers, against the simulated provider and a fixture
// phone book.
#include "reportpagerig.h"

#include "core/net/gateway.h"
#include "support/lockholder.h"
#include "ui/pagewrite.h"

#include <QTableView>
#include <QTimer>

namespace {

// Drives frmSMSReport through a fresh ReportPageRig in every test, which opens the page against
// the simulated provider (rig.sim), a fixture phone book and a recorded prompt (rig.prompt).
// Replies are scripted per request with replyNext or switchNext before the page action runs. Each
// test first fetches a report or a number history, then calls the action under test. It checks
// prompt texts, titles and icons, list rows, pager text and database rows, and that the simulator
// counted no request errors. Resend and removal need a fetched report; without one the page
// answers with a prompt instead.
const QString WrongLogin = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
const QString CheckConnection = QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz");
const QString NothingSent = QStringLiteral("Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı");

// Records the page switches a handler asks for.
class RecordingNavigator : public PageNavigator
{
public:
    // Records "attach <page>"; the resend tests expect a detach followed by an attach of
    // frmKaySMS, in that order.
    void AttachForm(const QString &pageName) override { calls << QStringLiteral("attach ") + pageName; }
    void DetachForm() override { calls << QStringLiteral("detach"); }
    // Every switch the handler asked for, in call order; it stays empty when the handler did not
    // navigate.
    QStringList calls;
};

} // namespace

class TestReportActions : public QObject
{
    Q_OBJECT

private slots:
    void numberBox_data();
    void numberBox();
    void loginWithMarkupCharacters();
    void historyReplies_data();
    void historyReplies();
    void messageTexts_data();
    void messageTexts();
    void threeTextsToOneNumber();
    void resendHandsEachNumberOnce();
    void resendNothingFailed();
    void resendAllRefused();
    void resendClosedList();
    void removal();
    void removalFailureDeletesNothing();
    void removalNoKeepsEverything();
    void removalBesideHeldLock_data();
    void removalBesideHeldLock();
    // QtTest runs this after every test function, so the 400 ms patience set in
    // removalBesideHeldLock is reset before the next test opens its page.
    void cleanup();

private:
    // Tab 2 with a number and the days 1-5 March 2024.
    static void numberTab(ReportPageRig &rig, const QString &number)
    {
        // Index 2 of SSTab1 is the tab these tests treat as frmSMSReport::NumberTab.
        rig.child<QTabWidget>("SSTab1")->setCurrentIndex(2);
        rig.child<QLineEdit>("Text21")->setText(number);
        // These dates cover the fixture history of 5321234560 (packages 100001 and 100002);
        // numberBox replaces them with a range that holds nothing.
        rig.child<QDateEdit>("DTPicker3")->setDate(QDate(2024, 3, 1));
        rig.child<QDateEdit>("DTPicker4")->setDate(QDate(2024, 3, 5));
    }
    // A package tab report from a reply of our own.
    static void report(ReportPageRig &rig, const QString &lines)
    {
        // Scripts the fetch that raporGoruntule makes for the package tab; each line is "row
        // number code", for example "1 5321234567 2".
        rig.replyNext(11, lines);
        rig.page->raporGoruntule(frmSMSReport::PackageTab);
        // Cleared so that only the prompts of the action under test are compared afterwards.
        rig.prompt.clear();
    }
};

void TestReportActions::numberBox_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("sent");
    // Rejected before any request: nine characters, a leading 4, empty, and letters after the 5;
    // only ten digits starting with 5 pass.
    QTest::newRow("nine-characters") << "532123456" << false;
    QTest::newRow("leading-4") << "4321234567" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "5abcdefghi" << false; // digits only here
    QTest::newRow("valid") << "5321234560" << true;
}

void TestReportActions::numberBox()
{
    QFETCH(QString, number);
    QFETCH(bool, sent);
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    numberTab(rig, number);
    // 2008 dates replace the 2024 range, so a valid number reaches the simulator, finds nothing
    // and gets NothingSent; the request carries the dates as yyyy-MM-dd.
    rig.child<QDateEdit>("DTPicker3")->setDate(QDate(2008, 3, 5));
    rig.child<QDateEdit>("DTPicker4")->setDate(QDate(2008, 11, 17));
    page.NumaraRaporCek();
    // An invalid number must not reach the network at all: the log holds exactly one request only
    // in the valid case.
    QCOMPARE(rig.sim.log().size(), sent ? 1 : 0);
    if (sent) {
        const auto e = rig.sim.log().first();
        QCOMPARE(e.parsed.value(QStringLiteral("gsmNo")).toString(), number);
        QCOMPARE(e.parsed.value(QStringLiteral("fDate")).toString(), QStringLiteral("2008-03-05"));
        QCOMPARE(e.parsed.value(QStringLiteral("lDate")).toString(), QStringLiteral("2008-11-17"));
        QCOMPARE(rig.prompt.texts(), QStringList{NothingSent});
    } else {
        QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("GSMNo Alanını Kontrol Ediniz")});
        QCOMPARE(int(rig.prompt.last()->icon), int(Prompt::Icon::Information));
    }
    // The three buttons are re-enabled on both paths, including the early return for a bad number.
    for (const char *b : {"TavXpButton9", "TavXpButton8", "TavXpButton7"})
        QVERIFY(rig.child<QWidget>(b)->isEnabled());
    // Message texts check the box the same way.
    rig.prompt.clear();
    rig.sim.clearLog();
    // With the log and prompts cleared, MesajGoster must repeat the same number check; for the
    // valid number only the absence of request errors is checked.
    page.MesajGoster(frmSMSReport::NumberTab);
    if (!sent)
        QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("GSMNo Alanını Kontrol Ediniz")});
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestReportActions::loginWithMarkupCharacters()
{
    // Values with &, <, >, ' and " arrive whole and the gateway accepts them.
    ReportPageRig rig;
    rig.state.VantrelUserName = QStringLiteral("o'neil&co");
    rig.state.VantrelCompany = QStringLiteral("T<1>");
    rig.state.VantrelPassword = QStringLiteral("p&<>'\"");
    frmSMSReport &page = rig.open();
    numberTab(rig, QStringLiteral("5321234560"));
    page.NumaraRaporCek();
    QCOMPARE(rig.sim.log().size(), 1);
    QVERIFY(rig.sim.log().first().passwordOk);
    // The provider sees the user name and the company joined by a dash, with every markup
    // character intact.
    QCOMPARE(rig.sim.log().first().parsed.value(QStringLiteral("userName")).toString(), QStringLiteral("o'neil&co-T<1>"));
    QCOMPARE(rig.prompt.texts(), QStringList{NothingSent}); // that account sent nothing
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestReportActions::historyReplies_data()
{
    // refused stops the simulator listening, reply scripts the text in param, and the other kinds
    // are switched in as canned failures.
    QTest::addColumn<QString>("kind"); // refused, reply, empty, html500
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("rows");    // lw4 after
    QTest::addColumn<QString>("pager");
    // Icons are compared as ints because QFETCH needs a registered column type.
    const int info = int(Prompt::Icon::Information), error = int(Prompt::Icon::Critical);
    // Before every row the history of 5321234560: packages 100001 and 100002.
    QTest::newRow("html500") << "html500" << ""
                             << CheckConnection + ". Bir Güvenlik Uygulaması Internet Bağlantınızı Denetliyor Olabilir."
                             << error << 2 << "1/1";
    // In every error row the list keeps the two rows of the first fetch and the pager stays at
    // 1/1.
    QTest::newRow("refused") << "refused" << "" << CheckConnection << error << 2 << "1/1";
    for (const char *code : {"01", "03", "04", "05"})
        QTest::addRow("code-%s", code) << "reply" << code << WrongLogin << error << 2 << "1/1";
    QTest::newRow("08") << "reply" << "08" << NothingSent << info << 2 << "1/1";
    // An empty reply clears the list without a prompt and the pager shows 1/0.
    QTest::newRow("empty") << "empty" << "" << "" << 0 << 0 << "1/0";
    QTest::newRow("two-lines") << "reply" << "7 01.01.2024 10:00:00\n8 02.01.2024 11:00:00\n" << "" << 0 << 2 << "1/1";
    // The last line without a final line feed is dropped: two lines give one row.
    QTest::newRow("no-final-lf") << "reply" << "7 01.01.2024 10:00:00\n8 02.01.2024 11:00:00" << "" << 0 << 1
                                 << "1/1";
    // A line missing its time field fails the whole reply; the earlier two rows stay.
    QTest::newRow("two-fields") << "reply" << "7 01.01.2024 10:00:00\n8 02.01.2024\n" << CheckConnection << error << 2
                                << "1/1";
    QString thirty;
    for (int i = 0; i < 30; ++i)
        thirty += QStringLiteral("%1 01.01.2024 10:00:00\n").arg(200 + i);
    // Thirty lines at 28 rows a page: 28 on page one, 30 - 28 = 2 on page two, so the pager reads
    // 1/2.
    QTest::newRow("thirty-lines") << "reply" << thirty << "" << 0 << 28 << "1/2";
}

void TestReportActions::historyReplies()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(int, rows);
    QFETCH(QString, pager);
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    numberTab(rig, QStringLiteral("5321234560"));
    // The first fetch comes from the simulator's fixture, so every row starts from the same two
    // packages.
    page.NumaraRaporCek();
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(rig.rows("lw4"), 2);
    QCOMPARE(rig.cell("lw4", 0, 0), QStringLiteral("100001"));
    QCOMPARE(rig.cell("lw4", 0, 1), QStringLiteral("01.03.2024 10:15:00"));

    if (kind == u"refused")
        rig.sim.stopListening();
    else if (kind == u"reply")
        rig.replyNext(14, param);
    else
        rig.switchNext(14, kind);
    page.NumaraRaporCek();
    // Listening resumes straight after the action so that later requests in the row reach the
    // simulator.
    rig.sim.resumeListening();
    if (message.isEmpty()) {
        QCOMPARE(rig.prompt.texts(), QStringList());
    } else {
        QCOMPARE(rig.prompt.texts(), QStringList{message});
        QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
        QCOMPARE(int(rig.prompt.last()->icon), icon);
    }
    QCOMPARE(rig.rows("lw4"), rows);
    QCOMPARE(rig.pagerText("zibPager3"), pager);
    // Moving to page 2 shows the last two of the thirty lines; row 1 is the thirtieth, 200 + 29 =
    // 229.
    if (rows == 28) {
        emit rig.child<zibPager>("zibPager3")->PageChange(1);
        QCOMPARE(rig.rows("lw4"), 2);
        QCOMPARE(rig.cell("lw4", 1, 0), QStringLiteral("229"));
        QCOMPARE(rig.pagerText("zibPager3"), QStringLiteral("2/2"));
    }
    for (const char *b : {"TavXpButton9", "TavXpButton8", "TavXpButton7"})
        QVERIFY(rig.child<QWidget>(b)->isEnabled());
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestReportActions::messageTexts_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    const int info = int(Prompt::Icon::Information), error = int(Prompt::Icon::Critical);
    // The package tab (0) words connection failures in two parts and differently from the number
    // tab (2); each row picks its text by tab.
    const QString connection0 = QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n");
    const QString u = QStringLiteral("Uyarı");
    for (int tab : {0, 2}) {
        const QString t = QString::number(tab);
        // Returns addRow's QTestData so the row's values can be streamed onto the call, as with
        // newRow.
        auto row = [&](const char *name) -> QTestData & { return QTest::addRow("t%d-%s", tab, name); };
        row("html500") << tab << "html500" << ""
                       << (tab == 0 ? connection0 + "İnternet Bağlantınız kapalı ya da bir güvenlik uygulaması internet "
                                                    "bağlantınızı kontrol ediyor olabilir."
                                    : CheckConnection)
                       << u << error;
        row("refused") << tab << "refused" << ""
                       << (tab == 0 ? QStringLiteral("Bağlantı Hatası! Mesaj merkezine bağlanılamıyor")
                                    : QStringLiteral("Tanımlanamayan Hata Oluştu"))
                       << u << error;
        for (const char *code : {"01", "03", "05"})
            QTest::addRow("t%d-%s", tab, code) << tab << "reply" << code << WrongLogin << u << error;
        // Code 04 is a login failure on the number tab but a proxy or firewall hint on the package
        // tab.
        row("04") << tab << "reply" << "04"
                  << (tab == 0 ? connection0 + "Proxy ya da güvenlik duvarı ayarlarınız programın çalışmasına izin "
                                               "vermiyor olabilir."
                               : WrongLogin)
                  << u << error;
        row("08") << tab << "reply" << "08" << NothingSent << u << info;
        // An empty reply, a reply without msgbody, and a malformed one all end in the same per-tab
        // failure text.
        const QString failure = tab == 0 ? QStringLiteral("Bağlantı Hatası! Mesaj merkezine bağlanılamıyor")
                                         : QStringLiteral("Tanımlanamayan Hata Oluştu");
        row("empty") << tab << "empty" << "" << failure << u << error;
        row("no-msgbody") << tab << "reply" << "<other>x</other>" << failure << u << error;
        row("malformed") << tab << "malformed" << "" << failure << u << error;
        // No scripting: the simulator's fixture text is shown with title Textoria, in the singular
        // form for one message. The package tab shows the number with its 90 prefix, the number
        // tab shows it as typed.
        row("one") << tab << "" << ""
                   << "100001 mesaj paketindeki " + QString(tab == 0 ? "905321234560" : "5321234560")
                          + " numaralı GSM hattına giden mesaj :\r\n\r\nBahar kampanyasi basladi"
                   << "Textoria" << info;
        Q_UNUSED(t)
    }
}

void TestReportActions::messageTexts()
{
    QFETCH(int, tab);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, icon);
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    if (tab == 0) {
        // On the package tab the report is fetched with the grid's second row selected; on the
        // number tab the history is fetched instead.
        rig.child<QTableView>("DataGrid1")->selectRow(1);
        page.raporGoruntule(frmSMSReport::PackageTab);
    } else {
        numberTab(rig, QStringLiteral("5321234560"));
        page.NumaraRaporCek();
    }
    // The preparatory fetch must succeed silently, so every prompt compared below comes from
    // MesajGoster.
    QCOMPARE(rig.prompt.texts(), QStringList());
    if (kind == u"refused")
        rig.sim.stopListening();
    else if (kind == u"reply")
        rig.replyNext(15, param);
    else if (!kind.isEmpty())
        rig.switchNext(15, kind);
    // The int from the data row is cast back to the page's tab enum.
    page.MesajGoster(frmSMSReport::Tab(tab));
    rig.sim.resumeListening();
    QCOMPARE(rig.prompt.texts(), QStringList{message});
    QCOMPARE(rig.prompt.last()->title, title);
    QCOMPARE(int(rig.prompt.last()->icon), icon);
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestReportActions::threeTextsToOneNumber()
{
    ReportPageRig rig;
    // The simulator's clock is set inside 1-5 March 2024, so the package sent below falls within
    // numberTab's date range.
    rig.sim.setNow(QDateTime(QDate(2024, 3, 4), QTime(10, 0)));
    // The gateway uses the rig's settings and buffers, so the three texts go to the same simulator
    // the page then reads.
    Gateway gateway(rig.settings, rig.buffers);
    for (const char *text : {"Bir", "Iki & uc", "Uc"})
        QVERIFY(gateway.addtosmsbasket(QString::fromLatin1(text), QStringLiteral("5321234560")));
    QCOMPARE(gateway.sendsms(QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"), QStringLiteral("DEMO"), QString()),
             QStringLiteral("ID 100101"));
    frmSMSReport &page = rig.open();
    numberTab(rig, QStringLiteral("5321234560"));
    page.NumaraRaporCek();
    // The two fixture packages plus the new one, which is the third row (index 2).
    QCOMPARE(rig.rows("lw4"), 3);
    auto *lw4 = rig.child<QTreeWidget>("lw4");
    lw4->setCurrentItem(lw4->topLevelItem(2));
    QCOMPARE(lw4->currentItem()->text(0), QStringLiteral("100101"));
    page.MesajGoster(frmSMSReport::NumberTab);
    // Three texts give the plural heading and one numbered line each; the ampersand comes through
    // unescaped.
    QCOMPARE(rig.prompt.texts(),
             QStringList{QStringLiteral("100101 mesaj paketindeki 5321234560 numaralı GSM hattına giden mesajlar :"
                                        "\r\n\r\nMesaj 1 : Bir\r\nMesaj 2 : Iki & uc\r\nMesaj 3 : Uc\r\n")});
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestReportActions::resendHandsEachNumberOnce()
{
    ReportPageRig rig;
    RecordingNavigator nav;
    rig.ctx.navigator = &nav;
    frmSMSReport &page = rig.open();
    // Three forms of one number, another number sorting between them, a number
    // no operator has, and rows that did not fail.
    report(rig, QStringLiteral("1 5321234567 2\n2 905321234567 5\n3 +905321234567 6\n4 5551112233 2\n"
                               "5 5121234567 6\n6 5321234560 3\n7 5321234561 0\n"));
    page.YenidenGonder(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(rig.pages.frmKaySMS.rsKopuk, (QStringList{"5321234567", "5551112233"}));
    QCOMPARE(nav.calls, (QStringList{"detach", "attach frmKaySMS"}));
}

void TestReportActions::resendNothingFailed()
{
    ReportPageRig rig;
    RecordingNavigator nav;
    rig.ctx.navigator = &nav;
    frmSMSReport &page = rig.open();
    // A page that fetched nothing has an open, empty list.
    page.YenidenGonder(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Gönderilecek mesaj bulunamadı.")});
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    rig.prompt.clear();

    report(rig, QStringLiteral("1 5321234560 3\n2 5321234561 0\n3 5321234562 1\n"));
    // Unticking Check2 hides one of the three rows; the handler must re-tick it and show all three
    // again after finding nothing failed.
    rig.child<QCheckBox>("Check2")->setChecked(false);
    QCOMPARE(rig.rows("lw2"), 2);
    page.YenidenGonder(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Gönderilecek mesaj bulunamadı.")});
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QVERIFY(rig.child<QCheckBox>("Check2")->isChecked());
    QCOMPARE(rig.rows("lw2"), 3);
    QCOMPARE(page.reportList().totalCount(), 3);
    QVERIFY(nav.calls.isEmpty());
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty());

    // Failed rows hidden by the ticks, nothing else shown: nothing to send either.
    report(rig, QStringLiteral("1 5321234567 2\n"));
    // The only failed row is hidden by unticking Check4; hidden rows are not resent.
    rig.child<QCheckBox>("Check4")->setChecked(false);
    page.YenidenGonder(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Gönderilecek mesaj bulunamadı."));
    QVERIFY(nav.calls.isEmpty());
}

void TestReportActions::resendAllRefused()
{
    ReportPageRig rig;
    RecordingNavigator nav;
    rig.ctx.navigator = &nav;
    frmSMSReport &page = rig.open();
    // Each row is ruled out in turn: no operator, a leading 4, and code 3. The list is emptied
    // while the summary field keeps its count of 3, and the prompt's title here is Textoria, not
    // Uyarı.
    report(rig, QStringLiteral("1 5121234567 2\n2 4321234567 5\n3 5321234560 3\n"));
    page.YenidenGonder(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Gönderilecek mesaj bulunamadı.")});
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Textoria"));
    QCOMPARE(page.reportList().totalCount(), 0);
    QCOMPARE(rig.rows("lw2"), 0);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/0"));
    QCOMPARE(rig.text("Text1"), QStringLiteral("3")); // summary kept
    QVERIFY(nav.calls.isEmpty());
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty());
}

void TestReportActions::resendClosedList()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    // Scripting 18 for the date range fetch leaves the page without an open list, so both actions
    // below refuse with "Önce Rapor Çekmelisiniz".
    rig.replyNext(17, QStringLiteral("18"));
    page.raporGoruntule(frmSMSReport::DateRangeTab);
    rig.prompt.clear();
    page.YenidenGonder(frmSMSReport::DateRangeTab);
    page.ReddedilenleriSil(frmSMSReport::DateRangeTab);
    QCOMPARE(rig.prompt.texts(), (QStringList{"Önce Rapor Çekmelisiniz", "Önce Rapor Çekmelisiniz"}));
}

void TestReportActions::removal()
{
    ReportPageRig rig;
    QSqlDatabase db = rig.db.db();
    // Two contacts on one rejected number, each in two groups; a timed-out
    // contact; contacts whose rows carry codes 7 and 13.
    for (const char *n : {"5321234567", "5321234567", "5321234565", "5321234571", "5321234573", "5329999999"})
        QVERIFY(rig.addContact(QString::fromLatin1(n), QStringLiteral("Ad"), QStringLiteral("Soyad")));
    // Contacts get ids 1-6 in insertion order; contacts 1 and 2 (both 5321234567) are in both
    // groups, and contact 3 is in group A.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A'), ('B')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (1, 1), (1, 2), (2, 1), (2, 2), (3, 1)")));
    frmSMSReport &page = rig.open();
    // Codes 2 and 4 on 5321234567, in both its forms, remove both of its contacts. Code 5 keeps
    // 5321234565, and codes 7 and 13 are counted as unrecognised and kept. 5320000000 is not in
    // the phone book.
    report(rig, QStringLiteral("1 905321234567 2\n2 5321234567 4\n3 5321234565 5\n4 5321234571 7\n5 5321234573 13\n"
                               "6 5320000000 6\n"));
    page.ReddedilenleriSil(frmSMSReport::PackageTab);
    // The confirmation takes the prompt's default answer, which lets the deletion go ahead; the
    // second prompt is its result.
    QCOMPARE(rig.prompt.shown.size(), 2);
    QCOMPARE(rig.prompt.shown[0].text, QStringLiteral("Reddedilen numaraları telefon defterinizden silmek üzeresiniz."
                                                      "Devam etmek istiyor musunuz?"));
    QCOMPARE(rig.prompt.shown[0].title, QStringLiteral("Reddedilen Gönderimler"));
    QCOMPARE(int(rig.prompt.shown[0].buttons), int(Prompt::Buttons::YesNo));
    QCOMPARE(rig.prompt.shown[1].text,
             QStringLiteral("Reddedilen GSM numaraları telefon defterinizden başarıyla silindi.\r\nSilinen kişi sayısı : 2"
                            "\r\nDurum kodu tanınmadığı için silinmeyen numara sayısı : 2"));
    QCOMPARE(rig.prompt.shown[1].title, QStringLiteral("Textoria"));
    const auto left = Sql::rows(db, QStringLiteral("SELECT GsmNo FROM TelDef ORDER BY id"));
    QVERIFY(left);
    QStringList numbers;
    for (const auto &r : *left)
        numbers << r.value(0).toString();
    QCOMPARE(numbers, (QStringList{"5321234565", "5321234571", "5321234573", "5329999999"}));
    // Only contact 3's membership is left: the deleted contacts' group rows went with them.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM KisiGrup"))->toInt(), 1);
    // After a removal the report list is emptied and its pager shows 1/0.
    QCOMPARE(page.reportList().totalCount(), 0);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/0"));

    // Nothing rejected: asked first, then nothing to remove, all rows again.
    report(rig, QStringLiteral("1 5321234565 5\n2 5329999999 3\n"));
    // Even with nothing rejected the user is asked first, then told nothing was found, and the
    // unticked Check3 is ticked again.
    rig.child<QCheckBox>("Check3")->setChecked(false);
    page.ReddedilenleriSil(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts().last(), QStringLiteral("Silinecek kayıt bulunamadı."));
    QCOMPARE(rig.prompt.shown.size(), 2);
    QVERIFY(rig.child<QCheckBox>("Check3")->isChecked());
    QCOMPARE(rig.rows("lw2"), 2);
}

void TestReportActions::removalFailureDeletesNothing()
{
    ReportPageRig rig;
    QSqlDatabase db = rig.db.db();
    for (const char *n : {"5321234567", "5321234577"})
        QVERIFY(rig.addContact(QString::fromLatin1(n), QStringLiteral("Ad"), QStringLiteral("Soyad")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (1, 1), (2, 1)")));
    // The second number's deletion fails.
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER fail BEFORE DELETE ON TelDef WHEN old.GsmNo = '5321234577' "
                                         "BEGIN SELECT RAISE(ABORT, 'silinemez'); END")));
    frmSMSReport &page = rig.open();
    report(rig, QStringLiteral("1 5321234567 2\n2 5321234577 2\n"));
    page.ReddedilenleriSil(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.shown.size(), 2);
    QVERIFY(rig.prompt.last()->text.startsWith(
        QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurunuz\r\nSistem mesajı : ")));
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("silinemez")));
    QCOMPARE(int(rig.prompt.last()->icon), int(Prompt::Icon::Critical));
    // Both contacts and both memberships are still there, so the deletion ran as one
    // all-or-nothing step.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TelDef"))->toInt(), 2);
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM KisiGrup"))->toInt(), 2);
    QCOMPARE(page.reportList().totalCount(), 2); // the report stays
}

void TestReportActions::removalNoKeepsEverything()
{
    ReportPageRig rig;
    QVERIFY(rig.addContact(QStringLiteral("5321234567"), QStringLiteral("Ad"), QStringLiteral("Soyad")));
    frmSMSReport &page = rig.open();
    report(rig, QStringLiteral("1 5321234567 2\n2 5321234560 3\n"));
    rig.child<QCheckBox>("Check2")->setChecked(false);
    // Answering No to the confirmation leaves the phone book, the list and its tick boxes exactly
    // as they were.
    rig.prompt.queueAnswer(Prompt::Answer::No);
    page.ReddedilenleriSil(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.shown.size(), 1);
    QCOMPARE(Sql::scalar(rig.db.db(), QStringLiteral("SELECT COUNT(*) FROM TelDef"))->toInt(), 1);
    QCOMPARE(page.reportList().totalCount(), 2);
    QCOMPARE(page.reportList().count(), 1); // its filter as it was
    QVERIFY(!rig.child<QCheckBox>("Check2")->isChecked());
}

void TestReportActions::cleanup()
{
    // Setting -1 undoes the 400 ms patience a test may have set.
    PageWrite::setPatienceMs(-1);
}

void TestReportActions::removalBesideHeldLock_data()
{
    QTest::addColumn<bool>("letGo"); // the other program lets go while the deletion waits
    QTest::newRow("let-go-meanwhile") << true;
    QTest::newRow("held-past-the-wait") << false;
}

// "Reddedilenleri Sil" while another program (Pellora storing a poll) holds
// data.mdb: the window's event loop turns while the deletion waits; once the
// lock is let go the contacts go; held past the wait, the busy box, nothing
// deleted and the report kept for another try.
void TestReportActions::removalBesideHeldLock()
{
    QFETCH(bool, letGo);
    ReportPageRig rig;
    QSqlDatabase db = rig.db.db();
    for (const char *n : {"5321234567", "5321234577", "5321234560"})
        QVERIFY(rig.addContact(QString::fromLatin1(n), QStringLiteral("Ad"), QStringLiteral("Soyad")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (1, 1), (2, 1), (3, 1)")));
    frmSMSReport &page = rig.open();
    report(rig, QStringLiteral("1 5321234567 2\n2 5321234577 6\n3 5321234560 3\n"));
    // With a 400 ms patience the held case gives up quickly instead of waiting out the default.
    if (!letGo)
        PageWrite::setPatienceMs(400);
    int turns = 0;
    {
        // Holds the database lock for the rest of this block; the retry below runs after it has
        // gone.
        LockHolder other;
        QVERIFY(other.holding());
        // The holder lets go only from the event loop: a deletion that froze it
        // would wait out its whole patience and fail.
        QTimer tick;
        tick.setInterval(20);
        // Each tick is one turn of the event loop. After 10 ticks of 20 ms, about 200 ms, the lock
        // is let go in the let-go case; the count proves the loop kept turning during the
        // deletion.
        connect(&tick, &QTimer::timeout, [&] {
            if (++turns == 10 && letGo)
                other.release(true);
        });
        tick.start();
        page.ReddedilenleriSil(frmSMSReport::PackageTab);
    }
    QVERIFY2(turns >= (letGo ? 10 : 1), qPrintable(QString::number(turns)));
    // Codes 2 and 6 make 5321234567 and 5321234577 rejected, while code 3 keeps 5321234560;
    // success leaves one contact and one membership.
    const int contacts = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TelDef"))->toInt();
    const int members = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM KisiGrup"))->toInt();
    if (letGo) {
        QCOMPARE(rig.prompt.last()->text,
                 QStringLiteral("Reddedilen GSM numaraları telefon defterinizden başarıyla silindi.\r\nSilinen kişi "
                                "sayısı : 2"));
        QCOMPARE(contacts, 1);
        QCOMPARE(members, 1);
        return;
    }
    // Held past the wait, the confirmation is followed by the busy text, and nothing is deleted.
    QCOMPARE(rig.prompt.texts(), (QStringList{QStringLiteral("Reddedilen numaraları telefon defterinizden silmek "
                                                             "üzeresiniz.Devam etmek istiyor musunuz?"),
                                              PageWrite::busyText}));
    QCOMPARE(contacts, 3);
    QCOMPARE(members, 3);
    QCOMPARE(page.reportList().totalCount(), 3); // the report stays
    // Tried again once the other program is done: deleted.
    page.ReddedilenleriSil(frmSMSReport::PackageTab);
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TelDef"))->toInt(), 1);
}

QTEST_MAIN(TestReportActions)
#include "tst_reportactions.moc"
