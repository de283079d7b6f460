#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/datafolder.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "phonebook/contactstore.h"
#include "phonebook/frmteldefkisi.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

#include <QDir>
#include <QHeaderView>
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

frmTelDef::frmTelDef(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmTelDef"), QSize(592, 516), parent), m_ctx(ctx), m_ui(std::make_unique<Ui::frmTelDef>())
{
    m_ui->setupUi(this);
    setStyleSheet(QStringLiteral("frmTelDef { background: black; }"));

    m_contacts = new ContactListModel(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"), {},
                                      QStringLiteral("id"), this);
    m_groups = new QSqlQueryModel(this);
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
            [this](int column) { m_contacts->sortByColumn(column); });
    connect(m_ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &frmTelDef::editByDoubleClick);
    connect(m_ui->Text1, &QLineEdit::textChanged, this, [this] { nameFilterChanged(true); });
    connect(m_ui->Text2, &QLineEdit::textChanged, this, [this] { nameFilterChanged(false); });
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, &frmTelDef::closeSearch);

    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, &frmTelDef::addContact);
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &frmTelDef::editContact);
    connect(m_ui->TavXpButton3, &TavXpButton::Click, this, &frmTelDef::deleteContact);
    connect(m_ui->TavXpButton4, &TavXpButton::Click, this, &frmTelDef::deleteAllContacts);
    connect(m_ui->TavXpButton5, &TavXpButton::Click, this, &frmTelDef::advancedSearch);
    connect(m_ui->TavXpButton6, &TavXpButton::Click, this, &frmTelDef::importData);
    connect(m_ui->TavXpButton16, &TavXpButton::Click, this, &frmTelDef::sendSms);
    connect(m_ui->TavXpButton15, &TavXpButton::Click, this, &frmTelDef::smsReport);

    connect(m_groups, &QAbstractItemModel::modelReset, this, [this] {
        if (m_groups->rowCount() > 0)
            m_ui->DataGrid2->setCurrentIndex(m_groups->index(0, 1));
    });
    connect(m_ui->DataGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Grid2Ayar(); });
}

frmTelDef::~frmTelDef() = default;

void frmTelDef::load()
{
    KisiGetir();
    grid1ayar();
    AlanYerlestir();
    GrupGetir();
    Grid2Ayar();
    KayitSayGoster();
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
    return DataFolder::filePath(QStringLiteral("pictures"));
}

void frmTelDef::KisiGetir()
{
    Db::OpenDatabase();
    m_contacts->reload();
}

void frmTelDef::GrupGetir()
{
    Db::OpenDatabase();
    QSqlDatabase db = Db::listConnection();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT * FROM Grup ORDER BY Grup COLLATE TR, id")))
        m_groups->setQuery(std::move(q));
    while (m_groups->canFetchMore())
        m_groups->fetchMore();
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
    const auto fields = CustomFieldStore(Db::listConnection()).load();
    QLabel *captions[] = {m_ui->Label23, m_ui->Label24, m_ui->Label25, m_ui->Label26, m_ui->Label27,
                          m_ui->Label28, m_ui->Label29, m_ui->Label30, m_ui->Label31, m_ui->Label32};
    QLabel *values[] = {m_ui->Label33, m_ui->Label34, m_ui->Label35, m_ui->Label36, m_ui->Label37,
                        m_ui->Label38, m_ui->Label39, m_ui->Label40, m_ui->Label41, m_ui->Label42};
    for (int k = 0; fields && k < 10; ++k)
        captions[k]->setText(fields->at(k).caption + QStringLiteral(" :"));

    QLabel *fixed[] = {m_ui->Label13, m_ui->Label14, m_ui->Label15, m_ui->Label16, m_ui->Label17,
                       m_ui->Label18, m_ui->Label19, m_ui->Label22, m_ui->Label20, m_ui->Label21};
    const char *columns[] = {"GsmNo", "Ad", "Soyad", "Sehir", "Telefon", "Fax", "EMail", "Adres", "DGun", "EvYil"};
    const int row = currentContactRow();
    QString picture;
    if (row < 0) {
        for (QLabel *l : fixed)
            l->clear();
        for (QLabel *l : values)
            l->clear();
    } else {
        for (int i = 0; i < 10; ++i) {
            const QString v = NullToEmpty(m_contacts->value(row, QString::fromLatin1(columns[i])));
            fixed[i]->setText(i >= 8 ? TarihAyraci(v) : v);
        }
        picture = NullToEmpty(m_contacts->value(row, QStringLiteral("resim")));
        for (int k = 0; k < 10; ++k) {
            const QString v = NullToEmpty(m_contacts->value(row, CustomFieldStore::columnName(k + 1)));
            values[k]->setText(fields && fields->at(k).isDate() ? TarihAyraci(v) : v);
        }
    }
    // A picture file that is gone or unreadable shows the placeholder: the
    // panel never stops half-filled over a picture.
    QImage image;
    if (!picture.isEmpty())
        image = QImageReader(picture).read();
    if (image.isNull())
        image = QImageReader(QDir(pictureFolder()).filePath(QStringLiteral("nopicture.jpg"))).read();
    m_ui->Image1->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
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

void frmTelDef::Grid2Ayar()
{
    m_ui->DataGrid2->setColumnHidden(0, true);
    m_ui->DataGrid2->setColumnWidth(1, 123); // 1850 twips
    const QModelIndex current = m_ui->DataGrid2->currentIndex();
    const qint64 group = current.isValid() ? m_groups->record(current.row()).value(0).toLongLong() : 0;
    Db::OpenDatabase();
    m_members->setBaseCondition(QStringLiteral("KisiGrup.grupid = ?"), {group});
    m_members->reload();
    if (current.isValid())
        m_ui->Text12->setText(m_groups->record(current.row()).value(1).toString());
    m_ui->Text11->setText(QString::number(std::max(0, m_members->countInSql())));
    frmSorgu::memberGridLayout(m_ui->DataGrid3);
    m_ui->DataGrid3->setColumnHidden(m_members->record().indexOf(QStringLiteral("id")), true);
    KayitSayGoster();
}

void frmTelDef::nameFilterChanged(bool firstName)
{
    QLineEdit *box = firstName ? m_ui->Text1 : m_ui->Text2;
    QCheckBox *check = firstName ? m_ui->Check1 : m_ui->Check2;
    check->setChecked(!box->text().isEmpty());
    if (!m_ui->Check1->isChecked() && !m_ui->Check2->isChecked()) {
        m_contacts->setConditions({});
        m_ui->TavXpButton5->setCaption(advancedCaption);
        grid1ayar();
        return;
    }
    QList<ContactCondition> conditions;
    if (m_ui->Check1->isChecked()) {
        if (m_ui->Text1->text().isEmpty())
            return;
        conditions.append({QStringLiteral("Ad"), ContactCondition::Op::Prefix, m_ui->Text1->text()});
    }
    if (m_ui->Check2->isChecked()) {
        if (m_ui->Text2->text().isEmpty())
            return;
        conditions.append({QStringLiteral("Soyad"), ContactCondition::Op::Prefix, m_ui->Text2->text()});
    }
    m_contacts->setConditions(conditions);
    m_ui->TavXpButton5->setCaption(allCaption);
    grid1ayar();
}

void frmTelDef::reloadAfterChange(bool keepContactId)
{
    const qint64 id = keepContactId ? currentContactId() : -1;
    Db::CloseDatabase();
    Db::OpenDatabase();
    m_contacts->reload(); // drops filter and sort: the list shows every contact
    GrupGetir();
    grid1ayar();
    if (id >= 0) {
        const int row = m_contacts->rowOfId(id);
        if (row >= 0)
            setCurrentContactRow(row);
    }
    AlanYerlestir();
    Grid2Ayar();
}

void frmTelDef::runEditor(qint64 id, bool minimise)
{
    closeSearch();
    QWidget *main = window();
    if (minimise)
        main->showMinimized();
    else
        main->hide();
    {
        frmTelDefKisi editor(m_ctx, id, this);
        editor.exec();
    }
    if (minimise)
        main->showNormal();
    else
        main->show();
}

void frmTelDef::addContact()
{
    runEditor(0, false);
    reloadAfterChange(false);
}

void frmTelDef::editContact()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    runEditor(id, false);
    // Back on the contact that was edited, found by its id (its place in the
    // list may have moved with its name).
    Db::CloseDatabase();
    Db::OpenDatabase();
    m_contacts->reload();
    GrupGetir();
    const int row = m_contacts->rowOfId(id);
    if (row >= 0)
        setCurrentContactRow(row);
    AlanYerlestir();
    Grid2Ayar();
}

void frmTelDef::editByDoubleClick()
{
    const qint64 id = currentContactId();
    if (id < 0)
        return;
    runEditor(id, true);
    reloadAfterChange(false);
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
    reloadAfterChange(false);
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
    reloadAfterChange(false);
}

void frmTelDef::importData()
{
    closeSearch();
    if (m_ctx.openImportWizard)
        m_ctx.openImportWizard(this);
    reloadAfterChange(false);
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
