/*
 * Runs the automatic-message page. An agenda grid lists one calendar day's appointments from
 * AgendaStore. A settings panel holds the dgun, evyil and cust switches and texts, plus a list of
 * custom-date greetings kept by AutoMessageStore. load() selects today and reads that day with
 * GridYerlestir, then OtoMsg fills the settings. When the day cannot be read, m_loadFailed is set
 * and activate() moves to the browser page. Changes go through write() with a failure text chosen
 * by the caller. Selecting a greeting stores its caption in m_text1Tag for onDegistir, and
 * setEditing swaps between browsing and editing, with the Degistir/Tamam caption recording the
 * state.
 */
#include "automation/frmotomsg.h"

#include "automation/agendastore.h"
#include "automation/automessagestore.h"
#include "core/db/undatedvalues.h"
#include "automation/frmajandagir.h"
#include "automation/frmotomsgcustf.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/placeholderfields.h"
#include "core/text/sharedprocs.h"
#include "ui/pagewrite.h"
#include "ui/readfailure.h"
#include "ui/appcontext.h"
#include "ui/gridcolumns.h"
#include "ui/placeholdermenu.h"
#include "ui/windowlife.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QLocale>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
const QString Unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
const QString Degistir = QStringLiteral("Değiştir");
// Degistir and Tamam are the two captions of the edit button, and onDegistir compares them by
// text.
const QString Tamam = QStringLiteral("Tamam");
} // namespace

frmOtoMsg::frmOtoMsg(AppContext &ctx, QWidget *parent) : Page(QStringLiteral("frmOtoMsg"), QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_hold = new HoldBanner(m_ui.lblPelloraHold, m_ctx.dataFolder, this);
    // Today's greeting values Pellora could not read as dates.
    m_hold->setNotes([this] {
        if (!Db::OpenDatabase())
            return QStringList();
        // An empty line gives no notes, so the strip stays empty.
        const QString line = UndatedValues::stripText(UndatedValues::said(Db::DbConnection(), m_ctx.clock->now().date()));
        return line.isEmpty() ? QStringList() : QStringList{line};
    });
    setObjectName(QStringLiteral("frmOtoMsg"));
    // Turkish day and month names.
    m_ui.MonthView1->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The headers exist before any read, so the grid has its columns even when load fails.
    GridAyar();

    // Only a click on a day refreshes: paging through months does not.
    connect(m_ui.MonthView1, &QCalendarWidget::clicked, this, [this] {
        // On failure the message carries the database error text kept in m_readError.
        if (!GridYerlestir())
            failure(withDatabaseText(Unexpected, m_readError));
    });
    connect(m_ui.lw1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The item is null while the list is cleared.
        if (item)
            m_ui.Text4->setPlainText(item->text(2));
    });
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmOtoMsg::onYeni);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmOtoMsg::onAjandaSil);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, [this] { openMenu(m_ui.Text2, m_ui.TavXpButton3); });
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, [this] { openMenu(m_ui.Text3, m_ui.TavXpButton4); });
    connect(m_ui.TavXpButton8, &TavXpButton::Click, this, [this] { openMenu(m_ui.Text1, m_ui.TavXpButton8); });
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this, &frmOtoMsg::onEkle);
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmOtoMsg::onSil);
    connect(m_ui.TavXpButton7, &TavXpButton::Click, this, &frmOtoMsg::onDegistir);
    connect(m_ui.TavXpButton9, &TavXpButton::Click, this, &frmOtoMsg::onKaydet);
    connect(m_ui.TavXpButton10, &TavXpButton::Click, this, &frmOtoMsg::onVazgec);
    connect(m_ui.List1, &QListWidget::itemClicked, this, [this] { ListSel(); });
    setEditing(false);
}

void frmOtoMsg::failure(const QString &text)
{
    m_ctx.prompt->message(text, Uyari, Prompt::Icon::Critical);
}

// Each caller passes its own failure text; onSil uses one specific to removal.
bool frmOtoMsg::write(const QString &failureText, const PageWrite::Write &change)
{
    // The page may go while the change waits for the lock: then nothing of it is touched.
    const QPointer<frmOtoMsg> self(this);
    return PageWrite::runAndSay(*m_ctx.prompt, change, failureText, Uyari) && !WindowLife::leaving(self);
}

void frmOtoMsg::load()
{
    m_hold->start();
    // Reset on each load, so only this load's read decides what activate() does.
    m_loadFailed = false;
    // Kept in the shared state; shown with the database error if the first day read fails, and
    // replaced by the general text once it succeeds.
    m_ctx.state->PendingErrorText =
        QStringLiteral("Otomatik SMS ayarlarına giriş yapılamıyor. Lütfen, tarih ve bölgesel ayarlarınızı kontrol ediniz.\r\n"
                       "Giriş yapabilmek için, sisteminize ait tarih ve bölge ayarlarını Türkçe olacak şekilde düzeltmeniz gerekiyor.");
    m_ui.MonthView1->setSelectedDate(m_ctx.clock->now().date());
    if (!GridYerlestir()) {
        m_ctx.prompt->message(withDatabaseText(m_ctx.state->PendingErrorText, m_readError), Uyari,
                              Prompt::Icon::Critical);
        // activate() reads this flag to switch away from the page.
        m_loadFailed = true;
        return;
    }
    OtoMsg();
    m_ctx.state->PendingErrorText = QStringLiteral("Tanımlanamayan bir hata oluştu.");

    // The placeholder menu: GsmNo to cf10, custom fields by their captions.
    if (Db::OpenDatabase())
        frmPop::instance().setItems(PlaceholderFields::menuCaptions(Db::DbConnection()));
}

void frmOtoMsg::unload()
{
    m_hold->stop();
    frmPop::closeMenu();
}

void frmOtoMsg::activate()
{
    // Does nothing unless the last load failed and a navigator exists.
    if (!m_loadFailed || !m_ctx.navigator)
        return;
    // The page host is still inside the attach that activated this page: switch
    // once it has returned, and through the navigator alone (this page is gone by
    // then). The window that holds the host goes with the navigator: a switch that
    // comes due after the window was closed does nothing.
    PageNavigator *navigator = m_ctx.navigator;
    QMetaObject::invokeMethod(
        window(),
        [navigator] {
            navigator->DetachForm();
            navigator->AttachForm(QStringLiteral("frmBrowser"));
        },
        Qt::QueuedConnection);
}

// ---- Agenda ----------------------------------------------------------------

void frmOtoMsg::GridAyar()
{
    m_ui.lw1->setColumnCount(3);
    m_ui.lw1->setHeaderLabels({QStringLiteral("Tarih"), QStringLiteral("GsmNo"), QStringLiteral("Mesaj")});
    // The integer divisions give starting widths of 113, 73 and 166; column 2 then gets the spare
    // width.
    GridColumns::setTextColumnWidth(m_ui.lw1, 0, 1700 / 15, GridColumns::dateTimeSamples());
    GridColumns::setNumberColumnWidth(m_ui.lw1, 1, 1100 / 15);
    m_ui.lw1->setColumnWidth(2, 2500 / 15);
    GridColumns::giveSpareWidth(m_ui.lw1, {2});
}

bool frmOtoMsg::GridYerlestir()
{
    // Cleared so a failure reports only this read's error.
    m_readError.clear();
    std::optional<QList<AgendaEntry>> entries;
    // entries stays empty when the open fails, and that is handled like a failed read.
    if (Db::OpenDatabase(&m_readError))
        entries = AgendaStore(Db::DbConnection()).day(m_ui.MonthView1->selectedDate(), &m_readError);
    // Cleared before the result is checked, so a failed read leaves the grid empty.
    m_ui.lw1->clear();
    if (!entries) {
        // Nothing of the day shown before stays on screen as if it were current.
        m_ui.Text4->clear();
        GridAyar();
        return false;
    }
    GridAyar();
    if (entries->isEmpty()) {
        m_ui.Text4->clear();
        return true;
    }
    // Set directly, since the signals are blocked while the rows go in.
    m_ui.Text4->setPlainText(entries->first().msg);
    const QSignalBlocker quiet(m_ui.lw1);
    for (const AgendaEntry &e : *entries) {
        auto *item = new QTreeWidgetItem(m_ui.lw1, {displayDateTime(e.moment), e.gsmno, e.msg});
        // The row's id is kept in column 0 for onAjandaSil.
        item->setData(0, Qt::UserRole, e.id);
    }
    return true;
}

void frmOtoMsg::onYeni()
{
    {
        // Scoped so the dialog is destroyed before the day is reread; the day is reread whether or
        // not anything was added.
        frmAjandaGir dialog(m_ctx, m_runner, this);
        runModal(m_runner, dialog);
    }
    if (!GridYerlestir())
        failure(withDatabaseText(Unexpected, m_readError));
}

void frmOtoMsg::onAjandaSil()
{
    if (m_ui.lw1->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *item = m_ui.lw1->currentItem();
    // The row must be both current and selected.
    if (!item || !item->isSelected())
        return;
    if (m_ctx.prompt->message(QStringLiteral("Randevu Silmek İstediğinizden Eminmisiniz"), Uyari, Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // Past or not is decided at the click, against the clock's present second.
    const QDateTime moment = QDateTime::fromString(item->text(0), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The moment is parsed back from column 0's text in the format dd.MM.yyyy HH:mm:ss.
    if (Appointment::isPast(moment, m_ctx.clock->now())) {
        m_ctx.prompt->message(QStringLiteral("Geçmişe Ait Bir Randevu Silemezsiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    // The id kept by GridYerlestir identifies the row to remove.
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    if (!write(Unexpected, [id](const QSqlDatabase &db, QString *error) { return AgendaStore(db).remove(id, error); }))
        return;
    if (!GridYerlestir())
        failure(withDatabaseText(Unexpected, m_readError));
}

// ---- Automatic messages ------------------------------------------------------

void frmOtoMsg::showEntry(const QString &caption, const QString &msg)
{
    // onDegistir writes under this caption, and an empty tag means no greeting has been shown yet.
    m_text1Tag = caption;
    m_ui.Text1->setText(msg);
}

void frmOtoMsg::OtoMsg()
{
    // Cleared before the open check, so a failed open shows no stale captions.
    m_ui.List1->clear();
    if (!Db::OpenDatabase())
        return;
    AutoMessageStore store(Db::DbConnection());
    bool inserted = false;
    // If the settings cannot be read, the checkboxes and texts keep what they showed.
    if (const auto s = store.loadOrCreate(&inserted)) {
        m_ui.Check1->setChecked(s->dgun);
        m_ui.Text2->setText(s->dgunmsg);
        m_ui.Check2->setChecked(s->evyil);
        m_ui.Text3->setText(s->evyilmsg);
        m_ui.Check3->setChecked(s->cust);
    }
    const auto greetings = store.greetings();
    if (!greetings || greetings->isEmpty())
        return; // the custom template box keeps what it showed
    // Shows the first greeting before the list fills; ListSel below reads it again from the store.
    showEntry(greetings->first().caption, greetings->first().msg);
    const QSignalBlocker quiet(m_ui.List1);
    for (const CustomDateGreeting &g : *greetings)
        m_ui.List1->addItem(g.caption);
    m_ui.List1->setCurrentRow(0);
    // setCurrentRow does not emit itemClicked, so ListSel is called explicitly.
    ListSel();
}

void frmOtoMsg::ListSel()
{
    const QListWidgetItem *item = m_ui.List1->currentItem();
    if (!item || !Db::OpenDatabase())
        return;
    // A greeting removed in the meantime leaves the box unchanged.
    if (const auto g = AutoMessageStore(Db::DbConnection()).greeting(item->text()))
        showEntry(g->caption, g->msg);
}

void frmOtoMsg::onKaydet()
{
    AutoMessageSettings s;
    s.dgun = m_ui.Check1->isChecked();
    s.dgunmsg = m_ui.Text2->text();
    s.evyil = m_ui.Check2->isChecked();
    s.evyilmsg = m_ui.Text3->text();
    s.cust = m_ui.Check3->isChecked();
    // Capturing `s` by reference stays valid, since write returns only after the change ran.
    if (!write(Unexpected, [&s](const QSqlDatabase &db, QString *error) { return AutoMessageStore(db).save(s, error); }))
        return;
    m_ctx.prompt->message(QStringLiteral("İşlem Başarı İle Kaydedildi"), Uyari, Prompt::Icon::Information);
}

void frmOtoMsg::onVazgec()
{
    frmPop::closeMenu();
    PageNavigator *navigator = m_ctx.navigator;
    if (!navigator)
        return;
    // This page is deleted by the detach; nothing of it is touched afterwards.
    navigator->DetachForm();
    // Reattaching reloads the page from the database and discards unsaved texts.
    navigator->AttachForm(QStringLiteral("frmOtoMsg"));
}

void frmOtoMsg::onEkle()
{
    // Cleared first: the dialog writes into it by reference, and an empty value means cancelled.
    CustFieldName.clear();
    {
        frmOtoMsgCustF dialog(*m_ctx.prompt, CustFieldName, this);
        runModal(m_runner, dialog);
    }
    if (CustFieldName.isEmpty())
        return;
    const QString caption = CustFieldName;
    // Starts as the typed caption; add writes the stored caption through the pointer, and the list
    // is searched for that name.
    QString stored = caption;
    auto result = AutoMessageStore::AddResult::Failed;
    if (!write(Unexpected, [&caption, &stored, &result](const QSqlDatabase &db, QString *error) {
            result = AutoMessageStore(db).add(caption, &stored, error);
            return result != AutoMessageStore::AddResult::Failed;
        }))
        return;
    switch (result) {
    // Failed makes write return false above, so this case only completes the switch.
    case AutoMessageStore::AddResult::Failed:
        return;
    case AutoMessageStore::AddResult::Exists:
        // The list is not reread, but it still holds the existing caption for the search below.
        m_ctx.prompt->message(QStringLiteral("Bu Alan İçin Tanımlama Daha Önce Yapılmış"), Uyari,
                              Prompt::Icon::Information);
        break;
    case AutoMessageStore::AddResult::Added:
        OtoMsg();
        break;
    }
    // The new entry, or the one that already had the caption.
    const auto found = m_ui.List1->findItems(stored, Qt::MatchExactly);
    if (!found.isEmpty()) {
        m_ui.List1->setCurrentItem(found.first());
        ListSel();
    }
}

void frmOtoMsg::onSil()
{
    if (m_ctx.prompt->message(QStringLiteral("Parametre Silmek İstediğinizden Eminmisiniz"), Uyari,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // The count is checked only after the confirmation.
    if (m_ui.List1->count() == 0) {
        m_ctx.prompt->message(QStringLiteral("Silinecek Değer Bulunamadı"), Uyari, Prompt::Icon::Information);
        return;
    }
    const QListWidgetItem *item = m_ui.List1->currentItem();
    if (!item)
        return;
    const QString caption = item->text();
    if (!write(QStringLiteral("Özel tanımlı alan silinemedi"),
               [&caption](const QSqlDatabase &db, QString *error) { return AutoMessageStore(db).remove(caption, error); }))
        return;
    // The connection is closed and opened again before the reread; if reopening fails, the list
    // still shows the removed caption.
    Db::CloseDatabase();
    if (!Db::OpenDatabase()) {
        failure(QStringLiteral("Veritabanı bağlantısı kurulamadı"));
        return;
    }
    OtoMsg();
    // Row 0 is selected and ListSel shows it; with no rows left, ListSel finds no item and
    // returns.
    if (m_ui.List1->count() > 0) {
        m_ui.List1->setCurrentRow(0);
    } else {
        // On screen only: stored with the next "Kaydet".
        m_ui.Text1->setText(QString());
        m_ui.Check3->setChecked(false);
    }
    ListSel();
}

void frmOtoMsg::setEditing(bool editing)
{
    // While editing, the list and the add, delete and save buttons are disabled, so m_text1Tag
    // stays fixed until the text is stored.
    m_ui.List1->setEnabled(!editing);
    m_ui.TavXpButton5->setEnabled(!editing);
    m_ui.TavXpButton6->setEnabled(!editing);
    m_ui.Text1->setEnabled(editing);
    m_ui.TavXpButton8->setEnabled(editing);
    m_ui.TavXpButton7->setCaption(editing ? Tamam : Degistir);
    m_ui.TavXpButton9->setEnabled(!editing);
}

void frmOtoMsg::onDegistir()
{
    // No greeting has been shown since load, so there is nothing to edit.
    if (m_text1Tag.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Önce Bir Alan Ekleyiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    if (m_ui.TavXpButton7->Caption() == Degistir) {
        setEditing(true);
        m_ui.Text1->setFocus();
        return;
    }
    const QString caption = m_text1Tag;
    const QString msg = m_ui.Text1->text();
    // Stays -1 unless the lambda runs; 0 means no row carried the caption.
    int updated = -1;
    if (!write(Unexpected, [&](const QSqlDatabase &db, QString *error) {
            updated = AutoMessageStore(db).updateMessage(caption, msg, error);
            return updated >= 0;
        }))
        return; // stays in editing with the text kept
    setEditing(false);
    if (updated == 0) // the entry was deleted meanwhile: nothing was stored
        m_ctx.prompt->message(QStringLiteral("Önce Bir Alan Ekleyiniz"), Uyari, Prompt::Icon::Information);
}

void frmOtoMsg::openMenu(QWidget *box, QWidget *button)
{
    // The menu is a single shared instance, placed by the button and inserting into `box`.
    frmPop::instance().popup(this, box, frmPop::placeFor(button));
}
