/*
 * Lists the contacts not yet in one group and adds the chosen ones, or every one listed, to it.
 * The constructor builds a ContactListModel over TelDef whose base condition leaves out current
 * members of m_group, reads it and loads the criteria panel. filtrele and filtreKaldir query it
 * again with or without the panel's conditions. Both add commands hand a ContactSet to addToGroup,
 * which disables the buttons, runs GroupStore::addMembers through PageWrite and accepts the dialog
 * once written.
 */
#include "phonebook/frmgrupkisiekle.h"
#include "ui_frmgrupkisiekle.h"

#include "core/db/database.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "phonebook/groupstore.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/gridcolumns.h"
#include "ui/pagewrite.h"
#include "ui/readfailure.h"

#include <QHeaderView>

namespace {
const QString warn = QStringLiteral("Uyarı");
const QString failureText = QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
} // namespace

frmGrupKisiEkle::frmGrupKisiEkle(AppContext &ctx, qint64 Grupid, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx),
      m_ui(std::make_unique<Ui::frmGrupKisiEkle>()), m_group(Grupid)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    m_ui->Criteria->setCustomColumns(2);
    m_list = new ContactListModel(
        QStringLiteral("SELECT TelDef.id, GsmNo, Ad, Soyad, Adres, Sehir, Telefon, Fax, EMail, DGun, EvYil, cf01, cf02, "
                       "cf03, cf04, cf05, cf06, cf07, cf08, cf09, cf10 FROM TelDef"),
        QStringLiteral("TelDef.id"), QStringLiteral("TelDef"), QStringLiteral("id"), this);
    // Grupid binds to the ? of the NOT EXISTS, so each query of the list, filtered or not, leaves
    // out the group's current members.
    m_list->setBaseCondition(
        QStringLiteral("NOT EXISTS (SELECT 1 FROM KisiGrup WHERE KisiGrup.kisiid = TelDef.id AND KisiGrup.grupid = ?)"),
        {Grupid});
    m_ui->DataGrid1->setModel(m_list);
    m_ui->DataGrid1->verticalHeader()->setDefaultSectionSize(18);

    connect(m_ui->TavXpButton3, &TavXpButton::Click, this, &frmGrupKisiEkle::filtrele);
    connect(m_ui->TavXpButton4, &TavXpButton::Click, this, &frmGrupKisiEkle::filtreKaldir);
    connect(m_ui->TavXpButton7, &TavXpButton::Click, this, &frmGrupKisiEkle::sectiklerimiAktar);
    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, &frmGrupKisiEkle::tumunuAktar);
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &frmGrupKisiEkle::vazgec);

    QString error;
    // The list is read only once the database opened; `error` keeps the first failure.
    const bool loaded = Db::OpenDatabase(&error) && m_list->reload(&error);
    if (loaded) {
        GridAyar();
        // Today comes from the context's clock when one is set, else from the system date.
        const QDate today = m_ctx.clock ? m_ctx.clock->now().date() : QDate::currentDate();
        m_ui->Criteria->load(*m_ctx.prompt, Db::DbConnection(), today);
    } else {
        m_ctx.prompt->message(withDatabaseText(failureText, error), warn, Prompt::Icon::Critical);
    }
}

frmGrupKisiEkle::~frmGrupKisiEkle() = default;

void frmGrupKisiEkle::GridAyar()
{
    QTableView *grid = m_ui->DataGrid1;
    // Column 0 is TelDef.id, kept for choosing rows but hidden; 1 to 10 are GsmNo to EvYil and 11
    // onward cf01 to cf10, all hidden.
    grid->setColumnHidden(0, true);
    GridColumns::setNumberColumnWidth(grid, 1, 80); // 1200 twips
    grid->setColumnWidth(2, 103); // 1550 twips
    grid->setColumnWidth(3, 103);
    for (int c = 11; c < m_list->columnCount(); ++c)
        grid->setColumnHidden(c, true);
}

void frmGrupKisiEkle::filtrele()
{
    m_list->clearFilterAndRequery(); // members added meanwhile drop out
    const ContactCriteria::Result r = m_ui->Criteria->FiltreOlustur(*m_ctx.prompt, Db::DbConnection());
    // A refusal returns with the list left unfiltered and no box from here.
    if (r.kind == ContactCriteria::Result::Kind::Refused)
        return;
    // Any other result, or conditions the list cannot apply, drops back to the unfiltered list
    // before the box, so no half-applied filter is shown.
    if (r.kind != ContactCriteria::Result::Kind::Ok || !m_list->applyConditions(r.conditions, nullptr)) {
        m_list->clearFilterAndRequery();
        m_ctx.prompt->message(QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz"), warn, Prompt::Icon::Critical);
        return;
    }
    GridAyar();
}

void frmGrupKisiEkle::filtreKaldir()
{
    m_list->clearFilterAndRequery();
    GridAyar();
}

void frmGrupKisiEkle::setRunning(bool running)
{
    // The add and filter buttons are off while the write runs; "Vazgeç" (TavXpButton2) stays
    // usable.
    for (QWidget *b : {static_cast<QWidget *>(m_ui->TavXpButton1), static_cast<QWidget *>(m_ui->TavXpButton3),
                       static_cast<QWidget *>(m_ui->TavXpButton4), static_cast<QWidget *>(m_ui->TavXpButton7)})
        b->setEnabled(!running);
}

void frmGrupKisiEkle::tumunuAktar()
{
    // Every row the list shows: its own statement (the non-members under the
    // filter in force), nothing read into memory.
    ContactSet all = m_list->wholeList();
    if (all.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Gruba aktarılacak kayıt bulunamadı."), warn, Prompt::Icon::Critical);
        return;
    }
    // A set with rows but no statement cannot be handed to the store and counts as a failure.
    if (all.idSql.isEmpty()) {
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
        return;
    }
    addToGroup(all);
}

void frmGrupKisiEkle::addToGroup(const ContactSet &contacts)
{
    // One statement, off the GUI thread: a contact that became a member
    // meanwhile gets no second membership. A busy file has been said and the
    // dialog stays, filter and list as they were, for the user to try again.
    const qint64 group = m_group;
    // The group id is copied into the lambda; `contacts` is captured by reference, as run returns
    // before addToGroup does.
    setRunning(true);
    const PageWrite::Result result = PageWrite::run(
        *m_ctx.prompt,
        [group, &contacts](const QSqlDatabase &db, QString *error) { return GroupStore(db).addMembers(group, contacts, error); },
        warn);
    // The buttons come back whatever the outcome, before any box is shown.
    setRunning(false);
    if (result.outcome == PageWrite::Outcome::Failed)
        m_ctx.prompt->message(result.failureText(failureText), warn, Prompt::Icon::Critical);
    // Only a written result closes the dialog; otherwise it stays for another try.
    if (result.written())
        accept();
}

void frmGrupKisiEkle::sectiklerimiAktar()
{
    // An empty list returns without a message, unlike tumunuAktar.
    if (m_list->rowCount() == 0)
        return;
    // Every row marked is the list's own statement (the non-members under the
    // filter in force); some rows are their ids. A contact that became a
    // member meanwhile gets no second membership.
    const ContactSet chosen = m_list->chosenRows(m_ui->DataGrid1->selectionModel()->selection());
    if (chosen.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Kayıt seçmediniz!"), warn, Prompt::Icon::Information);
        return;
    }
    addToGroup(chosen);
}

void frmGrupKisiEkle::vazgec()
{
    // Closes with nothing written.
    reject();
}
