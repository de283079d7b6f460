#include "sms/frmextsms.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/text/namelookup.h"
#include "core/text/placeholderexpansion.h"
#include "core/text/sharedprocs.h"
#include "sms/frmsmsfinal.h"
#include "sms/smslinkbar.h"
#include "ui/appcontext.h"
#include "ui/placeholdermenu.h"
#include "ui/windowlife.h"
#include "ui/stoppablewait.h"

#include <QCursor>
#include <QHeaderView>
#include <QPointer>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
const QString CannotConnect = QStringLiteral("Database Bağlantısı Oluşturulamıyor.");
const QString OpenStopped = QStringLiteral("Tablo okuma durduruldu.");
const QString ReadStopped = QStringLiteral("Tablo okuma durduruldu. Liste boş; tabloyu okumak için "
                                           "Filtrele'ye ya da Filtre Kaldır'a basınız.");
const QString ReadFailed = QStringLiteral("Tablo okunamadı. Liste boş.");
} // namespace

frmExtSMS::frmExtSMS(AppContext &ctx, QWidget *parent) : Page(Name, QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_bar = new SmsLinkBar(ctx, Name, this);
    if (ctx.prompt)
        m_asker = OutsideConnectionDialog::modalAsker(*ctx.prompt);

    m_savedModel = new RecordSetModel(this);
    m_savedModel->setRecordSet(&m_savedRecords);
    m_ui.DataGrid1->setModel(m_savedModel);
    // The rows read as the messages will: numbers in plain decimals, never 1e+10.
    m_recordsModel = new OutsideRowsModel(this);
    m_ui.DataGrid2->setModel(m_recordsModel);

    m_ui.Combo4->setCurrentIndex(-1);
    m_ui.Text2->setLimit(612);
    m_ui.Text2->setCounterLabel(m_ui.Label2);

    connect(m_ui.TavXpButton5, &TavXpButton::Click, this, &frmExtSMS::createConnection);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmExtSMS::saveConnection);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmExtSMS::useSaved);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmExtSMS::deleteSaved);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmExtSMS::openTable);
    // Clicks only: choosing "Göster" from the code must not refill from the old string.
    connect(m_ui.Option1, &QRadioButton::clicked, this, &frmExtSMS::ComboDoldur);
    connect(m_ui.Option2, &QRadioButton::clicked, this, &frmExtSMS::ComboDoldur);
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmExtSMS::addCondition);
    connect(m_ui.TavXpButton7, &TavXpButton::Click, this, &frmExtSMS::removeCondition);
    connect(m_ui.TavXpButton8, &TavXpButton::Click, this, &frmExtSMS::applyFilter);
    connect(m_ui.TavXpButton9, &TavXpButton::Click, this, &frmExtSMS::dropFilter);
    connect(m_ui.TavXpButton10, &TavXpButton::Click, this, &frmExtSMS::insertField);
    connect(m_ui.TavXpButton11, &TavXpButton::Click, this, &frmExtSMS::buildList);
    connect(m_ui.SSTab1, &QTabWidget::currentChanged, this, &frmExtSMS::tabChanged);

    m_ui.SSTab1->setCurrentIndex(0);
    m_ui.SSTab1->setTabEnabled(1, false);
}

void frmExtSMS::load()
{
    refreshSaved();
}

void frmExtSMS::message(const QString &text, Prompt::Icon icon)
{
    m_ctx.prompt->message(text, Uyari, icon);
}

SavedConnections frmExtSMS::savedConnections()
{
    Db::OpenDatabase();
    return SavedConnections(Db::DbConnection(), m_ctx.secrets);
}

// ---------------------------------------------------------------------------
// Tab 0: the source

void frmExtSMS::GridAyar()
{
    m_savedModel->setHeaders({QStringLiteral("id"), QStringLiteral("Açıklama"), QStringLiteral("CnnStr"),
                              QStringLiteral("Tablo Adı")});
    m_ui.DataGrid1->setColumnHidden(0, true);
    m_ui.DataGrid1->setColumnHidden(2, true);
    m_ui.DataGrid1->setColumnWidth(1, 5750 / 15);
    m_ui.DataGrid1->setColumnWidth(3, 2000 / 15);
}

void frmExtSMS::refreshSaved()
{
    QString error;
    const auto list = savedConnections().list(&error);
    m_saved = list.value_or(QList<SavedConnections::Entry>());
    RecordSet rs({{QStringLiteral("id")}, {QStringLiteral("Ack")}, {QStringLiteral("CnnStr")}, {QStringLiteral("TName")}});
    for (const SavedConnections::Entry &e : std::as_const(m_saved)) {
        // The table readably, and told apart where points could mislead; TName keeps its schema and name.
        const auto table = OutsideTable::parseKey(e.TName);
        rs.appendRow({e.id, e.Ack, e.CnnStr, table ? OutsideTable{table->first, table->second, {}}.plainText() : e.TName});
    }
    m_savedRecords = std::move(rs);
    m_savedModel->setRecordSet(&m_savedRecords);
    m_savedModel->refresh();
    GridAyar();
    if (!m_saved.isEmpty())
        m_ui.DataGrid1->selectRow(0);
    if (!list)
        message(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), Prompt::Icon::Critical);
}

int frmExtSMS::currentSavedRow() const
{
    const QModelIndex i = m_ui.DataGrid1->currentIndex();
    if (!i.isValid() || i.row() >= m_saved.size())
        return -1;
    return i.row();
}

void frmExtSMS::setBusy(bool busy)
{
    if (QWidget *main = window(); main && main != this)
        main->setEnabled(!busy);
    setEnabled(!busy);
}

void frmExtSMS::createConnection()
{
    setBusy(true);
    QPointer<frmExtSMS> self(this);
    const auto result = m_asker ? m_asker(window()) : std::nullopt;
    if (WindowLife::leaving(self))
        return;
    // A cancelled dialog discards the previous connection as well.
    m_ui.Text1->setPlainText(result ? result->connection.toText() : QString());
    m_password = result ? result->password : QString();
    if (!result) {
        m_ui.Combo1->clear();
        setBusy(false);
        setFocus();
        return;
    }
    ComboDoldur();
}

void frmExtSMS::ComboDoldur()
{
    const QString text = m_ui.Text1->toPlainText();
    if (text.isEmpty()) {
        setBusy(false);
        return;
    }
    setBusy(true);
    std::optional<QList<OutsideTable>> tables;
    if (const auto connection = OutsideConnection::fromText(text)) {
        OutsideSession session(*connection, m_password);
        if (session.open())
            tables = session.tables();
    }
    if (!tables) {
        // The list keeps what it held.
        setBusy(false);
        message(CannotConnect, Prompt::Icon::Critical);
        setFocus();
        return;
    }
    const bool all = m_ui.Option2->isChecked();
    QList<OutsideTable> listed;
    for (const OutsideTable &t : std::as_const(*tables)) {
        if (all || t.type == QLatin1String("TABLE"))
            listed.append(t);
    }
    // Each item keeps its table's schema and name: two tables may show alike.
    m_ui.Combo1->clear();
    const QStringList shown = OutsideDb::shownNames(listed);
    for (int i = 0; i < listed.size(); ++i)
        m_ui.Combo1->addItem(shown.at(i), listed.at(i).key());
    if (m_ui.Combo1->count() > 0)
        m_ui.Combo1->setCurrentIndex(0);
    setBusy(false);
    setFocus();
    m_ui.Combo1->setFocus();
}

void frmExtSMS::saveConnection()
{
    if (m_ui.Text1->toPlainText().isEmpty()) {
        message(QStringLiteral("Lütfen Önce Bir Database Bağlantısı Oluşturunuz"), Prompt::Icon::Information);
        return;
    }
    if (m_ui.Combo1->currentIndex() < 0 || m_ui.Combo1->currentText().isEmpty()) {
        message(QStringLiteral("Lütfen Kaynak Tablo Seçiniz"), Prompt::Icon::Information);
        return;
    }
    const QString description = m_ctx.prompt->inputText(QStringLiteral("Lütfen Açıklama Giriniz"),
                                                        QStringLiteral("Veri Girişi"));
    if (description.isEmpty())
        return;
    QString error;
    // TName keeps the table's schema and name, as the item holds them.
    const auto id = savedConnections().save(description, m_ui.Text1->toPlainText(),
                                            m_ui.Combo1->currentData().toString(), m_password, &error);
    Db::CloseDatabase();
    refreshSaved();
    if (!id) {
        // Not saved: never report it as saved.
        message(QStringLiteral("Bağlantı Kaydedilemedi.\n") + error, Prompt::Icon::Critical);
        return;
    }
    message(QStringLiteral("Bağlantı Başarı İle Kaydedildi"), Prompt::Icon::Information);
    // The first row in description order whose description is the one typed.
    for (int r = 0; r < m_saved.size(); ++r) {
        if (m_saved.at(r).Ack == description) {
            m_ui.DataGrid1->selectRow(r);
            break;
        }
    }
}

void frmExtSMS::useSaved()
{
    m_ui.Option2->setChecked(true);
    const int row = currentSavedRow();
    QString table;
    if (row >= 0) {
        const SavedConnections::Entry entry = m_saved.at(row);
        m_ui.Text1->setPlainText(entry.CnnStr);
        table = entry.TName;
        m_password = savedConnections().password(entry.id);
        const auto connection = OutsideConnection::fromText(entry.CnnStr);
        if (m_password.isEmpty() && connection && connection->mayNeedPassword()) {
            // Not kept on this computer: asked for, never shown.
            m_password = m_ctx.prompt->inputText(QStringLiteral("Lütfen \"%1\" Bağlantısının Şifresini Giriniz")
                                                     .arg(entry.Ack),
                                                 QStringLiteral("Veri Girişi"), QString(), true);
        }
    }
    ComboDoldur();
    if (!table.isEmpty())
        chooseSavedTable(table);
}

void frmExtSMS::chooseSavedTable(const QString &saved)
{
    QList<OutsideTable> listed;
    for (int i = 0; i < m_ui.Combo1->count(); ++i) {
        const auto pair = OutsideTable::parseKey(m_ui.Combo1->itemData(i).toString());
        listed.append(pair ? OutsideTable{pair->first, pair->second, {}} : OutsideTable{});
    }
    const QList<int> meant = OutsideDb::tablesMeant(listed, saved);
    if (meant.size() == 1) {
        m_ui.Combo1->setCurrentIndex(meant.first());
        return;
    }
    if (meant.isEmpty())
        return;
    // Saved before tables were kept by schema and name, and more than one shows so.
    m_ui.Combo1->setCurrentIndex(-1);
    for (int i : meant) {
        const QString question = QStringLiteral("Kayıtlı tablo adı \"%1\" birden fazla tabloya uyuyor.\n"
                                                "%2 tablosu kullanılsın mı?")
                                     .arg(saved, listed.at(i).key());
        if (m_ctx.prompt->message(question, Uyari, Prompt::Icon::Question, Prompt::Buttons::YesNo)
            == Prompt::Answer::Yes) {
            m_ui.Combo1->setCurrentIndex(i);
            return;
        }
    }
}

void frmExtSMS::deleteSaved()
{
    const int row = currentSavedRow();
    if (m_saved.isEmpty() || row < 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Kayıtlı Bağlantıyı Silmek İstediğinizden Eminmisiniz"), Uyari,
                              Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    QString error;
    const bool ok = savedConnections().remove(m_saved.at(row).id, &error);
    Db::CloseDatabase();
    refreshSaved();
    if (!ok)
        message(QStringLiteral("Bağlantı Silinemedi.\n") + error, Prompt::Icon::Critical);
}

// ---------------------------------------------------------------------------
// From tab 0 to tab 1

void frmExtSMS::openTable()
{
    const auto connection = OutsideConnection::fromText(m_ui.Text1->toPlainText());
    const auto pair = OutsideTable::parseKey(m_ui.Combo1->currentData().toString());
    if (!connection || m_ui.Combo1->currentIndex() < 0 || !pair) {
        message(CannotConnect, Prompt::Icon::Critical);
        return;
    }
    std::optional<OutsideTable> table;
    std::optional<OutsideRows> rows;
    dropRecords();
    // Off the GUI thread (a connection over the network, a table of a million
    // rows): the session is made, used and ended there; the window paints meanwhile.
    const ReadEnd read = readOffThread([&, password = m_password](const RecordSet::Going &going) {
        OutsideSession session(*connection, password);
        if (session.open()) {
            // Only a table the connection itself lists is read: the schema and name the item keeps.
            table = session.findTable(pair->first, pair->second);
            if (table)
                rows = session.readRows(*table, {}, {}, nullptr, going);
        }
    });
    if (read != ReadEnd::Done) {
        // Stopped by the user: the page stays on its first tab, with nothing read.
        if (read == ReadEnd::Stopped) {
            m_ui.Label12->setText(OpenStopped);
            m_ui.Label12->show();
        }
        return;
    }
    if (!rows) {
        message(CannotConnect, Prompt::Icon::Critical);
        return;
    }
    m_source = *connection;
    m_sourcePassword = m_password;
    m_table = *table;
    m_columns = rows->fieldNames();
    showRecords(std::move(*rows));

    m_ui.SSTab1->setTabEnabled(1, true);
    m_ui.SSTab1->setCurrentIndex(1);
    m_ui.Combo3->clear();
    m_ui.Combo5->clear();
    m_ui.Combo3->addItems(m_columns);
    m_ui.Combo5->addItems(m_columns);
    if (!m_columns.isEmpty()) {
        m_ui.Combo3->setCurrentIndex(0);
        m_ui.Combo5->setCurrentIndex(0);
    }
    m_ui.Option3->setChecked(true);
    frmPop::instance().setItems(m_columns);
}

void frmExtSMS::tabChanged(int index)
{
    if (m_shownTab == 1 && index != 1)
        m_ui.SSTab1->setTabEnabled(1, false);
    m_shownTab = index;
}

void frmExtSMS::showRecords(OutsideRows records)
{
    m_records = std::move(records);
    m_recordsWhole = true;
    m_recordsModel->setRows(&m_records);
    sayState({});
}

void frmExtSMS::dropRecords()
{
    m_recordsModel->setRows(nullptr);
    m_records = OutsideRows();
    m_recordsWhole = false;
    m_ui.Label12->hide();
    sayState({});
}

void frmExtSMS::sayState(const QString &state)
{
    m_ui.Label11->setText(state);
    m_ui.Label11->setVisible(!state.isEmpty());
}

// ---------------------------------------------------------------------------
// Tab 1: conditions and the list

void frmExtSMS::addCondition()
{
    if (m_ui.Combo3->currentText().isEmpty()) {
        message(QStringLiteral("Alan Adı Seçiniz"), Prompt::Icon::Information);
        m_ui.Combo3->setFocus();
        return;
    }
    if (m_ui.Combo4->currentText().isEmpty()) {
        message(QStringLiteral("Operatör Seçiniz"), Prompt::Icon::Information);
        m_ui.Combo4->setFocus();
        return;
    }
    if (m_ui.Text3->text().isEmpty()) {
        message(QStringLiteral("Lütfen Değer Giriniz"), Prompt::Icon::Information);
        m_ui.Text3->setFocus();
        return;
    }
    const bool number = m_ui.Option4->isChecked();
    if (number && !OutsideCondition::numberValue(m_ui.Text3->text())) {
        message(QStringLiteral("Sayı Alanı İçin Lütfen Geçerli Bir Sayı Giriniz"), Prompt::Icon::Information);
        m_ui.Text3->setFocus();
        return;
    }
    OutsideCondition c{m_ui.Combo3->currentText(), m_ui.Combo4->currentText(), m_ui.Text3->text(),
                       number ? OutsideCondition::Type::Number : OutsideCondition::Type::Text};
    m_ui.List1->addItem(c.line());
    m_conditions.append(c);
}

void frmExtSMS::removeCondition()
{
    const int row = m_ui.List1->currentRow();
    if (row < 0 || !m_ui.List1->currentItem() || !m_ui.List1->currentItem()->isSelected())
        return;
    delete m_ui.List1->takeItem(row);
    m_conditions.removeAt(row);
}

void frmExtSMS::applyFilter()
{
    QString error;
    bool opened = false;
    std::optional<OutsideRows> rows;
    std::optional<OutsideRows> applied;
    QString refusal;
    dropRecords();
    // Off the GUI thread, as the table's first read.
    const ReadEnd read = readOffThread([&, source = m_source, password = m_sourcePassword, table = m_table,
                                     conditions = m_conditions, columns = m_columns](const RecordSet::Going &going) {
        OutsideSession session(source, password);
        opened = session.open(&error);
        if (!opened)
            return;
        // All lines at once; when the database refuses one, the lines before it
        // stay applied. Fewer lines are tried until one read is taken, so a
        // refused read holds no rows while the next one comes.
        rows = session.readRows(table, conditions, columns, &error, going);
        if (rows)
            return;
        refusal = error;
        for (qsizetype n = conditions.size() - 1; n >= 0 && !applied; --n) {
            if (going && !going(0))
                return; // stopped: no further try
            QString why;
            applied = session.readRows(table, conditions.mid(0, n), columns, &why, going);
            if (!applied)
                refusal = why;
        }
    });
    if (read != ReadEnd::Done)
        return; // stopped (said over the empty grid) or the page is being left
    if (!opened) {
        sayState(ReadFailed);
        message(error, Prompt::Icon::Critical);
        return;
    }
    if (rows) {
        showRecords(std::move(*rows));
        return;
    }
    if (applied)
        showRecords(std::move(*applied));
    else
        sayState(ReadFailed);
    message(refusal, Prompt::Icon::Critical);
}

void frmExtSMS::dropFilter()
{
    QString error;
    std::optional<OutsideRows> rows;
    dropRecords();
    const ReadEnd read = readOffThread([&, source = m_source, password = m_sourcePassword, table = m_table,
                                     columns = m_columns](const RecordSet::Going &going) {
        OutsideSession session(source, password);
        if (session.open(&error))
            rows = session.readRows(table, {}, columns, &error, going);
    });
    if (read != ReadEnd::Done)
        return; // stopped (said over the empty grid) or the page is being left
    if (!rows) {
        sayState(ReadFailed);
        message(error, Prompt::Icon::Critical);
        return;
    }
    showRecords(std::move(*rows));
}

frmExtSMS::ReadEnd frmExtSMS::readOffThread(const std::function<void(const RecordSet::Going &going)> &read)
{
    QPointer<frmExtSMS> self(this);
    bool done = false;
    {
        StoppableWait wait(*m_ctx.state, this, true);
        done = wait.run([&read](OffThread::Job &job) {
            read([&job](qsizetype rows) {
                job.setProgress(rows);
                return !job.stopped();
            });
        });
    }
    // A click on another page, the window's close or the program's end may
    // have taken the page away while the wait's loop ran.
    if (WindowLife::leaving(self))
        return ReadEnd::Leaving;
    if (!done) {
        sayState(ReadStopped);
        return ReadEnd::Stopped;
    }
    return ReadEnd::Done;
}

void frmExtSMS::insertField()
{
    frmPop::instance().popup(this, m_ui.Text2, frmPop::placeFor(m_ui.TavXpButton10));
}

void frmExtSMS::buildList()
{
    if (!m_recordsWhole) {
        // A stopped or failed read leaves no table to send from, never a part of one.
        message(m_ui.Label11->text().isEmpty() ? ReadFailed : m_ui.Label11->text(), Prompt::Icon::Information);
        return;
    }
    if (m_records.recordCount() == 0) {
        message(QStringLiteral("Hiç Kayıt Bulunamadı"), Prompt::Icon::Information);
        return;
    }
    if (m_ui.Combo5->currentText().isEmpty()) {
        message(QStringLiteral("GSM No alanını seçiniz"), Prompt::Icon::Information);
        m_ui.Combo5->setFocus();
        return;
    }
    if (m_ui.Text2->text().isEmpty()) {
        message(QStringLiteral("Gönderilecek Mesajı Yazınız"), Prompt::Icon::Information);
        m_ui.Text2->setFocus();
        return;
    }
    // The chosen column by its exact name; placeholders too, and a name that
    // fits several columns only alike is said, never guessed.
    const NameLookup::Match number = NameLookup::find(m_records.fieldNames(), m_ui.Combo5->currentText());
    if (number.ambiguous()) {
        message(NameLookup::ambiguityText(m_ui.Combo5->currentText(), number.candidates), Prompt::Icon::Critical);
        m_ui.Combo5->setFocus();
        return;
    }
    const Placeholders::ContactFieldSchema schema =
        Placeholders::ContactFieldSchema::forOutsideColumns(m_records.fieldNames());
    if (const QString ambiguity = schema.ambiguity(m_ui.Text2->text()); !ambiguity.isEmpty()) {
        message(ambiguity, Prompt::Icon::Critical);
        m_ui.Text2->setFocus();
        return;
    }
    // Copies first: this page is gone once the result screen is attached.
    // The rows go with the list: the page is left for the result screen, and
    // what the list has taken is let go as it goes, so the rows and the whole
    // list are never held at once.
    m_recordsModel->setRows(nullptr);
    OutsideRows records = std::move(m_records);
    m_records = OutsideRows();
    m_recordsWhole = false;
    const int numberColumn = number.index;
    const QString text = m_ui.Text2->text();
    AppContext &ctx = m_ctx;

    QPointer<frmSMSfinal> screen = frmSMSfinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(SendType);
    // Off the GUI thread, one personal text a row: the box counts the rows
    // and its "Vazgeç" (Escape, another page) stops the work.
    MessageList list;
    int skipped = 0;
    const auto make = [&](OffThread::Job &job, MessageList &into) {
        into.reserve(records.recordCount());
        for (int r = 0; r < records.recordCount() && !job.stopped(); ++r) {
            // Values as plain text; Null stays Null, so its placeholder vanishes.
            QVariantList row;
            records.texts(r, row);
            const Placeholders::ContactRowLookup lookup(schema, &row);
            const QString number = NormalizeGsmNo(numberColumn < 0 ? QString() : row.at(numberColumn).toString());
            if (!number.isEmpty())
                into.addToSMS(number, Placeholders::expand(text, &lookup));
            else
                ++skipped;
            job.setProgress(r + 1);
            if ((r & 0xfff) == 0xfff)
                records.releaseBefore(r + 1);
        }
    };
    if (!frmSMSfinal::makeListOffThread(screen, records.recordCount(), make, list))
        return;
    screen->endFill(std::move(list), skipped);
}
