// The MMS report page against the simulated provider: every outcome of both
// buttons, the counters, the edge cases of the lists, and the MMS link bar on
// the report page and the three MMS pages that carry it.
#include "controls/tavxpbutton.h"
#include "controls/zib_link_button.h"
#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "mms/mmsclient.h"
#include "mms/mmspages.h"
#include "mms/mmsreportpage.h"
#include "provider-sim/providersimulator.h"
#include "provider-sim/simmms.h"
#include "support/gridfit.h"
#include "ui/appcontext.h"
#include "ui/linkbar.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Registers Prompt::Icon with the meta-type system so the data tables can hold it in a column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(Prompt::Icon)

namespace {
// Records the page switches, and the browser address each attach found.
class RecordingNavigator : public PageNavigator
{
public:
    // Holds a reference to the test's PageStates, so that object must outlive the navigator. init
    // builds the navigator only after it has reset that object.
    explicit RecordingNavigator(PageStates &pages) : m_pages(pages) {}
    // Logs the switch as "attach:" plus the page name. It also copies the browser page's StrUrl at
    // that moment, so the tests can check the address the page had already set before it asked for
    // the switch.
    void AttachForm(const QString &pageName) override
    {
        log << QStringLiteral("attach:") + pageName;
        strUrlAtAttach = m_pages.frmBrowser.StrUrl;
    }
    // A detach is logged as a bare "detach". The tests expect it just before an attach.
    void DetachForm() override { log << QStringLiteral("detach"); }
    QStringList log;
    QString strUrlAtAttach;

private:
    PageStates &m_pages;
};

// Every box in these tests carries this title. checkBox and detailsBeforeQuery compare it
// verbatim.
const QString Title = QStringLiteral("Uyarı");
const QString NotFound = QStringLiteral("Seçtiğiniz Tarih Aralığında Gönderilmiş MMS Bulunamadı");
const QString Unreadable = QStringLiteral("Rapor Görüntülenemiyor. Lütfen Data Sonra Tekrar Deneyiniz");
const QString Unknown = QStringLiteral("Tanımlanamayan Hata Oluştu");
const QString DetailError = QStringLiteral("Rapor Detayı Görüntülenirken Bir Hata Oluştu");
const QString Future = QStringLiteral("Rapor Detayı Görüntülenemiyor. İleri Tarihli Mesajların Raporlarını, Mesaj "
                                      "Gönderimi Yapıldıktan Sonra Görüntüleyebilirsiniz");
} // namespace

// Qt Test runs each private slot as a test. It calls init before each one and cleanup after each
// one, and does this once per row for the data-driven slots.
class TestMmsReportPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensEmpty();
    void queryOutcomes_data();
    void queryOutcomes();
    void detailOutcomes_data();
    void detailOutcomes();
    void detailsBeforeQuery();
    void detailsWithoutSelection();
    void detailsOfEmptyId();
    void codesAndCounters();
    void newQueryKeepsNumbers();
    void backwardRangeSentUnchanged();
    void webPageAddressEncoded();
    void linkBars_data();
    void linkBars();

private:
    frmMMSREport *openPage();
    void press(const char *button);
    // Looks a list up by object name on the open page. It assumes openPage has succeeded.
    QTreeWidget *list(const char *name) const { return m_page->findChild<QTreeWidget *>(QLatin1String(name)); }
    QString box(const char *name) const { return m_page->findChild<QLineEdit *>(QLatin1String(name))->text(); }
    // Turns a list into one string per row so that a whole list can be checked in one QCOMPARE.
    QStringList rows(const char *name) const;
    // Sets the start and end pickers that the query sends as sDate and eDate.
    void setRange(QDate from, QDate to);
    // Exactly this box was shown (none for an empty message).
    void checkBox(const QString &message, Prompt::Icon icon);

    // The simulator is rebuilt for each test, so switches and request logs never carry over from
    // one row to the next.
    std::unique_ptr<ProviderSimulator> m_sim;
    ProviderSettings m_provider;
    AppState m_state;
    ScriptedPrompt m_prompt;
    PageStates m_pages;
    // The fixed clock gives the pickers their opening date of 2024-03-01, which is why an
    // untouched query sends sDate "2024-3-1".
    FakeClock m_clock{QDateTime(QDate(2024, 3, 1), QTime(9, 30))};
    std::unique_ptr<RecordingNavigator> m_nav;
    // Holds only pointers to the members above. A page built from it must therefore be destroyed
    // before those members change, which cleanup does by resetting m_page first.
    AppContext m_ctx;
    PageRegistry m_registry;
    // Declared last, so it is destroyed before everything its context points to.
    std::unique_ptr<frmMMSREport> m_page;
};

void TestMmsReportPage::init()
{
    m_sim = std::make_unique<ProviderSimulator>();
    // Without a running simulator no test can make requests, so init stops here.
    QVERIFY(m_sim->start(0));
    m_provider = ProviderSettings::forBaseUrl(m_sim->baseUrl());
    // A short timeout keeps the rows where the simulator never replies from holding up the run.
    m_provider.timeoutMs = 2000;
    m_state = AppState{};
    // These are the default credentials. webPageAddressEncoded replaces them before it opens the
    // page.
    m_state.VantrelUserName = QStringLiteral("demo");
    m_state.VantrelCompany = QStringLiteral("DEMO01");
    m_state.VantrelPassword = QStringLiteral("demo123");
    m_prompt.clear();
    // Fresh page states and a fresh context for every test, so one row's browser address or
    // prompts cannot leak into the next.
    m_pages = PageStates{};
    m_nav = std::make_unique<RecordingNavigator>(m_pages);
    m_ctx = AppContext{};
    m_ctx.state = &m_state;
    m_ctx.prompt = &m_prompt;
    m_ctx.pages = &m_pages;
    m_ctx.provider = &m_provider;
    m_ctx.clock = &m_clock;
    m_ctx.navigator = m_nav.get();
    m_registry = PageRegistry{};
    // Fills the registry so that create() can build the report page and the three other MMS pages
    // its link bar points to.
    registerMmsPages(m_registry);
}

void TestMmsReportPage::cleanup()
{
    // The page goes first. The simulator must then have counted no request errors over the whole
    // test.
    m_page.reset();
    if (m_sim)
        QCOMPARE(m_sim->requestErrorCount(), 0);
    m_sim.reset();
}

frmMMSREport *TestMmsReportPage::openPage()
{
    // Built through the registry, as the navigation reaches it.
    m_page.reset(qobject_cast<frmMMSREport *>(m_registry.create(QStringLiteral("frmMMSREport"), m_ctx)));
    // qobject_cast gives null if the registry built something else or nothing. In that case load
    // is skipped and the caller's QVERIFY fails.
    if (m_page)
        m_page->load();
    return m_page.get();
}

void TestMmsReportPage::press(const char *button)
{
    // Emitting the button's Click signal directly stands in for a user press, without any mouse
    // events.
    emit m_page->findChild<TavXpButton *>(QLatin1String(button))->Click();
}

QStringList TestMmsReportPage::rows(const char *name) const
{
    QStringList out;
    QTreeWidget *l = list(name);
    // Each row becomes its cells joined with '|', for example "M5001|01.03.2024 11:00:00|Bahar
    // kampanyası".
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < l->columnCount(); ++c)
            cells << l->topLevelItem(i)->text(c);
        out << cells.join(u'|');
    }
    return out;
}

void TestMmsReportPage::setRange(QDate from, QDate to)
{
    m_page->findChild<QDateEdit *>(QStringLiteral("DTPicker3"))->setDate(from);
    m_page->findChild<QDateEdit *>(QStringLiteral("DTPicker4"))->setDate(to);
}

void TestMmsReportPage::checkBox(const QString &message, Prompt::Icon icon)
{
    // An empty message means no box at all may have been shown.
    if (message.isEmpty()) {
        QVERIFY(m_prompt.shown.isEmpty());
        return;
    }
    // Exactly one box, so an extra or repeated box also fails the check.
    QCOMPARE(m_prompt.shown.size(), 1);
    QCOMPARE(m_prompt.last()->text, message);
    QCOMPARE(m_prompt.last()->title, Title);
    QCOMPARE(m_prompt.last()->icon, icon);
}

void TestMmsReportPage::opensEmpty()
{
    QVERIFY(openPage());
    QCOMPARE(m_page->objectName(), QStringLiteral("frmMMSREport"));
    QCOMPARE(m_page->windowTitle(), QStringLiteral("MMS Raporları"));
    // Both pickers open on the fake clock's date, not on the real one.
    for (const char *picker : {"DTPicker3", "DTPicker4"})
        QCOMPARE(m_page->findChild<QDateEdit *>(QLatin1String(picker))->date(), QDate(2024, 3, 1));
    QTreeWidget *lw4 = list("lw4");
    QTreeWidget *lw1 = list("lw1");
    QCOMPARE(lw4->topLevelItemCount(), 0);
    QCOMPARE(lw1->topLevelItemCount(), 0);
    QCOMPARE(lw4->headerItem()->text(0) + lw4->headerItem()->text(1) + lw4->headerItem()->text(2),
             QStringLiteral("MsgIDTarihAçıklama"));
    QCOMPARE(lw4->columnWidth(0), 80);
    QCOMPARE(lw4->columnWidth(2), 306);
    QCOMPARE(lw1->columnCount(), 2);
    QCOMPARE(lw1->headerItem()->text(0) + lw1->headerItem()->text(1), QStringLiteral("GsmNoDurum"));
    QCOMPARE(lw1->columnWidth(0), 146); // room to spare for a number and its caption
    // Checks with a sample ten-digit number that column 0, at its width of 146, is wide enough.
    QVERIFY(numberColumnShows(lw1, 0, 146, QStringLiteral("5321234567")));
    for (const char *name : {"Text11", "Text1", "Text3", "Text5"})
        QCOMPARE(box(name), QStringLiteral("0"));
    QCOMPARE(m_page->findChild<QGroupBox *>()->title(), QStringLiteral("Özet"));
    QCOMPARE(m_page->findChild<TavXpButton *>(QStringLiteral("TavXpButton9"))->Caption(), QStringLiteral("Rapor Görüntüle"));
    QCOMPARE(m_page->findChild<TavXpButton *>(QStringLiteral("TavXpButton1"))->Caption(),
             QStringLiteral("Rapor Detayları Görüntüle"));
    // Opening the page alone must send no request.
    QVERIFY(m_sim->log().isEmpty()); // nothing fetched until asked
}

void TestMmsReportPage::queryOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("message"); // empty: no box
    QTest::addColumn<Prompt::Icon>("icon");
    QTest::addColumn<bool>("webPage");
    const auto I = Prompt::Icon::Information;
    // A row with an empty kind adds no switch, so the simulator's default data answers with the
    // one packet M5001.
    QTest::newRow("found") << "" << "" << "" << I << false;
    // Status 01 and 02 show no box. Instead they leave this page for the browser page (webPage
    // true).
    QTest::newRow("status01") << "status" << "01" << "" << I << true;
    QTest::newRow("status02") << "status" << "02" << "" << I << true;
    QTest::newRow("status10") << "status" << "10" << NotFound << I << false;
    QTest::newRow("status12") << "status" << "12" << NotFound << I << false;
    QTest::newRow("status99") << "status" << "99" << NotFound << I << false;
    QTest::newRow("unreadable") << "html500" << "" << Unreadable << I << false;
    QTest::newRow("emptyResult") << "emptyResult" << "" << Unreadable << I << false;
    QTest::newRow("failed") << "soapFault" << "" << Unknown << Prompt::Icon::Critical << false;
    // A dropped reply ends in the same critical box as a SOAP fault.
    QTest::newRow("noReply") << "drop" << "" << Unknown << Prompt::Icon::Critical << false;
    QTest::newRow("mismatched") << "mismatchedLists" << "" << Unknown << Prompt::Icon::Critical << false;
}

void TestMmsReportPage::queryOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, message);
    QFETCH(Prompt::Icon, icon);
    QFETCH(bool, webPage);
    QVERIFY(openPage());
    // Only rows with a kind set up a switch on the "mms" service.
    if (!kind.isEmpty())
        m_sim->addSwitch({QStringLiteral("mms"), 2, kind, param});
    press("TavXpButton9");
    // Each outcome must come from exactly one request.
    QCOMPARE(m_sim->log().size(), 1);
    QCOMPARE(m_sim->log().constFirst().parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("2024-3-1"));
    checkBox(message, icon);
    // Stops after a failed box check so that the later checks do not pile further failures on top
    // of it.
    if (QTest::currentTestFailed())
        return;
    // The report page is replaced by the browser page. The navigator must detach first and then
    // attach frmBrowser, and the address must carry only the company and the user name.
    if (webPage) {
        QCOMPARE(m_nav->log, (QStringList{"detach", "attach:frmBrowser"}));
        QCOMPARE(m_nav->strUrlAtAttach,
                 m_sim->baseUrl().toString() + "/webtextoria/MMS/yeniMMS.asp?Company=DEMO01&Username=demo");
        return; // the page is gone
    }
    QVERIFY(m_nav->log.isEmpty());
    // On success the one packet is listed and already selected, which lets the details button work
    // without a click.
    if (kind.isEmpty()) {
        QCOMPARE(rows("lw4"), QStringList{"M5001|01.03.2024 11:00:00|Bahar kampanyası"});
        QCOMPARE(list("lw4")->selectedItems().size(), 1);
        QCOMPARE(list("lw4")->selectedItems().first()->text(0), QStringLiteral("M5001"));
    } else {
        QVERIFY(rows("lw4").isEmpty());
    }
}

void TestMmsReportPage::detailOutcomes_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Prompt::Icon>("icon");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("counters"); // Text1 Text3 Text5
    const auto I = Prompt::Icon::Information;
    const auto C = Prompt::Icon::Critical;
    // Worked counters for M5001: 3 numbers in total, 1 "Gönderildi" and 2 "Gönderilemedi", so
    // Text1 Text3 Text5 read "3 1 2".
    const QStringList m5001{"5321234560|Gönderildi", "5321234566|Gönderilemedi", "5321234567|Gönderilemedi"};
    QTest::newRow("listed") << "M5001" << "" << "" << "" << I << m5001 << "3 1 2";
    QTest::newRow("statusAfterDetails") << "M5001" << "statusAfterDetails" << "" << "" << I << m5001 << "3 1 2";
    // M5002 is dated in 2099. Asking for its details gives the future-date box, and the numbers
    // and counters stay empty.
    QTest::newRow("future") << "M5002" << "" << "" << Future << I << QStringList{} << "0 0 0";
    QTest::newRow("status12") << "M5001" << "status" << "12" << Future << I << QStringList{} << "0 0 0";
    // During details, status 01 or 02 does not open the web page as the query does. It shows the
    // detail error box instead.
    QTest::newRow("status01NoWebPage") << "M5001" << "status" << "01" << DetailError << I << QStringList{} << "0 0 0";
    QTest::newRow("status02NoWebPage") << "M5001" << "status" << "02" << DetailError << I << QStringList{} << "0 0 0";
    QTest::newRow("status10") << "M5001" << "status" << "10" << DetailError << I << QStringList{} << "0 0 0";
    QTest::newRow("unreadable") << "M5001" << "malformed" << "" << DetailError << I << QStringList{} << "0 0 0";
    QTest::newRow("failed") << "M5001" << "noResult" << "" << Unknown << C << QStringList{} << "0 0 0";
    QTest::newRow("mismatched") << "M5001" << "mismatchedLists" << "" << Unknown << C << QStringList{} << "0 0 0";
}

void TestMmsReportPage::detailOutcomes()
{
    QFETCH(QString, packet);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, message);
    QFETCH(Prompt::Icon, icon);
    QFETCH(QStringList, numbers);
    QFETCH(QString, counters);
    QVERIFY(openPage());
    // This range covers both M5001 and M5002, which is dated 01.01.2099, so the list has two
    // packets to choose from.
    setRange(QDate(2024, 1, 1), QDate(2099, 12, 31));
    press("TavXpButton9");
    QCOMPARE(list("lw4")->topLevelItemCount(), 2);
    // Selects the row's packet by its id in column 0.
    for (int i = 0; i < 2; ++i) {
        if (list("lw4")->topLevelItem(i)->text(0) == packet)
            list("lw4")->setCurrentItem(list("lw4")->topLevelItem(i));
    }
    // The switch is added only after the query, so the query itself always gets the default
    // answer.
    if (!kind.isEmpty())
        m_sim->addSwitch({QStringLiteral("mms"), 3, kind, param});
    press("TavXpButton1");
    // The detail request carried the selected packet's id.
    QCOMPARE(m_sim->log().constLast().parsed.value(QStringLiteral("id")).toString(), packet);
    checkBox(message, icon);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_nav->log.isEmpty());
    QCOMPARE(rows("lw1"), numbers);
    // In every row that reaches this point, even the failing ones, the id box shows the chosen
    // packet.
    QCOMPARE(box("Text11"), packet);
    QCOMPARE(box("Text1") + u' ' + box("Text3") + u' ' + box("Text5"), counters);
    // A picture of the filled page for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("TEXTORIA_SCREENSHOT_DIR");
    // The screenshot is taken only for the "listed" row, and only when the environment variable
    // names a folder.
    if (!shots.isEmpty() && QByteArray(QTest::currentDataTag()) == "listed")
        QVERIFY(m_page->grab().save(shots + QStringLiteral("/mmsreport.png")));
}

void TestMmsReportPage::detailsBeforeQuery()
{
    QVERIFY(openPage());
    // With no query run yet, the page asks for a query first and sends nothing.
    press("TavXpButton1");
    QCOMPARE(m_prompt.texts(), QStringList{"Lütfen Önce Rapor Sorgulayınız"});
    QCOMPARE(m_prompt.last()->icon, Prompt::Icon::Information);
    QCOMPARE(m_prompt.last()->title, Title);
    QVERIFY(m_sim->log().isEmpty());
    // The id box keeps its opening "0".
    QCOMPARE(box("Text11"), QStringLiteral("0"));
}

void TestMmsReportPage::detailsWithoutSelection()
{
    QVERIFY(openPage());
    press("TavXpButton9");
    // Clearing the selection after a successful query leaves nothing for the details to use.
    list("lw4")->clearSelection();
    press("TavXpButton1");
    QCOMPARE(m_prompt.texts(), QStringList{"Lütfen Detayını Almak İstediğiniz Rapor Kayıdını Seçiniz"});
    // Only the query reached the simulator, so the missing selection stopped the detail request.
    QCOMPARE(m_sim->log().size(), 1);
}

void TestMmsReportPage::detailsOfEmptyId()
{
    QVERIFY(openPage());
    press("TavXpButton9");
    // A selected row whose id is empty is refused in the same way as no selection at all.
    list("lw4")->topLevelItem(0)->setText(0, QString()); // a packet the service sent without its id
    press("TavXpButton1");
    QCOMPARE(m_prompt.texts(), QStringList{"Lütfen Detayını Almak İstediğiniz Rapor Kayıdını Seçiniz"});
    QCOMPARE(m_sim->log().size(), 1);
}

void TestMmsReportPage::codesAndCounters()
{
    // A packet of four numbers whose codes are 1, 0, 2, 1.
    QTemporaryDir dir;
    // A small file starting with "JFIF" serves as the picture of the MMS that is sent.
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("JFIF");
    f.close();
    const QStringList numbers{"5321000001", "5321000002", "5321000003", "5321000004"};
    QList<MmsRecipient> recipients;
    for (const QString &n : numbers)
        recipients.append({n, QStringLiteral("OK")});
    // Sends the MMS through the client to the simulator. Status "00" is the success the test needs
    // before it sets any codes.
    QVERIFY(MmsClient(m_provider, {"demo", "DEMO01", "demo123"})
                .SendMMS(QStringLiteral("DEMO"), QStringLiteral("Dört"), recipients, path,
                         QDateTime(QDate(2024, 2, 10), QTime(8, 0)))
                .isStatus(u"00"));
    auto *mms = m_sim->service<SimMms>();
    QVERIFY(mms);
    const QStringList codes{"1", "0", "2", "1"};
    // Sets the codes on packet M5101, the id under which the query below expects the sent packet
    // to be listed.
    for (int i = 0; i < 4; ++i)
        QVERIFY(mms->setStatus(QStringLiteral("M5101"), numbers.at(i), codes.at(i)));

    QVERIFY(openPage());
    // A one-day range picks out just the packet sent on 2024-02-10.
    setRange(QDate(2024, 2, 10), QDate(2024, 2, 10));
    press("TavXpButton9");
    QCOMPARE(rows("lw4"), QStringList{"M5101|10.02.2024 08:00:00|Dört"});
    press("TavXpButton1");
    // Codes 0 and 2 show as "Gönderildi" and code 1 as "Gönderilemedi". The four codes 1, 0, 2, 1
    // therefore give a total of 4, with 2 sent and 2 failed.
    QCOMPARE(rows("lw1"), (QStringList{"5321000001|Gönderilemedi", "5321000002|Gönderildi", "5321000003|Gönderildi",
                                       "5321000004|Gönderilemedi"}));
    QCOMPARE(box("Text1"), QStringLiteral("4"));
    QCOMPARE(box("Text3"), QStringLiteral("2"));
    QCOMPARE(box("Text5"), QStringLiteral("2"));
    QVERIFY(m_prompt.shown.isEmpty());
}

void TestMmsReportPage::newQueryKeepsNumbers()
{
    QVERIFY(openPage());
    press("TavXpButton9");
    press("TavXpButton1");
    QCOMPARE(list("lw1")->topLevelItemCount(), 3);
    setRange(QDate(2099, 1, 1), QDate(2099, 1, 1));
    // A new query replaces the packet list. The numbers, the id box and the counters from the last
    // details stay as they were.
    press("TavXpButton9");
    QCOMPARE(rows("lw4"), QStringList{"M5002|01.01.2099 10:00:00|Gelecek"});
    QCOMPARE(list("lw1")->topLevelItemCount(), 3);
    QCOMPARE(box("Text11"), QStringLiteral("M5001"));
    QCOMPARE(box("Text1"), QStringLiteral("3"));

    // A range with nothing: the message, and the packet list stays.
    setRange(QDate(2030, 1, 1), QDate(2030, 1, 2));
    press("TavXpButton9");
    // An empty range shows the not-found box, and the previous packet list stays.
    QCOMPARE(m_prompt.texts(), QStringList{NotFound});
    QCOMPARE(rows("lw4"), QStringList{"M5002|01.01.2099 10:00:00|Gelecek"});
}

void TestMmsReportPage::backwardRangeSentUnchanged()
{
    QVERIFY(openPage());
    // The start date falls after the end date. The page sends both unchanged, with no swap and no
    // error of its own, and the simulator answers with not-found.
    setRange(QDate(2024, 11, 12), QDate(2024, 3, 5));
    press("TavXpButton9");
    const auto entry = m_sim->log().constFirst();
    QCOMPARE(entry.parsed.value(QStringLiteral("sDate")).toString(), QStringLiteral("2024-11-12"));
    QCOMPARE(entry.parsed.value(QStringLiteral("eDate")).toString(), QStringLiteral("2024-3-5"));
    QCOMPARE(m_prompt.texts(), QStringList{NotFound});
}

void TestMmsReportPage::webPageAddressEncoded()
{
    m_state.VantrelUserName = QStringLiteral("şule&x");
    m_state.VantrelCompany = QStringLiteral("İZMİR");
    m_state.VantrelPassword = QStringLiteral("çğış");
    QVERIFY(openPage());
    // Status 01 on the query sends the page to the browser, which exercises the address building
    // with the non-ASCII names.
    m_sim->addSwitch({QStringLiteral("mms"), 2, QStringLiteral("status"), QStringLiteral("01")});
    press("TavXpButton9");
    QCOMPARE(m_nav->log, (QStringList{"detach", "attach:frmBrowser"}));
    const QUrl url(m_nav->strUrlAtAttach);
    QCOMPARE(url.path(), QStringLiteral("/webtextoria/MMS/yeniMMS.asp"));
    // Values are percent-encoded as UTF-8, and '&' becomes %26 so it cannot split the query. For
    // example, "İ" is written as %C4%B0.
    QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("Company=%C4%B0ZM%C4%B0R&Username=%C5%9Fule%26x"));
    // The password must never appear in the address, in any letter case of its first letter.
    QVERIFY(!m_nav->strUrlAtAttach.contains(QLatin1String("assword")));
}

// Builds 16 rows, each of the four pages paired with each of the four links, named "page-link".
void TestMmsReportPage::linkBars_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target"); // empty: the page's own link, inert
    const QList<std::pair<const char *, const char *>> links{{"zib_link_button4", "frmKayMMS"},
                                                             {"zib_link_button5", "frmGrupMMS"},
                                                             {"zib_link_button6", "frmDosyaMMS"},
                                                             {"zib_link_button1", "frmMMSREport"}};
    for (const auto &[pageLink, page] : links) {
        for (const auto &[link, target] : links)
            QTest::addRow("%s-%s", page, link) << page << link << (QString::fromLatin1(target) == page ? "" : target);
    }
}

void TestMmsReportPage::linkBars()
{
    QFETCH(QString, page);
    QFETCH(QString, link);
    QFETCH(QString, target);
    // Builds whichever of the four pages the row names, directly through the registry.
    std::unique_ptr<Page> p(m_registry.create(page, m_ctx));
    QVERIFY(p);
    p->load();
    auto *bar = p->findChild<LinkBar *>();
    QVERIFY(bar);
    const QStringList captions{"Kayıtlara MMS", "Gruplara MMS", "Dosyadan MMS", "MMS Raporları"};
    const QStringList names{"zib_link_button4", "zib_link_button5", "zib_link_button6", "zib_link_button1"};
    // All four pages carry the same bar, with the same captions in the same order.
    for (int i = 0; i < names.size(); ++i) {
        zib_link_button *l = bar->link(names.at(i));
        QVERIFY(l);
        QCOMPARE(l->BtnText(), captions.at(i));
        // Each link must start to the right of the previous link's right edge.
        if (i > 0) // left to right
            QVERIFY(l->x() > bar->link(names.at(i - 1))->geometry().right());
    }
    emit bar->link(link)->LinkClick();
    // A click on the page's own link navigates nowhere. Any other link detaches and then attaches
    // its target.
    if (target.isEmpty())
        QVERIFY(m_nav->log.isEmpty());
    else
        QCOMPARE(m_nav->log, (QStringList{"detach", "attach:" + target}));
    // Clicking links must never reach the provider.
    QVERIFY(m_sim->log().isEmpty());
}

// Creates the application object and runs every private slot of the test class as a test.
QTEST_MAIN(TestMmsReportPage)
#include "tst_mmsreportpage.moc"
