/*
 * Runs the interactive SMS page. An inbox grid on InboxModel is reread every six seconds and keeps
 * the message the user had selected. The inbox can be exported to Excel or opened in a query
 * window. A second panel edits the reply mode and the per-keyword reply rules kept by
 * ReplyRulesStore. load() opens the database, fills the inbox, then reads the mode, the field
 * combo and the keyword list, in that order; unload() stops the banner and the timer. Every stored
 * change goes through write(). setEditing switches the rule panel between browsing the keyword
 * list and editing one rule, and the caption on TavXpButton6 records which of the two is active.
 */
#include "automation/frminteractivesms.h"

#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/inboxmodel.h"
#include "automation/replyrulesstore.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/inbounddoubts.h"
#include "core/db/recordset.h"
#include "core/db/sharedaccount.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/text/placeholderfields.h"
#include "ui/appcontext.h"
#include "ui/exportwait.h"
#include "ui/gridcolumns.h"
#include "ui/pagestates.h"
#include "ui/placeholdermenu.h"
#include "ui/readfailure.h"
#include "ui/windowlife.h"

#include <QCursor>
#include <QPointer>
#include <QItemSelectionModel>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
const QString Unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
// Degistir and Kaydet are also the two captions of the edit button, and onDegistir compares them
// by text to decide what a click means.
const QString Degistir = QStringLiteral("Değiştir");
const QString Kaydet = QStringLiteral("Kaydet");
} // namespace

frmInteractiveSMS::frmInteractiveSMS(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmInteractiveSMS"), QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_hold = new HoldBanner(m_ui.lblPelloraHold, m_ctx.dataFolder, this);
    // Today's inbound messages Pellora could not tell apart from one stored before,
    // and another PC's Pellora seen on the inbound account. The strip says how many
    // doubts; its tooltip names them (sender, words, account).
    const auto said = [this] {
        // An unopened database yields an empty list, so the banner shows no doubts instead of
        // failing; each call queries again.
        return Db::OpenDatabase() ? InboundDoubts::said(Db::DbConnection(), m_ctx.clock->now().date()) : QStringList();
    };
    // The first callback builds the strip from up to two lines, dropping the empty ones; the
    // second callback gives the doubts themselves.
    m_hold->setNotes(
        [this, said] {
            if (!Db::OpenDatabase())
                return QStringList();
            QStringList notes;
            for (const QString &line :
                 {InboundDoubts::stripText(said()), SharedAccount::stripTextNow(Db::DbConnection())}) {
                if (!line.isEmpty())
                    notes << line;
            }
            return notes;
        },
        said);
    setObjectName(QStringLiteral("frmInteractiveSMS"));
    m_inbox = new InboxModel(this);
    m_ui.DataGrid1->setModel(m_inbox);
    // 6000 ms; load() starts the timer and unload() stops it, so the page rereads only while it is
    // shown.
    m_timer.setInterval(6000);
    connect(&m_timer, &QTimer::timeout, this, &frmInteractiveSMS::onTimer);
    // Moving the current row fills the message and reply boxes; onTimer blocks this signal and
    // calls showRow once itself.
    connect(m_ui.DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    showRow(current.row());
            });
    connect(m_ui.zib_link_button1, &zib_link_button::LinkClick, this, &frmInteractiveSMS::onLink);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmInteractiveSMS::onSorgula);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmInteractiveSMS::onExcel);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmInteractiveSMS::onYeni);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmInteractiveSMS::onSil);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this,
            [this] { frmPop::instance().popup(this, m_ui.Text5, frmPop::placeFor(m_ui.TavXpButton5)); });
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmInteractiveSMS::onDegistir);
    connect(m_ui.TavXpButton7, &TavXpButton::Click, this, &frmInteractiveSMS::onTumAyarlariKaydet);
    connect(m_ui.TavXpButton8, &TavXpButton::Click, this, &frmInteractiveSMS::onVazgec);
    connect(m_ui.TavXpButton9, &TavXpButton::Click, this, &frmInteractiveSMS::onYardim);
    connect(m_ui.List1, &QListWidget::itemClicked, this, [this] { ListSel(); });
    // The page opens in browsing state, with the rule controls disabled.
    setEditing(false);
}

void frmInteractiveSMS::failure()
{
    m_ctx.prompt->message(Unexpected, Uyari, Prompt::Icon::Critical);
}

bool frmInteractiveSMS::write(const PageWrite::Write &change)
{
    // The page may go while the change waits for the lock: then nothing of it is touched.
    const QPointer<frmInteractiveSMS> self(this);
    // The leaving check runs only after the change ran, so a page deleted during the wait returns
    // false and callers stop before touching members.
    return PageWrite::runAndSay(*m_ctx.prompt, change, Unexpected, Uyari) && !WindowLife::leaving(self);
}

void frmInteractiveSMS::load()
{
    m_hold->start();
    // The banner and the timer start before the first read, so if that read fails, each timer tick
    // still retries the inbox.
    m_timer.start();
    QString error;
    // An open failure and a read failure give the same message, with the database's error text
    // added.
    if (!Db::OpenDatabase(&error) || !m_inbox->refresh(&error)) {
        m_ctx.prompt->message(withDatabaseText(Unexpected, error), Uyari, Prompt::Icon::Critical);
        return;
    }
    // Selects the first message and fills both boxes.
    msgbox_ref();
    // False means the reply mode could not be read; the field combo and keyword list are then left
    // unfilled.
    if (!Ayarla()) {
        failure();
        return;
    }
    ComboDoldur();
    // The field menu: the same names as the picker.
    if (Db::OpenDatabase())
        frmPop::instance().setItems(PlaceholderFields::menuCaptions(Db::DbConnection()));
    Parametre();
}

void frmInteractiveSMS::unload()
{
    m_hold->stop();
    m_timer.stop();
    frmPop::closeMenu();
}

// ---- Inbox ---------------------------------------------------------------------

void frmInteractiveSMS::GridAyar()
{
    m_ui.DataGrid1->setColumnHidden(0, true);
    GridColumns::setTextColumnWidth(m_ui.DataGrid1, 1, 1800 / 15, GridColumns::dateTimeSamples());
    // Senders come with the country code.
    GridColumns::setNumberColumnWidth(m_ui.DataGrid1, 2, 1300 / 15, GridColumns::ReportedGsmNoDigits);
    // The integer divisions give starting widths of 120, 86 and 293; column 3 then gets whatever
    // width is left over.
    m_ui.DataGrid1->setColumnWidth(3, 4400 / 15);
    // The text takes what the others leave: the date stays in sight at the
    // last rows, whose numbers are wider.
    GridColumns::giveSpareWidth(m_ui.DataGrid1, {3});
}

qint64 frmInteractiveSMS::currentId() const
{
    const QModelIndex current = m_ui.DataGrid1->currentIndex();
    // -1 when nothing is current; onTimer then falls back to row 0.
    return current.isValid() ? m_inbox->idAt(current.row()) : -1;
}

void frmInteractiveSMS::showRow(int row)
{
    // Guards against a row that went away in a refresh.
    if (row < 0 || row >= m_inbox->rowCount())
        return;
    m_ui.Text3->setPlainText(m_inbox->msgAt(row));
    // With no reply for this message, Text1 keeps the previous message's reply.
    if (const auto reply = InboxModel::reply(m_inbox->idAt(row)))
        m_ui.Text1->setPlainText(*reply);
}

void frmInteractiveSMS::msgbox_ref()
{
    m_inbox->refresh();
    GridAyar();
    if (m_inbox->rowCount() == 0)
        return; // the boxes keep their texts
    // Column 1 is used because column 0 is hidden. If row 0 was already current, no
    // currentRowChanged fires, so showRow is also called directly.
    m_ui.DataGrid1->setCurrentIndex(m_inbox->index(0, 1));
    showRow(0);
}

void frmInteractiveSMS::onTimer()
{
    // The id, not the row, is kept: if two rows come in above the current message, rowOfId finds
    // it two rows lower.
    const qint64 id = currentId();
    // A failed read leaves the grid and the selection as they were.
    if (!m_inbox->refresh())
        return;
    GridAyar();
    if (m_inbox->rowCount() == 0)
        return;
    int row = id >= 0 ? m_inbox->rowOfId(id) : -1;
    // Covers no earlier selection and a message that vanished in the refresh.
    if (row < 0)
        row = 0;
    // Stops the row-change handler from running showRow for the intermediate state; showRow runs
    // once at the end.
    const QSignalBlocker quiet(m_ui.DataGrid1->selectionModel());
    m_ui.DataGrid1->setCurrentIndex(m_inbox->index(row, 1));
    m_ui.DataGrid1->selectionModel()->select(m_inbox->index(row, 1),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The boxes below describe this row: it stays in sight (laid out first, so
    // the scroll range knows the rows that came in).
    m_ui.DataGrid1->doItemsLayout();
    m_ui.DataGrid1->scrollTo(m_inbox->index(row, 1));
    showRow(row);
}

void frmInteractiveSMS::onExcel()
{
    // Checks only the rows the grid shows; the export count below is read separately.
    if (m_inbox->rowCount() == 0) {
        m_ctx.prompt->message(QStringLiteral("Gelen Hiç Mesaj Yok Çekmelisiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    if (m_ctx.prompt->message(QStringLiteral("Mesaj Raporlarını Excele Kopyalamak İstediğinizden Eminmisiniz"), Uyari,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString path = GetExcelFileToSave(*m_ctx.prompt);
    if (path.isEmpty())
        return;
    // Every row, read for the export as it is written (the list itself holds
    // only what it showed), on a thread of its own with the wait box.
    QString why;
    const auto count = ReadForExport(&InboxModel::exportCount, &why);
    // An empty optional means the count could not be read, and `why` holds the reason.
    if (!count) {
        m_ctx.prompt->message(why, Uyari, Prompt::Icon::Critical);
        return;
    }
    // Rows can be gone by now even though the grid still listed some.
    if (*count == 0) {
        m_ctx.prompt->message(QStringLiteral("Aktarılacak Hiç Kayıt Yok"), Uyari, Prompt::Icon::Information);
        return;
    }
    // The wait box lives until the export returns and the object leaves scope.
    ExportWait wait(*m_ctx.state, this, true);
    ExportToExcelAndShow(InboxModel::exportRows(), path, InboxModel::exportHeadings(), *m_ctx.prompt,
                         *m_ctx.shell, wait.waitBox());
}

void frmInteractiveSMS::onSorgula()
{
    // The window lives on this stack frame and is destroyed when the modal run returns.
    frmInteractiveGraf window(m_ctx, this);
    runModal(m_runner, window);
}

void frmInteractiveSMS::onLink()
{
    PageNavigator *navigator = m_ctx.navigator;
    PageStates *pages = m_ctx.pages;
    if (!navigator || !pages)
        return;
    // Set before AttachForm so the settings page finds the tab index when it loads.
    pages->frmAyarlar.SSTab1 = 1; // the settings page opens on "İnteraktif Ayarları"
    // The detach removes this page; only the locals navigator and pages are used afterwards.
    navigator->DetachForm();
    navigator->AttachForm(QStringLiteral("frmAyarlar"));
}

// ---- Reply settings ---------------------------------------------------------------

bool frmInteractiveSMS::Ayarla()
{
    const auto mode = ReplyRulesStore(Db::DbConnection()).mode();
    // An empty optional means the read failed.
    if (!mode)
        return false;
    // A type outside 0 to 2 leaves the radio buttons as they were.
    if (mode->type == 0)
        m_ui.Option1->setChecked(true);
    else if (mode->type == 1)
        m_ui.Option2->setChecked(true);
    else if (mode->type == 2)
        m_ui.Option3->setChecked(true);
    m_ui.Text2->setText(mode->type1Msg);
    return true;
}

void frmInteractiveSMS::ComboDoldur()
{
    m_ui.Combo1->clear();
    if (!Db::OpenDatabase())
        return;
    m_ui.Combo1->addItems(PlaceholderFields::menuCaptions(Db::DbConnection()));
    // Index 0 when any caption exists, otherwise -1 for an empty combo.
    m_ui.Combo1->setCurrentIndex(m_ui.Combo1->count() > 0 ? 0 : -1);
}

void frmInteractiveSMS::Parametre()
{
    // Cleared before the open check, so a failed read shows no stale keywords.
    m_ui.List1->clear();
    if (!Db::OpenDatabase())
        return;
    const auto keywords = ReplyRulesStore(Db::DbConnection()).keywords();
    if (!keywords || keywords->isEmpty())
        return;
    {
        // Blocks the list's signals while it is refilled.
        const QSignalBlocker quiet(m_ui.List1);
        m_ui.List1->addItems(*keywords);
    }
    // setCurrentRow does not emit itemClicked, so ListSel is called explicitly to show the first
    // rule.
    m_ui.List1->setCurrentRow(0);
    ListSel();
}

void frmInteractiveSMS::showRule(const QString &keyword)
{
    const auto r = ReplyRulesStore(Db::DbConnection()).rule(keyword);
    if (!r)
        return;
    // onDegistir saves under this keyword, not under whatever row is current at save time.
    m_listTag = r->parametre;
    (r->byValue ? m_ui.Option5 : m_ui.Option4)->setChecked(true);
    const int at = m_ui.Combo1->findText(r->field, Qt::MatchExactly);
    if (at >= 0) // an unknown or empty field keeps the entry shown before
        m_ui.Combo1->setCurrentIndex(at);
    m_ui.Text5->setText(r->returnmsg);
    m_ui.Check1->setChecked(r->replyWhenMissing);
    m_ui.Text4->setText(r->missingMsg);
}

void frmInteractiveSMS::ListSel()
{
    const QListWidgetItem *item = m_ui.List1->currentItem();
    if (item && Db::OpenDatabase())
        showRule(item->text());
}

void frmInteractiveSMS::onTumAyarlariKaydet()
{
    // Option3 wins over Option2; with neither checked, 0 is saved, the same mapping Ayarla reads.
    const int type = m_ui.Option3->isChecked() ? 2 : m_ui.Option2->isChecked() ? 1 : 0;
    const QString type1Msg = m_ui.Text2->text();
    // write returns only after the change ran, so capturing these locals by reference stays valid.
    if (!write([&](const QSqlDatabase &db, QString *error) { return ReplyRulesStore(db).saveMode(type, type1Msg, error); }))
        return;
    m_ctx.prompt->message(QStringLiteral("İşlem Başarı İle Kaydedildi"), Uyari, Prompt::Icon::Information);
}

void frmInteractiveSMS::onYeni()
{
    // Cleared first: the dialog writes its answer into this field by reference, and an empty value
    // means cancelled.
    pblcParamatre.clear();
    {
        // Scoped so the dialog is gone before the database write.
        frmInteractiveSMSprm dialog(*m_ctx.prompt, pblcParamatre, this);
        runModal(m_runner, dialog);
    }
    if (pblcParamatre.isEmpty())
        return;
    const QString keyword = pblcParamatre;
    // Stays Failed unless the lambda runs.
    auto result = ReplyRulesStore::AddResult::Failed;
    if (!write([&keyword, &result](const QSqlDatabase &db, QString *error) {
            result = ReplyRulesStore(db).add(keyword, error);
            return result != ReplyRulesStore::AddResult::Failed;
        }))
        return;
    // For Exists the list is not reread; for Added, Parametre reloads it before the keyword is
    // looked up.
    if (result == ReplyRulesStore::AddResult::Exists)
        m_ctx.prompt->message(QStringLiteral("Bu Alan İçin Tanımlama Daha Önce Yapılmış"), Uyari, Prompt::Icon::Information);
    else
        Parametre();
    // The walk compares exactly: "NOPRM" does not select "noprm".
    for (int i = 0; i < m_ui.List1->count(); ++i) {
        if (m_ui.List1->item(i)->text() == pblcParamatre) {
            m_ui.List1->setCurrentRow(i);
            ListSel();
            break;
        }
    }
}

void frmInteractiveSMS::onSil()
{
    if (m_ctx.prompt->message(QStringLiteral("Parametre Silmek İstediğinizden Eminmisiniz"), Uyari,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QListWidgetItem *item = m_ui.List1->currentItem();
    if (!item)
        return;
    // Matched exactly, in lower case.
    if (item->text() == QLatin1String("noprm")) {
        m_ctx.prompt->message(QStringLiteral("noprm Parametresi Sistem Tarafından Kullanılan İlk Parametredir. Silinmesi Yasaktır"),
                              Uyari, Prompt::Icon::Information);
        return;
    }
    const QString keyword = item->text();
    if (!write([&](const QSqlDatabase &db, QString *error) { return ReplyRulesStore(db).remove(keyword, error); }))
        return;
    Parametre();
}

void frmInteractiveSMS::setEditing(bool editing)
{
    // While editing, the list and the add, delete and save-all buttons are disabled, so m_listTag
    // cannot change under the edit.
    m_ui.List1->setEnabled(!editing);
    m_ui.TavXpButton3->setEnabled(!editing);
    m_ui.TavXpButton4->setEnabled(!editing);
    m_ui.TavXpButton7->setEnabled(!editing);
    for (QWidget *w : {static_cast<QWidget *>(m_ui.Option4), static_cast<QWidget *>(m_ui.Option5),
                       static_cast<QWidget *>(m_ui.Combo1), static_cast<QWidget *>(m_ui.Text5),
                       static_cast<QWidget *>(m_ui.Check1), static_cast<QWidget *>(m_ui.Text4),
                       static_cast<QWidget *>(m_ui.TavXpButton5)})
        w->setEnabled(editing);
    // The caption is the only record of the state, and onDegistir reads it.
    m_ui.TavXpButton6->setCaption(editing ? Kaydet : Degistir);
}

void frmInteractiveSMS::onDegistir()
{
    // The first click only unlocks the panel; the second click saves.
    if (m_ui.TavXpButton6->Caption() == Degistir) {
        setEditing(true);
        m_ui.Text5->setFocus();
        return;
    }
    ReplyRule r;
    r.byValue = !m_ui.Option4->isChecked();
    r.field = m_ui.Combo1->currentText();
    r.returnmsg = m_ui.Text5->text();
    r.replyWhenMissing = m_ui.Check1->isChecked();
    r.missingMsg = m_ui.Text4->text();
    const QString keyword = m_listTag;
    // A negative count is failure; zero rows updated still leaves editing.
    if (!write([&](const QSqlDatabase &db, QString *error) { return ReplyRulesStore(db).update(keyword, r, error) >= 0; }))
        return; // stays in editing with what was typed
    setEditing(false);
}

void frmInteractiveSMS::onVazgec()
{
    // The shared placeholder menu is closed before the page is replaced.
    frmPop::closeMenu();
    PageNavigator *navigator = m_ctx.navigator;
    if (!navigator)
        return;
    navigator->DetachForm();
    // Reattaching the same page reloads it from the database and discards what was typed.
    navigator->AttachForm(QStringLiteral("frmInteractiveSMS"));
}

void frmInteractiveSMS::onYardim()
{
    PageNavigator *navigator = m_ctx.navigator;
    PageStates *pages = m_ctx.pages;
    if (!navigator || !pages)
        return;
    // Without a provider the URL starts empty, giving just the page path.
    QString url = m_ctx.provider ? m_ctx.provider->makerHelpUrl.toString() : QString();
    // Trailing slashes are dropped so joining never doubles one: "host/" becomes "host", then
    // "host/int_geridonus.asp".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    // Copied before the detach: this page is gone once it returns.
    navigator->DetachForm();
    pages->frmBrowser.StrUrl = url + QStringLiteral("/int_geridonus.asp");
    navigator->AttachForm(QStringLiteral("frmBrowser"));
}
