/*
 * Qt Test cases for the interactive-SMS page and its received-message window, run against one
 * database file that a second named connection also writes to, the way another program sharing the
 * file would. Each test starts from a fresh rig whose clock is 15.03.2008 12:00 and whose provider
 * settings point at a local base URL. It then opens the second connection and builds an unloaded
 * page, and cleanup tears these down in the reverse order. Inbox rows and replies are inserted
 * only through the second connection, so the page sees them on load() or on a timer tick called by
 * hand. Prompt answers and file paths are queued before each button press, and exported workbooks
 * are read back with Python's openpyxl.
 */
#include "automation/frminteractivegraf.h"
#include "support/signwaits.h"
#include "automation/frminteractivesms.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/inboxmodel.h"
#include "automation/replyrulesstore.h"
#include "automationrig.h"
#include "support/lockholder.h"
#include "ui/readfailure.h"
#include "support/gridfit.h"
#include "core/db/inbounddoubts.h"
#include "core/net/providersettings.h"
#include "core/db/sharedaccount.h"
#include "ui/holdbanner.h"
#include "ui/messagetextbox.h"
#include "ui/pagewrite.h"
#include "ui/placeholdermenu.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QSqlQuery>

// The interactive-SMS page: the inbox kept fresh beside a second writer, the
// reply rules as Pellora reads them, and the received-message query window.
class TestFrmInteractiveSms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void inboxFollowsASecondWriter();
    void emptiedInboxKeepsTheBoxes();
    void refreshKeepsCurrentRowInView();
    void exportWritesEveryRow();
    void linkOpensTheInboundTab();
    void ayarla_data();
    void ayarla();
    void saveModeLeavesServiceStatus();
    void failedSaveModeShowsNoSuccess();
    void keywordBox_data();
    void keywordBox();
    void enterPressesTamam_data();
    void enterPressesTamam();
    void newKeywords();
    void noprmCannotBeDeleted();
    void ruleEditing();
    void menuCutsAtTheLimit();
    void helpOpensTheBrowser();
    void query_data();
    void query();
    void deleteSelected();
    void failingDeleteDeletesNothing();
    void deleteAllAnsweredNo();
    void settingsBesideHeldLock_data();
    void settingsBesideHeldLock();
    void pageGoneWhileWriting();
    void deleteBesideHeldLock_data();
    void deleteBesideHeldLock();
    void manyTexts();
    void bigFolderFillsAsResultsArrive();
    void countBars_data();
    void countBars();
    void countBarsEliding();
    void numberColumnsShowWholeNumbers_data();
    void numberColumnsShowWholeNumbers();
    void sharedAccountIsSaidOnTheStrip();
    void pelloraDoubtsAreOnTheStrip();

private:
    frmInteractiveSMS *open();
    qint64 message(const QString &when, const QString &gsmno, const QString &msg);
    void reply(qint64 id, const QString &text);
    void click(QWidget *root, const char *name);

    AutomationRig f;
    // Kept as a member because init() stores its address in f.ctx.provider, so it has to outlive
    // the page built from that context.
    ProviderSettings m_provider;
    QSqlDatabase m_other; // Pellora's side: a second connection to the file
    // Held by pointer so cleanup can destroy the page before the second connection goes, and so
    // pageGoneWhileWriting can destroy it while a write is still waiting.
    std::unique_ptr<frmInteractiveSMS> m_page;
};

void TestFrmInteractiveSms::init()
{
    QVERIFY(f.fresh());
    // The page's date picker and the doubt test's "today" both come from this fixed clock; the
    // query window's start date is expected to be 15.03.2008.
    f.clock.set(QDateTime(QDate(2008, 3, 15), QTime(12, 0)));
    m_provider = ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    f.ctx.provider = &m_provider;
    // A second named connection to the same file path; tests hold locks and open transactions on
    // it to act as the other writer.
    QVERIFY(Db::openConnection(QStringLiteral("pellora-side"), f.db->path()));
    m_other = QSqlDatabase::database(QStringLiteral("pellora-side"));
    // Constructed but not loaded, so each test can seed rows first and then call open().
    m_page = std::make_unique<frmInteractiveSMS>(f.ctx);
}

void TestFrmInteractiveSms::cleanup()
{
    // Puts the write patience back to -1, because the lock tests lower it to 300 ms and the
    // setting outlives a single test.
    PageWrite::setPatienceMs(-1);
    m_page.reset();
    frmPop::closeMenu();
    // The QSqlDatabase handle is emptied before removeDatabase, because Qt warns about removing a
    // named connection while a handle to it is still alive.
    m_other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("pellora-side"));
    f.finish();
}

frmInteractiveSMS *TestFrmInteractiveSms::open()
{
    // load() reads settings, rules and inbox; tests call it only after seeding rows so that the
    // first read already sees them.
    m_page->load();
    return m_page.get();
}

qint64 TestFrmInteractiveSms::message(const QString &when, const QString &gsmno, const QString &msg)
{
    // The insert goes through the second connection and its result is not checked; the returned id
    // is that connection's last insert id, which tests use to match list rows.
    Sql::exec(m_other, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"), {when, gsmno, msg});
    return Sql::lastInsertId(m_other);
}

void TestFrmInteractiveSms::reply(qint64 id, const QString &text)
{
    // Replies are keyed by the message id in g_id; a message may have several, and the page is
    // expected to show the one with the lowest id.
    QVERIFY(Sql::exec(m_other, QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"), {id, text}));
}

void TestFrmInteractiveSms::click(QWidget *root, const char *name)
{
    // Buttons are found by object name; a missing or disabled button fails the test with that name
    // as its message, before any click is sent.
    auto *button = root->findChild<TavXpButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    // The Click signal is emitted directly rather than through a mouse event, so the button does
    // not need to be visible.
    emit button->Click();
}

void TestFrmInteractiveSms::inboxFollowsASecondWriter()
{
    const qint64 a = message(QStringLiteral("2008-03-15 10:00:00"), QStringLiteral("5321111111"), QStringLiteral("bilgi"));
    const qint64 b = message(QStringLiteral("2008-03-15 10:00:00"), QStringLiteral("5322222222"), QStringLiteral("ikiz"));
    reply(a, QStringLiteral("ilk cevap"));
    reply(a, QStringLiteral("ikinci cevap"));
    open();
    auto &ui = m_page->form();
    // The inbox refresh runs every 6000 ms and is started by load(); the test calls onTimer()
    // itself rather than waiting for it.
    QCOMPARE(m_page->refreshTimer().interval(), 6000);
    QVERIFY(m_page->refreshTimer().isActive());
    QCOMPARE(m_page->inbox()->rowCount(), 2);
    // Both messages carry the same second, so the order falls back to id, descending: b was
    // inserted after a and comes first.
    QCOMPARE(m_page->inbox()->idAt(0), b); // same-second twins: the later id first
    QCOMPARE(m_page->currentId(), b);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("ikiz"));
    // The current message is b, which has no reply, so the reply box stays empty.
    QCOMPARE(ui.Text1->toPlainText(), QString());
    // Column 0 holds the id and is hidden; column 1 is the date shown as dd.MM.yyyy HH:mm:ss, for
    // example 2008-03-15 10:00:00 becomes 15.03.2008 10:00:00.
    QVERIFY(ui.DataGrid1->isColumnHidden(0));
    QCOMPARE(m_page->inbox()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tarih"));
    QCOMPARE(m_page->inbox()->data(m_page->inbox()->index(0, 1)).toString(), QStringLiteral("15.03.2008 10:00:00"));

    // Moving the grid's current index to row 1 (message a) is enough to refill both text boxes; no
    // click is needed.
    ui.DataGrid1->setCurrentIndex(m_page->inbox()->index(1, 1));
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("bilgi"));
    // Message a has two replies; the one inserted first, which has the lower id, is the one shown.
    QCOMPARE(ui.Text1->toPlainText(), QStringLiteral("ilk cevap")); // the first reply by id

    // New rows arrive on top; the tick keeps the message shown.
    const qint64 c = message(QStringLiteral("2008-03-15 11:00:00"), QStringLiteral("5323333333"), QStringLiteral("yeni"));
    // After c arrives the list is c, b, a; the refresh keeps a current even though its row moved
    // from 1 to 2.
    m_page->onTimer();
    QCOMPARE(m_page->inbox()->rowCount(), 3);
    QCOMPARE(m_page->inbox()->idAt(0), c);
    QCOMPARE(m_page->currentId(), a);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("bilgi"));

    // The shown message is deleted: the newest becomes current.
    QVERIFY(Sql::exec(m_other, QStringLiteral("DELETE FROM int_msgbox WHERE id = ?"), {a}));
    // Once the shown message has been deleted by the other writer, the next tick falls back to the
    // newest row, c.
    m_page->onTimer();
    QCOMPARE(m_page->currentId(), c);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("yeni"));
}

// Messages arriving on top push the shown one down the list: the tick scrolls
// it back into sight, so the row marked and the boxes below agree on screen.
void TestFrmInteractiveSms::refreshKeepsCurrentRowInView()
{
    const QDateTime start(QDate(2008, 3, 15), QTime(8, 0));
    // Stamps one minute apart from 08:00, so a larger i is always a newer message.
    const auto stamp = [&](int i) { return start.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    for (int i = 0; i < 5; ++i)
        message(stamp(i), QStringLiteral("5321111111"), QStringLiteral("mesaj %1").arg(i));
    open();
    // The page is shown and exposed so that visualRect and the viewport have real geometry to
    // compare.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    auto &ui = m_page->form();
    // Before the new rows arrive, the newest of the five (08:04, "mesaj 4") is row 0 and current.
    const qint64 shown = m_page->inbox()->idAt(0);
    // Seventy-five newer messages, 08:05 through 09:19, are inserted above it, so after the tick
    // the shown message sits at row 75.
    for (int i = 5; i < 80; ++i)
        message(stamp(i), QStringLiteral("5322222222"), QStringLiteral("yeni %1").arg(i));
    m_page->onTimer();
    QCOMPARE(m_page->currentId(), shown);
    const QModelIndex current = ui.DataGrid1->currentIndex();
    QCOMPARE(current.row(), 75);
    const QRect cell = ui.DataGrid1->visualRect(current);
    // The cell's centre has to fall inside the viewport; without scrolling, row 75 would sit far
    // below a window-sized grid.
    QVERIFY2(ui.DataGrid1->viewport()->rect().contains(cell.center()), "the current row is out of view");
}

void TestFrmInteractiveSms::emptiedInboxKeepsTheBoxes()
{
    const qint64 a = message(QStringLiteral("2008-03-15 10:00:00"), QStringLiteral("5321111111"), QStringLiteral("bilgi"));
    reply(a, QStringLiteral("cevap"));
    open();
    // The other writer empties the inbox between ticks.
    QVERIFY(Sql::exec(m_other, QStringLiteral("DELETE FROM int_msgbox")));
    m_page->onTimer();
    QCOMPARE(m_page->inbox()->rowCount(), 0);
    // With no rows left, the tick leaves the last shown message and reply in the boxes instead of
    // clearing them.
    QCOMPARE(m_page->form().Text3->toPlainText(), QStringLiteral("bilgi"));
    QCOMPARE(m_page->form().Text1->toPlainText(), QStringLiteral("cevap"));
    // An empty list exports nothing and asks for no file.
    click(m_page.get(), "TavXpButton2");
    // Exporting an empty list shows exactly one warning and asks for no path, so nothing from the
    // queue is used.
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Gelen Hiç Mesaj Yok Çekmelisiniz")});
    QCOMPARE(f.prompt.shown.size(), 1);
}

void TestFrmInteractiveSms::exportWritesEveryRow()
{
    // The 300 inserts run in a single transaction on the second connection, committed before the
    // page loads.
    Sql::Transaction tx(m_other);
    QVERIFY(tx.begin());
    for (int i = 0; i < 300; ++i)
        message(QDateTime(QDate(2008, 3, 1), QTime(8, 0)).addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                QStringLiteral("53200%1").arg(i, 5, 10, QLatin1Char('0')), i == 299 ? QStringLiteral("=1+1") : QStringLiteral("m%1").arg(i));
    QVERIFY(tx.commit());
    open();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inbox.xlsx"));
    // The export asks a question and then a path, so the Yes answer and the temporary path are
    // queued in that order.
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    f.prompt.queuePath(path);
    click(m_page.get(), "TavXpButton2");
    QVERIFY(QFileInfo::exists(path));
    // Read back with Debian's openpyxl.
    QProcess py;
    // The script prints the row count, the header row, the type of row 2's date cell with its
    // number and text and the text's type, and finally the last row's text.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "rows=list(ws.iter_rows(values_only=True))\nprint(len(rows))\nprint('|'.join(map(str,rows[0])))\n"
                             "print(type(rows[1][1]).__name__, rows[1][2], rows[1][3], type(rows[1][3]).__name__)\nprint(rows[-1][3])"),
              path});
    QVERIFY(py.waitForFinished(30000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    // 301 is the header plus the 300 messages.
    QCOMPARE(out.value(0), QStringLiteral("301"));
    QCOMPARE(out.value(1), QStringLiteral("id|msgdate|gsmno|msg"));
    // The first data row is i = 299, the newest; its date is stored as a real datetime cell and
    // "=1+1" stays a plain string rather than becoming a formula.
    QCOMPARE(out.value(2), QStringLiteral("datetime 5320000299 =1+1 str")); // newest first, the formula as text
    // The last row is the oldest message, i = 0.
    QCOMPARE(out.value(3), QStringLiteral("m0"));
}

void TestFrmInteractiveSms::linkOpensTheInboundTab()
{
    open();
    // The link is expected to open the settings page on its tab index 1, detaching the current
    // page before attaching the new one.
    emit m_page->form().zib_link_button1->LinkClick();
    QCOMPARE(f.pages.frmAyarlar.SSTab1, 1);
    QCOMPARE(f.navigator.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmAyarlar")}));
}

void TestFrmInteractiveSms::ayarla_data()
{
    // The value is written into the settings row's fourth column; "none" means the table is left
    // empty.
    QTest::addColumn<QString>("stored"); // "none": no row
    QTest::addColumn<QString>("checked");
    QTest::newRow("noRow") << "none" << "Option1";
    QTest::newRow("one") << "1" << "Option2";
    QTest::newRow("two") << "2" << "Option3";
    // Only the exact texts "1" and "2" pick Option2 and Option3; "01", "7" and a missing row all
    // fall back to Option1.
    QTest::newRow("leadingZero") << "01" << "Option1";
    QTest::newRow("seven") << "7" << "Option1";
}

void TestFrmInteractiveSms::ayarla()
{
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    // The settings table is cleared first so that each row of data starts from exactly zero or one
    // settings row.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("DELETE FROM int_Settings")));
    if (stored != QLatin1String("none"))
        QVERIFY(Sql::exec(f.sql(), QStringLiteral("INSERT INTO int_Settings VALUES ('1', 'u', '', ?, 'sabit')"), {stored}));
    open();
    QVERIFY(m_page->findChild<QRadioButton *>(checked)->isChecked());
    // Loading always leaves exactly one settings row: with none present, it inserts the row of
    // "0", empty, empty, "0", empty that is checked below.
    QCOMPARE(f.count(QStringLiteral("int_Settings")), 1);
    if (stored == QLatin1String("none"))
        QCOMPARE(*Sql::rows(f.sql(), QStringLiteral("SELECT * FROM int_Settings")),
                 (QList<Sql::Row>{{QStringLiteral("0"), QString(), QString(), QStringLiteral("0"), QString()}}));
    else
        QCOMPARE(m_page->form().Text2->text(), QStringLiteral("sabit"));
}

void TestFrmInteractiveSms::saveModeLeavesServiceStatus()
{
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("UPDATE int_Settings SET ServiceStatus = '1'")));
    open();
    // Pellora switches the service off while the page is open.
    QVERIFY(Sql::exec(m_other, QStringLiteral("UPDATE int_Settings SET ServiceStatus = '0'")));
    m_page->form().Option2->setChecked(true);
    // The apostrophe checks that the message is stored as typed and not cut at the quote.
    m_page->form().Text2->setText(QStringLiteral("Mesajınız alındı, O'Neil"));
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("İşlem Başarı İle Kaydedildi")});
    QCOMPARE(*Sql::rows(f.sql(), QStringLiteral("SELECT ServiceStatus, dgType, Type1Msg FROM int_Settings")),
             (QList<Sql::Row>{{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Mesajınız alındı, O'Neil")}}));
}

void TestFrmInteractiveSms::failedSaveModeShowsNoSuccess()
{
    open();
    m_page->form().Option3->setChecked(true);
    // With the file made read-only, the save has to fail on the database itself.
    QVERIFY(f.makeReadOnly());
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(f.prompt.shown.size(), 1);
    // Exactly one prompt, critical, whose text starts with the generic error line and also carries
    // the database's refusal.
    QVERIFY(f.prompt.last()->text.startsWith(withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), QString())));
    QVERIFY(f.prompt.last()->text.contains(AutomationRig::refusal()));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
}

namespace {
// "Parametre Girişi" shown, its answer "unchanged" until it writes one.
struct KeywordDialog {
    // Declared before the dialog so that it is built first; the dialog is given a reference to it
    // and writes its answer there only when accepted.
    QString answer = QStringLiteral("unchanged");
    frmInteractiveSMSprm dialog;
    explicit KeywordDialog(Prompt &prompt) : dialog(prompt, answer) { dialog.show(); }
};
} // namespace

void TestFrmInteractiveSms::keywordBox_data()
{
    // Each character is sent on its own; "\b" becomes a Backspace key press.
    QTest::addColumn<QString>("keys"); // typed one by one; "\b" Backspace
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QString>("box");
    QTest::newRow("letters") << "aZ5" << "" << "aZ5";
    QTest::newRow("backspace") << "ab\b" << "" << "a";
    // Of "a -şb", the space, the hyphen and "ş" are refused, leaving "ab".
    QTest::newRow("refused") << "a -şb" << "" << "ab";
    // Pasting "bil gi" drops the space, so pasted text goes through the same filter as typed keys.
    QTest::newRow("pasted") << "" << "bil gi" << "bilgi";
}

void TestFrmInteractiveSms::keywordBox()
{
    QFETCH(QString, keys);
    QFETCH(QString, paste);
    QFETCH(QString, box);
    KeywordDialog k(f.prompt);
    QVERIFY(QTest::qWaitForWindowActive(&k.dialog));
    QString &answer = k.answer;
    frmInteractiveSMSprm &dialog = k.dialog;
    QLineEdit *text = dialog.form().Text1;
    text->setFocus();
    for (QChar c : keys) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(text, Qt::Key_Backspace);
        else {
            // Any character, also one without a key of its own on the test keyboard.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(text, &press);
        }
    }
    if (!paste.isEmpty()) {
        QApplication::clipboard()->setText(paste);
        text->paste();
    }
    QCOMPARE(text->text(), box);
    QVERIFY(dialog.isVisible());
    // Typing alone never writes the answer; it stays "unchanged" and the dialog stays open.
    QCOMPARE(answer, QStringLiteral("unchanged"));
}

// Enter presses "Tamam": an empty box is refused with its warning and the
// dialog stays; a keyword is taken, upper-cased, and the dialog closes.
void TestFrmInteractiveSms::enterPressesTamam_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestFrmInteractiveSms::enterPressesTamam()
{
    QFETCH(int, key);
    KeywordDialog k(f.prompt);
    QVERIFY(QTest::qWaitForWindowActive(&k.dialog));
    QString &answer = k.answer;
    frmInteractiveSMSprm &dialog = k.dialog;
    QLineEdit *text = dialog.form().Text1;
    text->setFocus();
    // Enter with an empty box shows one warning and leaves the dialog open.
    QTest::keyClick(text, Qt::Key(key));
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Parametere Alanı Boş Geçilemez"));
    QVERIFY(dialog.isVisible());
    // The keyword is typed in lower case; accepting stores it upper-cased as "KAMPANYA" and closes
    // the dialog with Accepted.
    QTest::keyClicks(text, QStringLiteral("kampanya"));
    QTest::keyClick(text, Qt::Key(key));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(answer, QStringLiteral("KAMPANYA"));
}

void TestFrmInteractiveSms::newKeywords()
{
    const QLocale before;
    // With Turkish as the default locale, a locale-aware upper-casing would turn "bilgi" into
    // "BİLGİ"; the page is expected to produce "BILGI" anyway.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    open();
    QString typed;
    // The modal runner stands in for exec(): it fills the keyword box with whatever "typed" holds
    // at that moment and accepts, so the page gets its answer without a nested event loop.
    m_page->setModalRunner([&](QDialog &d) {
        auto *dialog = qobject_cast<frmInteractiveSMSprm *>(&d);
        QVERIFY(dialog);
        dialog->form().Text1->setText(typed);
        dialog->onTamam();
    });
    typed = QStringLiteral("bilgi");
    click(m_page.get(), "TavXpButton3");
    QCOMPARE(m_page->pblcParamatre, QStringLiteral("BILGI")); // ASCII rule, not "BİLGİ"
    // The new keyword is stored after the built-in "noprm", selected in the list, and saved with
    // an empty rule.
    QCOMPARE(*ReplyRulesStore(f.sql()).keywords(), (QStringList{QStringLiteral("noprm"), QStringLiteral("BILGI")}));
    QCOMPARE(m_page->form().List1->currentItem()->text(), QStringLiteral("BILGI"));
    QCOMPARE(*ReplyRulesStore(f.sql()).rule(QStringLiteral("BILGI")),
             (ReplyRule{QStringLiteral("BILGI"), false, QString(), QString(), false, QString()}));
    // A new rule comes up with Option4 checked, and adding it shows no prompt.
    QVERIFY(m_page->form().Option4->isChecked());
    QVERIFY(f.prompt.shown.isEmpty());

    // "noprm" again: refused through tr_fold, and the exact walk selects nothing new.
    m_page->form().List1->setCurrentRow(1);
    typed = QStringLiteral("noprm");
    click(m_page.get(), "TavXpButton3");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Bu Alan İçin Tanımlama Daha Önce Yapılmış")});
    QCOMPARE(f.count(QStringLiteral("int_parametre")), 2);
    QCOMPARE(m_page->form().List1->currentRow(), 1);

    // A Turkish capital İ in a stored keyword still counts as the same word.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("INSERT INTO int_parametre VALUES ('İNDİRİM', '0', '', '', '0', '')")));
    f.prompt.clear();
    typed = QStringLiteral("indirim");
    click(m_page.get(), "TavXpButton3");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Bu Alan İçin Tanımlama Daha Önce Yapılmış")});
    QCOMPARE(f.count(QStringLiteral("int_parametre")), 3);
    // The default locale is put back before the standalone dialog check below.
    QLocale::setDefault(before);

    // Empty box: the dialog refuses.
    f.prompt.clear();
    QString answer;
    // A dialog built on its own, never shown; accepting with an empty box gives the same warning
    // as it does inside the page.
    frmInteractiveSMSprm dialog(f.prompt, answer);
    dialog.onTamam();
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Parametere Alanı Boş Geçilemez")});
}

void TestFrmInteractiveSms::noprmCannotBeDeleted()
{
    // With BILGI added, the list holds noprm at row 0 and BILGI at row 1.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("INSERT INTO int_parametre VALUES ('BILGI', '0', '', '', '0', '')")));
    open();
    m_page->form().List1->setCurrentRow(0);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    click(m_page.get(), "TavXpButton4");
    // Deleting noprm asks first, then refuses even after Yes, and both rows stay.
    QCOMPARE(f.prompt.texts(), (QStringList{QStringLiteral("Parametre Silmek İstediğinizden Eminmisiniz"),
                                            QStringLiteral("noprm Parametresi Sistem Tarafından Kullanılan İlk Parametredir. Silinmesi Yasaktır")}));
    QCOMPARE(f.count(QStringLiteral("int_parametre")), 2);
    f.prompt.clear();
    m_page->form().List1->setCurrentRow(1);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    click(m_page.get(), "TavXpButton4");
    // Deleting row 1 removes BILGI from both the table and the list, leaving only noprm.
    QCOMPARE(*ReplyRulesStore(f.sql()).keywords(), QStringList{QStringLiteral("noprm")});
    QCOMPARE(m_page->form().List1->count(), 1);
}

void TestFrmInteractiveSms::ruleEditing()
{
    // Renaming the custom field cf03 shows up as item 12 of the 20 field choices in Combo1.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("UPDATE CustomFields SET caption = 'Vergi No' WHERE name = 'cf03'")));
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("INSERT INTO int_parametre VALUES ('BILGI', '0', '', '', '0', '')")));
    open();
    auto &ui = m_page->form();
    QCOMPARE(ui.Combo1->count(), 20);
    QCOMPARE(ui.Combo1->itemText(12), QStringLiteral("Vergi No"));
    ui.List1->setCurrentRow(1);
    // ListSel() is called directly, because setting the current row alone is not relied on to load
    // the rule.
    m_page->ListSel();
    QVERIFY(!ui.Text5->isEnabled() && !ui.Combo1->isEnabled());
    // TavXpButton6 toggles between editing ("Kaydet") and viewing ("Değiştir"); while editing, the
    // list and the mode save button are disabled.
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(ui.TavXpButton6->Caption(), QStringLiteral("Kaydet"));
    QVERIFY(ui.Text5->isEnabled() && !ui.List1->isEnabled() && !ui.TavXpButton7->isEnabled());
    ui.Option5->setChecked(true);
    ui.Combo1->setCurrentText(QStringLiteral("Vergi No"));
    ui.Text5->setText(QStringLiteral("Sayın "));
    ui.Text5->moveCursor(QTextCursor::End);
    // The placeholder menu opens on Text5 with the cursor at the end, and choosing "Soyad" appends
    // "[##Soyad##]" after "Sayın ".
    frmPop::instance().popup(m_page.get(), ui.Text5, QPoint(1, 1));
    frmPop::instance().choose(QStringLiteral("Soyad"));
    ui.Check1->setChecked(true);
    ui.Text4->setText(QStringLiteral("Kaydınız bulunamadı"));
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(ui.TavXpButton6->Caption(), QStringLiteral("Değiştir"));
    // The saved rule has the option, the field caption, the text with its placeholder, the check
    // and the fallback text, in that order.
    QCOMPARE(*ReplyRulesStore(f.sql()).rule(QStringLiteral("BILGI")),
             (ReplyRule{QStringLiteral("BILGI"), true, QStringLiteral("Vergi No"), QStringLiteral("Sayın [##Soyad##]"), true,
                        QStringLiteral("Kaydınız bulunamadı")}));

    // A failing save keeps editing.
    click(m_page.get(), "TavXpButton6");
    QVERIFY(f.makeReadOnly());
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.last()->text.startsWith(withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), QString())));
    QVERIFY(f.prompt.last()->text.contains(AutomationRig::refusal()));
    QCOMPARE(ui.TavXpButton6->Caption(), QStringLiteral("Kaydet"));
}

void TestFrmInteractiveSms::menuCutsAtTheLimit()
{
    open();
    for (const char *name : {"Text2", "Text4", "Text5"}) {
        auto *box = m_page->findChild<MessageTextBox *>(QString::fromLatin1(name));
        // All three message boxes share a limit of 160 characters.
        QCOMPARE(box->limit(), 160);
        box->setEnabled(true);
        // 158 characters leave room for only two more, so inserting a placeholder longer than that
        // has to be cut to reach exactly 160.
        box->setText(QString(158, QLatin1Char('x')));
        frmPop::instance().popup(m_page.get(), box, QPoint(1, 1));
        frmPop::instance().choose(QStringLiteral("Ad"));
        QCOMPARE(box->text().size(), 160);
        // Shift+Return at the limit adds nothing; the length stays 160.
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(box->text().size(), 160);
    }
}

void TestFrmInteractiveSms::helpOpensTheBrowser()
{
    open();
    click(m_page.get(), "TavXpButton9");
    // The help address is the provider's help URL with its trailing slashes stripped, plus
    // "/int_geridonus.asp"; a URL ending in "//" would otherwise give a doubled slash.
    QCOMPARE(f.pages.frmBrowser.StrUrl, m_provider.makerHelpUrl.toString().remove(QRegularExpression(QStringLiteral("/+$")))
                                            + QStringLiteral("/int_geridonus.asp"));
    QCOMPARE(f.navigator.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmBrowser")}));
}

void TestFrmInteractiveSms::query_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("prefix");
    // Each row lists fixture indexes in the order the window must show them: newest first.
    QTest::addColumn<QList<int>>("rows"); // fixture indexes, list order
    const QDate d1(2008, 3, 10), d2(2008, 3, 12);
    // Dates are inclusive whole days: index 1 (00:00:00 on the first day) and index 3 (23:59:59 on
    // the last) are in, while 0 and 10 fall one second outside.
    QTest::newRow("range") << d1 << d2 << "" << QList<int>{3, 9, 8, 7, 6, 5, 4, 2, 1};
    // A start date after the end date lists nothing.
    QTest::newRow("reversed") << d2 << d1 << "" << QList<int>{};
    QTest::newRow("BILGI") << d1 << d2 << "BILGI" << QList<int>{2, 1};
    QTest::newRow("bilgi") << d1 << d2 << "bilgi" << QList<int>{2, 1};
    // The prefix matches without regard to case, including the dotted İ, so "BILGI", "bilgi" and
    // "BİLGİ" all find indexes 2 and 1.
    QTest::newRow("BİLGİ") << d1 << d2 << "BİLGİ" << QList<int>{2, 1};
    QTest::newRow("percent") << d1 << d2 << "50%" << QList<int>{6};
    // "%" and "_" are taken literally: "a_b" finds only index 7, not index 9's "axb 50x".
    QTest::newRow("underscore") << d1 << d2 << "a_b" << QList<int>{7};
    QTest::newRow("apostrophe") << d1 << d2 << "O'" << QList<int>{8};
    QTest::newRow("oneDay") << d2 << d2 << "" << QList<int>{3};
}

void TestFrmInteractiveSms::query()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, prefix);
    QFETCH(QList<int>, rows);
    const QStringList fixture{
        QStringLiteral("2008-03-09 23:59:59|bilgi önce"),   // 0: before the range
        QStringLiteral("2008-03-10 00:00:00|bilgi ismail"), // 1: first second of the first day
        QStringLiteral("2008-03-10 00:00:01|BİLGİ ayşe"),   // 2
        QStringLiteral("2008-03-12 23:59:59|son"),          // 3: last second of the last day
        QStringLiteral("2008-03-11 08:00:00|"),             // 4: empty text
        QStringLiteral("2008-03-11 08:00:01|"),             // 5: empty text again
        QStringLiteral("2008-03-11 09:00:00|50% indirim"),  // 6
        QStringLiteral("2008-03-11 10:00:00|a_b"),          // 7
        QStringLiteral("2008-03-11 11:00:00|O'Neil"),       // 8
        QStringLiteral("2008-03-11 12:00:00|axb 50x"),      // 9: "_" and "%" are not wildcards
        QStringLiteral("2008-03-13 00:00:00|sonraki gün"),  // 10: the next midnight
    };
    // Ids are kept in fixture order so that each expected index maps to a real id.
    QList<qint64> ids;
    for (const QString &line : fixture) {
        const QStringList parts = line.split(QLatin1Char('|'));
        ids << message(parts[0], QStringLiteral("5321234567"), parts[1]);
    }
    open();
    // The window fills without blocking, so the test waits for isFilled() before reading any
    // model.
    frmInteractiveGraf window(f.ctx);
    QTRY_VERIFY(window.isFilled());
    // Before any filter all eleven messages are listed, even though the start date shows the
    // clock's day.
    QCOMPARE(window.listModel()->rowCount(), fixture.size()); // every message at first
    QCOMPARE(window.form().DTPicker1->date(), QDate(2008, 3, 15));
    window.form().DTPicker1->setDate(first);
    window.form().DTPicker2->setDate(last);
    window.form().Text1->setText(prefix);
    window.onFiltrele();
    QList<qint64> listed;
    QMap<QString, int> grouped;
    const ReceivedListModel *list = window.listModel();
    // Column 0 of the list is the id and column 3 the text; the texts are grouped by hand to check
    // the counts model against them.
    for (int r = 0; r < list->rowCount(); ++r) {
        listed << list->data(list->index(r, 0)).toLongLong();
        grouped[list->data(list->index(r, 3)).toString()]++;
    }
    QList<qint64> expected;
    for (int i : rows)
        expected << ids[i];
    QCOMPARE(listed, expected);
    // Counts and chart: exactly the listed rows grouped.
    QMap<QString, int> counted;
    const CountsModel *counts = window.countsModel();
    for (int r = 0; r < counts->rowCount(); ++r)
        counted[counts->data(counts->index(r, 1)).toString()] = counts->data(counts->index(r, 0)).toInt();
    // Counts hold the count in column 0 and the text in column 1, and must group exactly the rows
    // the filter let through; the chart's values must add up to the same number of rows.
    QCOMPARE(counted, grouped);
    QCOMPARE(window.chartValues().size(), grouped.size());
    int total = 0;
    for (int v : window.chartValues())
        total += v;
    QCOMPARE(total, int(listed.size()));

    // Export writes the rows the filter lets through.
    if (!rows.isEmpty()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("q.xlsx"));
        f.prompt.queueAnswer(Prompt::Answer::Yes);
        f.prompt.queuePath(path);
        window.onExcel();
        QVERIFY(QFileInfo::exists(path));
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(','.join(str(r[0]) for r in ws.iter_rows(min_row=2, values_only=True)))"),
                  path});
        QVERIFY(py.waitForFinished(30000));
        QStringList written;
        for (qint64 id : expected)
            written << QString::number(id);
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), written.join(QLatin1Char(',')));
    } else {
        window.onExcel();
        // An empty result exports nothing and shows no prompt at all.
        QVERIFY(f.prompt.shown.isEmpty());
    }
}

void TestFrmInteractiveSms::deleteSelected()
{
    QList<qint64> ids;
    // Five messages one second apart, so the list, newest first, shows m4, m3, m2, m1, m0.
    for (int i = 0; i < 5; ++i)
        ids << message(QStringLiteral("2008-03-11 08:00:0%1").arg(i), QStringLiteral("5321234567"), QStringLiteral("m%1").arg(i));
    reply(ids[0], QStringLiteral("cevap"));
    open();
    frmInteractiveGraf window(f.ctx);
    QTRY_VERIFY(window.isFilled());
    // With nothing selected, deleting only asks the user to select rows.
    window.onSeciliSil();
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Silmek istediğiniz kayıt ya da kayıtları seçiniz")});
    f.prompt.clear();
    auto *sel = window.form().DataGrid1->selectionModel();
    for (int row : {0, 2, 4})
        sel->select(window.form().DataGrid1->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    window.onSeciliSil();
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Kayıtları Silmek İstediğinizden Eminmisiniz?")});
    // Rows 0, 2, 4 of the list (newest first) are messages 4, 2, 0.
    QCOMPARE(*Sql::rows(f.sql(), QStringLiteral("SELECT id FROM int_msgbox ORDER BY id")),
             (QList<Sql::Row>{{ids[1]}, {ids[3]}}));
    QCOMPARE(window.listModel()->ids(), (QList<qint64>{ids[3], ids[1]}));
    // Replies are left in place when their message is deleted; ids[0]'s reply is still stored.
    QCOMPARE(f.count(QStringLiteral("int_return")), 1); // replies stay

    // Everything deleted, then Pellora stores a new message: it shows no old reply.
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    window.onTumunuSil();
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 0);
    // After everything is deleted, the page is reloaded and a new message is stored.
    open();
    const qint64 fresh = message(QStringLiteral("2008-03-15 11:00:00"), QStringLiteral("5329999999"), QStringLiteral("yeni"));
    m_page->onTimer();
    QCOMPARE(m_page->currentId(), fresh);
    // The reply box is empty; that holds only because the new message's id differs from ids[0],
    // whose reply still exists.
    QCOMPARE(m_page->form().Text1->toPlainText(), QString());
}

void TestFrmInteractiveSms::failingDeleteDeletesNothing()
{
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i)
        ids << message(QStringLiteral("2008-03-11 08:00:0%1").arg(i), QStringLiteral("5321234567"), QStringLiteral("m%1").arg(i));
    // The second delete fails.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON int_msgbox WHEN old.id = %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'kept'); END").arg(ids[1])));
    frmInteractiveGraf window(f.ctx);
    QTRY_VERIFY(window.isFilled());
    window.form().DataGrid1->selectAll();
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    window.onSeciliSil();
    // All three rows remain: the failure of one row undoes the whole selected delete, and a
    // critical prompt says so.
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 3);
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Seçili Kayıtlar Silinemedi. Hiçbir Kayıt Silinmedi"));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
}

void TestFrmInteractiveSms::deleteAllAnsweredNo()
{
    message(QStringLiteral("2008-03-11 08:00:00"), QStringLiteral("5321234567"), QStringLiteral("a"));
    message(QStringLiteral("2008-03-01 08:00:00"), QStringLiteral("5321234567"), QStringLiteral("b"));
    frmInteractiveGraf window(f.ctx);
    QTRY_VERIFY(window.isFilled());
    window.form().DTPicker1->setDate(QDate(2008, 3, 11));
    window.form().DTPicker2->setDate(QDate(2008, 3, 11));
    // The filter narrows the list to the single message of 11 March.
    window.onFiltrele();
    QCOMPARE(window.listModel()->rowCount(), 1);
    f.prompt.queueAnswer(Prompt::Answer::No);
    // Answering No deletes nothing, yet the window still returns to its unfiltered list of two,
    // with the start date back on 15.03.2008.
    window.onTumunuSil();
    QCOMPARE(f.prompt.last()->title, QStringLiteral("İnteraktif SMS - Gelen Mesajlar"));
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 2);
    QCOMPARE(window.listModel()->rowCount(), 2);
    QCOMPARE(window.form().DTPicker1->date(), QDate(2008, 3, 15));
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    // Yes deletes every message, including the one outside the earlier filter, and leaves the
    // chart empty.
    window.onTumunuSil();
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 0);
    QCOMPARE(window.chartValues(), QList<int>{});
}

void TestFrmInteractiveSms::settingsBesideHeldLock_data()
{
    QTest::addColumn<QString>("change");
    // "before" and "after" are the counts that stored() reports before and after a successful
    // press.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("mode-save") << "mode-save" << 0 << 1;
    QTest::newRow("rule-add") << "rule-add" << 0 << 1;
    QTest::newRow("rule-change") << "rule-change" << 0 << 1;
    QTest::newRow("rule-delete") << "rule-delete" << 1 << 0;
}

// Pellora holds data.mdb's write lock past the wait: the page says it is busy,
// keeps what was typed and writes nothing; once the lock is let go, the same
// press writes it once.
void TestFrmInteractiveSms::settingsBesideHeldLock()
{
    QFETCH(QString, change);
    QFETCH(int, before);
    QFETCH(int, after);
    // Every case except the add case starts with BILGI stored, so the list holds noprm and BILGI.
    if (change != QLatin1String("rule-add"))
        QVERIFY(Sql::exec(f.sql(), QStringLiteral("INSERT INTO int_parametre VALUES ('BILGI', '0', '', '', '0', '')")));
    // Reads a single integer from the main connection; used by each case's stored() check.
    const auto scalar = [this](const char *sql) { return Sql::scalar(f.sql(), QString::fromUtf8(sql))->toInt(); };
    open();
    auto &ui = m_page->form();
    // Each case sets three functions: the press that writes, a check that what was typed is still
    // shown, and a count of what reached the table.
    std::function<void()> press;
    std::function<bool()> kept;
    std::function<int()> stored;
    if (change == QLatin1String("mode-save")) {
        ui.Option3->setChecked(true);
        ui.Text2->setText(QStringLiteral("Teşekkürler"));
        press = [&] { click(m_page.get(), "TavXpButton7"); };
        kept = [&] { return ui.Option3->isChecked() && ui.Text2->text() == QStringLiteral("Teşekkürler"); };
        stored = [&] { return scalar("SELECT count(*) FROM int_Settings WHERE dgType = '2' AND Type1Msg = 'Teşekkürler'"); };
    } else if (change == QLatin1String("rule-add")) {
        m_page->setModalRunner([](QDialog &d) {
            auto *dialog = qobject_cast<frmInteractiveSMSprm *>(&d);
            dialog->form().Text1->setText(QStringLiteral("BILGI"));
            dialog->onTamam();
        });
        press = [&] { click(m_page.get(), "TavXpButton3"); };
        kept = [&] { return ui.List1->count() == 1; };
        stored = [&] { return scalar("SELECT count(*) FROM int_parametre WHERE Parametre = 'BILGI'"); };
    } else {
        ui.List1->setCurrentRow(1);
        m_page->ListSel();
        if (change == QLatin1String("rule-change")) {
            // The first click enters editing; the second click, in press, is the save that has to
            // wait for the lock.
            click(m_page.get(), "TavXpButton6");
            ui.Text5->setText(QStringLiteral("Bilgi yolda"));
            press = [&] { click(m_page.get(), "TavXpButton6"); };
            kept = [&] {
                return ui.TavXpButton6->Caption() == QStringLiteral("Kaydet") && ui.Text5->text() == QStringLiteral("Bilgi yolda");
            };
            stored = [&] { return scalar("SELECT count(*) FROM int_parametre WHERE returnmsg = 'Bilgi yolda'"); };
        } else {
            // The delete asks first, so a Yes is queued on every press, including the one made
            // while the lock is held.
            press = [&] {
                f.prompt.queueAnswer(Prompt::Answer::Yes);
                click(m_page.get(), "TavXpButton4");
            };
            kept = [&] { return ui.List1->count() == 2; };
            stored = [&] { return scalar("SELECT count(*) FROM int_parametre WHERE Parametre = 'BILGI'"); };
        }
    }
    QCOMPARE(stored(), before);
    f.prompt.clear();
    // 300 ms of patience makes the blocked write give up quickly instead of waiting on the held
    // lock.
    PageWrite::setPatienceMs(300);
    {
        // While this holder is in scope the lock is held; the press must show the busy text, keep
        // the input and store nothing.
        LockHolder other;
        QVERIFY(other.holding());
        press();
        QCOMPARE(f.prompt.last()->text, PageWrite::busyText);
        QVERIFY(kept());
        QCOMPARE(stored(), before);
    }
    // The holder has left scope, so the same press now stores exactly once and shows no busy text.
    f.prompt.clear();
    press();
    QVERIFY2(!f.prompt.texts().contains(PageWrite::busyText), qPrintable(f.prompt.texts().join('|')));
    QCOMPARE(stored(), after);
}

// The page goes (the program moves to another page) while a new rule waits for
// the lock Pellora holds: the rule is stored once the lock is let go, and
// nothing of the page is touched again, off the GUI thread or after.
void TestFrmInteractiveSms::pageGoneWhileWriting()
{
    open();
    m_page->setModalRunner([](QDialog &d) {
        auto *dialog = qobject_cast<frmInteractiveSMSprm *>(&d);
        dialog->form().Text1->setText(QStringLiteral("BILGI"));
        dialog->onTamam();
    });
    LockHolder other;
    QVERIFY(other.holding());
    bool gone = false;
    // The timer fires during the click, while the write waits on the lock; it destroys the page
    // and then lets the lock go, so the click only returns after both.
    QTimer::singleShot(200, this, [&] {
        m_page.reset();
        gone = true;
        other.release(false);
    });
    click(m_page.get(), "TavXpButton3");
    QVERIFY(gone);
    // The keyword is stored once, although the page that asked for it no longer exists.
    QCOMPARE(Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM int_parametre WHERE Parametre = 'BILGI'"))->toInt(), 1);
}

void TestFrmInteractiveSms::deleteBesideHeldLock_data()
{
    // true selects every row and uses the selected delete; false uses the delete-all command.
    QTest::addColumn<bool>("marked"); // "Seçili Sil" with every row marked, else "Tümünü Sil"
    QTest::addColumn<QString>("question");
    QTest::newRow("Seçili Sil") << true << QStringLiteral("Kayıtları Silmek İstediğinizden Eminmisiniz?");
    QTest::newRow("Tümünü Sil") << false << QStringLiteral("Kayıtların Tümünü Silmek İstediğinizden Emin misiniz?");
}

// A delete while Pellora holds data.mdb (storing a poll) past the wait: the
// window's event loop turns meanwhile, then the busy box; nothing deleted, the
// list and its filter as they were. Once Pellora is done the same command deletes.
void TestFrmInteractiveSms::deleteBesideHeldLock()
{
    QFETCH(bool, marked);
    QFETCH(QString, question);
    for (int i = 0; i < 3; ++i)
        message(QStringLiteral("2008-03-11 08:00:0%1").arg(i), QStringLiteral("5321234567"), QStringLiteral("m%1").arg(i));
    frmInteractiveGraf window(f.ctx);
    QTRY_VERIFY(window.isFilled());
    // Start date 11 March and prefix "m" are set, so the test can check that a refused delete
    // keeps the filter.
    window.form().DTPicker1->setDate(QDate(2008, 3, 11));
    window.form().Text1->setText(QStringLiteral("m"));
    window.onFiltrele();
    QCOMPARE(window.listModel()->rowCount(), 3);
    const auto command = [&] {
        if (marked) {
            window.form().DataGrid1->selectAll();
            window.onSeciliSil();
        } else {
            window.onTumunuSil();
        }
    };
    PageWrite::setPatienceMs(300);
    // The second connection takes the write lock with BEGIN IMMEDIATE and inserts inside it, as
    // the other writer does while storing a poll.
    QVERIFY(Sql::exec(m_other, QStringLiteral("BEGIN IMMEDIATE")));
    message(QStringLiteral("2008-03-11 09:00:00"), QStringLiteral("5321234567"), QStringLiteral("yeni"));
    int turns = 0;
    // A 20 ms timer counts event-loop turns while the delete waits; at least one has to happen.
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start();
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    command();
    tick.stop();
    // The rollback drops the "yeni" row, so afterwards the table still holds exactly the three
    // messages.
    QVERIFY(Sql::exec(m_other, QStringLiteral("ROLLBACK")));
    QVERIFY2(turns >= 1, "the event loop did not turn while the delete waited");
    // First the confirmation, then the busy text; nothing is deleted and the list, dates and
    // prefix are as before.
    QCOMPARE(f.prompt.texts(), (QStringList{question, PageWrite::busyText}));
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 3);
    QCOMPARE(window.listModel()->rowCount(), 3);
    QCOMPARE(window.form().DTPicker1->date(), QDate(2008, 3, 11));
    QCOMPARE(window.form().Text1->text(), QStringLiteral("m"));

    f.prompt.clear();
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    // With the lock gone the same command asks once, deletes all three and empties the list.
    command();
    QCOMPARE(f.prompt.texts(), QStringList{question});
    QCOMPARE(f.count(QStringLiteral("int_msgbox")), 0);
    QCOMPARE(window.listModel()->rowCount(), 0);
}

void TestFrmInteractiveSms::manyTexts()
{
    // 3,000 different texts once each, and one long complaint seven times.
    const QString complaint = QStringLiteral("ŞİKAYET ÜRÜN GELMEDİ İSTANBUL ŞUBESİ");
    Sql::Transaction tx(m_other);
    QVERIFY(tx.begin());
    // Every message shares one date and number, so only the text decides the grouping.
    const QString insert = QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES ('2008-03-11 08:00:00', "
                                          "'5321234567', ?)");
    for (int i = 0; i < 3000; ++i)
        Sql::exec(m_other, insert, {QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'))});
    for (int i = 0; i < 7; ++i)
        Sql::exec(m_other, insert, {complaint});
    QVERIFY(tx.commit());
    frmInteractiveGraf window(f.ctx);
    window.show();
    // The second tab is made current before the fill finishes, so the chart is laid out at its
    // shown width.
    window.form().SSTab1->setCurrentIndex(1);
    QTRY_VERIFY(window.isFilled());
    // 3000 single texts plus the repeated complaint give 3001 distinct texts in the counts grid.
    QCOMPARE(window.countsModel()->rowCount(), 3001); // the grid lists every text

    // Bars the chart's width holds, the rest in "Diğer": every message counted once.
    const QList<CountBars::Bar> &bars = window.chartBars();
    const QWidget *host = window.form().ChartHost;
    // Bar count is at least three and at most what the host's width allows.
    QVERIFY2(bars.size() >= 3 && bars.size() <= CountBars::maxBars(host->width(), window.fontMetrics()),
             qPrintable(QString::number(bars.size())));
    QCOMPARE(window.chartValues().size(), bars.size());
    QCOMPARE(window.chartLabels().size(), bars.size());
    QCOMPARE(bars.first().whole, complaint); // the largest count gets its own bar
    QCOMPARE(bars.first().value, 7);
    QCOMPARE(bars.last().label, CountBars::otherLabel());
    // The "other" bar sums the single texts without a bar of their own: with 10 bars, 8 of them
    // are singles, so it holds 3000 - 8 = 2992.
    QCOMPARE(bars.last().value, 3000 - (bars.size() - 2));
    int total = 0;
    for (int v : window.chartValues())
        total += v;
    // 7 + (n - 2) + (3000 - (n - 2)) is always 3007 whatever the bar count n, so every message is
    // counted once.
    QCOMPARE(total, 3007);
    // The long label is elided to its room below the plot, whole in its tool tip;
    // the plot keeps its height and Qt cuts no label.
    QVERIFY2(bars.first().label.endsWith(QChar(0x2026)), qPrintable(bars.first().label));
    // The complaint's label ends in an ellipsis and is no wider than a third of the host's height.
    QVERIFY(window.fontMetrics().horizontalAdvance(bars.first().label) <= host->height() / 3);
    auto *view = window.findChild<QChartView *>(QStringLiteral("MSChart1"));
    QVERIFY(view);
    QVERIFY2(view->chart()->plotArea().height() > host->height() / 2, qPrintable(QString::number(view->chart()->plotArea().height())));
    for (QAbstractAxis *axis : view->chart()->axes())
        QVERIFY(!axis->labelsTruncated());
    // The pointer over a bar, or over its label below the plot, shows its whole text.
    const QRectF plot = view->chart()->plotArea();
    // Maps the centre of bar number bar, at height y in chart coordinates, through scene
    // coordinates into view coordinates for toolTipAt.
    const auto at = [&](int bar, qreal y) {
        const qreal x = plot.left() + plot.width() * (bar + 0.5) / bars.size();
        return view->mapFromScene(view->chart()->mapToScene(QPointF(x, y)));
    };
    QCOMPARE(window.toolTipAt(at(0, plot.center().y())), complaint);
    // The label area 20 px below the plot gives the same full text as the bar itself.
    QCOMPARE(window.toolTipAt(at(0, plot.bottom() + 20)), complaint);
    QCOMPARE(window.toolTipAt(at(int(bars.size()) - 1, plot.bottom() + 20)),
             QStringLiteral("Diğer %1 farklı mesaj").arg(3000 - (bars.size() - 2)));
    // A point left of the plot has no tool tip.
    QCOMPARE(window.toolTipAt(view->mapFromScene(view->chart()->mapToScene(plot.topLeft() - QPointF(20, 0)))), QString());
}

// 200,000 messages: the window is up before anything is counted, the database
// groups the texts (the grid holds one entry per text, the list one id per
// message), and the window's event loop turns while they are read.
void TestFrmInteractiveSms::bigFolderFillsAsResultsArrive()
{
    constexpr int Messages = 200000;
    // 34999 distinct texts; with 200000 messages every index below 34999 is reached by i % Texts.
    constexpr int Texts = 34999; // every one of them occurs
    {
        Sql::Transaction tx(m_other);
        QVERIFY(tx.begin());
        QSqlQuery insert(m_other);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)")));
        for (int i = 0; i < Messages; ++i) {
            // Day is 1 + i % 14, hour i / 60 % 24 and minute i % 60; for example i = 10079 gives
            // day 14, 23:59.
            insert.bindValue(0, QStringLiteral("2008-03-%1 %2:%3:00")
                                    .arg(1 + i % 14, 2, 10, QLatin1Char('0'))
                                    .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0')));
            insert.bindValue(1, QStringLiteral("53212%1").arg(i % 100000, 5, 10, QLatin1Char('0')));
            // Text k of Texts, most of them rare, a few common.
            const int k = i % 7 == 0 ? i % 5 : i % Texts;
            insert.bindValue(2, QStringLiteral("KAMPANYA %1").arg(k));
            QVERIFY(insert.exec());
        }
        QVERIFY(tx.commit());
    }
    // The expected count of one common text is taken from the database itself, not computed by
    // hand.
    const qint64 common = Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM int_msgbox WHERE msg = 'KAMPANYA 3'"))
                               ->toLongLong();

    frmInteractiveGraf window(f.ctx);
    window.show();
    QVERIFY(window.isVisible());
    // Right after show() the window is visible but not yet filled, with both models empty.
    QVERIFY(!window.isFilled());
    QCOMPARE(window.listModel()->rowCount(), 0);
    QCOMPARE(window.countsModel()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window.isFilled(), 300000); // generous: a busy machine never fails it

    // The counts grid shows the counts model itself, one row per distinct text.
    QCOMPARE(window.form().DataGrid2->model(), window.countsModel());
    QCOMPARE(window.countsModel()->rowCount(), Texts);
    QCOMPARE(window.listModel()->rowCount(), Messages);
    qint64 total = 0;
    int kampanya3 = 0;
    for (const ReceivedMessages::Count &c : window.countsModel()->counts()) {
        total += c.adet;
        if (c.msg == QStringLiteral("KAMPANYA 3"))
            kampanya3 = c.adet;
    }
    QCOMPARE(total, qint64(Messages));
    QCOMPARE(kampanya3, int(common));
    QVERIFY(!window.chartValues().isEmpty());
    // Newest first, the top row read by id on show.
    const QModelIndex top = window.listModel()->index(0, ReceivedMessages::MsgDate);
    // The newest message is 14.03.2008 23:59:00, for example i = 10079, so it appears in the top
    // row.
    QCOMPARE(window.listModel()->data(top).toString(), QStringLiteral("14.03.2008 23:59:00"));

    // Filtering a prefix: the event loop turns while the database counts.
    int turns = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    // A zero-interval timer ticks on every event-loop turn; turns is reset just before filtering
    // so only turns during the filter count.
    tick.start(0);
    window.form().DTPicker1->setDate(QDate(2008, 3, 1));
    window.form().DTPicker2->setDate(QDate(2008, 3, 14));
    window.form().Text1->setText(QStringLiteral("kampanya 1"));
    turns = 0;
    window.onFiltrele();
    QVERIFY2(turns > 0, "the window's event loop did not turn while the messages were read");
    // The expected count uses the upper-case prefix; the window is given "kampanya 1" in lower
    // case and must find the same rows.
    const auto expected = Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM int_msgbox WHERE msg LIKE 'KAMPANYA 1%'"));
    QCOMPARE(window.listModel()->rowCount(), expected->toInt());
}

void TestFrmInteractiveSms::countBars_data()
{
    // "text=count"; an entry with nothing before "=" is an empty text.
    QTest::addColumn<QStringList>("texts");   // "text=count"
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected"); // "whole=value"
    QTest::newRow("all fit") << QStringList{"a=1", "b=3", "=2"} << 3 << QStringList{"a=1", "b=3", "=2"};
    QTest::newRow("largest kept in order, the rest summed")
        << QStringList{"a=1", "b=5", "c=2", "d=5", "e=1"} << 3 << QStringList{"b=5", "d=5", "Diğer 3 farklı mesaj=4"};
    QTest::newRow("ties go by order") << QStringList{"a=1", "b=1", "c=1", "d=1"} << 3
                                      << QStringList{"a=1", "b=1", "Diğer 2 farklı mesaj=2"};
    QTest::newRow("a limit below two is two") << QStringList{"a=1", "b=2", "c=3"} << 0
                                              << QStringList{"c=3", "Diğer 2 farklı mesaj=3"};
}

void TestFrmInteractiveSms::countBars()
{
    QFETCH(QStringList, texts);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    QList<ReceivedMessages::Count> counts;
    for (const QString &t : texts)
        counts.append({t.section(u'=', 0, 0), t.section(u'=', 1).toInt()});
    const QFontMetrics fm(QApplication::font());
    // Bars are built with the application's font and 200 units of room for each label.
    const QList<CountBars::Bar> bars = CountBars::bars(counts, limit, fm, 200);
    QStringList got;
    for (const CountBars::Bar &b : bars)
        got << b.whole + u'=' + QString::number(b.value);
    QCOMPARE(got, expected);
    for (const CountBars::Bar &b : bars)
        QVERIFY(!b.label.isEmpty()); // an empty text still has a label of its own
}

void TestFrmInteractiveSms::countBarsEliding()
{
    // Long texts alike in their first words: elided, yet every label differs.
    const QString a = QStringLiteral("ŞİKAYET ÜRÜN GELMEDİ İSTANBUL ŞUBESİ");
    const QString b = QStringLiteral("ŞİKAYET ÜRÜN GELMEDİ ANKARA ŞUBESİ");
    const QFontMetrics fm(QApplication::font());
    // The room is only the width of the shared opening words, so both texts have to be cut.
    const int room = fm.horizontalAdvance(QStringLiteral("ŞİKAYET ÜRÜN"));
    const QList<CountBars::Bar> bars = CountBars::bars({{a, 2}, {b, 1}, {CountBars::otherLabel(), 1}}, 10, fm, room);
    QCOMPARE(bars.size(), 3);
    QCOMPARE(bars[0].whole, a);
    QCOMPARE(bars[1].whole, b);
    // Though both texts begin alike, their labels must still differ and fit within the room.
    QVERIFY(bars[0].label != bars[1].label);
    QVERIFY(bars[0].label.endsWith(QChar(0x2026)));
    for (const CountBars::Bar &bar : bars)
        QVERIFY2(fm.horizontalAdvance(bar.label) <= room, qPrintable(bar.label));
    // Round steps, five at most.
    const QList<std::pair<int, int>> steps{{0, 1}, {1, 1}, {5, 1}, {6, 2}, {7, 2}, {39, 10}, {50, 10}, {51, 20}, {2995, 1000}};
    for (const auto &[top, step] : steps)
        QCOMPARE(CountBars::valueStep(top), step);
    // The chart holds at least two bars, more as it widens.
    QCOMPARE(CountBars::maxBars(0, fm), 2);
    QVERIFY(CountBars::maxBars(800, fm) > CountBars::maxBars(400, fm));
}

void TestFrmInteractiveSms::numberColumnsShowWholeNumbers_data()
{
    QTest::addColumn<bool>("chart");
    QTest::addColumn<int>("points");
    for (int points : {7, 9, 14}) {
        // Each font size is run once for the inbox page and once for the chart window.
        QTest::addRow("inbox-%dpt", points) << false << points;
        QTest::addRow("chart-window-%dpt", points) << true << points;
    }
}

// The inbox and the chart window list senders as the inbound service gives
// them, with the country code, and show them whole with their caption.
void TestFrmInteractiveSms::numberColumnsShowWholeNumbers()
{
    QFETCH(bool, chart);
    QFETCH(int, points);
    // The sender carries its country code, twelve digits, as the inbound service gives it.
    message(QStringLiteral("2008-03-15 10:00:00"), QStringLiteral("905321234567"), QStringLiteral("BILGI"));
    const AppFontSize size(points);
    // Owns either window type as a plain QWidget; only its grid is used below.
    std::unique_ptr<QWidget> window;
    QTableView *grid = nullptr;
    if (chart) {
        auto *graf = new frmInteractiveGraf(f.ctx);
        window.reset(graf);
        QTRY_VERIFY(graf->isFilled());
        grid = graf->form().DataGrid1;
    } else {
        auto *page = new frmInteractiveSMS(f.ctx);
        window.reset(page);
        page->load();
        grid = page->form().DataGrid1;
    }
    QCOMPARE(grid->model()->rowCount(), 1);
    // The grid follows the font size set for this run.
    QCOMPARE(grid->font().pointSize(), points);
    QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
    QVERIFY(numberColumnShows(grid, 2, 1300 / 15, QStringLiteral("905321234567")));
    // The date column is at least as wide as the bound checked here, and its cell shows the date
    // and time in full.
    QVERIFY(grid->columnWidth(1) >= 1800 / 15);
    QVERIFY(cellShows(grid, 1, QStringLiteral("15.03.2008 10:00:00"))); // the date with its time, whole
}

// Pellora saw another PC's Pellora on the inbound account: the page's Pellora strip
// says it for the account in the settings, and goes when that account is another.
void TestFrmInteractiveSms::sharedAccountIsSaidOnTheStrip()
{
    QVERIFY(Sql::exec(m_other, QStringLiteral("DELETE FROM int_Settings")));
    // The settings name the account "gelen", written by the other writer.
    QVERIFY(Sql::exec(m_other, QStringLiteral("INSERT INTO int_Settings VALUES ('1', 'gelen', '', '1', 'Teşekkürler')")));
    SharedAccount::State seen;
    seen.seen = true;
    seen.active = true;
    seen.firstSeen = QDate(2008, 3, 14);
    seen.readElsewhere = 7;
    // The other writer saves that this account is also read on another machine: first seen
    // 14.03.2008, with 7 messages read there.
    QVERIFY(SharedAccount::save(m_other, QStringLiteral("gelen"), seen));
    open();
    auto *banner = m_page->findChild<QLabel *>(QStringLiteral("lblPelloraHold"));
    QVERIFY(banner);
    QVERIFY(banner->isVisibleTo(m_page.get()));
    // The strip shows the text built for this account and state, including the first date and the
    // message count.
    QCOMPARE(banner->text(), SharedAccount::stripText(QStringLiteral("gelen"), seen));
    QVERIFY(banner->text().contains(QStringLiteral("\"gelen\" hesabını başka bir bilgisayardaki Pellora da okuyor (ilk: "
                                                   "14.03.2008, 7 mesaj)")));
    // No longer seen: said so, and that a lost poll's messages still go unanswered.
    seen.active = false;
    QVERIFY(SharedAccount::save(m_other, QStringLiteral("gelen"), seen));
    // refresh() is called directly instead of waiting for the banner's own timer.
    m_page->findChild<HoldBanner *>()->refresh();
    QVERIFY(banner->text().contains(QStringLiteral("artık görülmüyor")));
    // Another account in the settings: nothing of the first is said.
    QVERIFY(Sql::exec(m_other, QStringLiteral("UPDATE int_Settings SET UserName = 'baska'")));
    m_page->findChild<HoldBanner *>()->refresh();
    // Once the settings name another account, the strip is hidden, since the saved state belongs
    // only to "gelen".
    QVERIFY(!banner->isVisibleTo(m_page.get()));
}

// What Pellora could not tell apart today is on the strip, the notices whole in
// its tooltip (which sender and words to look for); yesterday's are not.
void TestFrmInteractiveSms::pelloraDoubtsAreOnTheStrip()
{
    const QString today = QStringLiteral("\"gelen\" hesabına 905321234567 numarasından gelen \"EVET\" mesajı ayırt edilemedi.");
    const QString yesterday = QStringLiteral("\"gelen\" hesabına 905329998877 numarasından gelen \"dün\" mesajı.");
    // A doubt dated one day before the fixed clock does not show on open.
    QVERIFY(InboundDoubts::keep(m_other, QStringLiteral("gelen"), QStringLiteral("a"), yesterday, f.clock.now().addDays(-1))
                .value_or(false));
    open();
    auto *banner = m_page->findChild<QLabel *>(QStringLiteral("lblPelloraHold"));
    QVERIFY(banner);
    QVERIFY(!banner->isVisibleTo(m_page.get()));
    // A doubt dated now, then a refresh, makes the strip visible.
    QVERIFY(InboundDoubts::keep(m_other, QStringLiteral("gelen"), QStringLiteral("b"), today, f.clock.now()).value_or(false));
    m_page->findChild<HoldBanner *>()->refresh(); // its timer's look
    QVERIFY(banner->isVisibleTo(m_page.get()));
    // The text counts one case, and the tooltip names today's number but not yesterday's.
    QVERIFY2(banner->text().contains(QStringLiteral(" 1 durumda ")), qPrintable(banner->text()));
    QVERIFY2(banner->toolTip().contains(QStringLiteral("905321234567")), qPrintable(banner->toolTip()));
    QVERIFY2(!banner->toolTip().contains(QStringLiteral("905329998877")), qPrintable(banner->toolTip()));
}

// QTEST_MAIN provides a full QApplication, which the widgets, clipboard and windows in these tests
// need.
QTEST_MAIN(TestFrmInteractiveSms)
#include "tst_frminteractivesms.moc"
