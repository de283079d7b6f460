#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/db/nativestatement.h"
#include "core/db/sideconnection.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "phonebook/frmteldeftexts.h"
#include "ui/readfailure.h"
#include "ui/appcontext.h"
#include "ui/busysign.h"
#include "ui/contactlistmodel.h"
#include "ui/elidedtext.h"
#include "ui/namefilter.h"
#include "ui/picturecache.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

using namespace TelDefText;

namespace {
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
    // A group of a million members holds its count and first screen: the rest
    // is read (in the same order) when the user scrolls to it, not after every
    // change of the group; its commands take the whole group by its statement.
    m_members->readRestWhenReached(true);
    // A long list shows its first rows at once and reads the rest on; past a
    // moment the wait sign shows that it does.
    m_busy = new BusySign(this);
    for (ContactListModel *list : {m_contacts, m_members}) {
        connect(list, &ContactListModel::readingChanged, this, [this] {
            m_busy->setBusy(m_contacts->reading() || m_members->reading());
        });
        connect(list, &ContactListModel::restFailed, this, &frmTelDef::readFailed);
    }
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
    // The members of the current group are read when their tab is shown.
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, [this] {
        QString error;
        if (m_membersWaiting && !Grid2Ayar(&error))
            readFailed(error);
    });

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
    m_counts.stop(); // its answer would land on a page no longer shown
    m_countsAsked = false;
    m_counted = {};
    m_askWhenFree = false;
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
    // The counts are asked for when data.mdb changed since they were last
    // asked (by this program or another), or the filter did: a list that no
    // longer matches it is read again when they come, and its current row then
    // fills the panel anew. A move through the list alone asks nothing.
    if (!m_quietCounts && countsOutdated())
        KayitSayGoster();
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
        // The current contact as data.mdb holds it now: one deleted meanwhile
        // shows nothing of its old data.
        m_contacts->freshValue(row, QStringLiteral("id"));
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
}

frmTelDef::DataVersion frmTelDef::dataVersion()
{
    // The lists' connection sees a new data version after every change that
    // another connection (this program's writes, another program) commits.
    QSqlDatabase db = Db::listConnection();
    const auto version = db.isOpen() ? Sql::scalar(db, QStringLiteral("PRAGMA data_version")) : std::nullopt;
    if (!version)
        return {};
    return {Sql::nativeHandle(db), version->toLongLong()};
}

bool frmTelDef::countsOutdated()
{
    // Another filter than the one counted (a name typed since) counts other rows.
    const ContactSet all = m_contacts->wholeList();
    if (all.idSql != m_countedSql || all.binds != m_countedBinds)
        return true;
    const DataVersion now = dataVersion();
    return !now.connection || now.connection != m_counted.connection || now.version != m_counted.version;
}

void frmTelDef::KayitSayGoster()
{
    m_counted = dataVersion();
    m_askWhenFree = false; // this ask is the newest
    const ContactSet all = m_contacts->wholeList();
    const QString path = Db::databasePath();
    m_countedSql = all.idSql;
    m_countedBinds = all.binds;
    if (all.idSql.isEmpty() || path.isEmpty()) {
        m_counts.stop();
        m_countsAsked = false;
        showCounts(-1, -1);
        return;
    }
    m_countsAsked = true;
    m_countsLoopLevel = thread()->loopLevel();
    // A newer ask stops this one (its statement interrupted) and drops its answer.
    m_counts.start([this, path, sql = QStringLiteral("SELECT count(*) FROM (") + all.idSql + QLatin1Char(')'),
                    binds = all.binds](OffThread::Job &job) {
        int contacts = -1, groups = -1;
        {
            const Db::SideConnection side(path, QStringLiteral("heading-counts"), job.sideStop());
            if (side.isOpen()) {
                if (const auto n = Sql::scalar(side.db(), sql, binds))
                    contacts = n->toInt();
                if (const auto n = Sql::scalar(side.db(), QStringLiteral("SELECT count(*) FROM Grup")))
                    groups = n->toInt();
            }
        }
        job.post([this, contacts, groups] { showCounts(contacts, groups); });
    });
}

void frmTelDef::showCounts(int contacts, int groups)
{
    m_countsAsked = false;
    if (contacts < 0 || groups < 0)
        m_counted = {}; // not counted: the next move asks again
    const QString c = contacts < 0 ? QString() : QString::number(contacts);
    const QString g = groups < 0 ? QString() : QString::number(groups);
    m_ui->zib_label1->setBtnText(QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam ") + c
                                 + QStringLiteral(" Kişi , ") + g + QStringLiteral(" Grup)"));
    emit countsShown();
    if (m_following || m_readingLists)
        return;
    // Come while the page waits in a loop of its own (a list read or a change
    // under way off the GUI thread): the lists follow once that is over, by
    // counts asked then.
    if (thread()->loopLevel() > m_countsLoopLevel) {
        askCountsWhenFree(m_countsLoopLevel);
        return;
    }
    if (groups >= 0)
        followGroups(groups);
    // A count of other rows than the list's now (a name typed since the ask)
    // says nothing about the list: it is not read again for it.
    const ContactSet now = m_contacts->wholeList();
    if (now.idSql == m_countedSql && now.binds == m_countedBinds)
        followContacts(contacts);
}

void frmTelDef::askCountsWhenFree(int loopLevel)
{
    m_askWhenFree = true;
    QTimer::singleShot(50, this, [this, loopLevel] {
        if (!m_askWhenFree)
            return; // a newer ask's answer comes by itself, or the page was left
        if (thread()->loopLevel() > loopLevel)
            askCountsWhenFree(loopLevel);
        else
            KayitSayGoster();
    });
}

bool frmTelDef::followContacts(int inSql)
{
    if (inSql < 0)
        return false;
    const QScopedValueRollback following(m_following, true);
    const QScopedValueRollback quiet(m_quietCounts, true);
    const qint64 id = currentContactId();
    const int row = currentContactRow();
    QString error;
    if (!m_contacts->followChanges(inSql, &error)) {
        if (!error.isEmpty())
            readFailed(error);
        return false;
    }
    int now = m_contacts->rowOfId(id);
    if (now < 0)
        now = std::min(row, m_contacts->rowCount() - 1);
    if (now >= 0)
        setCurrentContactRow(now);
    AlanYerlestir();
    return true;
}

void frmTelDef::followGroups(int inSql)
{
    if (inSql == m_groupRows.recordCount())
        return;
    const QScopedValueRollback following(m_following, true);
    QString error;
    // The first group becomes current and its members are read (Grid2Ayar).
    if (!GrupGetir(&error))
        readFailed(error);
}

bool frmTelDef::Grid2Ayar(QString *error)
{
    m_ui->DataGrid2->setColumnHidden(0, true);
    m_ui->DataGrid2->setColumnWidth(1, 123); // 1850 twips
    m_ui->Text12->setText(currentGroupValue(1).toString());
    // While the contacts are on show, the members wait for their tab: a group
    // of a million contacts does not hold up the contacts' first screen.
    m_membersWaiting = m_ui->SSTab1->currentWidget() != m_ui->tabGruplar;
    if (m_membersWaiting)
        return true;
    const qint64 group = std::max<qint64>(0, currentGroupId());
    Db::OpenDatabase();
    m_members->setBaseCondition(QStringLiteral("KisiGrup.grupid = ?"), {group});
    const bool read = m_members->reload(error);
    // A count that cannot be read shows nothing rather than a number. The read
    // counted the members (a long list shows its count before its rest is in).
    const int count = read ? m_members->rowCount() : -1;
    m_ui->Text11->setText(count < 0 ? QString() : QString::number(count));
    frmSorgu::memberGridLayout(m_ui->DataGrid3);
    m_ui->DataGrid3->setColumnHidden(m_members->record().indexOf(QStringLiteral("id")), true);
    KayitSayGoster();
    return read && count >= 0;
}

bool frmTelDef::write(const PageWrite::Write &change, const QString &failure)
{
    const PageWrite::Result result = PageWrite::run(*m_ctx.prompt, change, warn);
    if (result.outcome == PageWrite::Outcome::Failed)
        m_ctx.prompt->message(result.failureText(failure), warn, Prompt::Icon::Critical);
    return result.written();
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


// The page's black background, painted: a style sheet on the page would reach
// the dialogs it opens (their parent) and put the application's font in place
// of the one their forms are laid out for.
void frmTelDef::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
