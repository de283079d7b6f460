// The sending pages: the link bar between them, the message box and its counter,
// quick SMS against the simulated provider and send from file.
#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "controls/zib_link_button.h"
#include "core/db/sqlutil.h"
#include "core/net/httptransport.h"
#include "core/net/sendoutcome.h"
#include "core/text/cleantext.h"
#include "core/text/textcodec.h"
#include "sms/frmdosyasms.h"
#include "sms/frmsmsfinal.h"
#include "core/db/database.h"
#include "sms/frmsmssend.h"
#include "sms/smslinkbar.h"
#include "smstestrig.h"
#include "support/fifoguard.h"
#include "support/simulatedprovider.h"
#include "ui/messagetextbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include "ui/sendingnotice.h"

#include <QtTest>

namespace {
// Every page that links_data tries as the source of a link. Each of these is paired with every
// entry of SmsLinkBar::Links, so a new sending page must be added here to be covered.
const QStringList SendingPages = {"frmSMSSend", "frmKaySMS", "frmGrupSMS", "frmDosyaSMS", "frmExtSMS"};

// Emits the button's Click signal directly instead of faking a mouse press. The page's handler
// therefore runs to its end before this returns, and a send has finished when the next line is
// checked.
void click(TavXpButton *b)
{
    emit b->Click();
}

// Goes through the system clipboard so the box's own paste path, with its limit and line-break
// handling, is the one tested. Whatever the clipboard held before is overwritten.
void paste(MessageTextBox *box, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    box->paste();
}

// True only when the file opens and every byte is written. An empty array writes 0 of 0 bytes and
// still counts as success, which textFileFailures relies on to make an empty file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The four-row workbook: a heading, then a valid number; the same number with
// blanks and a leading 0; a number beginning with 51; a valid number without text.
bool writeWorkbook(const QString &path)
{
    // Rows are a heading and then four data rows. The None cell is skipped for .xls and appended
    // as an empty cell for .xlsx. Both formats get a second sheet named Sayfa2 after the first,
    // and in .xls that sheet holds a cell, so only the first sheet must be read.
    const QString script = QStringLiteral(R"(
import sys
rows = [("GSM", "Mesaj"), ("5321234567", "Merhaba"), ("0532 123 45 67", "İkinci"), ("5121234567", "Yanlış"), ("5321234567", None)]
if sys.argv[1].endswith(".xls"):
    import xlwt
    wb = xlwt.Workbook(); ws = wb.add_sheet("Sayfa1"); other = wb.add_sheet("Sayfa2"); other.write(0, 0, "x")
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is not None:
                ws.write(r, c, v)
    wb.save(sys.argv[1])
else:
    import openpyxl
    wb = openpyxl.Workbook(); ws = wb.active
    for row in rows:
        ws.append(list(row))
    wb.create_sheet("Sayfa2")
    wb.save(sys.argv[1])
)");
    // Succeeds only on exit code 0. If python3 is absent at that path, or xlwt or openpyxl is
    // missing, execute returns nonzero and the workbook test fails at its QVERIFY rather than
    // reading a half-written file.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}) == 0;
}
} // namespace

// Each slot with a matching _data slot runs once per row that the _data slot adds. The rows'
// column names must match the QFETCH names exactly.
class TestSendingPages : public QObject
{
    Q_OBJECT

private slots:
    void links_data();
    void links();
    void counter_data();
    void counter();
    void enterIsSwallowed_data();
    void enterIsSwallowed();
    void pasteStopsAtLimit();
    void limitIsAParameter();
    void programChangesAreCounted();
    void quickAdd_data();
    void quickAdd();
    void presetNumber();
    void quickPageAsksAgainOnActivation();
    void quickCredit();
    void quickReplies_data();
    void quickReplies();
    void quickSendShowsItWaits();
    void quickSendOnAFullDataFile();
    void quickSendNamesAnUnverifiedCertificate();
    void quickAccount_data();
    void quickAccount();
    void workbook_data();
    void workbook();
    void textFile_data();
    void textFile();
    void spreadsheetCsvSentWhole_data();
    void spreadsheetCsvSentWhole();
    void textFileFailures_data();
    void textFileFailures();
    void fileChecks();
    void fileThatIsNoFile_data();
    void fileThatIsNoFile();
    void browse();
    void screenshots();
};

// One row per pair of source page and link, named "source-target", so a failure names both pages.
void TestSendingPages::links_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("to");
    for (const QString &from : SendingPages) {
        for (const SmsLinkBar::Link &l : SmsLinkBar::Links)
            QTest::addRow("%s-%s", qPrintable(from), l.page) << from << QString::fromLatin1(l.control) << QString::fromLatin1(l.page);
    }
}

void TestSendingPages::links()
{
    QFETCH(QString, from);
    QFETCH(QString, control);
    QFETCH(QString, to);
    SmsRig rig;
    // Cleared before attaching, so the emptiness check after navigation says something about the
    // navigation itself and not about what the rig started with.
    rig.pages.frmSMSSend.prmgsmno.clear();
    rig.nav.AttachForm(from);
    // A QPointer becomes null when the page is deleted, which lets the test see the source page go
    // without keeping a dangling pointer.
    QPointer<Page> source = rig.nav.attachedPage();
    auto *bar = source->findChild<SmsLinkBar *>();
    QVERIFY(bar);
    zib_link_button *link = bar->link(control);
    QVERIFY(link);
    emit link->LinkClick();
    // The link that points at the page it sits on must neither replace the page nor stack a second
    // one on top.
    if (from == to) { // the page's own link does nothing
        QCOMPARE(rig.nav.attachedPage(), source.data());
        QCOMPARE(rig.nav.attached.size(), 1);
        return;
    }
    QCOMPARE(rig.shownPage(), to);
    // QTRY_VERIFY polls until its condition holds or it times out, so a deletion that happens
    // later from the event loop is still waited for.
    QTRY_VERIFY(source.isNull()); // the page it came from is gone
    QVERIFY(rig.pages.frmSMSSend.prmgsmno.isEmpty());
    // Only when the target is the quick page: its number list must start empty, because no preset
    // number was carried over.
    if (auto *quick = rig.page<frmSMSSend>())
        QCOMPARE(quick->form().List1->count(), 0);
}

// A single SMS holds 160 characters and each part of a longer one 153. The caption shows the parts
// and the room left. For 161 characters that is 2 parts with 2×153−161 = 145 left, and for 460 it
// is 4 parts with 612−460 = 152 left; 612 is the ceiling.
void TestSendingPages::counter_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("caption");
    QTest::newRow("0") << 0 << "1 SMS / 160";
    QTest::newRow("160") << 160 << "1 SMS / 0";
    QTest::newRow("161") << 161 << "2 SMS / 145";
    QTest::newRow("306") << 306 << "2 SMS / 0";
    QTest::newRow("307") << 307 << "3 SMS / 152";
    QTest::newRow("459") << 459 << "3 SMS / 0";
    QTest::newRow("460") << 460 << "4 SMS / 152";
    QTest::newRow("612") << 612 << "4 SMS / 0";
}

void TestSendingPages::counter()
{
    QFETCH(int, length);
    QFETCH(QString, caption);
    MessageTextBox box;
    QLabel label;
    box.setCounterLabel(&label);
    box.show();
    // keyClicks sends one key event per character, so this is the typed path, character by
    // character.
    QTest::keyClicks(&box, QString(length, QLatin1Char('a'))); // typed
    QCOMPARE(label.text(), caption);
    box.clear();
    // U+015F is pasted the same number of times as the typed letters and must give the same
    // caption, so each such letter counts as one.
    paste(&box, QString(length, QChar(0x015F))); // pasted: Turkish letters count one each
    QCOMPARE(label.text(), caption);
    // Back down: one more typed, then deleted again.
    if (length < 612) {
        // Adding one character and deleting it checks that the counter is recomputed when text is
        // removed, not only when it is added.
        QTest::keyClick(&box, Qt::Key_X);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(label.text(), caption);
    }
}

// Return alone, keypad Enter, Shift+Return and Ctrl+Return: each must leave the text as it was.
void TestSendingPages::enterIsSwallowed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("shift-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl-return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void TestSendingPages::enterIsSwallowed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MessageTextBox box;
    box.show();
    QTest::keyClicks(&box, QStringLiteral("ab"));
    // Stored as plain ints in the data table and cast back to Qt's key and modifier types here.
    QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box.text(), QStringLiteral("ab"));
}

void TestSendingPages::pasteStopsAtLimit()
{
    MessageTextBox box;
    QLabel label;
    box.setCounterLabel(&label);
    // The box counts the pasted CR LF as two characters, giving length 4, and keeps both
    // characters in its text.
    paste(&box, QStringLiteral("a\r\nb")); // a pasted CR LF counts two and goes on as CR LF
    QCOMPARE(box.length(), 4);
    QCOMPARE(box.text(), QStringLiteral("a\r\nb"));
    // With 4 characters used, a single SMS has 160−4 = 156 left.
    QCOMPARE(label.text(), QStringLiteral("1 SMS / 156"));
    // 700 characters on top of the 4 already there: the paste is cut so that the total is exactly
    // 612.
    paste(&box, QString(700, QLatin1Char('x')));
    QCOMPARE(box.length(), 612);
    QCOMPARE(label.text(), QStringLiteral("4 SMS / 0"));
    // At the limit a typed key is refused as well, not just a paste.
    QTest::keyClick(&box, Qt::Key_Y);
    QCOMPARE(box.length(), 612);
    // A break that would not fit whole is left out, never cut in half.
    box.setText(QString(611, QLatin1Char('x')));
    paste(&box, QStringLiteral("\r\n"));
    QCOMPARE(box.length(), 611);
}

// Setting the limit cuts text that is already there. 200 characters become 160 under limit 160,
// then 100 once the limit is lowered.
void TestSendingPages::limitIsAParameter()
{
    MessageTextBox box;
    box.setLimit(160);
    box.setText(QString(200, QLatin1Char('x')));
    QCOMPARE(box.length(), 160);
    box.setLimit(100);
    QCOMPARE(box.length(), 100);
}

// setPlainText bypasses typing and pasting, yet the limit and the counter still apply. Clearing
// returns the caption to the empty state.
void TestSendingPages::programChangesAreCounted()
{
    MessageTextBox box;
    QLabel label;
    box.setCounterLabel(&label);
    box.setPlainText(QString(700, QLatin1Char('x'))); // as the placeholder menu does
    QCOMPARE(box.length(), 612);
    QCOMPARE(label.text(), QStringLiteral("4 SMS / 0"));
    box.clear();
    QCOMPARE(label.text(), QStringLiteral("1 SMS / 160"));
}

// The list already holds 5321234567 when each row's text is added. entries is the expected list
// size afterwards: it stays at 1 for every rejected entry and becomes 2 for the good one.
void TestSendingPages::quickAdd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("entries");
    QTest::newRow("nine-digits") << "532123456" << "Girmiş Olduğunuz GSMNo Hatalı" << 1;
    QTest::newRow("not-five") << "4321234567" << "Girmiş Olduğunuz GSMNo Hatalı" << 1;
    QTest::newRow("letters-pasted") << "53a1234567" << "Girmiş Olduğunuz GSMNo Hatalı" << 1;
    QTest::newRow("duplicate") << "5321234567" << "Bu Numara Listede Mevcut" << 1;
    QTest::newRow("good") << "5551112233" << "" << 2;
}

void TestSendingPages::quickAdd()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, entries);
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    auto *page = rig.page<frmSMSSend>();
    const auto &ui = page->form();
    // Adding a valid number puts it in the list and empties the field. The duplicate row is then
    // checked against this number.
    ui.Text1->setText(QStringLiteral("5321234567"));
    click(ui.TavXpButton1);
    QCOMPARE(ui.List1->count(), 1);
    QVERIFY(ui.Text1->text().isEmpty());
    ui.Text1->setFocus();
    // The row's text is pasted rather than set, so the field's validator gets to filter it as it
    // would for a user.
    QGuiApplication::clipboard()->setText(typed);
    ui.Text1->paste(); // the validator keeps letters out of a paste
    click(ui.TavXpButton1);
    QCOMPARE(ui.List1->count(), entries);
    // An empty expected message means no prompt may have been shown at all.
    QCOMPARE(rig.prompt.shown.isEmpty() ? QString() : rig.prompt.last()->text, message);
}

void TestSendingPages::presetNumber()
{
    SmsRig rig;
    rig.pages.frmSMSSend.prmgsmno = QStringLiteral("5321234567");
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    auto *page = rig.page<frmSMSSend>();
    // The preset number is in the list at attach, and focus goes to the message field, Text2,
    // rather than the number field.
    QCOMPARE(page->form().List1->count(), 1);
    QCOMPARE(QApplication::focusWidget(), page->form().Text2);
    page->activate(); // a second activation adds nothing
    QCOMPARE(page->form().List1->count(), 1);
    // Request kind 4 is counted once across both activations. A second activation does not ask
    // again once the first answer has arrived.
    QCOMPARE(rig.requests(4), 1); // the originators came with the first one
    // Detaching clears the preset. The next attach therefore starts with an empty list and with
    // focus on the number field, Text1.
    rig.nav.DetachForm();
    QVERIFY(rig.pages.frmSMSSend.prmgsmno.isEmpty());
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    QCOMPARE(rig.page<frmSMSSend>()->form().List1->count(), 0);
    QCOMPARE(QApplication::focusWidget(), rig.page<frmSMSSend>()->form().Text1);
}

// Each time the main window comes back to the front the page is activated
// again: the account request that failed is made once more (and its warning
// goes once it succeeds), and the preset number the user removed is back.
void TestSendingPages::quickPageAsksAgainOnActivation()
{
    SmsRig rig;
    // Request kind 4 is answered with the body "-1" at status 200. The success checked later shows
    // that only the first kind-4 request gets this answer.
    rig.sim.addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("reply"), QStringLiteral("-1"), 200, 1});
    rig.pages.frmSMSSend.prmgsmno = QStringLiteral("5321234567");
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    auto *page = rig.page<frmSMSSend>();
    const auto &ui = page->form();
    // After the failed answer the network warning shows and there are no originators to choose.
    QVERIFY(ui.lblNet->isVisible());
    QCOMPARE(ui.Combo1->count(), 0);
    // The user removes the preset number, so its reappearance below can only come from activation.
    ui.List1->setCurrentRow(0);
    click(ui.TavXpButton2); // "Çıkart"
    QCOMPARE(ui.List1->count(), 0);

    // A WindowActivate event sent to the page's top-level window plays the main window coming back
    // to the front.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(page->window(), &activation);
    // Polled, because the repeated request and its answer may arrive through the event loop after
    // sendEvent returns.
    QTRY_COMPARE(rig.requests(4), 2);
    QTRY_VERIFY(ui.Combo1->count() > 0);
    QVERIFY(!ui.lblNet->isVisible());
    QCOMPARE(ui.List1->count(), 1);
    QCOMPARE(ui.List1->item(0)->text(), QStringLiteral("5321234567"));

    // With the originators in, an activation asks nothing more.
    QApplication::sendEvent(page->window(), &activation);
    // Two rounds of processEvents let any request queued by the activation be issued and answered
    // before the count is taken. The count must still be 2.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(rig.requests(4), 2);
}

void TestSendingPages::quickCredit()
{
    // Three numbers at 200 characters each make 2 SMS per number, so 3×2 = 6 credits are needed. A
    // credit of 5 must be refused without a send (kind 41), and a credit of 6 must send exactly
    // once.
    for (const qint64 credit : {5, 6}) {
        SmsRig rig;
        // Dereferenced directly, so the simulator must start with this account.
        ProviderSimulator::GatewayAccount acc = *rig.sim.gatewayAccount(QStringLiteral("demo-DEMO01"));
        acc.credit = credit;
        rig.sim.setGatewayAccount(acc);
        rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
        const auto &ui = rig.page<frmSMSSend>()->form();
        ui.List1->addItems({"5321234567", "5321234568", "5321234569"});
        ui.Text2->setText(QString(200, QLatin1Char('a')));
        click(ui.TavXpButton3);
        // The confirmation is the first prompt in both cases, and it shows the count, the parts
        // and the credit needed before anything is checked against the balance.
        QCOMPARE(rig.prompt.shown.first().text, QStringLiteral("Toplam Numara Sayısı :3\r\nMesaj Uzunluğu : 2 SMS\r\n"
                                                                "Gerekli Kredi :6\r\nDevam etmek istiyor musunuz?"));
        QCOMPARE(rig.prompt.shown.first().title, QStringLiteral("Hızlı SMS Gönder"));
        if (credit == 5) {
            QCOMPARE(rig.prompt.last()->text, QStringLiteral("SMS Göndermek İçin Yeterli Krediniz Yok"));
            QCOMPARE(rig.requests(41), 0);
        } else {
            QCOMPARE(rig.requests(41), 1);
            QCOMPARE(rig.prompt.last()->text, QStringLiteral("Mesaj Başarı İle Gönderildi."));
        }
    }
}

void TestSendingPages::quickReplies_data()
{
    // Every reply form: what the user sees, whether the list and the text go, and
    // what is recorded (a send that may have gone out is listed without package id).
    QTest::addColumn<QString>("kind"); // a gateway switch, or "unreachable" (nothing listens)
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("status"); // the reply's HTTP status
    // Outcomes and icons are stored as ints, since the data table holds them as plain columns.
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    const QString check = QStringLiteral("Tekrar göndermeden önce SMS Raporları sayfasından kontrol ediniz.");
    const int warning = int(Prompt::Icon::Warning);
    // A reply starting with ID is taken. Its record's msgid is the reply from the fourth character
    // on, trimmed, so "ID 9'9" gives "9'9". The bare "ID" gives an empty msgid.
    QTest::newRow("id") << "reply" << "ID 9'9" << taken << "Mesaj Başarı İle Gönderildi." << int(Prompt::Icon::Information) << 200;
    QTest::newRow("id-bare") << "reply" << "ID" << taken << "Mesaj Başarı İle Gönderildi." << int(Prompt::Icon::Information) << 200;
    QTest::newRow("01") << "reply" << "01" << refused << "SMS Krediniz Bitmiş Olabilir." << int(Prompt::Icon::Critical) << 200;
    QTest::newRow("02") << "reply" << "02" << refused << "SMS Krediniz Bitmiş Olabilir." << int(Prompt::Icon::Critical) << 200;
    QTest::newRow("03") << "reply" << "03" << refused << "SMS Krediniz Bitmiş Olabilir." << int(Prompt::Icon::Critical) << 200;
    QTest::newRow("04") << "reply" << "04" << refused << "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız" << int(Prompt::Icon::Critical) << 200;
    QTest::newRow("05") << "reply" << "05" << refused << "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız" << int(Prompt::Icon::Critical) << 200;
    // Nothing listens, so the connection is refused. Nothing can have gone out, and the list and
    // text are kept.
    QTest::newRow("unreachable") << "unreachable" << "" << refused << "İnternete Bağlı Olmadan SMS Gönderemezsiniz" << int(Prompt::Icon::Information) << 200;
    // A cut connection, a late answer, an HTML error page, an empty body or an unreadable body may
    // each have sent the package. All end with the advice to check the reports first, under a
    // warning icon.
    QTest::newRow("cut") << "drop" << "" << unknown << check << warning << 200;
    QTest::newRow("timeout") << "delay" << "3000" << unknown << check << warning << 200;
    QTest::newRow("html500") << "html500" << "" << unknown << check << warning << 200;
    QTest::newRow("empty") << "empty" << "" << unknown << check << warning << 200;
    QTest::newRow("garbage") << "reply" << "Hata!" << unknown << check << warning << 200;
    // The provider's number is its receipt on any page: a repeat answered 409 with
    // its package's id is taken (the package kept once); a 409 without it is not.
    // "Status": the simulator's words for a 409.
    const QString turnedAway = QStringLiteral("Servis sağlayıcı isteği reddetti (HTTP 409: Status); mesajlar gönderilmedi.");
    // A 409 with the package's id counts as taken. A 409 with a code or with an empty body is
    // refused, with the status and the simulator's wording quoted.
    QTest::newRow("409-id") << "takenWithStatus" << "" << taken << "Mesaj Başarı İle Gönderildi."
                            << int(Prompt::Icon::Information) << 409;
    QTest::newRow("409-01") << "reply" << "01" << refused << turnedAway << int(Prompt::Icon::Critical) << 409;
    QTest::newRow("409-empty") << "reply" << "" << refused << turnedAway << int(Prompt::Icon::Critical) << 409;
}

void TestSendingPages::quickSendOnAFullDataFile()
{
    // data.mdb may grow no further (as on a full disk): the send does not go, and
    // the box says why in our words, not that the file might be read-only.
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    const auto &ui = rig.page<frmSMSSend>()->form();
    ui.List1->addItems({"5321234567"});
    ui.Text2->setText(QStringLiteral("Dolu disk"));
    // page_count is the file's current size in pages. Setting max_page_count to it means the file
    // cannot grow any further.
    const auto pages = Sql::scalar(Db::DbConnection(), QStringLiteral("PRAGMA page_count"));
    QVERIFY(pages);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA max_page_count = %1").arg(pages->toInt())));
    // The free room of the pages there are is taken too: the next row needs a page.
    QString filled;
    // Rows are inserted until one fails and its error text lands in filled. There are at most
    // 10000 rows of 200 characters, which is enough to use up the free room inside the existing
    // pages.
    for (int i = 0; i < 10000 && filled.isEmpty(); ++i)
        Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO SendTrace (msgtype, msgbody) VALUES ('x', ?)"),
                  {QString(200, u'x')}, &filled);
    QVERIFY2(filled.startsWith(QStringLiteral("Diskte yer kalmadı.")), qPrintable(filled));
    // The simulator log size is taken before the press. An unchanged size afterwards shows that no
    // request was made.
    const int before = rig.sim.log().size();
    click(ui.TavXpButton3);
    QCOMPARE(rig.sim.log().size(), before);
    const QString told = rig.prompt.last()->text;
    QVERIFY2(told.startsWith(QStringLiteral("Mesaj gönderilmedi.")), qPrintable(told));
    // The box must end with the database's own message in parentheses after the program's wording.
    QVERIFY2(told.endsWith(QStringLiteral("Diskte yer kalmadı. (database or disk is full)")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("salt okunur")), qPrintable(told));
}

void TestSendingPages::quickReplies()
{
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    QFETCH(QString, lastLine);
    QFETCH(int, icon);
    QFETCH(int, status);
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    const auto &ui = rig.page<frmSMSSend>()->form();
    ui.List1->addItems({"5321234567", "5551112233"});
    // An apostrophe and 300 ş make 307 characters, more than one record's 160 and several SMS
    // parts.
    const QString typed = QStringLiteral("O'Neil ") + QString(300, QChar(0x015F)); // ş
    ui.Text2->setText(typed);
    // With the simulator stopped, the connection is refused. Every other kind is applied to the
    // send request, kind 41, with the row's body and status.
    if (kind == QLatin1String("unreachable"))
        rig.sim.stopListening();
    else
        rig.sim.addSwitch({QStringLiteral("gateway"), 41, kind, reply, status, 1});
    click(ui.TavXpButton3);
    QVERIFY2(rig.prompt.last()->text.endsWith(lastLine), qPrintable(rig.prompt.last()->text));
    QCOMPARE(int(rig.prompt.last()->icon), icon);
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    // What may have gone is not offered for a second press: taken or unknown empties the list and the text.
    const bool cleared = outcome != int(SendOutcome::Refused);
    QCOMPARE(ui.List1->count(), cleared ? 0 : 2);
    QCOMPARE(ui.Text2->text(), cleared ? QString() : typed);
    QCOMPARE(ui.Combo1->currentText(), QStringLiteral("DEMO")); // stays
    const auto rows = Sql::rows(rig.db.db(), QStringLiteral("SELECT msgid, msgtype, msgbody, msgdate FROM GidenMesaj")).value();
    // Exactly one outgoing record for taken or unknown, and none for refused. The trace table is
    // empty after every outcome.
    QCOMPARE(rows.size(), cleared ? 1 : 0);
    QCOMPARE(Sql::rows(rig.db.db(), QStringLiteral("SELECT * FROM SendTrace"))->size(), 0);
    if (cleared) {
        // The number the provider's reply carried.
        QCOMPARE(rows.first().at(0).toString(),
                 outcome == int(SendOutcome::Taken) ? rig.sim.log().constLast().replyBody.mid(3).trimmed() : QString());
        QCOMPARE(rows.first().at(1).toString(), QStringLiteral("Hızlı SMS Gönder"));
        // The text as typed, cut after 160 characters.
        QCOMPARE(rows.first().at(2).toString(), typed.left(160));
        QCOMPARE(rows.first().at(3).toString(), QStringLiteral("2026-06-15 14:30:30"));
        // The record keeps the typed ş, but the package that went out carries all 307 characters
        // with each ş turned into s.
        const QJsonArray messages = rig.sim.log().constLast().parsed.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("O'Neil ") + QString(300, QLatin1Char('s')));
    }
}

// While the quick page's request is out, the page says so with the result
// screen's wait indicator and goes on painting; presses and keys meanwhile send
// nothing more: one press, one package.
void TestSendingPages::quickSendShowsItWaits()
{
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    auto *page = rig.page<frmSMSSend>();
    const auto &ui = page->form();
    ui.List1->addItems({"5321234567"});
    ui.Text2->setText(QStringLiteral("Bekleme"));
    // The send request, kind 1, gets the delay kind with "800", so its answer is held back. The
    // timer at 150 then fires while the page is still waiting.
    rig.sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("800"), 200, 1});
    // A baseline count, so later checks count only the requests made by this test's presses.
    const int sendsBefore = rig.requests(1);

    QString shownText;
    bool shownVisible = false;
    int paintsDuringWait = 0;
    // Counts the paint events that reach the object it filters. It returns false so that painting
    // still happens.
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paintsDuringWait);
    // The lambda can run only if the send keeps an event loop turning while it waits. If no notice
    // is found, nothing is recorded and the checks after the click fail. Using page as the context
    // drops the timer if the page is deleted first.
    QTimer::singleShot(150, page, [&] {
        auto *notice = page->findChild<SendingNotice *>();
        if (!notice)
            return;
        shownVisible = notice->isVisible();
        shownText = notice->text();
        // update schedules a paint on the notice, so a nonzero count shows that painting went on
        // during the wait.
        notice->installEventFilter(&counter);
        notice->update();
        // A second press, by pointer and by key, while the first one waits.
        QTest::mouseClick(ui.TavXpButton3, Qt::LeftButton);
        ui.TavXpButton3->setFocus();
        QTest::keyClick(ui.TavXpButton3, Qt::Key_Space);
        click(ui.TavXpButton3);
    });
    // Returns only after the delayed reply has been handled, so everything recorded in the lambda
    // has happened by then.
    click(ui.TavXpButton3);
    QVERIFY(shownVisible);
    QCOMPARE(shownText, QStringLiteral("Mesajınız gönderiliyor..."));
    QVERIFY(paintsDuringWait > 0);
    QVERIFY(!page->findChild<SendingNotice *>()); // gone with the reply
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Mesaj Başarı İle Gönderildi."));
    QCOMPARE(rig.requests(1) - sendsBefore, 1);
    // Pending events are handled once more, so a press held in the queue would show up as a second
    // request.
    QCoreApplication::processEvents();
    QCOMPARE(rig.requests(1) - sendsBefore, 1);
    QCOMPARE(Sql::scalar(rig.db.db(), QStringLiteral("SELECT count(*) FROM GidenMesaj"))->toInt(), 1);
}

// The account came through; the send meets a provider whose certificate cannot be
// verified: the box says so with the host, nothing reaches it, nothing is recorded
// and the numbers and the text stay for another try.
void TestSendingPages::quickSendNamesAnUnverifiedCertificate()
{
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    const auto &ui = rig.page<frmSMSSend>()->form();
    // The default simulator answered the account request, so the certificate failure below can
    // only come from the send.
    QCOMPARE(ui.Combo1->currentText(), QStringLiteral("DEMO"));
    ui.List1->addItems({"5321234567"});
    ui.Text2->setText(QStringLiteral("Merhaba"));
    TestCa maker;
    // A second simulator served over TLS with a self-signed certificate from the test CA. The rig
    // is pointed at it before the send.
    ProviderSimulator tls;
    QVERIFY(SimulatedProvider::startSelfSigned(tls, maker));
    rig.useProvider(tls.baseUrl(), 2000);
    QCOMPARE(rig.settings.gatewayUrl.scheme(), QStringLiteral("https"));
    click(ui.TavXpButton3);
    const QString said = rig.prompt.last()->text;
    // The box must contain the certificate text for the gateway's host, built by the same function
    // the program uses.
    QVERIFY2(said.contains(HttpResult::certificateText(rig.settings.gatewayUrl.host())), qPrintable(said));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    // The TLS simulator logged no request, so nothing reached the provider before verification
    // failed.
    QCOMPARE(tls.log().size(), 0);
    QCOMPARE(ui.List1->count(), 1);
    QCOMPARE(ui.Text2->text(), QStringLiteral("Merhaba"));
    QCOMPARE(Sql::scalar(rig.db.db(), QStringLiteral("SELECT count(*) FROM GidenMesaj"))->toInt(), 0);
}

void TestSendingPages::quickAccount_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QStringList>("originators");
    QTest::addColumn<bool>("warning");
    // The reply body is a credit line followed by one originator per line. A line without a final
    // LF is not taken, so "40\nA\nB" yields only A. With no originator, the credit shows 0 and the
    // warning is visible.
    QTest::newRow("two-lines") << "40\nA\nB\n" << "40" << QStringList{"A", "B"} << false;
    QTest::newRow("no-last-lf") << "40\nA\nB" << "40" << QStringList{"A"} << false;
    QTest::newRow("credit-only") << "40" << "0" << QStringList{} << true;
    QTest::newRow("html") << "<HTML>hata</HTML>\n" << "0" << QStringList{} << true;
}

void TestSendingPages::quickAccount()
{
    QFETCH(QString, reply);
    QFETCH(QString, credit);
    QFETCH(QStringList, originators);
    QFETCH(bool, warning);
    SmsRig rig;
    rig.sim.addSwitch({QStringLiteral("gateway"), 4, QStringLiteral("reply"), reply, 200, 1});
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    auto *page = rig.page<frmSMSSend>();
    const auto &ui = page->form();
    QCOMPARE(ui.Text3->text(), credit);
    QStringList got;
    for (int i = 0; i < ui.Combo1->count(); ++i)
        got << ui.Combo1->itemText(i);
    QCOMPARE(got, originators);
    QCOMPARE(ui.lblNet->isVisible(), warning);
    // The switch answered only the first request. A re-asking activation therefore gets the
    // simulator's own account answer and fills the originators.
    page->activate(); // asked again while no originator came: the simulator answers this time
    QVERIFY(ui.Combo1->count() > 0);
    QVERIFY(!ui.lblNet->isVisible());
    // A second kind-4 request is made only when the first left the warning showing.
    QCOMPARE(rig.requests(4), warning ? 2 : 1);
}

void TestSendingPages::workbook_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xls") << ".xls";
    QTest::newRow("xlsx") << ".xlsx";
}

void TestSendingPages::workbook()
{
    QFETCH(QString, suffix);
    SmsRig rig;
    // Written into the rig's database folder, which the rig owns for the test's length.
    const QString path = rig.db.folder() + QStringLiteral("/liste") + suffix;
    QVERIFY(writeWorkbook(path));
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    page->form().Text1->setText(path);
    click(page->form().TavXpButton3);
    auto *screen = rig.page<frmSMSfinal>();
    QVERIFY(screen);
    const MessageList &list = screen->messageList();
    // The heading is not a message. The spaced number with its leading 0 becomes the same ten
    // digits, while the number starting with 51 and the row without text are left out. That leaves
    // 2 entries and 2 skipped.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).GsmNo, QStringLiteral("5321234567"));
    QCOMPARE(list.at(0).Mesaj, QStringLiteral("Merhaba"));
    QCOMPARE(list.at(1).GsmNo, QStringLiteral("5321234567"));
    QCOMPARE(list.at(1).Mesaj, QStringLiteral("İkinci"));
    QCOMPARE(screen->form().Text2->text(), QStringLiteral("2"));
    QVERIFY(screen->form().TavXpButton3->isEnabled());
    QVERIFY(!screen->form().Frame1->isVisible());
    // The skipped-row label must carry the count 2 between a colon and a space.
    QVERIFY(screen->form().lblAtlanan->text().contains(QStringLiteral(": 2 ")));
    QCOMPARE(rig.state.SendTypeLabel, QStringLiteral("Dosyadan SMS Gönder"));
}

void TestSendingPages::textFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected"); // number|text
    // From the four lines, the +90 prefix and its blanks are taken off. The line with no separator
    // and the line with an empty text give no entry, leaving two.
    const QStringList four = {"5321234567|Merhaba", "5551112233|Selam"};
    const QByteArray lines = "5321234567;Merhaba\r\n+90 555 111 22 33;Selam\r\n5321234568\r\n5321234569;\r\n";
    QTest::newRow("crlf") << lines << ";" << four;
    QByteArray lf = lines;
    lf.replace("\r\n", "\n");
    QTest::newRow("lf") << lf << ";" << four;
    // chopped(1) removes the final LF, so the last line ends without a break.
    QTest::newRow("no-final-break") << lf.chopped(1) << ";" << four;
    QTest::newRow("utf8") << QByteArray("5321234567;Kış şartları\r\n") << ";" << QStringList{"5321234567|Kış şartları"};
    // Bytes in the Windows-1254 code page. They must decode to the same Turkish letters as UTF-8
    // would.
    QTest::newRow("cp1254") << QByteArray("5321234567;Ki\xfe \xfe" "artlar\xfd\r\n") << ";"
                            << QStringList{"5321234567|Kiş şartları"};
    // Only the first separator splits a line. Later ones stay in the text.
    QTest::newRow("two-separators") << QByteArray("5321234567;a;b\r\n") << ";" << QStringList{"5321234567|a;b"};
    // A separator may be longer than one character, and single bars inside the text stay.
    QTest::newRow("double-bar") << QByteArray("5321234567||a|b\r\n") << "||" << QStringList{"5321234567|a|b"};
    // One grammar whatever ends the lines: a quoted cell holds a line break
    // of any kind (Alt+Enter), and CR LF, LF and a lone CR end a line alike.
    QTest::newRow("crlf-alt-enter")
        << QByteArray("5545973761;\"Sayın FERİHA BİLGİN\nİyi günler dileriz.\"\r\n5321234567;Merhaba\r\n") << ";"
        << QStringList{"5545973761|Sayın FERİHA BİLGİN\nİyi günler dileriz.", "5321234567|Merhaba"};
    QTest::newRow("crlf-alt-enter-code-page")
        << (Windows1254::encode(QStringLiteral("5545973761;\"Sayın FERİHA BİLGİN\nİyi günler dileriz.\"\r\n"))
            + "5321234567;Merhaba\r\n")
        << ";" << QStringList{"5545973761|Sayın FERİHA BİLGİN\nİyi günler dileriz.", "5321234567|Merhaba"};
    // LibreOffice on Linux: LF lines, Alt+Enter an LF inside quotes, a second
    // message line that begins with a number and the separator.
    QTest::newRow("lf-alt-enter-number-inside")
        << QByteArray("5321234567,\"Kampanya bilgisi için,\n5329998870, Ahmet Bey'i arayiniz\"\n5321234568,Selam\n")
        << "," << QStringList{"5321234567|Kampanya bilgisi için,\n5329998870, Ahmet Bey'i arayiniz", "5321234568|Selam"};
    // In a file whose lines end with CR, a CR inside quotes stays in the text while a bare CR ends
    // the line.
    QTest::newRow("cr-alt-enter") << QByteArray("5321234567;\"a\rb\"\r5321234568;c\r") << ";"
                                  << QStringList{"5321234567|a\rb", "5321234568|c"};
    // The lone CR ends the line after "a". "b" is then a line of its own without a separator and
    // gives no entry.
    QTest::newRow("crlf-lone-cr") << QByteArray("5321234567;a\rb\r\n5321234568;c\r\n") << ";"
                                  << QStringList{"5321234567|a", "5321234568|c"};
    QTest::newRow("crlf-then-lf-pasted")
        << QByteArray("5321234567;a\r\n5321234568;b\r\n5321234569;c\n5321234570;d\n5321234571;e") << ";"
        << QStringList{"5321234567|a", "5321234568|b", "5321234569|c", "5321234570|d", "5321234571|e"};
    QTest::newRow("crlf-last-line-lf") << QByteArray("5321234567;a\r\n5321234568;b\n") << ";"
                                       << QStringList{"5321234567|a", "5321234568|b"};
    // A quote that does not enclose the whole cell is kept exactly as written.
    QTest::newRow("lf-pasted-with-alt-enter")
        << QByteArray("5321234567;\"a\nb\"\r\n5321234568;\"c\nd\"\n5321234569;\"Kampanya\" bitti\n5321234570;e\r\n") << ";"
        << QStringList{"5321234567|a\nb", "5321234568|c\nd", "5321234569|\"Kampanya\" bitti", "5321234570|e"};
    // A quote never closed opens no cell: the line ends at its break.
    QTest::newRow("crlf-unclosed-quote") << QByteArray("5321234567;\"a\nb\r\n5321234568;c\r\n") << ";"
                                         << QStringList{"5321234567|\"a", "5321234568|c"};
    // CR CR LF (a CR LF file written again in a program's text mode): a blank
    // line between, no record.
    QTest::newRow("cr-cr-lf") << QByteArray("5321234567;\"a;\"\"b\"\"\"\r\r\n5321234568;c\r\r\n") << ";"
                              << QStringList{"5321234567|a;\"b\"", "5321234568|c"};
    QTest::newRow("cr-only") << QByteArray("5321234567;Merhaba\r5551112233;Selam\r") << ";"
                             << QStringList{"5321234567|Merhaba", "5551112233|Selam"};
    // The exact quoted form of a spreadsheet's CSV is its quoting, taken off.
    QTest::newRow("doubled-quotes") << QByteArray("5321234567;\"Sayın \"\"Işık\"\" Randevunuz yarın\"\r\n") << ";"
                                    << QStringList{"5321234567|Sayın \"Işık\" Randevunuz yarın"};
    QTest::newRow("quoted-separator") << QByteArray("5321234567,\"Sayın Ali, randevunuz yarın\"\r\n") << ","
                                      << QStringList{"5321234567|Sayın Ali, randevunuz yarın"};
    // The outer quotes come off and each doubled quote becomes one, so the cell ends with a quote.
    QTest::newRow("quoted-quote-at-ends") << QByteArray("5321234567;\"\"\"Kampanya\"\" başladı\"\"\"\r\n") << ";"
                                          << QStringList{"5321234567|\"Kampanya\" başladı\""};
    // The number cell may be quoted as well, and its quotes are removed.
    QTest::newRow("quoted-number") << QByteArray("\"5321234567\";\"Merhaba\"\r\n") << ";"
                                   << QStringList{"5321234567|Merhaba"};
    // Any other text stays as the user wrote it.
    QTest::newRow("user-quotes") << QByteArray("5321234567;\"Merhaba\" dedi\r\n5321234568;\"a\"b\"\r\n"
                                               "5321234569;\"tek\r\n5321234570;tek\"\" iki\r\n")
                                 << ";"
                                 << QStringList{"5321234567|\"Merhaba\" dedi", "5321234568|\"a\"b\"",
                                                "5321234569|\"tek", "5321234570|tek\"\" iki"};
    // A quote that closes at a line's end lines later is a cell over them:
    // the number on its second line is text, never a recipient.
    QTest::newRow("quote-closing-lines-later") << QByteArray("5321234569;\"tek\r\n5321234570;\"\r\n") << ";"
                                               << QStringList{"5321234569|tek\r\n5321234570;"};
    // A quoted empty cell is an empty text, so that line gives no entry.
    QTest::newRow("quoted-empty") << QByteArray("5321234567;\"\"\r\n5321234568;a\r\n") << ";"
                                  << QStringList{"5321234568|a"};
}

void TestSendingPages::textFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.txt"));
    QVERIFY(writeFile(path, bytes));
    // The reader is called directly, bypassing the page. Each entry is joined as number|text to
    // compare against the table.
    const auto r = frmDosyaSMS::readFile(path, false, separator);
    QCOMPARE(int(r.outcome), int(frmDosyaSMS::Reading::Outcome::Read));
    QStringList got;
    for (const auto &e : r.entries)
        got << e.number + QLatin1Char('|') + e.text;
    QCOMPARE(got, expected);
}

// An Excel CSV (CR LF rows, the code page or "CSV UTF-8") whose message
// cells hold Alt+Enter line breaks and quotes, through the page, the result
// screen and the send: every message whole and unquoted in the list and in
// the package, the rows without a number counted as left out.
void TestSendingPages::spreadsheetCsvSentWhole_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::newRow("Excel-CSV") << false;
    QTest::newRow("Excel-CSV-UTF-8") << true;
}

void TestSendingPages::spreadsheetCsvSentWhole()
{
    QFETCH(bool, utf8);
    QStringList numbers;
    QStringList texts;
    QString file;
    int leftOut = 0;
    // 100 rows cycle through four text forms by i % 4. Rows with i % 10 == 9 get a number starting
    // with 51: i = 9 gives 5100000009, and i = 0 gives 5320000000. That makes 10 rows left out and
    // 90 kept.
    for (int i = 0; i < 100; ++i) {
        QString text;
        switch (i % 4) {
        case 0: text = QStringLiteral("Sayın MÜŞTERİ %1\nİyi günler dileriz.").arg(i); break;
        case 1: text = QStringLiteral("Sayın \"Işık\" Randevunuz %1; yarın 14:30").arg(i); break;
        case 2: text = QStringLiteral("\"Kampanya\" %1\nson gün\n\"bugün\"").arg(i); break;
        default: text = QStringLiteral("Merhaba %1").arg(i); break;
        }
        // Every tenth row has no usable number: left out, and counted.
        const QString number = i % 10 == 9 ? QStringLiteral("51%1").arg(i, 8, 10, QLatin1Char('0'))
                                           : QStringLiteral("532%1").arg(i, 7, 10, QLatin1Char('0'));
        // Quoted the way a spreadsheet writes CSV: only when the text holds the separator, a quote
        // or a line break, with every inner quote doubled.
        const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n');
        file += number + u';'
                + (quoted ? u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"' : text)
                + QStringLiteral("\r\n");
        if (i % 10 == 9) {
            ++leftOut;
            continue;
        }
        numbers << number;
        texts << text;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mesajlar.csv"));
    // The UTF-8 variant starts with a byte-order mark. The other is encoded in the Windows-1254
    // code page.
    QVERIFY(writeFile(path, utf8 ? QByteArray("\xEF\xBB\xBF") + file.toUtf8() : Windows1254::encode(file)));

    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    page->form().Text1->setText(path);
    // Option2 selects the text-file reader. Index 0 of Combo3 is the ";" separator.
    page->form().Option2->setChecked(true);
    page->form().Combo3->setCurrentIndex(0); // ";"
    click(page->form().TavXpButton3);
    auto *screen = rig.page<frmSMSfinal>();
    QVERIFY(screen);
    const MessageList &list = screen->messageList();
    QCOMPARE(list.size(), numbers.size());
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.at(i).GsmNo, numbers.at(i));
        QCOMPARE(list.at(i).Mesaj, texts.at(i));
    }
    QCOMPARE(screen->form().Text2->text(), QString::number(numbers.size()));
    QVERIFY2(screen->form().lblAtlanan->text().contains(QStringLiteral(": %1 ").arg(leftOut)),
             qPrintable(screen->form().lblAtlanan->text()));

    // The send goes from the result screen. Its last package must carry all 90 messages in order.
    emit screen->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"))->Click();
    QVERIFY2(rig.prompt.last()->text.startsWith(QStringLiteral("Mesaj Başarı İle Gönderildi.")),
             qPrintable(rig.prompt.last()->text));
    const QJsonArray sent = rig.sim.log().constLast().parsed.value(QStringLiteral("messages")).toArray();
    QCOMPARE(sent.size(), numbers.size());
    for (int i = 0; i < sent.size(); ++i) {
        const QString text = sent.at(i).toObject().value(QStringLiteral("text")).toString();
        // Each sent text equals the program's cleaned form of the original. Quotes may appear at
        // the start only where the original text began with one.
        QCOMPARE(text, CleanMessageText(texts.at(i)));
        QVERIFY2(!text.startsWith(u'"') || texts.at(i).startsWith(u'"'), qPrintable(text));
    }
}

void TestSendingPages::textFileFailures_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::newRow("empty") << true << "Text Dosyasında Tanımlı Bir Alan Bulunamadı" << int(Prompt::Icon::Information);
    QTest::newRow("missing") << false << "Tanımlanamayan Hata Oluştu\r\nLütfen Bilgisayarınızı Tekrar Başlatıp Tekrar Deneyiniz"
                             << int(Prompt::Icon::Critical);
}

void TestSendingPages::textFileFailures()
{
    QFETCH(bool, exists);
    QFETCH(QString, message);
    QFETCH(int, icon);
    SmsRig rig;
    // The missing row never writes this path, so the page is handed a file that does not exist.
    const QString path = rig.db.folder() + QStringLiteral("/bos.txt");
    if (exists)
        QVERIFY(writeFile(path, {}));
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    page->form().Text1->setText(path);
    page->form().Option2->setChecked(true);
    page->form().Combo3->setCurrentIndex(0);
    click(page->form().TavXpButton3);
    QCOMPARE(rig.prompt.last()->text, message);
    QCOMPARE(int(rig.prompt.last()->icon), icon);
    auto *screen = rig.page<frmSMSfinal>();
    QVERIFY(screen);
    // The result screen is shown with the nothing-found caption and Frame1 visible, not the
    // caption used while a list is being built.
    QCOMPARE(screen->form().Label4->text(), frmSMSfinal::NothingFoundCaption); // never "oluşturuluyor" over nothing
    QVERIFY(screen->form().Frame1->isVisible());
}

void TestSendingPages::fileChecks()
{
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    // The checks come in order: first no path at all, then a text file without a chosen separator.
    // That second check moves focus to the separator box and stays on the page.
    click(page->form().TavXpButton3);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Önce Kaynak Dosya Seçmelisiniz"));
    page->form().Text1->setText(QStringLiteral("/tmp/x.txt"));
    page->form().Option2->setChecked(true);
    click(page->form().TavXpButton3);
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Text Dosya Mesaj Ayıracını Seçmelisiniz"));
    QCOMPARE(QApplication::focusWidget(), page->form().Combo3);
    QCOMPARE(rig.shownPage(), QStringLiteral("frmDosyaSMS"));
}

// A named pipe (a file dialog takes any name typed, and the box takes any
// text) or a folder as the file to send from: answered at once, never read.
void TestSendingPages::fileThatIsNoFile_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("pipe");
    QTest::newRow("chosen-pipe") << false << true;
    QTest::newRow("typed-pipe") << true << true;
    QTest::newRow("typed-folder") << true << false;
}

void TestSendingPages::fileThatIsNoFile()
{
    QFETCH(bool, typed);
    QFETCH(bool, pipe);
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mesajlar.txt"));
    bool made = false;
    // Makes a named pipe or a folder at the path and reports success through made. A null result
    // here means no pipe was made, so there is nothing to watch.
    const std::unique_ptr<FifoGuard> fifo = makePipeOrFolder(path, pipe, &made);
    QVERIFY(made);
    page->form().Option2->setChecked(true);
    page->form().Combo3->setCurrentIndex(0);
    if (typed) {
        page->form().Text1->setText(path);
        click(page->form().TavXpButton3);
    } else {
        // queuePath answers the next file dialog with this path, standing in for the user's
        // choice.
        rig.prompt.queuePath(path);
        click(page->form().TavXpButton1);
        // A chosen path that is no file is never put into the path box.
        QCOMPARE(page->form().Text1->text(), QString());
    }
    // Typed or chosen, the path is named as what it is.
    QVERIFY2(rig.prompt.last()->text.contains(u'"' + path + u'"'), qPrintable(rig.prompt.last()->text));
    QVERIFY(rig.prompt.last()->text.contains(pipe ? QStringLiteral("adlandırılmış bir boru")
                                                  : QStringLiteral("bir klasör")));
    if (fifo)
        QVERIFY2(!fifo->fired(), "the page waited on the pipe");
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(rig.shownPage(), QStringLiteral("frmDosyaSMS"));
}

void TestSendingPages::browse()
{
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    auto *page = rig.page<frmDosyaSMS>();
    // The rig's own database file is used as an existing file to choose.
    const QString file = rig.db.folder() + QStringLiteral("/data.mdb");
    // The first dialog is opened with the Excel filter, because Option2 is not yet checked. The
    // second dialog uses the text filter.
    rig.prompt.queuePath(file);
    click(page->form().TavXpButton1);
    QCOMPARE(page->form().Text1->text(), file);
    page->form().Option2->setChecked(true);
    // No path is queued, so the dialog returns nothing. That counts as a cancel, and the box keeps
    // its path.
    click(page->form().TavXpButton1); // cancelled: the path stays
    QCOMPARE(page->form().Text1->text(), file);
    rig.prompt.queuePath(rig.db.folder() + QStringLiteral("/yok.txt"));
    click(page->form().TavXpButton1); // a file that is not there
    QCOMPARE(page->form().Text1->text(), file);
    // Three open dialogs plus the error box for the missing file make four prompts.
    QCOMPARE(rig.prompt.shown.size(), 4);
    QCOMPARE(rig.prompt.shown.at(0).kind, QStringLiteral("open"));
    QVERIFY(rig.prompt.shown.at(0).text.endsWith(QStringLiteral("Excel Dosyası (*.xlsx *.xls)")));
    QVERIFY(rig.prompt.shown.at(1).text.endsWith(QStringLiteral("Text Dosyası (*.txt *.csv)")));
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz.."));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
}

void TestSendingPages::screenshots()
{
    SmsRig rig;
    rig.nav.AttachForm(QStringLiteral("frmSMSSend"));
    const auto &ui = rig.page<frmSMSSend>()->form();
    ui.List1->addItems({"5321234567", "5551112233", "5441234567"});
    ui.Text2->setText(QStringLiteral("Değerli müşterimiz, bahar kampanyamız başladı. ").repeated(5).left(200));
    // Pictures are saved only when TEXTORIA_SHOTS names a folder. Otherwise the pages are still
    // built and filled, but nothing is written.
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    if (!dir.isEmpty())
        QVERIFY(rig.nav.attachedPage()->grab().save(dir + QStringLiteral("/quicksms.png")));
    rig.nav.AttachForm(QStringLiteral("frmDosyaSMS"));
    if (!dir.isEmpty())
        QVERIFY(rig.nav.attachedPage()->grab().save(dir + QStringLiteral("/filesms.png")));
}

// Creates the application object and runs every private slot of the class in declaration order,
// each data-driven slot once per row.
QTEST_MAIN(TestSendingPages)
#include "tst_sendingpages.moc"
