/*
 * Drives the automatic-message page through its own widgets against a fresh database for each
 * case. It checks what the page stores, which prompts it raises and where the navigator moves
 * next. Each case starts in init, which resets the rig, pins the clock and builds an unloaded
 * page. open then loads and activates that page, and cleanup destroys it and closes the shared
 * placeholder menu. Dialogs the page opens are answered by a script set through answerDialogs, so
 * a case sets its script before the click that opens the dialog. Yes/no questions take the answers
 * queued on the rig's prompt, and every prompt shown is recorded there for the checks.
 */
#include "automation/agendastore.h"
#include "support/signwaits.h"
#include "automation/automessagestore.h"
#include "automation/frmajandagir.h"
#include "automation/frmgsmekle.h"
#include "automation/frmotomsg.h"
#include "automation/frmotomsgcustf.h"
#include "automationrig.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "ui/contactlistmodel.h"
#include "ui/messagetextbox.h"
#include "ui/placeholdermenu.h"
#include "ui/pagewrite.h"
#include "ui/readfailure.h"
#include "support/lockholder.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include "core/db/pellorastatus.h"
#include "ui/holdbanner.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QAccessible>
#include <QCursor>
#include <QSet>
#include <QMenu>
#include <QTest>

// The automatic-message page as a user meets it: the agenda tab with its
// appointment and number-picker dialogs, the greeting settings, the custom-date
// entries and the placeholder menu.
class TestFrmOtoMsg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnTheAgendaWithTodaysEntries();
    void missingRowBecomesTheDefaultRow();
    void saveRoundTripWithApostrophe();
    void failedSaveShowsNoSuccess();
    void failedOpeningFallsBackToTheBrowser();
    void vazgecOpensANewInstance();
    void menuListsTheFieldsByCaption();
    void menuCutsAtTheLimitAndEnterIsSwallowed_data();
    void menuCutsAtTheLimitAndEnterIsSwallowed();
    void fieldMenuByKeyOpensAtItsButton_data();
    void fieldMenuByKeyOpensAtItsButton();
    void addCustomDateEntry();
    void duplicateCaptionIsRefused_data();
    void duplicateCaptionIsRefused();
    void noDateFieldShowsTheHint();
    void deletingTheLastEntry();
    void editTemplateAndDeletedEntry();
    void appointment_data();
    void appointment();
    void failingInsertKeepsTheDialog();
    void writesBesideHeldLock_data();
    void writesBesideHeldLock();
    void pageGoneWhileWriting();
    void deleteAppointment_data();
    void deleteAppointment();
    void pickerFilters_data();
    void pickerFilters();
    void numberColumnsShowWholeNumbers_data();
    void numberColumnsShowWholeNumbers();
    void heldPelloraIsSaidOnThePage();

private:
    frmOtoMsg *open();
    void click(QWidget *root, const char *name);
    void setDateCaption(const QString &column, const QString &caption);
    // Runs the page's dialogs with `script`.
    void answerDialogs(std::function<void(QDialog &)> script) { m_page->setModalRunner(std::move(script)); }
    QStringList listTexts() const;

    AutomationRig f;
    // Several cases replace this with a new instance to see what a fresh load reads from the
    // database. pageGoneWhileWriting resets it from inside a click. cleanup always resets it
    // before the rig finishes.
    std::unique_ptr<frmOtoMsg> m_page;
};

void TestFrmOtoMsg::init()
{
    // If fresh() fails, the case stops here before any page exists.
    QVERIFY(f.fresh());
    // The 900 ms fraction is deliberate. appointment expects the dialog to open at 14:35:00 with
    // the fraction gone, accepts exactly 14:35:00 and refuses 14:34:59.
    f.clock.set(QDateTime(QDate(2008, 3, 15), QTime(14, 35, 0, 900)));
    // The page is only constructed here, and open() loads it. This lets a case change the database
    // or the page font first.
    m_page = std::make_unique<frmOtoMsg>(f.ctx);
}

void TestFrmOtoMsg::cleanup()
{
    // Restores the patience that writesBesideHeldLock shortens to 300 ms, because the setting
    // outlives a single case.
    PageWrite::setPatienceMs(-1);
    m_page.reset();
    // frmPop is reached through a shared instance, so its menu would otherwise stay open into the
    // next case.
    frmPop::closeMenu();
    f.finish();
}

frmOtoMsg *TestFrmOtoMsg::open()
{
    // Load comes before activate, and the cases read the form right after. A failing load, as in
    // failedOpeningFallsBackToTheBrowser, is reported on this path.
    m_page->load();
    m_page->activate();
    // The pointer stays owned by m_page, and most callers ignore it.
    return m_page.get();
}

// Finds the named button anywhere under root and emits its Click signal directly, so no window or
// mouse event is needed. A missing or disabled button fails with the name as the message. The
// QVERIFY2 returns only from this helper, so the caller's later checks still run.
void TestFrmOtoMsg::click(QWidget *root, const char *name)
{
    auto *button = root->findChild<TavXpButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    emit button->Click();
}

// Makes a custom field date-typed and gives it a caption. The custom-date dialog offers only such
// fields: noDateFieldShowsTheHint finds its list empty without this.
void TestFrmOtoMsg::setDateCaption(const QString &column, const QString &caption)
{
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("UPDATE CustomFields SET caption = ?, type = 'Tarih' WHERE name = ?"),
                      {caption, column}));
}

// Reads List1 top to bottom, in the order the page lists the custom-date entries.
QStringList TestFrmOtoMsg::listTexts() const
{
    QStringList out;
    for (int i = 0; i < m_page->form().List1->count(); ++i)
        out << m_page->form().List1->item(i)->text();
    return out;
}

void TestFrmOtoMsg::opensOnTheAgendaWithTodaysEntries()
{
    // Three appointments on two days. Only the two on the clock's day must be listed, each
    // carrying its store id under Qt::UserRole.
    AgendaStore store(f.sql());
    // The ids of the two same-day entries are kept so the rows can be matched to them.
    const qint64 a = *store.add(QDateTime(QDate(2008, 3, 15), QTime(0, 0)), QStringLiteral("5321234567"), QStringLiteral("gece"));
    store.add(QDateTime(QDate(2008, 3, 16), QTime(0, 0)), QStringLiteral("5321234567"), QStringLiteral("yarın"));
    const qint64 b = *store.add(QDateTime(QDate(2008, 3, 15), QTime(9, 5, 7)), QStringLiteral("5337654321"), QStringLiteral("toplantı"));
    open();
    auto &ui = m_page->form();
    QCOMPARE(ui.SSTab1->currentIndex(), 0);
    QCOMPARE(ui.SSTab1->tabText(0), QStringLiteral("Ajandam"));
    QCOMPARE(ui.zib_label1->BtnText(), QStringLiteral("Ajandam ve Otomatik SMS"));
    // The calendar starts on the clock's day.
    QCOMPARE(ui.MonthView1->selectedDate(), QDate(2008, 3, 15));
    QCOMPARE(ui.lw1->topLevelItemCount(), 2);
    // Midnight is written in full as 00:00:00, with day.month.year and seconds.
    QCOMPARE(ui.lw1->topLevelItem(0)->text(0), QStringLiteral("15.03.2008 00:00:00"));
    QCOMPARE(ui.lw1->topLevelItem(0)->data(0, Qt::UserRole).toLongLong(), a);
    QCOMPARE(ui.lw1->topLevelItem(1)->text(0), QStringLiteral("15.03.2008 09:05:07"));
    QCOMPARE(ui.lw1->topLevelItem(1)->text(1), QStringLiteral("5337654321"));
    QCOMPARE(ui.lw1->topLevelItem(1)->text(2), QStringLiteral("toplantı"));
    QCOMPARE(ui.lw1->topLevelItem(1)->data(0, Qt::UserRole).toLongLong(), b);
    // On load, Text4 shows the message of the first listed entry.
    QCOMPARE(ui.Text4->toPlainText(), QStringLiteral("gece"));
    QCOMPARE(ui.lw1->headerItem()->text(2), QStringLiteral("Mesaj"));
    // 1700 / 15 is 113 in integer division, the smallest first-column width accepted.
    QVERIFY(ui.lw1->columnWidth(0) >= 1700 / 15);
    // cellShows checks the cell's text is drawn in full at the column's width, not cut.
    QVERIFY(cellShows(ui.lw1, 0, QStringLiteral("15.03.2008 09:05:07"))); // the time whole

    // Paging to another month alone does not refresh; a click on a day does.
    ui.MonthView1->setCurrentPage(2008, 4);
    QCOMPARE(ui.lw1->topLevelItemCount(), 2);
    // The day is selected and then clicked, as a mouse click does both. After that the list holds
    // only the next day's single entry.
    ui.MonthView1->setSelectedDate(QDate(2008, 3, 16));
    emit ui.MonthView1->clicked(QDate(2008, 3, 16));
    QCOMPARE(ui.lw1->topLevelItemCount(), 1);
    QCOMPARE(ui.Text4->toPlainText(), QStringLiteral("yarın"));
    // A normal open raises no prompt at all.
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestFrmOtoMsg::missingRowBecomesTheDefaultRow()
{
    // With OtoMsg emptied, opening must write one default row back rather than fail.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("DELETE FROM OtoMsg")));
    open();
    const auto rows = Sql::rows(f.sql(), QStringLiteral("SELECT * FROM OtoMsg"));
    // The five columns read as text: three flags of '0' with the two messages null between them.
    // The next checks show every box starting cleared.
    QCOMPARE(*rows, (QList<Sql::Row>{{QStringLiteral("0"), QString(), QStringLiteral("0"), QString(), QStringLiteral("0")}}));
    auto &ui = m_page->form();
    QVERIFY(!ui.Check1->isChecked() && !ui.Check2->isChecked() && !ui.Check3->isChecked());
    QVERIFY(ui.Text2->text().isEmpty() && ui.Text3->text().isEmpty());
}

void TestFrmOtoMsg::saveRoundTripWithApostrophe()
{
    open();
    auto &ui = m_page->form();
    // The columns of the stored row follow Check1, Text2, Check2, Text3, Check3, as the row
    // compared below shows.
    ui.Check1->setChecked(true);
    // The apostrophe must survive the write and the read-back unchanged.
    ui.Text2->setText(QStringLiteral("İyi ki doğdun O'Neil"));
    ui.Check3->setChecked(true);
    ui.Text3->setText(QStringLiteral("Nice yıllara"));
    // TavXpButton9 saves the greeting settings, and a success is one information prompt.
    click(m_page.get(), "TavXpButton9");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("İşlem Başarı İle Kaydedildi")});
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Information);
    const auto rows = Sql::rows(f.sql(), QStringLiteral("SELECT * FROM OtoMsg"));
    QCOMPARE(*rows, (QList<Sql::Row>{{QStringLiteral("1"), QStringLiteral("İyi ki doğdun O'Neil"), QStringLiteral("0"),
                                      QStringLiteral("Nice yıllara"), QStringLiteral("1")}}));
    // A new instance shows what was stored.
    m_page = std::make_unique<frmOtoMsg>(f.ctx);
    open();
    QVERIFY(m_page->form().Check1->isChecked() && !m_page->form().Check2->isChecked());
    QCOMPARE(m_page->form().Text2->text(), QStringLiteral("İyi ki doğdun O'Neil"));
}

void TestFrmOtoMsg::failedSaveShowsNoSuccess()
{
    open();
    m_page->form().Check1->setChecked(true);
    // The rig's read-only switch makes the save's write fail.
    QVERIFY(f.makeReadOnly());
    click(m_page.get(), "TavXpButton9");
    // The expected text takes its database part from the prompt's own text after the first ' : '.
    // So this checks the page's fixed text and the joining done by withDatabaseText, and the next
    // check covers the database's wording.
    QCOMPARE(f.prompt.texts(), QStringList{withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), f.prompt.last()->text.section(QStringLiteral(" : "), 1))});
    QVERIFY(f.prompt.last()->text.contains(AutomationRig::refusal()));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    // The failed save leaves the stored flag at '0', although Check1 is ticked.
    QCOMPARE(Sql::scalar(f.sql(), QStringLiteral("SELECT dgun FROM OtoMsg"))->toString(), QStringLiteral("0"));
}

void TestFrmOtoMsg::failedOpeningFallsBackToTheBrowser()
{
    // Without the Ajanda table, the agenda query in load fails.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("DROP TABLE Ajanda")));
    open();
    QVERIFY(m_page->loadFailed());
    // The page's own message, then what the database said.
    QCOMPARE(f.prompt.shown.size(), 1);
    // The text is the page's fixed advice, a line break, then the database's message after ' : '.
    const QString text = f.prompt.last()->text;
    QVERIFY2(text.startsWith(QStringLiteral(
                 "Otomatik SMS ayarlarına giriş yapılamıyor. Lütfen, tarih ve bölgesel ayarlarınızı kontrol ediniz.\r\n"
                 "Giriş yapabilmek için, sisteminize ait tarih ve bölge ayarlarını Türkçe olacak şekilde düzeltmeniz gerekiyor.\n"
                 "Sistemin ürettiği hata mesajı : ")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("no such table: Ajanda")), qPrintable(text));
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    // Not from inside the attach that activated the page, but right after it.
    QVERIFY(f.navigator.calls.isEmpty());
    // QTRY_COMPARE runs the event loop until the queued detach and the browser's attach arrive, or
    // its timeout passes.
    QTRY_COMPARE(f.navigator.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmBrowser")}));
}

void TestFrmOtoMsg::vazgecOpensANewInstance()
{
    open();
    // The menu is opened first so the check can show that leaving the page closes it.
    frmPop::instance().popup(m_page.get(), m_page->form().Text2, QPoint(10, 10));
    // TavXpButton10 leaves the page. The menu drops its target box and hides, and the navigator
    // detaches the page and attaches a fresh frmOtoMsg.
    click(m_page.get(), "TavXpButton10");
    QVERIFY(!frmPop::instance().txtGelen());
    QVERIFY(!frmPop::instance().menu()->isVisible());
    QCOMPARE(f.navigator.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmOtoMsg")}));
}

void TestFrmOtoMsg::menuListsTheFieldsByCaption()
{
    // One caption is renamed and one CustomFields row removed, to see how the menu names each kind
    // of slot.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("UPDATE CustomFields SET caption = 'Vergi No' WHERE name = 'cf03'")));
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("DELETE FROM CustomFields WHERE name = 'cf05'")));
    open();
    const QStringList items = frmPop::instance().items();
    // Ten fixed contact fields plus ten custom slots make 20. A slot whose CustomFields row is
    // gone still appears.
    QCOMPARE(items.size(), 20);
    QCOMPARE(items.mid(0, 10), (QStringList{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil"}));
    // Index 12 is the third custom slot and shows cf03's new caption. Index 14 falls back to the
    // column name cf05 because its row is gone.
    QCOMPARE(items.at(12), QStringLiteral("Vergi No"));
    QCOMPARE(items.at(14), QStringLiteral("cf05"));
    // An untouched slot shows its stored default caption.
    QCOMPARE(items.at(10), QStringLiteral("Özel Tanım1"));
}

void TestFrmOtoMsg::menuCutsAtTheLimitAndEnterIsSwallowed_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("Text1") << "Text1";
    QTest::newRow("Text2") << "Text2";
    QTest::newRow("Text3") << "Text3";
}

// All three message boxes cut at 160. With 158 characters typed, inserting a field marker keeps
// only the two characters that fit, '[#' (158 + 2 = 160). Return and Enter, plain or with Shift or
// Ctrl, add nothing.
void TestFrmOtoMsg::menuCutsAtTheLimitAndEnterIsSwallowed()
{
    QFETCH(QString, box);
    open();
    auto *text = m_page->findChild<MessageTextBox *>(box);
    QVERIFY(text);
    QCOMPARE(text->limit(), 160);
    // Enabled by hand because some boxes start disabled. Text1 only opens for editing after
    // TavXpButton7, as editTemplateAndDeletedEntry shows.
    text->setEnabled(true);
    text->setText(QString(158, QLatin1Char('a')));
    frmPop::instance().popup(m_page.get(), text, QPoint(10, 10));
    frmPop::instance().choose(QStringLiteral("Ad"));
    // Only the first two characters of the Ad marker fit, so the text is cut rather than refused.
    QCOMPARE(text->text(), QString(158, QLatin1Char('a')) + QStringLiteral("[#"));

    text->setText(QStringLiteral("abc"));
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                    Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::keyClick(text, Qt::Key_Return, m);
        QTest::keyClick(text, Qt::Key_Enter, m);
    }
    QCOMPARE(text->text(), QStringLiteral("abc"));
}

void TestFrmOtoMsg::fieldMenuByKeyOpensAtItsButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("TavXpButton3") << "TavXpButton3";
    QTest::newRow("TavXpButton4") << "TavXpButton4";
    QTest::newRow("TavXpButton8") << "TavXpButton8";
}

// "Alan Ekle" pressed by a key opens its menu under the button, wherever the
// pointer is; clicked, at the pointer.
void TestFrmOtoMsg::fieldMenuByKeyOpensAtItsButton()
{
    QFETCH(QString, button);
    open();
    auto *b = m_page->findChild<QWidget *>(button);
    QVERIFY(b);
    b->setEnabled(true);
    // The window must be shown and active for the focus and the real key press to reach the
    // button.
    m_page->window()->show();
    m_page->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page->window()));
    // The pointer is parked at (5, 5), away from the button, so a placement at the pointer would
    // differ from one under the button.
    QCursor::setPos(5, 5);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QMenu *menu = frmPop::instance().menu();
    QTRY_VERIFY(menu->isVisible());
    // Opened by Space, the menu's top-left sits at the button's bottom-left corner in global
    // coordinates.
    QCOMPARE(menu->pos(), b->mapToGlobal(QPoint(0, b->height())));
    menu->hide();

    const QPoint inside = b->mapToGlobal(b->rect().center());
    QCursor::setPos(inside);
    // With the pointer inside the button, placeFor gives the pointer's position, which is where a
    // click opens the menu.
    QCOMPARE(frmPop::placeFor(b), inside);

    // Each "Alan Ekle" is heard with the box it fills: no two stops of the
    // window say the same.
    QSet<QString> names;
    for (const char *name : {"TavXpButton3", "TavXpButton4", "TavXpButton8"}) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_page->findChild<QWidget *>(name));
        QVERIFY(iface);
        const QString heard = iface->text(QAccessible::Name);
        QVERIFY2(heard.startsWith(QStringLiteral("Alan Ekle: ")), qPrintable(heard));
        names.insert(heard);
    }
    // Three distinct names means each button's accessible name tells which box it fills.
    QCOMPARE(names.size(), 3);
}

void TestFrmOtoMsg::addCustomDateEntry()
{
    setDateCaption(QStringLiteral("cf02"), QStringLiteral("Doğum Tarihi"));
    setDateCaption(QStringLiteral("cf04"), QStringLiteral("Sözleşme"));
    // One of the two date fields already has an entry with a template. The dialog must still offer
    // both captions.
    QVERIFY(AutoMessageStore(f.sql()).add(QStringLiteral("Sözleşme")) == AutoMessageStore::AddResult::Added);
    QVERIFY(AutoMessageStore(f.sql()).updateMessage(QStringLiteral("Sözleşme"), QStringLiteral("Yenileme günü")) == 1);
    open();
    auto &ui = m_page->form();
    QCOMPARE(ui.Text1->text(), QStringLiteral("Yenileme günü"));
    // An unsaved edit is typed so the checks can show that adding reloads the greeting boxes from
    // the database.
    ui.Text2->setText(QStringLiteral("kaydedilmemiş"));
    QStringList offered;
    // The script records every caption the combo offers, picks the first and confirms. The
    // confirmed caption ends up in the page's CustFieldName, which the add then uses.
    answerDialogs([&](QDialog &d) {
        auto *dialog = qobject_cast<frmOtoMsgCustF *>(&d);
        QVERIFY(dialog);
        for (int i = 0; i < dialog->form().Combo1->count(); ++i)
            offered << dialog->form().Combo1->itemText(i);
        dialog->form().Combo1->setCurrentIndex(0);
        dialog->onTamam();
    });
    click(m_page.get(), "TavXpButton5");
    QCOMPARE(offered, (QStringList{QStringLiteral("Doğum Tarihi"), QStringLiteral("Sözleşme")}));
    QCOMPARE(m_page->CustFieldName, QStringLiteral("Doğum Tarihi"));
    // The new entry is appended after the existing one, becomes the current row, and has an empty
    // template in the list and in the store.
    QCOMPARE(listTexts(), (QStringList{QStringLiteral("Sözleşme"), QStringLiteral("Doğum Tarihi")}));
    QCOMPARE(ui.List1->currentItem()->text(), QStringLiteral("Doğum Tarihi"));
    QCOMPARE(ui.Text1->text(), QString());
    QCOMPARE(m_page->currentCaption(), QStringLiteral("Doğum Tarihi"));
    QCOMPARE(ui.Text2->text(), QString()); // the reload drops the unsaved edit
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(AutoMessageStore(f.sql()).greeting(QStringLiteral("Doğum Tarihi"))->msg, QString());

    // A click on the other entry shows its template.
    ui.List1->setCurrentRow(0);
    // ListSel is called by hand after setCurrentRow, as the handler a click on the list reaches.
    m_page->ListSel();
    QCOMPARE(ui.Text1->text(), QStringLiteral("Yenileme günü"));
}

void TestFrmOtoMsg::duplicateCaptionIsRefused_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("same") << "Doğum Tarihi";
    // The upper-case form with dotted İ must also match, so captions are compared without regard
    // to case in the Turkish way.
    QTest::newRow("upperTurkish") << "DOĞUM TARİHİ";
}

void TestFrmOtoMsg::duplicateCaptionIsRefused()
{
    QFETCH(QString, chosen);
    setDateCaption(QStringLiteral("cf01"), QStringLiteral("Evlilik"));
    setDateCaption(QStringLiteral("cf02"), QStringLiteral("Doğum Tarihi"));
    // cf03 carries the upper-case caption so that it is a real choice in the combo.
    setDateCaption(QStringLiteral("cf03"), QStringLiteral("DOĞUM TARİHİ"));
    AutoMessageStore store(f.sql());
    store.add(QStringLiteral("Doğum Tarihi"));
    store.add(QStringLiteral("Evlilik"));
    open();
    m_page->form().List1->setCurrentRow(1);
    m_page->ListSel();
    answerDialogs([&](QDialog &d) {
        auto *dialog = qobject_cast<frmOtoMsgCustF *>(&d);
        dialog->form().Combo1->setCurrentText(chosen);
        dialog->onTamam();
    });
    click(m_page.get(), "TavXpButton5");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Bu Alan İçin Tanımlama Daha Önce Yapılmış")});
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    // A refused add writes nothing: the two entries stay. The current entry ends on 'Doğum
    // Tarihi'.
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 2);
    QCOMPARE(m_page->form().List1->currentItem()->text(), QStringLiteral("Doğum Tarihi"));
    QCOMPARE(m_page->currentCaption(), QStringLiteral("Doğum Tarihi"));
}

void TestFrmOtoMsg::noDateFieldShowsTheHint()
{
    open();
    int tries = 0;
    // With no date-typed field the combo is empty. Confirming anyway raises the hint and leaves
    // the dialog open, so the script then cancels it.
    answerDialogs([&](QDialog &d) {
        auto *dialog = qobject_cast<frmOtoMsgCustF *>(&d);
        QCOMPARE(dialog->form().Combo1->count(), 0);
        dialog->onTamam();
        // The prompt count is taken right after onTamam, which shows the hint came from confirming
        // and not from the cancel.
        tries = f.prompt.shown.size();
        dialog->onVazgec();
    });
    click(m_page.get(), "TavXpButton5");
    QCOMPARE(tries, 1);
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Lütfen Bir Alan Seçiniz\r\n"
                                                          "Eğer Liste Boş İse Tarih Formatında Ayarladığınız Özel Tanımlı Alan Yok Demektir")});
    // Cancelling leaves CustFieldName empty and stores no entry.
    QCOMPARE(m_page->CustFieldName, QString());
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 0);
}

void TestFrmOtoMsg::deletingTheLastEntry()
{
    AutoMessageStore store(f.sql());
    store.add(QStringLiteral("Doğum Tarihi"));
    store.updateMessage(QStringLiteral("Doğum Tarihi"), QStringLiteral("Kutlarız"));
    // The five values follow the OtoMsg columns, with only the last flag, shown by Check3, set.
    QVERIFY(store.save({false, {}, false, {}, true}));
    open();
    auto &ui = m_page->form();
    QVERIFY(ui.Check3->isChecked());
    QCOMPARE(ui.Text1->text(), QStringLiteral("Kutlarız"));

    // Answering No to the question keeps the entry.
    f.prompt.queueAnswer(Prompt::Answer::No);
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 1);

    f.prompt.clear();
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    // Yes removes the last entry, empties the list and template, and unticks Check3. The stored
    // cust flag still reads '1'.
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Parametre Silmek İstediğinizden Eminmisiniz")});
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 0);
    QCOMPARE(ui.List1->count(), 0);
    QCOMPARE(ui.Text1->text(), QString());
    QVERIFY(!ui.Check3->isChecked());
    QCOMPARE(Sql::scalar(f.sql(), QStringLiteral("SELECT cust FROM OtoMsg"))->toString(), QStringLiteral("1"));

    // On the empty list: the question, then "nothing to delete".
    f.prompt.clear();
    // No answer is queued here. The question still comes first, and only then does the page find
    // nothing to delete.
    click(m_page.get(), "TavXpButton6");
    QCOMPARE(f.prompt.texts(), (QStringList{QStringLiteral("Parametre Silmek İstediğinizden Eminmisiniz"),
                                            QStringLiteral("Silinecek Değer Bulunamadı")}));
}

void TestFrmOtoMsg::editTemplateAndDeletedEntry()
{
    open();
    // With no entry at all, TavXpButton7 only prompts and does not start editing.
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Önce Bir Alan Ekleyiniz")});
    f.prompt.clear();

    AutoMessageStore store(f.sql());
    store.add(QStringLiteral("Doğum Tarihi"));
    // A new page is built because the entry was added after the first page had loaded.
    m_page = std::make_unique<frmOtoMsg>(f.ctx);
    open();
    auto &ui = m_page->form();
    QVERIFY(!ui.Text1->isEnabled() && !ui.TavXpButton8->isEnabled());
    // The first press starts editing. It renames the button, opens Text1 and its field button, and
    // locks the list, add, delete and save.
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(ui.TavXpButton7->Caption(), QStringLiteral("Tamam"));
    QVERIFY(ui.Text1->isEnabled() && ui.TavXpButton8->isEnabled());
    QVERIFY(!ui.List1->isEnabled() && !ui.TavXpButton5->isEnabled() && !ui.TavXpButton6->isEnabled()
            && !ui.TavXpButton9->isEnabled());
    // The template keeps an apostrophe and a field marker, and both must be stored verbatim.
    ui.Text1->setText(QStringLiteral("Kutlu olsun [##Ad##]'ın günü"));
    // The second press stores the template and returns the page to its browsing state without a
    // prompt.
    click(m_page.get(), "TavXpButton7");
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(ui.TavXpButton7->Caption(), QStringLiteral("Değiştir"));
    QVERIFY(!ui.Text1->isEnabled() && ui.List1->isEnabled() && ui.TavXpButton9->isEnabled());
    QCOMPARE(store.greeting(QStringLiteral("Doğum Tarihi"))->msg, QStringLiteral("Kutlu olsun [##Ad##]'ın günü"));

    // A failing update keeps editing with the text.
    click(m_page.get(), "TavXpButton7");
    ui.Text1->setText(QStringLiteral("yeni"));
    // The trigger aborts every UPDATE on OtoMsgCustF with 'locked'. The page must then show one
    // error and stay in editing with the typed text.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON OtoMsgCustF BEGIN SELECT RAISE(ABORT, 'locked'); END")));
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.last()->text.startsWith(withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), QString())));
    QVERIFY(f.prompt.last()->text.contains(QStringLiteral("locked")));
    QCOMPARE(ui.TavXpButton7->Caption(), QStringLiteral("Tamam"));
    QCOMPARE(ui.Text1->text(), QStringLiteral("yeni"));
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("DROP TRIGGER no_update")));

    // The entry went away meanwhile: nothing is stored, and the page says so.
    f.prompt.clear();
    // The entry is removed behind the page's back. The next press finds nothing to update,
    // prompts, leaves editing and writes no entry.
    QVERIFY(store.remove(QStringLiteral("Doğum Tarihi")));
    click(m_page.get(), "TavXpButton7");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Önce Bir Alan Ekleyiniz")});
    QCOMPARE(ui.TavXpButton7->Caption(), QStringLiteral("Değiştir"));
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 0);
}

void TestFrmOtoMsg::appointment_data()
{
    // Each row gives the number typed or taken from the picker, the message, and the time set on
    // the dialog. It also gives the single expected warning (empty when the save must succeed) and
    // the widget that must hold focus after the warning (empty when not checked).
    QTest::addColumn<QString>("gsmno");
    QTest::addColumn<bool>("fromPicker");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("focus");
    const QString invalid = QStringLiteral("Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil");
    const QString msg = QStringLiteral("O'Neil ile toplantı");
    QTest::newRow("emptyNumber") << "" << false << msg << QTime(15, 0) << "GsmNo Alanı Boş Geçilemez" << "Text1";
    // Numbers are refused when they are not exactly ten digits or do not start with 5. The
    // picker's eleven digits are refused too, since the picker hands them over unchanged.
    QTest::newRow("nineDigits") << "532123456" << false << msg << QTime(15, 0) << invalid << "Text1";
    QTest::newRow("letters") << "5abcdefghi" << false << msg << QTime(15, 0) << invalid << "Text1";
    QTest::newRow("notFive") << "4321234567" << false << msg << QTime(15, 0) << invalid << "Text1";
    QTest::newRow("elevenFromPicker") << "53212345678" << true << msg << QTime(15, 0) << invalid << "Text1";
    QTest::newRow("emptyMessage") << "5321234567" << false << "" << QTime(15, 0) << "Mesaj Alanı Boş Geçilemez" << "Text2";
    // 14:34:59 is one second before the clock's whole second, so it counts as past; 14:35:00
    // itself is accepted.
    QTest::newRow("secondBefore") << "5321234567" << false << msg << QTime(14, 34, 59) << "Geçmiş Tarihli Randevu Giremezsiniz" << "";
    QTest::newRow("now") << "5321234567" << false << msg << QTime(14, 35, 0) << "" << "";
    QTest::newRow("later") << "5321234567" << true << msg << QTime(18, 0, 5) << "" << "";
}

void TestFrmOtoMsg::appointment()
{
    QFETCH(QString, gsmno);
    QFETCH(bool, fromPicker);
    QFETCH(QString, msg);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QFETCH(QString, focus);
    // This seeds the one contact the picker can offer, so adding from the picker yields this
    // number.
    if (fromPicker)
        ContactSeed::contact(f.sql(), {{"GsmNo", gsmno}, {"Ad", "İsmail"}});
    open();
    bool accepted = false;
    QString typedNumber;
    QDateTime opened;
    QString focused;
    // One script answers both dialogs. The number picker opens inside the appointment dialog from
    // its TavXpButton3 and is answered by adding at once.
    answerDialogs([&](QDialog &d) {
        if (auto *picker = qobject_cast<frmGsmEkle *>(&d)) {
            picker->onEkle();
            return;
        }
        auto *dialog = qobject_cast<frmAjandaGir *>(&d);
        QVERIFY(dialog);
        auto &ui = dialog->form();
        // Records the date and time the dialog opens with, to check that it starts at the clock's
        // now without the fraction.
        opened = QDateTime(ui.DTPicker1->date(), ui.DTPicker2->time());
        dialog->show();
        // The dialog is shown and made active so that focus moves are real and focusWidget below
        // means something.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (fromPicker)
            emit ui.TavXpButton3->Click();
        else
            ui.Text1->setText(gsmno);
        typedNumber = ui.Text1->text();
        ui.Text2->setText(msg);
        ui.DTPicker2->setTime(time);
        // Focus is put on another button first, so finding it on Text1 or Text2 afterwards means
        // the refusal moved it there.
        ui.TavXpButton2->setFocus();
        dialog->onTamam();
        accepted = dialog->result() == QDialog::Accepted;
        focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        dialog->hide();
    });
    click(m_page.get(), "TavXpButton1");
    QCOMPARE(opened, QDateTime(QDate(2008, 3, 15), QTime(14, 35, 0)));
    QCOMPARE(typedNumber, gsmno); // the picker's number arrives whole
    if (expected.isEmpty()) {
        QVERIFY(f.prompt.shown.isEmpty());
        QVERIFY(accepted);
        const auto rows = Sql::rows(f.sql(), QStringLiteral("SELECT msgdate, gsmno, msg, status FROM Ajanda"));
        // msgdate is stored as text, the day followed by the time as HH:mm:ss. A new appointment's
        // status is '0'.
        QCOMPARE(*rows, (QList<Sql::Row>{{QStringLiteral("2008-03-15 ") + time.toString(QStringLiteral("HH:mm:ss")),
                                          gsmno, msg, QStringLiteral("0")}}));
        // The page lists the new appointment after the insert, on the day shown.
        QCOMPARE(m_page->form().lw1->topLevelItemCount(), 1);
        QCOMPARE(m_page->form().lw1->topLevelItem(0)->text(2), msg);
    } else {
        QCOMPARE(f.prompt.texts(), QStringList{expected});
        QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
        QVERIFY(!accepted);
        if (!focus.isEmpty())
            QCOMPARE(focused, focus);
        QCOMPARE(f.count(QStringLiteral("Ajanda")), 0);
    }
}

void TestFrmOtoMsg::failingInsertKeepsTheDialog()
{
    open();
    // The trigger aborts every insert into Ajanda with 'full'. The dialog must stay unaccepted
    // with its input, and one warning joins the page's text with the database's.
    QVERIFY(Sql::exec(f.sql(), QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON Ajanda BEGIN SELECT RAISE(ABORT, 'full'); END")));
    bool accepted = true;
    QString keptNumber, keptMessage;
    answerDialogs([&](QDialog &d) {
        auto *dialog = qobject_cast<frmAjandaGir *>(&d);
        dialog->form().Text1->setText(QStringLiteral("5321234567"));
        dialog->form().Text2->setText(QStringLiteral("Hatırlatma"));
        dialog->form().DTPicker2->setTime(QTime(16, 0));
        dialog->onTamam();
        accepted = dialog->result() == QDialog::Accepted;
        keptNumber = dialog->form().Text1->text();
        keptMessage = dialog->form().Text2->text();
    });
    click(m_page.get(), "TavXpButton1");
    QVERIFY(!accepted);
    QCOMPARE(keptNumber, QStringLiteral("5321234567"));
    QCOMPARE(keptMessage, QStringLiteral("Hatırlatma"));
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.last()->text.startsWith(withDatabaseText(QStringLiteral("Randevu Kaydedilemedi. Lütfen Tekrar Deneyiniz"), QString())));
    QVERIFY(f.prompt.last()->text.contains(QStringLiteral("full")));
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(f.count(QStringLiteral("Ajanda")), 0);
}

namespace {
// A change the user makes on the page: `type` fills in the input, `press` asks
// for the write, `kept` whether the input is still there, `stored` what
// data.mdb holds of it (a count or a flag).
struct PageChange {
    std::function<void(frmOtoMsg &)> type;
    std::function<void(frmOtoMsg &)> press;
    std::function<bool(frmOtoMsg &)> kept;
    std::function<int()> stored;
};
} // namespace

void TestFrmOtoMsg::writesBesideHeldLock_data()
{
    QTest::addColumn<QString>("change");
    // before and after are what stored() returns around the press: adds go from 0 to 1, deletes
    // from 1 to 0.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("appointment-add") << "appointment-add" << 0 << 1;
    QTest::newRow("appointment-delete") << "appointment-delete" << 1 << 0;
    QTest::newRow("greetings-save") << "greetings-save" << 0 << 1;
    QTest::newRow("custom-date-add") << "custom-date-add" << 0 << 1;
    QTest::newRow("custom-date-change") << "custom-date-change" << 0 << 1;
    QTest::newRow("custom-date-delete") << "custom-date-delete" << 1 << 0;
}

// Pellora holds data.mdb's write lock past the wait: the page says it is busy,
// keeps what was typed and writes nothing; once the lock is let go, the same
// press writes it once.
void TestFrmOtoMsg::writesBesideHeldLock()
{
    QFETCH(QString, change);
    QFETCH(int, before);
    QFETCH(int, after);
    const QString number = QStringLiteral("5321234567");
    const QString note = QStringLiteral("Hatırlatma");
    const QString caption = QStringLiteral("Doğum Tarihi");
    // A 20:00 appointment, later than the clock, exists in every row so that appointment-delete
    // has something it is allowed to delete.
    AgendaStore(f.sql()).add(QDateTime(QDate(2008, 3, 15), QTime(20, 0)), QStringLiteral("5329999999"), QStringLiteral("eski"));
    // Every change but custom-date-add starts with the entry. custom-date-add needs it absent so
    // the add is not refused as a duplicate.
    if (change != QLatin1String("custom-date-add"))
        AutoMessageStore(f.sql()).add(caption);
    // Counts accepted appointment dialogs. It is set to -100 when a refused dialog has lost what
    // was typed, so that kept fails.
    int appointmentsAccepted = 0;
    const auto agendaRows = [this] { return f.count(QStringLiteral("Ajanda")); };
    // The appointment add's stored() subtracts the seeded 20:00 entry, giving 0 and then 1.
    // custom-date-add's script sets CustFieldName directly instead of working the dialog.
    // custom-date-change presses TavXpButton7 once in type to start editing, and again in press to
    // store.
    const QHash<QString, PageChange> changes{
        {QStringLiteral("appointment-add"),
         {[](frmOtoMsg &) {},
          [&](frmOtoMsg &page) {
              answerDialogs([&](QDialog &d) {
                  auto *dialog = qobject_cast<frmAjandaGir *>(&d);
                  dialog->form().Text1->setText(number);
                  dialog->form().Text2->setText(note);
                  dialog->form().DTPicker2->setTime(QTime(16, 0));
                  dialog->onTamam();
                  // The dialog stays open with what was typed unless it was stored.
                  if (dialog->result() == QDialog::Accepted)
                      ++appointmentsAccepted;
                  else if (dialog->form().Text1->text() != number || dialog->form().Text2->text() != note)
                      appointmentsAccepted = -100;
              });
              click(&page, "TavXpButton1");
          },
          [&](frmOtoMsg &) { return appointmentsAccepted == 0; },
          [&] { return agendaRows() - 1; }}},
        {QStringLiteral("appointment-delete"),
         {[](frmOtoMsg &page) { page.form().lw1->setCurrentItem(page.form().lw1->topLevelItem(0)); },
          [&](frmOtoMsg &page) {
              f.prompt.queueAnswer(Prompt::Answer::Yes);
              click(&page, "TavXpButton2");
          },
          [](frmOtoMsg &page) { return page.form().lw1->topLevelItemCount() == 1; },
          agendaRows}},
        {QStringLiteral("greetings-save"),
         {[](frmOtoMsg &page) {
              page.form().Check1->setChecked(true);
              page.form().Text2->setText(QStringLiteral("İyi ki doğdun"));
          },
          [this](frmOtoMsg &page) { click(&page, "TavXpButton9"); },
          [](frmOtoMsg &page) {
              return page.form().Check1->isChecked() && page.form().Text2->text() == QStringLiteral("İyi ki doğdun");
          },
          [this] {
              return Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM OtoMsg WHERE dgun = '1' AND dgunmsg = 'İyi ki doğdun'"))
                  ->toInt();
          }}},
        {QStringLiteral("custom-date-add"),
         {[](frmOtoMsg &) {},
          [&](frmOtoMsg &page) {
              answerDialogs([&](QDialog &) { page.CustFieldName = caption; });
              click(&page, "TavXpButton5");
          },
          [](frmOtoMsg &) { return true; },
          [this] { return f.count(QStringLiteral("OtoMsgCustF")); }}},
        {QStringLiteral("custom-date-change"),
         {[this](frmOtoMsg &page) {
              click(&page, "TavXpButton7");
              page.form().Text1->setText(QStringLiteral("Kutlu olsun"));
          },
          [this](frmOtoMsg &page) { click(&page, "TavXpButton7"); },
          [](frmOtoMsg &page) {
              return page.form().TavXpButton7->Caption() == QLatin1String("Tamam")
                     && page.form().Text1->text() == QLatin1String("Kutlu olsun");
          },
          [this] {
              return Sql::scalar(f.sql(), QStringLiteral("SELECT count(*) FROM OtoMsgCustF WHERE msg = 'Kutlu olsun'"))->toInt();
          }}},
        {QStringLiteral("custom-date-delete"),
         {[](frmOtoMsg &) {},
          [this](frmOtoMsg &page) {
              f.prompt.queueAnswer(Prompt::Answer::Yes);
              click(&page, "TavXpButton6");
          },
          [&](frmOtoMsg &page) { return page.form().List1->count() == 1; },
          [this] { return f.count(QStringLiteral("OtoMsgCustF")); }}},
    };
    // value() returns a copy that the const reference keeps alive, and every data row names a key
    // present in changes.
    const PageChange &c = changes.value(change);
    open();
    c.type(*m_page);
    // stored() is checked before the press, so an unchanged count afterwards shows nothing was
    // written.
    QCOMPARE(c.stored(), before);
    f.prompt.clear();
    // 300 ms keeps the busy path short, and cleanup restores the setting.
    PageWrite::setPatienceMs(300);
    {
        // The lock is held only within this block. The press after it finds the lock free.
        LockHolder other;
        QVERIFY(other.holding());
        c.press(*m_page);
        // The busy prompt must be the last one shown, whatever else the press showed before it.
        QCOMPARE(f.prompt.last()->text, PageWrite::busyText);
        QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
        QVERIFY(c.kept(*m_page));
        QCOMPARE(c.stored(), before);
    }
    f.prompt.clear();
    c.press(*m_page);
    // Once the lock is free, the same press writes without a busy prompt, and stored() reaches
    // after exactly, not beyond.
    QVERIFY2(!f.prompt.texts().contains(PageWrite::busyText), qPrintable(f.prompt.texts().join('|')));
    QCOMPARE(c.stored(), after);
}

// The page goes (the program moves to another page) while a custom-date entry's
// add waits for the lock Pellora holds: the entry is stored once the lock is let
// go, and nothing of the page is touched again, off the GUI thread or after.
void TestFrmOtoMsg::pageGoneWhileWriting()
{
    open();
    // The dialog script names the entry directly instead of working the combo.
    answerDialogs([this](QDialog &) { m_page->CustFieldName = QStringLiteral("Doğum Tarihi"); });
    LockHolder other;
    QVERIFY(other.holding());
    bool gone = false;
    // After 200 ms, while the add waits for the lock, this destroys the page and then lets the
    // lock go. It can only fire because the click keeps the event loop running during its wait.
    QTimer::singleShot(200, this, [&] {
        m_page.reset();
        gone = true;
        other.release(false);
    });
    // The pointer is taken before clicking, because m_page is reset from inside that click's wait.
    frmOtoMsg *page = m_page.get();
    click(page, "TavXpButton5");
    QVERIFY(gone);
    // The entry is stored once even though its page no longer exists.
    QCOMPARE(f.count(QStringLiteral("OtoMsgCustF")), 1);
    QCOMPARE(Sql::scalar(f.sql(), QStringLiteral("SELECT CustFName FROM OtoMsgCustF"))->toString(), QStringLiteral("Doğum Tarihi"));
}

void TestFrmOtoMsg::deleteAppointment_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("deleted");
    // A one-second-past appointment is refused after the Yes; exactly now and later ones are
    // deleted. Answering No deletes nothing and shows no further prompt.
    const QString ask = QStringLiteral("Randevu Silmek İstediğinizden Eminmisiniz");
    const int yes = int(Prompt::Answer::Yes), no = int(Prompt::Answer::No);
    QTest::newRow("secondBefore") << QTime(14, 34, 59) << yes
                                  << QStringList{ask, QStringLiteral("Geçmişe Ait Bir Randevu Silemezsiniz")} << false;
    QTest::newRow("now") << QTime(14, 35, 0) << yes << QStringList{ask} << true;
    QTest::newRow("later") << QTime(20, 0, 0) << yes << QStringList{ask} << true;
    QTest::newRow("no") << QTime(20, 0, 0) << no << QStringList{ask} << false;
}

void TestFrmOtoMsg::deleteAppointment()
{
    QFETCH(QTime, time);
    QFETCH(int, answer);
    QFETCH(QStringList, shown);
    QFETCH(bool, deleted);
    AgendaStore(f.sql()).add(QDateTime(QDate(2008, 3, 15), time), QStringLiteral("5321234567"), QStringLiteral("x"));
    open();
    auto &ui = m_page->form();
    ui.lw1->setCurrentItem(ui.lw1->topLevelItem(0));
    // The answer travels as an int in the data table and is cast back here.
    f.prompt.queueAnswer(Prompt::Answer(answer));
    click(m_page.get(), "TavXpButton2");
    QCOMPARE(f.prompt.texts(), shown);
    QCOMPARE(f.count(QStringLiteral("Ajanda")), deleted ? 0 : 1);
    QCOMPARE(ui.lw1->topLevelItemCount(), deleted ? 0 : 1);
}

void TestFrmOtoMsg::pickerFilters_data()
{
    // ad and soyad are typed into the picker's boxes, numbers are the contacts expected in order,
    // and adTicked is whether the Ad filter ends ticked.
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("soyad");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("adTicked");
    QTest::newRow("Ay") << "Ay" << "" << QStringList{"5320000001", "5320000002"} << true;
    // 'ay' matches both Ayşe and aylin but not Bay, so a name matches when it begins with the
    // text, regardless of case.
    QTest::newRow("ay") << "ay" << "" << QStringList{"5320000001", "5320000002"} << true;
    QTest::newRow("apostrophe") << "" << "O'" << QStringList{"5320000003"} << false;
    // '%' matches only the contact whose name starts with it, so the character is matched
    // literally and not as a wildcard.
    QTest::newRow("percent") << "%" << "" << QStringList{"5320000004"} << true;
    // 'İs' finds ismail, so the case folding handles dotted İ. The surname filter 'O' narrows the
    // result to O'Neil.
    QTest::newRow("both") << "İs" << "O" << QStringList{"5320000003"} << true;
    // Emptying both boxes unticks both filters and shows all five contacts again.
    QTest::newRow("emptied") << "" << "" << QStringList{"5320000001", "5320000002", "5320000003", "5320000004", "5320000005"} << false;
}

void TestFrmOtoMsg::pickerFilters()
{
    QFETCH(QString, ad);
    QFETCH(QString, soyad);
    QFETCH(QStringList, numbers);
    QFETCH(bool, adTicked);
    ContactSeed::contact(f.sql(), {{"GsmNo", "5320000001"}, {"Ad", "Ayşe"}, {"Soyad", "Kaya"}});
    ContactSeed::contact(f.sql(), {{"GsmNo", "5320000002"}, {"Ad", "aylin"}, {"Soyad", "Demir"}});
    ContactSeed::contact(f.sql(), {{"GsmNo", "5320000003"}, {"Ad", "ismail"}, {"Soyad", "O'Neil"}});
    ContactSeed::contact(f.sql(), {{"GsmNo", "5320000004"}, {"Ad", "%50 Grubu"}, {"Soyad", "Oran"}});
    ContactSeed::contact(f.sql(), {{"GsmNo", "5320000005"}, {"Ad", "Bay"}, {"Soyad", "Ayhan"}});
    QLineEdit target;
    frmGsmEkle picker(f.prompt, &target);
    auto &ui = picker.form();
    QCOMPARE(picker.contacts()->rowCount(), 5);
    // Typed, then emptied again where the case leaves a box empty.
    ui.Text1->setText(QStringLiteral("zz"));
    ui.Text2->setText(QStringLiteral("zz"));
    QCOMPARE(picker.contacts()->rowCount(), 0);
    ui.Text1->setText(ad);
    ui.Text2->setText(soyad);
    // Each filter's checkbox follows whether its box holds text.
    QCOMPARE(ui.Check1->isChecked(), adTicked);
    QCOMPARE(ui.Check2->isChecked(), !soyad.isEmpty());
    QStringList shown;
    for (int r = 0; r < picker.contacts()->rowCount(); ++r)
        shown << picker.contacts()->value(r, QStringLiteral("GsmNo")).toString();
    QCOMPARE(shown, numbers);
    QVERIFY(f.prompt.shown.isEmpty());
    if (!numbers.isEmpty()) {
        // Selecting the last shown row and adding copies its number into the target line edit.
        ui.DataGrid1->setCurrentIndex(picker.contacts()->index(numbers.size() - 1, 0));
        picker.onEkle();
        QCOMPARE(target.text(), numbers.last());
    }
}

void TestFrmOtoMsg::numberColumnsShowWholeNumbers_data()
{
    QTest::addColumn<bool>("picker");
    QTest::addColumn<int>("points");
    // Each point size is tried for both grids, giving rows such as agenda-7pt and picker-7pt.
    for (int points : {7, 9, 14}) {
        QTest::addRow("agenda-%dpt", points) << false << points;
        QTest::addRow("picker-%dpt", points) << true << points;
    }
}

// The agenda's number column and the number picker's show a whole number and their caption.
void TestFrmOtoMsg::numberColumnsShowWholeNumbers()
{
    QFETCH(bool, picker);
    QFETCH(int, points);
    ContactSeed::contact(f.sql(), {{"GsmNo", "5321234567"}, {"Ad", "Ayşe"}, {"Soyad", "Kaya"}});
    if (picker) {
        // The picker built while this is alive uses the given point size, as the next check
        // asserts.
        const AppFontSize size(points);
        QLineEdit target;
        frmGsmEkle dialog(f.prompt, &target);
        QTableView *grid = dialog.form().DataGrid1;
        QCOMPARE(grid->font().pointSize(), points);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
        // 1050 / 15 is 70 here, and 1100 / 15 is 73 for the agenda, in integer division.
        // numberColumnShows must find the ten digits whole at that column.
        QVERIFY(numberColumnShows(grid, 0, 1050 / 15, QStringLiteral("5321234567")));
        // The picker's second column is 1300 / 15 = 86 pixels at every point size.
        QCOMPARE(grid->columnWidth(1), 1300 / 15);
        return;
    }
    AgendaStore(f.sql()).add(QDateTime(QDate(2008, 3, 15), QTime(16, 0)), QStringLiteral("5321234567"),
                             QStringLiteral("Toplantı"));
    // The page font is set before open so the list built on load carries the size.
    QFont font = m_page->font();
    font.setPointSize(points);
    m_page->setFont(font);
    open();
    QTreeWidget *list = m_page->form().lw1;
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->font().pointSize(), points);
    QVERIFY(numberColumnShows(list, 1, 1100 / 15, QStringLiteral("5321234567")));
    QVERIFY(cellShows(list, 0, QStringLiteral("15.03.2008 16:00:00")));
    // The message has the width the date and the number leave.
    QCOMPARE(list->header()->sectionResizeMode(2), QHeaderView::Stretch);
}

// While Pellora holds its sends, the page says so where the user looks: why and
// what ends it; the strip goes once the hold is over.
void TestFrmOtoMsg::heldPelloraIsSaidOnThePage()
{
    // dataFolder is pointed at the rig's database folder before a new page is built, because the
    // hold is placed in that folder.
    f.ctx.dataFolder = f.db->folder();
    // Of the three lines, the banner shows the first two after a fixed prefix, joined by a space.
    // The third appears only in its tooltip.
    QVERIFY(PelloraHold::hold(f.db->folder(), {QStringLiteral("gönderim günlüğü okunamıyor."),
                                               QStringLiteral("İzni düzeltince devam eder."),
                                               QStringLiteral("Günlük: ayrıntı")}));
    m_page = std::make_unique<frmOtoMsg>(f.ctx);
    open();
    auto *banner = m_page->findChild<QLabel *>(QStringLiteral("lblPelloraHold"));
    QVERIFY(banner);
    QVERIFY(banner->isVisibleTo(m_page.get()));
    // The prefix and the first two lines make up the whole banner text.
    QCOMPARE(banner->text(), QStringLiteral("Pellora bekliyor: gönderim günlüğü okunamıyor. İzni düzeltince devam eder."));
    QVERIFY(banner->toolTip().contains(QStringLiteral("Günlük: ayrıntı")));
    QVERIFY(PelloraHold::release(f.db->folder()));
    m_page->findChild<HoldBanner *>()->refresh(); // its timer's look
    // After the release and one refresh, the banner is hidden.
    QVERIFY(!banner->isVisibleTo(m_page.get()));
}

// QTEST_MAIN creates the application object and runs every private slot, each between init and
// cleanup. The .moc include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestFrmOtoMsg)
#include "tst_frmotomsg.moc"
