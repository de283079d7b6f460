#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "phonebook/contactstore.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "phonebook/groupstore.h"
#include "phonebook/phonebookexport.h"
#include "core/appstate.h"
#include "core/platform/shell.h"
#include "core/sheets/spreadsheetexport.h"
#include "ui/readfailure.h"
#include "ui/folderpicker.h"
#include "ui/waitbox.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/elidedtext.h"
#include "ui/namefilter.h"
#include "ui/picturecache.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QImageReader>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString advancedCaption = QStringLiteral("Gelişmiş Arama");
const QString allCaption = QStringLiteral("Tüm Kayıtlar");
const QString warn = QStringLiteral("Uyarı");
const QString failureText = QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");

// The members of one group: the 20 contact columns, then the contact's id (hidden).
const QString memberSelect = QStringLiteral(
    "SELECT TelDef.GsmNo, TelDef.Ad, TelDef.Soyad, TelDef.Adres, TelDef.Sehir, TelDef.Telefon, TelDef.Fax, "
    "TelDef.EMail, TelDef.DGun, TelDef.EvYil, TelDef.cf01, TelDef.cf02, TelDef.cf03, TelDef.cf04, TelDef.cf05, "
    "TelDef.cf06, TelDef.cf07, TelDef.cf08, TelDef.cf09, TelDef.cf10, TelDef.id "
    "FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid");
} // namespace

// The page reading its lists in one step (load, the reload after a change):
// a failure of any of them is said once, when the outermost step ends.
class frmTelDef::ReadingLists
{
public:
    explicit ReadingLists(frmTelDef &page) : m_page(page), m_outer(!page.m_readingLists)
    {
        m_page.m_readingLists = true;
    }
    ~ReadingLists()
    {
        if (!m_outer)
            return;
        m_page.m_readingLists = false;
        if (!m_page.m_unsaidFailure.isEmpty())
            m_page.readFailed(std::exchange(m_page.m_unsaidFailure, QString()));
    }
    ReadingLists(const ReadingLists &) = delete;
    ReadingLists &operator=(const ReadingLists &) = delete;

private:
    frmTelDef &m_page;
    bool m_outer;
};

frmTelDef::frmTelDef(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmTelDef"), QSize(592, 516), parent), m_ctx(ctx), m_ui(std::make_unique<Ui::frmTelDef>())
{
    m_ui->setupUi(this);

    m_contacts = new ContactListModel(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"), {},
                                      QStringLiteral("id"), this);
    // Every keystroke of the live filter narrows the names held in memory; the
    // list is read from the database again after each change of the data.
    m_contacts->keepNamesInMemory(true);
    m_groups = new RecordSetModel(this);
    m_members = new ContactListModel(memberSelect, QStringLiteral("TelDef.Ad COLLATE TR, TelDef.id"),
                                     QStringLiteral("TelDef"), QStringLiteral("id"), this);
    m_ui->DataGrid1->setModel(m_contacts);
    m_ui->DataGrid2->setModel(m_groups);
    m_ui->DataGrid3->setModel(m_members);
    for (QTableView *grid : {m_ui->DataGrid1, m_ui->DataGrid2, m_ui->DataGrid3}) {
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->horizontalHeader()->setSectionsClickable(true);
    }

    // Every read of the contact list (filter, search, sort, reload) lays the grid
    // out again and makes its first contact current.
    connect(m_contacts, &QAbstractItemModel::modelReset, this, [this] {
        // A keystroke of the live filter must stay quick: the header's counts
        // wait for the next explicit refresh.
        QScopedValueRollback quiet(m_quietCounts, true);
        grid1ayar();
        if (m_contacts->rowCount() > 0)
            setCurrentContactRow(0);
        else
            AlanYerlestir();
    });
    connect(m_ui->DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { AlanYerlestir(); });
    connect(m_ui->DataGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortList(m_contacts, column); });
    connect(m_ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &frmTelDef::editByDoubleClick);
    auto *nameFilter = new NameFilter(m_ui->Text1, m_ui->Check1, m_ui->Text2, m_ui->Check2, m_contacts, this);
    connect(nameFilter, &NameFilter::failed, this, &frmTelDef::readFailed);
    connect(nameFilter, &NameFilter::applied, this, [this](bool filtered) {
        m_ui->TavXpButton5->setCaption(filtered ? allCaption : advancedCaption);
        grid1ayar();
    });
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, &frmTelDef::closeSearch);

    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, &frmTelDef::addContact);
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &frmTelDef::editContact);
    connect(m_ui->TavXpButton3, &TavXpButton::Click, this, &frmTelDef::deleteContact);
    connect(m_ui->TavXpButton4, &TavXpButton::Click, this, &frmTelDef::deleteAllContacts);
    connect(m_ui->TavXpButton5, &TavXpButton::Click, this, &frmTelDef::advancedSearch);
    connect(m_ui->TavXpButton6, &TavXpButton::Click, this, &frmTelDef::importData);
    connect(m_ui->TavXpButton16, &TavXpButton::Click, this, &frmTelDef::sendSms);
    connect(m_ui->TavXpButton15, &TavXpButton::Click, this, &frmTelDef::smsReport);

    connect(m_ui->TavXpButton8, &TavXpButton::Click, this, &frmTelDef::newGroup);
    connect(m_ui->TavXpButton9, &TavXpButton::Click, this, &frmTelDef::deleteGroup);
    connect(m_ui->TavXpButton13, &TavXpButton::Click, this, &frmTelDef::renameGroup);
    connect(m_ui->TavXpButton20, &TavXpButton::Click, this, &frmTelDef::deleteAllGroups);
    connect(m_ui->TavXpButton10, &TavXpButton::Click, this, &frmTelDef::addMembers);
    connect(m_ui->TavXpButton11, &TavXpButton::Click, this, &frmTelDef::removeMembers);
    connect(m_ui->TavXpButton14, &TavXpButton::Click, this, &frmTelDef::removeAllMembers);
    connect(m_ui->TavXpButton19, &TavXpButton::Click, this, &frmTelDef::searchInGroup);
    connect(m_ui->TavXpButton7, &TavXpButton::Click, this, &frmTelDef::exportContacts);
    connect(m_ui->TavXpButton12, &TavXpButton::Click, this, &frmTelDef::exportMembers);
    connect(m_ui->TavXpButton18, &TavXpButton::Click, this, &frmTelDef::exportEveryGroup);
    connect(m_ui->DataGrid3->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortList(m_members, column); });
    // Every read of the member list keeps its layout (widths, the hidden id).
    connect(m_members, &QAbstractItemModel::modelReset, this, [this] {
        frmSorgu::memberGridLayout(m_ui->DataGrid3);
        m_ui->DataGrid3->setColumnHidden(m_members->record().indexOf(QStringLiteral("id")), true);
    });

    connect(m_groups, &QAbstractItemModel::modelReset, this, [this] {
        if (m_groups->rowCount() > 0)
            m_ui->DataGrid2->setCurrentIndex(m_groups->index(0, 1));
    });
    // Another group chosen by hand; a read of the page's own reports its failure itself.
    connect(m_ui->DataGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        QString error;
        if (!Grid2Ayar(&error) && !m_readingLists)
            readFailed(error);
    });
}

frmTelDef::~frmTelDef() = default;

void frmTelDef::load()
{
    // The first failure stops the load with its box; the page keeps what was read.
    ReadingLists reading(*this);
    QString error;
    if (!KisiGetir(&error)) {
        readFailed(error);
        return;
    }
    grid1ayar();
    AlanYerlestir(); // says its own failure, which does not end the load
    if (!GrupGetir(&error) || !Grid2Ayar(&error)) {
        readFailed(error);
        return;
    }
    KayitSayGoster();
}

void frmTelDef::readFailed(const QString &error)
{
    // One step, one box: while the page reads its lists, the first failure is
    // kept and said once the reading is over (see ReadingLists).
    if (m_readingLists) {
        if (m_unsaidFailure.isEmpty())
            m_unsaidFailure = error.isEmpty() ? QStringLiteral("?") : error;
        return;
    }
    m_ctx.prompt->message(unreadableListText(error), warn, Prompt::Icon::Critical);
}

void frmTelDef::sortList(ContactListModel *list, int column)
{
    QString error;
    if (!list->sortByColumn(column, &error) && !error.isEmpty())
        readFailed(error);
}

QAbstractItemModel *frmTelDef::groups() const
{
    return m_groups;
}

void frmTelDef::unload()
{
    closeSearch();
}

void frmTelDef::closeSearch()
{
    if (m_ctx.search)
        m_ctx.search->close();
}

QString frmTelDef::pictureFolder() const
{
    return QDir(m_ctx.dataFolder).filePath(QStringLiteral("pictures"));
}

bool frmTelDef::KisiGetir(QString *error)
{
    Db::OpenDatabase();
    return m_contacts->reload(error);
}

bool frmTelDef::GrupGetir(QString *error)
{
    Db::OpenDatabase();
    // Read whole into memory: no statement stays open behind the list.
    QSqlDatabase db = Db::listConnection(error);
    auto rows = db.isOpen() ? Sql::recordSet(db, QStringLiteral("SELECT * FROM Grup ORDER BY Grup COLLATE TR, id"), {},
                                             error)
                            : std::nullopt;
    m_groupRows = rows ? std::move(*rows) : RecordSet();
    m_groups->setRecordSet(&m_groupRows);
    return rows.has_value();
}

void frmTelDef::grid1ayar()
{
    frmSorgu::grid1ayar(m_ui->DataGrid1);
}

int frmTelDef::currentContactRow() const
{
    const QModelIndex i = m_ui->DataGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void frmTelDef::setCurrentContactRow(int row)
{
    m_ui->DataGrid1->setCurrentIndex(m_contacts->index(row, 1));
}

qint64 frmTelDef::currentContactId() const
{
    const int row = currentContactRow();
    return row < 0 ? -1 : m_contacts->idAt(row);
}

void frmTelDef::AlanYerlestir()
{
    QString error;
    // A connection that cannot be had keeps its reason; the store would put
    // the empty connection's driver text in its place.
    QSqlDatabase db = Db::listConnection(&error);
    const auto fields = db.isOpen() ? CustomFieldStore(db).load(nullptr, &error) : std::nullopt;
    QLabel *captions[] = {m_ui->Label23, m_ui->Label24, m_ui->Label25, m_ui->Label26, m_ui->Label27,
                          m_ui->Label28, m_ui->Label29, m_ui->Label30, m_ui->Label31, m_ui->Label32};
    QLabel *values[] = {m_ui->Label33, m_ui->Label34, m_ui->Label35, m_ui->Label36, m_ui->Label37,
                        m_ui->Label38, m_ui->Label39, m_ui->Label40, m_ui->Label41, m_ui->Label42};
    QLabel *fixed[] = {m_ui->Label13, m_ui->Label14, m_ui->Label15, m_ui->Label16, m_ui->Label17,
                       m_ui->Label18, m_ui->Label19, m_ui->Label22, m_ui->Label20, m_ui->Label21};
    if (!fields) {
        // Captions and values of an earlier fill would pass for this contact's.
        for (QLabel *l : captions)
            l->clear();
        for (QLabel *l : values)
            ElidedText::set(l, QString());
        for (QLabel *l : fixed)
            ElidedText::set(l, QString());
        m_ui->Image1->clear();
        readFailed(error);
        return;
    }
    for (int k = 0; k < 10; ++k)
        captions[k]->setText(fields->at(k).caption + QStringLiteral(" :"));

    const char *columns[] = {"GsmNo", "Ad", "Soyad", "Sehir", "Telefon", "Fax", "EMail", "Adres", "DGun", "EvYil"};
    const int row = currentContactRow();
    QString picture;
    if (row < 0) {
        for (QLabel *l : fixed)
            ElidedText::set(l, QString());
        for (QLabel *l : values)
            ElidedText::set(l, QString());
    } else {
        for (int i = 0; i < 10; ++i) {
            const QString v = NullToEmpty(m_contacts->value(row, QString::fromLatin1(columns[i])));
            ElidedText::set(fixed[i], i >= 8 ? TarihAyraci(v) : v);
        }
        picture = NullToEmpty(m_contacts->value(row, QStringLiteral("resim")));
        for (int k = 0; k < 10; ++k) {
            const QString v = NullToEmpty(m_contacts->value(row, CustomFieldStore::columnName(k + 1)));
            ElidedText::set(values[k], fields->at(k).isDate() ? TarihAyraci(v) : v);
        }
    }
    // A picture file that is gone or unreadable shows the placeholder: the
    // panel never stops half-filled over a picture.
    PictureCache::show(m_ui->Image1, picture, QDir(pictureFolder()).filePath(QStringLiteral("nopicture.jpg")));
    if (!m_quietCounts)
        KayitSayGoster();
}

void frmTelDef::KayitSayGoster()
{
    const int contacts = m_contacts->countInSql();
    const auto groups = Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM Grup"));
    const QString c = contacts < 0 ? QString() : QString::number(contacts);
    const QString g = groups ? groups->toString() : QString();
    m_ui->zib_label1->setBtnText(QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam ") + c
                                 + QStringLiteral(" Kişi , ") + g + QStringLiteral(" Grup)"));
}

bool frmTelDef::Grid2Ayar(QString *error)
{
    m_ui->DataGrid2->setColumnHidden(0, true);
    m_ui->DataGrid2->setColumnWidth(1, 123); // 1850 twips
    const qint64 group = std::max<qint64>(0, currentGroupId());
    Db::OpenDatabase();
    m_members->setBaseCondition(QStringLiteral("KisiGrup.grupid = ?"), {group});
    const bool read = m_members->reload(error);
    m_ui->Text12->setText(currentGroupValue(1).toString());
    // A count that cannot be read shows nothing rather than a number.
    const int count = read ? m_members->countInSql(error) : -1;
    m_ui->Text11->setText(count < 0 ? QString() : QString::number(count));
    frmSorgu::memberGridLayout(m_ui->DataGrid3);
    m_ui->DataGrid3->setColumnHidden(m_members->record().indexOf(QStringLiteral("id")), true);
    KayitSayGoster();
    return read && count >= 0;
}

void frmTelDef::reloadAfterChange(qint64 currentId)
{
    ReadingLists reading(*this);
    Db::CloseDatabase();
    Db::OpenDatabase();
    // Every list is read, also after one failed: none keeps rows from before.
    QString error;
    bool read = m_contacts->reload(&error); // drops filter and sort: the list shows every contact
    read = GrupGetir(read ? &error : nullptr) && read;
    grid1ayar();
    if (currentId >= 0) {
        const int row = m_contacts->rowOfId(currentId);
        if (row >= 0)
            setCurrentContactRow(row);
    }
    AlanYerlestir();
    read = Grid2Ayar(read ? &error : nullptr) && read;
    if (!read)
        readFailed(error);
}

void frmTelDef::reloadGroups()
{
    ReadingLists reading(*this);
    Db::CloseDatabase();
    Db::OpenDatabase();
    QString error;
    bool read = GrupGetir(&error); // the first group in name order is selected
    read = Grid2Ayar(read ? &error : nullptr) && read;
    if (!read)
        readFailed(error);
}

frmTelDef::EditorEnd frmTelDef::runEditor(qint64 id, bool minimise)
{
    closeSearch();
    // The editor reads its contact and lists first; one that cannot is not
    // shown (it has said why, or its contact is gone): nothing was changed.
    frmTelDefKisi editor(m_ctx, id, this);
    switch (editor.opened()) {
    case frmTelDefKisi::Opened::Gone: return EditorEnd::Gone;
    case frmTelDefKisi::Opened::Unreadable: return EditorEnd::Unreadable;
    case frmTelDefKisi::Opened::Ready: break;
    }
    QWidget *main = window();
    if (minimise)
        main->showMinimized();
    else
        main->hide();
    editor.exec();
    if (minimise)
        main->showNormal();
    else
        main->show();
    return EditorEnd::Closed;
}

void frmTelDef::contactGone()
{
    reloadAfterChange();
    m_ctx.prompt->message(QStringLiteral("Kişi silinmiş; liste yenilendi."), warn, Prompt::Icon::Information);
}

void frmTelDef::addContact()
{
    if (runEditor(0, false) == EditorEnd::Closed)
        reloadAfterChange();
}

void frmTelDef::editContact()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    switch (runEditor(id, false)) {
    case EditorEnd::Gone: contactGone(); return;
    case EditorEnd::Unreadable: return;
    case EditorEnd::Closed: break;
    }
    // Back on the contact that was edited, found by its id (its place in the
    // list may have moved with its name).
    reloadAfterChange(id);
}

void frmTelDef::editByDoubleClick()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    switch (runEditor(id, true)) {
    case EditorEnd::Gone: contactGone(); return;
    case EditorEnd::Unreadable: return;
    case EditorEnd::Closed: break;
    }
    reloadAfterChange();
}

void frmTelDef::deleteContact()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Silmek İstediğinizden Eminmisiniz"), warn, Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    Db::OpenDatabase();
    if (!ContactStore(Db::DbConnection()).remove(id))
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
    reloadAfterChange();
}

void frmTelDef::deleteAllContacts()
{
    if (currentContactId() < 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Tümünü Silmek istediğinizden Eminmisiniz"), warn, Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    Db::OpenDatabase();
    if (!ContactStore(Db::DbConnection()).removeAll())
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
    reloadAfterChange();
}

void frmTelDef::importData()
{
    closeSearch();
    if (m_ctx.openImportWizard)
        m_ctx.openImportWizard(this);
    reloadAfterChange();
}

void frmTelDef::advancedSearch()
{
    const QString caption = m_ui->TavXpButton5->Caption();
    if (caption != advancedCaption && caption != allCaption)
        return;
    m_ui->Text1->clear();
    m_ui->Text2->clear();
    m_ui->Check1->setChecked(false);
    m_ui->Check2->setChecked(false);
    if (caption == advancedCaption) {
        closeSearch();
        if (!m_ctx.search)
            return;
        SearchBinding b;
        b.frmGelen = this;
        b.frmName = QStringLiteral("frmTelDef");
        b.rsGelen = m_contacts;
        b.grdGelen = m_ui->DataGrid1;
        b.onSearched = [this] { m_ui->TavXpButton5->setCaption(allCaption); };
        m_ctx.search->show(b, true);
        return;
    }
    load(); // the same steps as the page's load
    m_ui->TavXpButton5->setCaption(advancedCaption);
}

void frmTelDef::sendSms()
{
    closeSearch();
    // From an empty list no number is handed on, not even the one left from before.
    const int row = currentContactRow();
    m_ctx.pages->frmSMSSend.prmgsmno = row < 0 ? QString() : NullToEmpty(m_contacts->value(row, QStringLiteral("GsmNo")));
    if (m_ctx.navigator)
        m_ctx.navigator->AttachForm(QStringLiteral("frmSMSSend")); // closes this page: nothing after it
}

void frmTelDef::smsReport()
{
    closeSearch();
    const int row = currentContactRow();
    m_ctx.pages->frmSMSReport.prm1gsmno =
        row < 0 ? QString() : NullToEmpty(m_contacts->value(row, QStringLiteral("GsmNo")));
    if (m_ctx.navigator)
        m_ctx.navigator->AttachForm(QStringLiteral("frmSMSReport"));
}

QVariant frmTelDef::currentGroupValue(int column) const
{
    const QModelIndex current = m_ui->DataGrid2->currentIndex();
    if (!current.isValid() || current.row() >= m_groupRows.recordCount())
        return {};
    return m_groupRows.value(m_groups->recordRow(current.row()), column);
}

qint64 frmTelDef::currentGroupId() const
{
    const QVariant id = currentGroupValue(0);
    return id.isValid() ? id.toLongLong() : -1;
}

void frmTelDef::runGroupDialog(const QString &state, const QString &name, qint64 id)
{
    {
        frmYeniGrup dialog(m_ctx, this);
        dialog.SetGrupUpdInsState(state, name, id);
        dialog.exec();
    }
    reloadGroups();
}

void frmTelDef::newGroup()
{
    runGroupDialog(QStringLiteral("ins"), QString(), -1);
}

void frmTelDef::renameGroup()
{
    const qint64 id = currentGroupId();
    if (id < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı bir grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    runGroupDialog(QStringLiteral("upd"), currentGroupValue(1).toString(), id);
}

void frmTelDef::deleteGroup()
{
    const qint64 id = currentGroupId();
    if (id < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı bir grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    if (m_ctx.prompt->message(QStringLiteral("Seçili grubu silmek istediğinizden emin misiniz"), warn,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    Db::OpenDatabase();
    if (!GroupStore(Db::DbConnection()).remove(id)) {
        m_ctx.prompt->message(QStringLiteral("Bir hata oluştu lütfen tekrar deneyiniz"), warn, Prompt::Icon::Critical);
        return;
    }
    reloadGroups();
}

void frmTelDef::deleteAllGroups()
{
    if (m_ctx.prompt->message(QStringLiteral("Grupların tümünü silmek istiyor musunuz?"), QStringLiteral("Grupları sil"),
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    if (currentGroupId() < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    Db::OpenDatabase();
    if (!GroupStore(Db::DbConnection()).removeAll())
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
    reloadGroups();
}

void frmTelDef::reopenAndReloadMembers()
{
    Db::CloseDatabase();
    Db::OpenDatabase();
    QString error;
    if (!Grid2Ayar(&error))
        readFailed(error);
}

void frmTelDef::addMembers()
{
    const qint64 id = currentGroupId();
    if (id < 0)
        return;
    {
        frmGrupKisiEkle dialog(m_ctx, id, this);
        dialog.exec();
    }
    reopenAndReloadMembers(); // the same group stays selected
}

void frmTelDef::removeMembers()
{
    if (m_members->rowCount() == 0)
        return;
    const QModelIndexList rows = m_ui->DataGrid3->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Gruptan çıkartmak istediğiniz kayıt ya da kayıtları seçiniz"), warn,
                              Prompt::Icon::Information);
        return;
    }
    const QString question = rows.size() == 1
                                 ? QStringLiteral("Telefon Defteri Kaydını Gruptan Çıkartmak İstediğinizden Eminmisiniz?")
                                 : QStringLiteral("Telefon Defteri Kayıtlarını Gruptan Çıkartmak İstediğinizden Eminmisiniz?");
    if (m_ctx.prompt->message(question, warn, Prompt::Icon::Question, Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
        return;
    // By the contacts' ids, read before anything changes: a number two
    // contacts share cannot take the other one out of the group.
    QList<qint64> ids;
    for (const QModelIndex &i : rows)
        ids << m_members->idAt(i.row());
    Db::OpenDatabase();
    if (!GroupStore(Db::DbConnection()).removeMembers(currentGroupId(), ids))
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
    reopenAndReloadMembers();
}

void frmTelDef::removeAllMembers()
{
    if (m_members->rowCount() == 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Gruba Dahil Olan Kayıtların Tümünü Silmek İstediğinizden Eminmisiniz"), warn,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    Db::OpenDatabase();
    if (!GroupStore(Db::DbConnection()).removeAllMembers(currentGroupId()))
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
    reopenAndReloadMembers();
}

void frmTelDef::searchInGroup()
{
    const QString caption = m_ui->TavXpButton19->Caption();
    if (caption == QStringLiteral("Grup İçinde Ara")) {
        closeSearch();
        if (!m_ctx.search)
            return;
        SearchBinding b;
        b.frmGelen = this;
        b.frmName = QStringLiteral("frmTelDefGrup");
        b.rsGelen = m_members;
        b.grdGelen = m_ui->DataGrid3;
        b.onSearched = [this] { m_ui->TavXpButton19->setCaption(allCaption); };
        m_ctx.search->show(b, true);
    } else if (caption == allCaption) {
        QString error;
        if (!Grid2Ayar(&error))
            readFailed(error);
        m_ui->TavXpButton19->setCaption(QStringLiteral("Grup İçinde Ara"));
    }
}

namespace {
SpreadsheetExport::WaitBox waitBoxOf(AppState &state)
{
    SpreadsheetExport::WaitBox wait;
    wait.setStep = [](const QString &text) {
        if (frmBekle *box = frmBekle::shared())
            box->setStepText(text);
    };
    wait.close = [] { frmBekle::closeShared(); };
    wait.progressDone = &state.ProgressDone;
    wait.progressTotal = &state.ProgressTotal;
    return wait;
}

const QString longExport = QStringLiteral("\nBu İşlem Kayıtlarınızın Sayısına Göre 1 ile 30 dk Sürebilir.");
} // namespace

void frmTelDef::exportList(const QString &question, const std::function<std::optional<RecordSet>()> &rows,
                           const QString &emptyText)
{
    if (m_ctx.prompt->message(question + longExport, warn, Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString path = GetExcelFileToSave(*m_ctx.prompt);
    if (path.isEmpty())
        return;
    Db::OpenDatabase();
    auto records = rows();
    const auto heads = PhonebookExport::headings(Db::DbConnection());
    if (!records || !heads) {
        m_ctx.prompt->message(m_ctx.state->PendingErrorText, warn, Prompt::Icon::Critical);
        return;
    }
    if (records->recordCount() == 0) {
        m_ctx.prompt->message(emptyText, warn, Prompt::Icon::Information);
        return;
    }
    setEnabled(false);
    frmBekle::showShared(*m_ctx.state, true, this);
    QCoreApplication::processEvents();
    ExportToExcelAndShow(*records, path, *heads, *m_ctx.prompt, *m_ctx.shell, waitBoxOf(*m_ctx.state));
    setEnabled(true);
    frmBekle::closeShared(); // also when the export failed
}

void frmTelDef::exportContacts()
{
    if (m_contacts->rowCount() == 0)
        return;
    // Every contact, whatever the list shows.
    exportList(QStringLiteral("Tüm Kayıtları Excel'e Göndermek İstediğinizden Eminmisiniz"),
               [] { return PhonebookExport::allContacts(Db::DbConnection()); },
               QStringLiteral("Telefon Defterinizde Aktarılacak Hiç Kayıt Yok"));
}

void frmTelDef::exportMembers()
{
    if (m_members->rowCount() == 0)
        return;
    const qint64 group = currentGroupId();
    exportList(QStringLiteral("Gruba Bağlı Kayıtları Excel'e Göndermek İstediğinizden Eminmisiniz"),
               [group] { return PhonebookExport::groupMembers(Db::DbConnection(), group); },
               QStringLiteral("Grup İçinde Aktarılacak Hiç Kayıt Yok"));
}

void frmTelDef::exportEveryGroup()
{
    if (currentGroupId() < 0) {
        m_ctx.prompt->message(QStringLiteral("Tanımlı grup bulunamadı."), warn, Prompt::Icon::Information);
        return;
    }
    if (m_ctx.prompt->message(QStringLiteral("Tüm grup kayıtlarının excel dosyası şeklinde kaydedilmesini istediniz. "
                                             "Bu işlem bir kaç dakika sürebilir.\nDevam etmek istiyor musunuz?"),
                              QStringLiteral("Tüm Grup kayıtlarını Excel'e aktar"), Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // No folder chosen writes nothing (not even into a folder chosen before).
    frmKlasorSec::strKlasorYolu.clear();
    const QString folder = frmKlasorSec::pick(*m_ctx.prompt);
    if (folder.isEmpty())
        return;
    GruplariExcelAktar(folder);
}

void frmTelDef::GruplariExcelAktar(const QString &folder)
{
    Db::OpenDatabase();
    QSqlDatabase db = Db::DbConnection();
    if (ContactStore(db).contactCount() <= 0) {
        m_ctx.prompt->message(QStringLiteral("Aktarılacak kayıt bulunamadı."), QStringLiteral("Textoria"),
                              Prompt::Icon::Information);
        return;
    }
    const auto heads = PhonebookExport::headings(db);
    const auto groups = Sql::rows(db, QStringLiteral("SELECT id, Grup FROM Grup ORDER BY id"));
    if (!heads || !groups) {
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
        return;
    }
    frmBekle::showShared(*m_ctx.state, false, this);
    QSet<QString> used;
    int failed = 0;
    for (const Sql::Row &g : *groups) {
        auto members = PhonebookExport::groupMembers(db, g.value(0).toLongLong());
        QCoreApplication::processEvents();
        if (frmBekle *box = frmBekle::shared())
            box->setWindowTitle(g.value(1).toString() + QStringLiteral(".xls dosyası oluşturuluyor..."));
        if (!members) {
            ++failed;
            continue;
        }
        if (members->recordCount() == 0)
            continue; // no file for a group without members
        const QString path = PhonebookExport::groupFilePath(folder, g.value(1).toString(), &used);
        if (path.isEmpty() || !ExportToExcel(*members, path, *heads, *m_ctx.prompt, waitBoxOf(*m_ctx.state)))
            ++failed;
        QCoreApplication::processEvents();
    }
    frmBekle::closeShared();
    QString done = QStringLiteral("Kayıt aktarma işlemi tamamlandı.");
    if (failed > 0)
        done += QStringLiteral("\n%1 dosya yazılamadı.").arg(failed);
    m_ctx.prompt->message(done, QStringLiteral("Textoria"), Prompt::Icon::Information);
    if (m_ctx.shell)
        m_ctx.shell->openFile(folder);
}

// The page's black background, painted: a style sheet on the page would reach
// the dialogs it opens (their parent) and put the application's font in place
// of the one their forms are laid out for.
void frmTelDef::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
