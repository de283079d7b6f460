// The result screen against the simulated provider: filling, the account steps,
// the checks before a send, the package that goes out, the reply table, the log
// row, and the input guard while the package is posted.
#include "support/lockholder.h"
#include "support/signwaits.h"
#include "ui/pagewrite.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/sendoutcome.h"
#include "sms/frmsmsfinal.h"
#include "smstestrig.h"
#include "core/net/httptransport.h"
#include "support/simulatedprovider.h"
#include "support/captionfit.h"
#include "support/gridfit.h"

#include "controls/tavxpbutton.h"

#include <QCursor>
#include <QFile>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {
// Builds a result screen on the rig's context and fills it the way a sending page would: it sets
// the kind label, adds each number and text pair in order, then closes the fill with the count of
// rows left out earlier. It returns null when the screen cannot be attached, so callers that
// dereference the result rely on attaching succeeding.
frmSMSfinal *fill(SmsRig &rig, const QList<std::pair<QString, QString>> &rows, int skipped = 0)
{
    frmSMSfinal *s = frmSMSfinal::attachNew(rig.ctx);
    if (!s)
        return nullptr;
    // The rig stores this label, and the send records it as the message type in the "GidenMesaj"
    // log row.
    s->beginFill(QStringLiteral("Dosyadan SMS Gönder"));
    for (const auto &r : rows)
        s->addToSMS(r.first, r.second);
    // The skipped count is only a number passed to the screen. leftOutRowsAreNamed passes 2 here
    // and reads the total back from lblAtlanan.
    s->endFill(skipped);
    return s;
}

// Gives n rows that share one text, with consecutive numbers starting at 5320000000 (rows 0, 1 and
// 2 get 5320000000, 5320000001 and 5320000002).
QList<std::pair<QString, QString>> rows(int n, const QString &text)
{
    QList<std::pair<QString, QString>> out;
    for (int i = 0; i < n; ++i)
        out.append({QString::number(5320000000LL + i), text});
    return out;
}

void clickSend(frmSMSfinal *s)
{
    // Emits the send button's Click signal directly, so no mouse event or hover state is involved.
    // doubleClickWhilePostingSendsOnce clicks through the window system instead. findChild returns
    // null if the button's object name changes.
    emit s->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"))->Click();
}

QList<Sql::Row> logRows(SmsRig &rig)
{
    // value_or turns a failed query into an empty list, so a broken log table reads as "no rows
    // logged" rather than failing here.
    return Sql::rows(rig.db.db(), QStringLiteral("SELECT msgid, msgtype, msgbody FROM GidenMesaj")).value_or(QList<Sql::Row>{});
}
} // namespace

// Each slot builds its own SmsRig, so every case starts with a fresh database, simulated provider
// and prompt recorder. The data slots feed QFETCH columns to their matching test slot.
class TestResultScreen : public QObject
{
    Q_OBJECT

private slots:
    void fillShowsKindCreditAndAccount();
    void accountReplies_data();
    void accountReplies();
    void removeRecomputes();
    void checks_data();
    void checks();
    void mixedWarning_data();
    void mixedWarning();
    void replies_data();
    void replies();
    void unverifiableProviderIsNamed();
    void traceOrLogUnwritable();
    void screenLeftWhileTraceWritten();
    void doubleClickWhilePostingSendsOnce();
    void hostileReplyStoredLiterally();
    void leftOutRowsAreNamed();
    void scheduleBoxUsesClock();
    void cancelLeavesForBrowser();
    void numberColumnShowsWholeNumber_data();
    void numberColumnShowsWholeNumber();
    void screenshot();
};

void TestResultScreen::fillShowsKindCreditAndAccount()
{
    SmsRig rig;
    // Two rows of 100 and 200 characters. The screen's totals in Text2 and Text3 and the ConcatSMS
    // note come from these lengths.
    auto *s = fill(rig, {{"5321234567", QString(100, 'a')}, {"5321234568", QString(200, 'b')}});
    QVERIFY(s);
    const auto &ui = s->form();
    QCOMPARE(ui.Text2->text(), QStringLiteral("2"));
    QCOMPARE(ui.Text3->text(), QStringLiteral("3"));
    QVERIFY(ui.Label7->text().contains(QStringLiteral("ConcatSMS")));
    // The credit and the originator list come from the account request made while the screen is
    // filled. The rig's default account gives 1500 and two originators, with DEMO selected.
    QCOMPARE(ui.Text1->text(), QStringLiteral("1500"));
    QCOMPARE(ui.Combo1->count(), 2);
    QCOMPARE(ui.Combo1->currentText(), QStringLiteral("DEMO"));
    QVERIFY(ui.DataGrid1->isEnabled());
    QVERIFY(ui.TavXpButton3->isEnabled());
    // Frame1 stays hidden after an ordinary fill; the replies test checks that it is still hidden
    // after a refused send.
    QVERIFY(!ui.Frame1->isVisible());
    QCOMPARE(ui.DataGrid1->model()->rowCount(), 2);
    // The number column must show the whole ten-digit number at this width and not an elided one.
    QVERIFY(numberColumnShows(ui.DataGrid1, 0, 80, QStringLiteral("5321234567")));
    QCOMPARE(rig.state.SendTypeLabel, QStringLiteral("Dosyadan SMS Gönder"));
    QCOMPARE(rig.requests(4), 1); // once: the originator list is filled after the first activation
}

void TestResultScreen::accountReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QStringList>("originators");
    QTest::addColumn<bool>("warning");
    // Reply bodies from the account request. The first line is read as the credit and the second
    // as the only originator, so "rest-ignored" keeps just ABC.
    QTest::newRow("credit-and-one") << "120\nABC\n" << "120" << QStringList{"ABC"} << false;
    QTest::newRow("rest-ignored") << "120\nABC\nXYZ" << "120" << QStringList{"ABC"} << false;
    QTest::newRow("credit-only") << "120\n" << "120" << QStringList{} << false;
    // Error codes, -1, an empty body or HTML all leave the credit at 0 with no originators and
    // show the lblNet warning.
    QTest::newRow("03") << "03" << "0" << QStringList{} << true;
    QTest::newRow("01") << "01" << "0" << QStringList{} << true;
    QTest::newRow("minus-one") << "-1" << "0" << QStringList{} << true;
    QTest::newRow("empty") << "" << "0" << QStringList{} << true;
    QTest::newRow("html") << "<HTML><BODY>x</BODY></HTML>\n" << "0" << QStringList{} << true;
}

void TestResultScreen::accountReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, credit);
    QFETCH(QStringList, originators);
    QFETCH(bool, warning);
    SmsRig rig;
    // Switches the account reply to this row's body with status 200. Index 4 matches the counter
    // that fillShowsKindCreditAndAccount expects to have been hit once.
    rig.sim.addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("reply"), reply, 200, 0});
    auto *s = fill(rig, rows(1, "a"));
    const auto &ui = s->form();
    QCOMPARE(ui.Text1->text(), credit);
    QStringList got;
    for (int i = 0; i < ui.Combo1->count(); ++i)
        got << ui.Combo1->itemText(i);
    QCOMPARE(got, originators);
    QCOMPARE(ui.lblNet->isVisible(), warning);
    // Whatever the account reply, the grid stays usable so the user can still edit the list.
    QVERIFY(ui.DataGrid1->isEnabled()); // on every path
}

void TestResultScreen::removeRecomputes()
{
    SmsRig rig;
    // A 400-character text next to a short one; the red Label7 style marks the mixed list before
    // anything is removed.
    auto *s = fill(rig, {{"5321", QString(400, 'a')}, {"5322", "kısa"}});
    const auto &ui = s->form();
    QCOMPARE(ui.Label7->styleSheet(), QStringLiteral("color: red"));
    QCOMPARE(ui.Text3->text(), QStringLiteral("2"));
    // Selects the second row, the short text, so that the remove button drops it.
    ui.DataGrid1->setCurrentIndex(ui.DataGrid1->model()->index(1, 0));
    emit ui.TavXpButton3->Click();
    QCOMPARE(ui.Text2->text(), QStringLiteral("1"));
    // After the removal only the 400-character text remains, so Text2 and Text3 are worked out
    // again from that row alone and the ConcatSMS note stays.
    QCOMPARE(ui.Text3->text(), QStringLiteral("3")); // now kind 1: the long text's credits
    QVERIFY(ui.Label7->text().contains(QStringLiteral("ConcatSMS")));
}

void TestResultScreen::checks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    // The same account sends two rows but is refused with three. The noorig account has no
    // originator to choose, and an empty list is refused before any credit check.
    QTest::newRow("credit-equal") << "poor" << "poor123" << 2 << "Mesaj Başarı İle Gönderildi." << true;
    QTest::newRow("credit-short") << "poor" << "poor123" << 3 << "SMS Göndermek İçin Yeterli Krediniz Yok" << false;
    QTest::newRow("no-originator") << "noorig" << "noorig123" << 1
                                   << "SMS Göndermek İçin Gönderen Bölümünü Seçmelisiniz" << false;
    QTest::newRow("empty-list") << "demo" << "demo123" << 0 << "Gönderilecek Mesaj Listesi Boş !" << false;
}

void TestResultScreen::checks()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, count);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    SmsRig rig(user, password);
    auto *s = fill(rig, rows(count, "kampanya"));
    clickSend(s);
    // The confirmation prompt always comes first, and the last prompt shown carries the result or
    // the reason for refusal.
    QCOMPARE(rig.prompt.shown.first().title, QStringLiteral("Mesaj Gönderim Onayı"));
    QCOMPARE(rig.prompt.last()->text, message);
    // Counter 0 counts the send requests: one only when the checks pass. A passing send moves on
    // to the report page; a refusal stays on the result screen.
    QCOMPARE(rig.requests(0), sent ? 1 : 0);
    QCOMPARE(rig.shownPage(), sent ? QStringLiteral("frmSMSReport") : QStringLiteral("frmSMSfinal"));
}

void TestResultScreen::mixedWarning_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("evet") << true;
    QTest::newRow("hayir") << false;
}

void TestResultScreen::mixedWarning()
{
    QFETCH(bool, yes);
    SmsRig rig;
    // A 200-character text mixed with a short one containing ı triggers a warning before the
    // confirmation.
    auto *s = fill(rig, {{"5321234567", QString(200, 'a')}, {"5321234568", "kısa"}});
    // The answers are queued in the order the prompts appear: first the mixed-text warning, then
    // the confirmation.
    rig.prompt.queueAnswer(yes ? Prompt::Answer::Yes : Prompt::Answer::No);
    rig.prompt.queueAnswer(Prompt::Answer::Yes);
    clickSend(s);
    QVERIFY(rig.prompt.shown.first().text.startsWith(QStringLiteral("Göndermek istediğiniz mesajlardan")));
    QCOMPARE(rig.prompt.shown.first().title, QStringLiteral("Textoria"));
    if (!yes) {
        // Answering no leaves for the browser page and sends nothing.
        QCOMPARE(rig.shownPage(), QStringLiteral("frmBrowser"));
        QCOMPARE(rig.requests(1), 0);
        return;
    }
    QCOMPARE(rig.requests(1), 1);
    const QJsonArray messages = rig.sim.log().constLast().parsed.value(QStringLiteral("messages")).toArray();
    // Answering yes sends the long text cut to its first 160 characters, and "kısa" goes out as
    // "kisa".
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("text")).toString(), QString(160, 'a'));
    QCOMPARE(messages.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("kisa"));
}

void TestResultScreen::replies_data()
{
    // Every reply form: what the user sees, which page follows, and what is recorded
    // (a send that may have gone out is listed, without package number).
    // A gateway switch, "unreachable" (nothing listens) or "limit" (the provider
    // takes request bodies up to `param` bytes and answers a longer one 413).
    QTest::addColumn<QString>("kind");
    // The text a "reply" switch answers with, a delay in milliseconds for "delay", or the byte
    // limit for "limit".
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("status"); // of a "reply" switch
    // Stored as int because QTest columns need a registered type. The value indexes the icon table
    // in replies().
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("box");
    // The replies are sorted into three outcomes. Taken and unknown both leave a log row and move
    // to the report page; refused leaves no row.
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    const QString check = QStringLiteral("Tekrar göndermeden önce SMS Raporları sayfasından kontrol ediniz.");
    // An "ID" reply is a receipt; the log row's msgid is whatever follows its first three
    // characters, trimmed.
    QTest::newRow("id") << "reply" << "ID 77" << 200 << taken << "frmSMSReport" << "Mesaj Başarı İle Gönderildi.";
    QTest::newRow("id-bare") << "reply" << "ID" << 200 << taken << "frmSMSReport" << "Mesaj Başarı İle Gönderildi.";
    QTest::newRow("01") << "reply" << "01" << 200 << refused << "frmSMSReport" << "Lütfen kullanıcı adı ve parolanızı kontrol ediniz.";
    QTest::newRow("02") << "reply" << "02" << 200 << refused << "frmSMSReport" << "Lütfen müşteri temsilcinizle temasa geçiniz.";
    QTest::newRow("03") << "reply" << "03" << 200 << refused << "frmSMSReport" << "Lütfen daha sonra tekrar deneyiniz.";
    // Codes 04 and 05 are refused but keep the user on the result screen, unlike 01 to 03, which
    // go to the report page.
    QTest::newRow("04") << "reply" << "04" << 200 << refused << "frmSMSfinal"
                        << "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız";
    QTest::newRow("05") << "reply" << "05" << 200 << refused << "frmSMSfinal"
                        << "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız";
    QTest::newRow("unreachable") << "unreachable" << "" << 200 << refused << "frmSMSReport" << "Lütfen sistem yöneticinize başvurunuz.";
    // A lowercase "id", "04" with a trailing blank, HTML, a 500 error page, an empty or cut body
    // and a timeout cannot be read. They count as unknown and end with the advice to check the
    // reports before sending again.
    QTest::newRow("id-lower") << "reply" << "id 5" << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("04-blank") << "reply" << "04 " << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("garbage") << "reply" << "<html>Hata" << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("html500") << "html500" << "" << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("empty") << "empty" << "" << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("cut") << "drop" << "" << 200 << unknown << "frmSMSReport" << check;
    QTest::newRow("timeout") << "delay" << "3000" << 200 << unknown << "frmSMSReport" << check;
    // Turned away with a 4xx status: said as refused, nothing recorded, the list
    // kept for another try; a 5xx after the request left stays unknown.
    const QString turnedAway = QStringLiteral("Servis sağlayıcı isteği reddetti (HTTP %1); mesajlar gönderilmedi.");
    // With the provider limited to 200 bytes, three rows of this text overflow it, so the send is
    // turned away with 413.
    QTest::newRow("413") << "limit" << "200" << 200 << refused << "frmSMSfinal" << turnedAway.arg("413: Payload Too Large");
    QTest::newRow("400") << "reply" << "<html>Bad</html>" << 400 << refused << "frmSMSfinal"
                         << turnedAway.arg("400: Bad Request");
    QTest::newRow("401") << "reply" << "" << 401 << refused << "frmSMSfinal" << turnedAway.arg("401: Unauthorized");
    // The provider's number is its receipt whatever the status, as on the MMS and
    // Pellora paths: a repeat answered 409 with the package's id is taken.
    QTest::newRow("403-id") << "reply" << "ID 9" << 403 << taken << "frmSMSReport" << "Mesaj Başarı İle Gönderildi.";
    // An ID in a 403 or 409 answer is still a receipt, but a 409 carrying code 01 is a refusal.
    QTest::newRow("409-id") << "takenWithStatus" << "" << 409 << taken << "frmSMSReport"
                            << "Mesaj Başarı İle Gönderildi.";
    QTest::newRow("409-01") << "reply" << "01" << 409 << refused << "frmSMSfinal" << turnedAway.arg("409: Status");
    QTest::newRow("503") << "reply" << "<html>Busy</html>" << 503 << unknown << "frmSMSReport" << check;
}

void TestResultScreen::replies()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(int, status);
    QFETCH(int, outcome);
    QFETCH(QString, page);
    QFETCH(QString, box);
    SmsRig rig;
    auto *s = fill(rig, rows(3, "Şubat kampanyası"));
    // Chooses how the provider fails. "unreachable" stops the listener, "limit" caps the request
    // body, and every other kind becomes a gateway reply switch with the row's status.
    if (kind == QLatin1String("unreachable"))
        rig.sim.stopListening();
    else if (kind == QLatin1String("limit"))
        rig.sim.setRequestLimit(param.toLongLong());
    else
        rig.sim.addSwitch({QStringLiteral("gateway"), 0, kind, param, status, 1});
    // The fill has already logged its account request, so only entries after this mark count as
    // the send.
    const qsizetype before = rig.sim.log().size();
    clickSend(s);
    const auto *shown = rig.prompt.last();
    QVERIFY2(shown->text.endsWith(box), qPrintable(shown->text));
    QCOMPARE(shown->title, QStringLiteral("Uyarı"));
    // Indexed by the outcome's integer value, so this order must follow SendOutcome's: Taken, then
    // Refused, then Unknown.
    const Prompt::Icon icons[] = {Prompt::Icon::Information, Prompt::Icon::Critical, Prompt::Icon::Warning};
    QCOMPARE(shown->icon, icons[outcome]);
    QCOMPARE(rig.shownPage(), page);
    // Taken or unknown: the package is listed on the report page; refused: nothing went out.
    const auto log = logRows(rig);
    // After this check, the SendTrace table must be empty and, except for unreachable, exactly one
    // request must have been logged.
    QCOMPARE(log.size(), outcome == int(SendOutcome::Refused) ? 0 : 1);
    if (!log.isEmpty()) {
        QCOMPARE(log.first().at(0).toString(),
                 outcome == int(SendOutcome::Taken) ? rig.sim.log().constLast().replyBody.mid(3).trimmed() : QString());
        QCOMPARE(log.first().at(1).toString(), QStringLiteral("Dosyadan SMS Gönder"));
        // The first text as the page gave it (letters kept), without what XML cannot carry.
        QCOMPARE(log.first().at(2).toString(), QStringLiteral("İlk Kayıt :Şubat kampanyası"));
    }
    // Every send is settled: nothing is said again at the next start.
    QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    // One request, never sent again on its own.
    if (kind != QLatin1String("unreachable"))
        QCOMPARE(rig.sim.log().size() - before, 1);
    // A refusal that stays on this page keeps all three rows in both the message list and the
    // grid, with Frame1 still hidden, so pressing send again resends them.
    if (page == QLatin1String("frmSMSfinal")) { // the list stays and can go again
        QCOMPARE(s->messageList().size(), 3);
        QVERIFY(!s->form().Frame1->isVisible());
        QCOMPARE(s->form().DataGrid1->model()->rowCount(), 3);
    }
}

void TestResultScreen::unverifiableProviderIsNamed()
{
    SmsRig rig;
    auto *s = fill(rig, rows(2, "Mart kampanyası"));
    QVERIFY(s);
    TestCa maker;
    ProviderSimulator tls;
    // Starts a TLS provider whose certificate comes from a test authority, then points the rig at
    // it with a 2000 ms limit.
    QVERIFY(SimulatedProvider::startSelfSigned(tls, maker));
    rig.useProvider(tls.baseUrl(), 2000);
    clickSend(s);
    const auto *shown = rig.prompt.last();
    QVERIFY(shown);
    QVERIFY2(shown->text.startsWith(QStringLiteral("Mesaj gönderimi gerçekleştirilemedi.")), qPrintable(shown->text));
    // The message names the provider's host through HttpResult::certificateText and is shown with
    // the critical icon.
    QVERIFY2(shown->text.endsWith(HttpResult::certificateText(tls.baseUrl().host())), qPrintable(shown->text));
    QCOMPARE(shown->icon, Prompt::Icon::Critical);
    // Nothing reached the stand-in, and nothing is listed as sent.
    QCOMPARE(tls.log().size(), 0);
    QCOMPARE(logRows(rig).size(), 0);
    QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
}

// The screen is left (a page chosen from the menu) while "Gönder" waits for
// data.mdb to take the send's trace: nothing goes out, nothing of the screen is
// touched again, and the trace written once the lock is let go is taken back,
// its "GidenMesaj" row with it.
void TestResultScreen::screenLeftWhileTraceWritten()
{
    SmsRig rig;
    // QPointer turns null once the screen is deleted, which the QTRY below waits for.
    QPointer<frmSMSfinal> s = fill(rig, rows(2, "a"));
    QVERIFY(s);
    // While the LockHolder holds data.mdb, writing the send's trace has to wait, which keeps
    // clickSend inside its wait.
    LockHolder other;
    QVERIFY(other.holding());
    bool left = false;
    // Once the package is built, the screen says it is sending and waits for the trace.
    QTimer watch;
    // The timer fires while clickSend is still running, so the screen's wait must keep processing
    // events; otherwise left would stay false.
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        // The left flag short-circuits before s is read, so once the screen has been detached the
        // possibly deleted screen is not touched again.
        if (left || s->form().Label4->text() != QStringLiteral("Mesajınız gönderiliyor..."))
            return;
        rig.nav.DetachForm();
        rig.nav.AttachForm(QStringLiteral("frmBrowser"));
        left = true;
        // The lock is let go only after the page change, so the trace gets written after the
        // screen has been left.
        other.release(false);
    });
    watch.start();
    clickSend(s);
    QVERIFY(left);
    // The screen is deleted some time after leaving; up to 60 s is allowed for the lock wait to
    // finish.
    QTRY_VERIFY_WITH_TIMEOUT(!s, 60000);
    QCOMPARE(rig.requests(0), 0);
    QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    QCOMPARE(logRows(rig).size(), 0);
}

void TestResultScreen::traceOrLogUnwritable()
{
    // The trace cannot be written: nothing goes out.
    {
        SmsRig rig;
        auto *s = fill(rig, rows(2, "a"));
        // Refused on every connection: the trace is written on one of its own.
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral(
            "CREATE TRIGGER no_log BEFORE INSERT ON GidenMesaj BEGIN SELECT RAISE(ABORT, 'salt okunur'); END")));
        clickSend(s);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DROP TRIGGER no_log")));
        QCOMPARE(rig.requests(0), 0);
        // The message starts with the refusal, then names the trace record, and includes the
        // database's error text.
        QVERIFY2(rig.prompt.last()->text.startsWith(QStringLiteral("Mesaj gönderilmedi.\r\nGönderim kaydı")),
                 qPrintable(rig.prompt.last()->text));
        QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("salt okunur")));
        QCOMPARE(rig.shownPage(), QStringLiteral("frmSMSfinal"));
    }
    // Another program holds data.mdb past the wait: nothing goes out, the page
    // says it is busy and keeps the list; once it lets go, one press sends once.
    {
        SmsRig rig;
        auto *s = fill(rig, rows(2, "a"));
        // Shortens the lock wait to 300 ms so that the LockHolder outlasts it. The value is set
        // back with -1 before the checks.
        PageWrite::setPatienceMs(300);
        {
            LockHolder other;
            QVERIFY(other.holding());
            // The LockHolder's scope ends right after this click, so the second click below finds
            // the file free.
            clickSend(s);
        }
        PageWrite::setPatienceMs(-1);
        QCOMPARE(rig.requests(0), 0);
        QCOMPARE(rig.prompt.last()->text, PageWrite::busyText);
        QCOMPARE(rig.shownPage(), QStringLiteral("frmSMSfinal"));
        QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
        QCOMPARE(logRows(rig).size(), 0);
        // Clears the recorded prompts so that this block's second press is checked on its own.
        rig.prompt.clear();
        clickSend(s);
        // One press after the lock is freed sends once and logs one row.
        QCOMPARE(rig.requests(0), 1);
        QCOMPARE(logRows(rig).size(), 1);
    }
    // The package is taken but its row cannot be settled: said with its package id,
    // which is held and written once the file takes it; never sent again.
    SmsRig rig;
    auto *s = fill(rig, rows(2, "a"));
    // The reply is held back by 300 ms, and at 100 ms the connection goes read-only. The package
    // therefore leaves, but its log row cannot be written when the reply arrives.
    rig.sim.addSwitch({QStringLiteral("gateway"), 0, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
    QTimer::singleShot(100, [&rig] { QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 1"))); });
    clickSend(s);
    // The package id is taken from the simulator's reply body with the same parser the screen
    // uses, so the message can be matched exactly.
    const QString packageId = GatewayProtocol::packageIdFromReply(rig.sim.log().constLast().replyBody);
    QVERIFY(!packageId.isEmpty());
    QVERIFY2(rig.prompt.last()->text.startsWith(QStringLiteral("Mesaj Başarı İle Gönderildi. Paket numarası: ") + packageId),
             qPrintable(rig.prompt.last()->text));
    QVERIFY(rig.prompt.last()->text.contains(QStringLiteral("yazılabildiği anda program yazacak")));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Warning);
    // The unwritten row is held in memory and in the held file. writeHeld writes nothing while the
    // connection is read-only and keeps the file.
    QCOMPARE(rig.held.held().size(), 1);
    // Still read-only: held; the file keeps it for a next start.
    QVERIFY(rig.held.writeHeld(Db::DbConnection()).written.isEmpty());
    QVERIFY(QFile::exists(rig.held.filePath()));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 0")));
    // Once writes are allowed again, one row is written, the held list empties, and its file is
    // removed.
    QCOMPARE(rig.held.writeHeld(Db::DbConnection()).written.size(), 1);
    QVERIFY(rig.held.isEmpty());
    QVERIFY(!QFile::exists(rig.held.filePath()));
    QCOMPARE(logRows(rig).size(), 1);
    QCOMPARE(logRows(rig).first().first().toString(), packageId);
    QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    QCOMPARE(rig.requests(0), 1); // never sent again
    // Even with the row held back, the send counts as taken and moves to the report page.
    QCOMPARE(rig.shownPage(), QStringLiteral("frmSMSReport"));
}

void TestResultScreen::doubleClickWhilePostingSendsOnce()
{
    SmsRig rig;
    auto *s = fill(rig, rows(2, "a"));
    auto *send = s->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"));
    // The 300 ms reply delay keeps the first request in flight when the second click arrives at
    // 100 ms.
    rig.sim.addSwitch({QStringLiteral("gateway"), 0, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
    // Clicks through the window system, as a user's arrive; the second lands
    // while the package is on its way.
    const auto click = [send] {
        QWindow *win = send->window()->windowHandle();
        // The click point is the button's centre, mapped from global to window coordinates so that
        // the event goes to the button's position in its window.
        QTest::mouseClick(win, Qt::LeftButton, {}, win->mapFromGlobal(send->mapToGlobal(send->rect().center())));
    };
    // The cursor is placed over the button and events are processed so the button registers the
    // pointer before the clicks.
    QCursor::setPos(send->mapToGlobal(send->rect().center())); // the button reacts to a pointer over it
    QCoreApplication::processEvents();
    // Using send as the context drops the delayed click if the button is destroyed first.
    QTimer::singleShot(100, send, click);
    click();
    QCoreApplication::processEvents();
    int confirmations = 0;
    for (const auto &shown : rig.prompt.shown)
        confirmations += shown.title == QStringLiteral("Mesaj Gönderim Onayı");
    QCOMPARE(confirmations, 1);
    QCOMPARE(rig.requests(0), 1);
}

void TestResultScreen::hostileReplyStoredLiterally()
{
    // The user name, password, company name, a number and the reply all carry quotes, ampersands
    // or angle brackets. The provider must parse the request without error and accept the
    // password.
    SmsRig rig(QStringLiteral("o'neil&co"), QStringLiteral("p&<>'\""));
    rig.state.VantrelCompany = QStringLiteral("T<1>");
    auto *s = fill(rig, {{"5321234567", "a"}, {"53<1", "b"}});
    rig.sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("ID 1'); --"), 200, 1});
    clickSend(s);
    QCOMPARE(rig.sim.requestErrorCount(), 0);
    QVERIFY(rig.sim.log().constLast().passwordOk);
    // The reply's text after its first three characters, "1'); --", is stored as the msgid
    // unchanged.
    QCOMPARE(logRows(rig).first().at(0).toString(), QStringLiteral("1'); --"));
}

void TestResultScreen::leftOutRowsAreNamed()
{
    SmsRig rig;
    // Three rows: one short, one 1001 characters long and one with a comma in its number, plus 2
    // rows already left out before the fill.
    auto *s = fill(rig, {{"5321234567", "a"}, {"5321234568", QString(1001, 'x')}, {"53,21", "a"}}, 2);
    QVERIFY(s->form().lblAtlanan->isVisible());
    QVERIFY(s->form().lblAtlanan->text().contains(QStringLiteral(": 3 ")));
    // captionFit measures whether the lblAtlanan text is shown in full, and the failure message
    // gives the needed and available pixels.
    const std::optional<CaptionFit> fit = captionFit(s->form().lblAtlanan); // read whole, on two lines
    QVERIFY(fit);
    QVERIFY2(fit->fits(), qPrintable(QStringLiteral("needs %1 px of %2, has %3").arg(fit->need).arg(fit->what).arg(fit->have)));
    clickSend(s);
    QVERIFY(rig.prompt.shown.first().text.contains(QStringLiteral("virgül içeren 1 kayıt gönderilmeyecek.")));
    // Only the first row's number goes out, and each number in the list is followed by a comma.
    QCOMPARE(rig.sim.log().constLast().parsed.value(QStringLiteral("numbers")).toString(), QStringLiteral("5321234567,"));
}

void TestResultScreen::scheduleBoxUsesClock()
{
    SmsRig rig;
    auto *s = fill(rig, rows(1, "a"));
    const auto &ui = s->form();
    // The rig fixes the clock, so the label and the date picker start at that moment.
    QCOMPARE(ui.Label2->text(), QStringLiteral("15.06.2026 14:30:30"));
    QCOMPARE(ui.DTPicker1->date(), QDate(2026, 6, 15));
    ui.DTPicker1->setDate(QDate(2027, 1, 1));
    // Check1 is ticked when the chosen moment is after the clock. A later day ticks it whatever
    // the time is; on the same day, 01:00 is earlier and unticks it, while 15:00 is later and
    // ticks it again.
    QVERIFY(ui.Check1->isChecked());
    ui.DTPicker2->setTime(QTime(1, 0)); // not today: the time changes nothing
    QVERIFY(ui.Check1->isChecked());
    ui.DTPicker1->setDate(QDate(2026, 6, 15));
    QVERIFY(!ui.Check1->isChecked());
    ui.DTPicker2->setTime(QTime(15, 0));
    QVERIFY(ui.Check1->isChecked());
    ui.DTPicker1->setDate(QDate(2026, 12, 31));
    ui.DTPicker2->setTime(QTime(23, 59));
    clickSend(s);
    QVERIFY(rig.prompt.shown.first().text.endsWith(QStringLiteral("31.12.2026 saat 23:59 de gönderilecektir. Devam etmek istiyor musunuz?")));
    // The chosen moment is sent in SDate as digits for day, month, year, hours and minutes, with
    // no separators.
    QVERIFY(rig.sim.log().constLast().body.contains(QStringLiteral("<SDate>311220262359</SDate>")));
}

void TestResultScreen::cancelLeavesForBrowser()
{
    SmsRig rig;
    auto *s = fill(rig, rows(1, "a"));
    // The cancel button sets CancelRequested in the rig's state and moves to the browser page.
    emit s->form().TavXpButton1->Click();
    QVERIFY(rig.state.CancelRequested);
    QCOMPARE(rig.shownPage(), QStringLiteral("frmBrowser"));
}

void TestResultScreen::numberColumnShowsWholeNumber_data()
{
    QTest::addColumn<int>("points");
    for (int points : {7, 9, 14})
        QTest::addRow("%dpt", points) << points;
}

void TestResultScreen::numberColumnShowsWholeNumber()
{
    QFETCH(int, points);
    // AppFontSize sets the application's point size for this case's scope, and the grid must take
    // it up.
    const AppFontSize size(points);
    SmsRig rig;
    auto *s = fill(rig, {{"5321234567", "a"}, {"5051112233", "b"}});
    const auto &ui = s->form();
    QCOMPARE(ui.DataGrid1->font().pointSize(), points);
    QVERIFY(numberColumnShows(ui.DataGrid1, 0, 80, QStringLiteral("5321234567")));
    // The second column's width is the same at every point size; only the number column has to fit
    // the font.
    QCOMPARE(ui.DataGrid1->columnWidth(1), 6500 / 15);
}

void TestResultScreen::screenshot()
{
    SmsRig rig;
    QList<std::pair<QString, QString>> list;
    for (int i = 0; i < 50; ++i)
        list.append({QString::number(5320000000LL + i), QStringLiteral("Sayın Müşterimiz %1, kampanyamız başladı. ").arg(i).repeated(5)});
    auto *s = fill(rig, list);
    QCOMPARE(s->messageList().MessageKind(), 1);
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    // The image is saved only when TEXTORIA_SHOTS names a folder; otherwise the case checks only
    // the kind.
    if (!dir.isEmpty())
        QVERIFY(s->grab().save(dir + QStringLiteral("/resultscreen.png")));
}

QTEST_MAIN(TestResultScreen)
#include "tst_resultscreen.moc"
