#include "import/frmverial.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/platform/chosenfile.h"
#include "core/platform/prompt.h"
#include "import/groupchoice.h"
#include "import/importmeter.h"
#include "import/oldversionimport.h"
#include "import/spreadsheetimport.h"
#include "import/verial2.h"
#include "ui/appcontext.h"
#include "ui/stoppablewait.h"
#include "ui/windowlife.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QListWidgetItem>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>

namespace {
const QString warn = QStringLiteral("Uyarı");
}

frmVeriAl::frmVeriAl(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_ui(std::make_unique<Ui::frmVeriAl>())
{
    m_ui->setupUi(this);
    // Fixed border, no control box: the wizard closes through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setModal(true);
    m_ui->Frame2->hide();
    m_ui->Text3->hide();
    m_ui->SSTab1->setCurrentIndex(0);
    m_meter = new ImportMeter(*ctx.state,
                              {m_ui->lblDisVeriKaySay, m_ui->lblDisVeriSatirSay, m_ui->lblIslemHizi, m_ui->ProgressBar1},
                              this);

    connect(m_ui->cmdGozat1, &TavXpButton::Click, this, &frmVeriAl::browseWorkbook);
    connect(m_ui->cmdGozat2, &TavXpButton::Click, this, &frmVeriAl::browseOldFile);
    connect(m_ui->cmdYeniGrup, &TavXpButton::Click, this, &frmVeriAl::newGroup);
    connect(m_ui->cmdBaglanti, &TavXpButton::Click, this, &frmVeriAl::buildConnection);
    m_asker = OutsideConnectionDialog::modalAsker(*ctx.prompt);
    m_mappingRunner = [](VeriAl2 &form) { form.exec(); };
    connect(m_ui->cmdIleri, &TavXpButton::Click, this, &frmVeriAl::next);
    connect(m_ui->cmdVazgec, &TavXpButton::Click, this, &frmVeriAl::reject);

    m_ctx.state->ProgressTotal = 0;
    m_ctx.state->ProgressDone = 0;
    Db::OpenDatabase();
    loadGroups();
    if (m_ui->DataCombo1->count() > 0)
        m_ui->DataCombo1->setCurrentIndex(0);

    if (const QScreen *screen = parent ? parent->screen() : nullptr)
        move(screen->availableGeometry().center() - rect().center());
}

frmVeriAl::~frmVeriAl() = default;

void frmVeriAl::loadGroups()
{
    if (!fillImportGroupBox(m_ui->DataCombo1))
        m_ctx.prompt->message(QStringLiteral("Bir Hata Oluştu Lütfen Program Yöneticiniz İle Görüşün"), warn,
                              Prompt::Icon::Critical);
}

void frmVeriAl::browseWorkbook()
{
    const QString path = m_ctx.prompt->openFileName(
        QStringLiteral("Excel Dosyası"), QString(),
        QStringLiteral("Excel ve metin dosyaları (*.xlsx *.xls *.csv *.txt);;Excel (*.xlsx *.xls);;"
                       "Metin dosyaları (*.csv *.txt)"));
    if (path.isEmpty())
        return;
    m_ui->Text1->setText(path);
    SayfaGetir();
}

void frmVeriAl::SayfaGetir()
{
    m_ui->List1->clear();
    SpreadsheetImport source;
    bool opened = false;
    bool stopped = false;
    {
        // A large workbook's sheet list can take a while (an .xls is read by
        // its helper whole): the box comes when it does, with its "Vazgeç".
        StoppableWait wait(*m_ctx.state, this, false, StoppableWait::Box::WhenSlow);
        m_listing = &wait;
        const auto listed = qScopeGuard([this] { m_listing = nullptr; });
        SpreadsheetReader::Options reading;
        reading.yield = [] { QCoreApplication::processEvents(); }; // the window is drawn while the file opens
        reading.stopped = [&wait] { return wait.stopped() || OffThread::ending(); };
        opened = source.open(m_ui->Text1->text(), reading);
        stopped = !opened && wait.stopped();
    }
    if (m_closeAsked) {
        // The wizard was closed while the file was read: it goes now, the reading over.
        m_closeAsked = false;
        QDialog::reject();
        return;
    }
    if (stopped) {
        m_ctx.prompt->message(source.errorText(), warn, Prompt::Icon::Information);
        return;
    }
    if (!opened) {
        m_ctx.prompt->message(QStringLiteral("Tanımlanamayan hata oluştu.\nSistemin ürettiği hata mesajı : ")
                                  + source.errorText(),
                              warn, Prompt::Icon::Critical);
        return;
    }
    for (const QString &name : source.sheetNames()) {
        auto *item = new QListWidgetItem(name, m_ui->List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void frmVeriAl::buildConnection()
{
    setEnabled(false);
    QPointer<frmVeriAl> self(this);
    const auto result = m_asker ? m_asker(this) : std::nullopt;
    if (WindowLife::leaving(self))
        return;
    m_ui->Text3->setText(result ? result->connection.toText() : QString());
    m_password = result ? result->password : QString();
    if (!result) {
        m_ui->Combo1->clear();
        setEnabled(true);
        activateWindow();
        setFocus();
        return;
    }
    ComboDoldur();
}

void frmVeriAl::ComboDoldur()
{
    const auto done = qScopeGuard([this] {
        setEnabled(true);
        activateWindow();
        m_ui->Combo1->setFocus();
    });
    QString error;
    const auto connection = OutsideConnection::fromText(m_ui->Text3->text(), &error);
    std::optional<QList<OutsideTable>> tables;
    if (connection) {
        OutsideSession session(*connection, m_password);
        if (session.open(&error))
            tables = session.tables(&error);
    }
    if (!tables) {
        // The list is cleared only once the new one has been read.
        m_ctx.prompt->message(QStringLiteral("Database Bağlantısı Oluşturulamıyor."), warn, Prompt::Icon::Critical);
        return;
    }
    QList<OutsideTable> listed;
    for (const OutsideTable &table : *tables)
        if (table.type == QLatin1String("TABLE") || table.type == QLatin1String("VIEW"))
            listed.append(table);
    // Each item keeps its table's schema and name: two tables may show alike.
    m_ui->Combo1->clear();
    const QStringList shown = OutsideDb::shownNames(listed);
    for (int i = 0; i < listed.size(); ++i)
        m_ui->Combo1->addItem(shown.at(i), listed.at(i).key());
    if (m_ui->Combo1->count() > 0)
        m_ui->Combo1->setCurrentIndex(0);
}

void frmVeriAl::newGroup()
{
    if (!m_ctx.openNewGroup)
        return;
    m_ctx.openNewGroup(this);
    Db::OpenDatabase();
    loadGroups();
}

void frmVeriAl::showProgress(bool on)
{
    m_ui->cmdIleri->setEnabled(!on);
    m_ui->cmdVazgec->setEnabled(!on);
    m_ui->SSTab1->setVisible(!on);
    if (on)
        m_meter->clear();
    else
        m_meter->stop();
    m_ui->Frame2->setVisible(on);
}

void frmVeriAl::next()
{
    if (m_running)
        return;
    const int tab = m_ui->SSTab1->currentIndex();
    if (tab == 0) {
        if (m_ui->Text1->text().isEmpty()) {
            m_ctx.prompt->message(QStringLiteral("Lütfen aktarılacak excel sayfasını seçiniz."), warn,
                                  Prompt::Icon::Critical);
            m_ui->cmdGozat1->setFocus();
            return;
        }
        bool anyTicked = false;
        for (int i = 0; i < m_ui->List1->count(); ++i)
            anyTicked = anyTicked || m_ui->List1->item(i)->checkState() == Qt::Checked;
        if (!anyTicked) {
            m_ctx.prompt->message(QStringLiteral("Lütfen aktarılacak sayfa ya da sayfaları seçiniz."), warn,
                                  Prompt::Icon::Critical);
            m_ui->List1->setFocus();
            return;
        }
    }
    showProgress(true);
    if (tab == 0)
        ExcelVeriAl();
    else if (tab == 1)
        EskiVerVeriAl();
    else if (tab == 2)
        handOver();
    if (result() == QDialog::Accepted)
        return;
    showProgress(false);
    // The program ends (its main window closed) and stopped the import: the
    // wizard goes with it instead of waiting for a user who is leaving.
    if (OffThread::ending())
        reject();
}

void frmVeriAl::handOver()
{
    const bool noConnection = m_ui->Text3->text().isEmpty();
    const bool noTable = m_ui->Combo1->currentText().isEmpty();
    if (noConnection)
        m_ctx.prompt->message(QStringLiteral("Database Bağlantısı Oluşturunuz"), warn, Prompt::Icon::Information);
    if (noTable)
        m_ctx.prompt->message(QStringLiteral("Kaynak Tablo Seçiniz"), warn, Prompt::Icon::Information);
    if (noConnection || noTable)
        return;
    VeriAl2 form(m_ctx, parentWidget());
    form.strCon = m_ui->Text3->text();
    form.strTable = m_ui->Combo1->currentData().toString();
    form.setPassword(m_password);
    hide();
    form.load();
    m_mappingRunner(form);
    // Whichever button closed the mapping window, the wizard closes with it.
    accept();
}

void frmVeriAl::ExcelVeriAl()
{
    qint64 groupId = 0;
    if (m_ui->Check1->isChecked()) {
        if (m_ui->DataCombo1->currentText().isEmpty() || m_ui->DataCombo1->currentIndex() < 0) {
            m_ctx.prompt->message(QStringLiteral("Lütfen Grup Seçiniz"), warn, Prompt::Icon::Information);
            return;
        }
        groupId = m_ui->DataCombo1->currentData().toLongLong();
    }
    const QString path = m_ui->Text1->text();
    if (path.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Aktarılacak Dosyayı Seçiniz"), warn, Prompt::Icon::Information);
        return;
    }
    QStringList sheets;
    for (int i = 0; i < m_ui->List1->count(); ++i)
        if (m_ui->List1->item(i)->checkState() == Qt::Checked)
            sheets << m_ui->List1->item(i)->text();
    if (sheets.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Aktarılacak sayfaları seçiniz."), warn, Prompt::Icon::Information);
        m_ui->List1->setFocus();
        return;
    }

    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });
    // The box over the wizard counts the rows with a "Vazgeç" (Escape does the
    // same): a stopped run keeps the rows it wrote, whole, and says how many.
    enum class Ending { Refused, DatabaseShut, Failed, Stopped, Completed };
    Ending ending = Ending::Completed;
    QString message;
    {
        // The box shows the frame's own figures (ImportMeter), not a count of its own.
        StoppableWait wait(*m_ctx.state, this, false);
        m_ui->Label11->setText(QStringLiteral("Excel Dosyası Açılıyor...Lütfen Bekleyiniz"));
        QCoreApplication::processEvents();

        SpreadsheetImport source;
        SpreadsheetReader::Options reading;
        reading.yield = [] { QCoreApplication::processEvents(); }; // while a file is looked at and read
        reading.stopped = [&wait] { return wait.stopped() || OffThread::ending(); };
        const auto status = [this](const QString &text) { m_ui->Label11->setText(text); };
        QString error;
        if (!source.open(path, reading) || !source.checkSheets(sheets, &message, status)) {
            if (wait.stopped() || OffThread::ending()) {
                // Stopped (by the user or by the program's end) while the
                // sheets were looked at: nothing was written.
                message = ContactImporter::stoppedText(0);
                ending = Ending::Stopped;
            } else {
                if (message.isEmpty())
                    message = SpreadsheetImport::refusalText(source.errorText());
                ending = Ending::Refused;
            }
        } else if (!Db::OpenDatabase(&error)) {
            message = QStringLiteral("Veritabanı açılamadı, hiçbir kayıt aktarılmadı.\n") + error;
            ending = Ending::DatabaseShut;
        } else {
            SpreadsheetImport::Hooks hooks;
            hooks.status = status;
            hooks.sheetStarted = [this](int rows) { rowLoopStarted(rows); };
            hooks.sheetFinished = [this] { rowLoopFinished(); };
            hooks.yield = [] { QCoreApplication::processEvents(); };
            hooks.stopped = [&wait] { return wait.stopped() || OffThread::ending(); };
            if (!source.run(Db::DbConnection(), groupId, m_ctx.state, hooks, &message))
                ending = source.stopped() ? Ending::Stopped : Ending::Failed;
        }
        m_meter->stop();
    }
    switch (ending) {
    case Ending::Refused:
        m_ctx.prompt->message(message, QStringLiteral("Textoria"), Prompt::Icon::Information);
        return;
    case Ending::DatabaseShut:
        m_ctx.prompt->message(message, warn, Prompt::Icon::Critical);
        return;
    case Ending::Stopped:
        // Stopped by the program's end (its main window closed): no box holds
        // the end up; the next start says what went in.
        if (!OffThread::ending())
            m_ctx.prompt->message(message, warn, Prompt::Icon::Information);
        return;
    case Ending::Failed: {
        const bool groupGone = message == ContactImporter::groupGoneText();
        m_ctx.prompt->message(message, warn, groupGone ? Prompt::Icon::Information : Prompt::Icon::Critical);
        if (groupGone)
            loadGroups();
        return;
    }
    case Ending::Completed:
        break;
    }
    m_ctx.prompt->message(message, QStringLiteral("Bilgi"), Prompt::Icon::Information);
    m_running = false;
    accept();
}

void frmVeriAl::browseOldFile()
{
    // The older program kept its data in data.mdb; any other file may be picked too,
    // and is checked when the import reads it.
    const QString path = m_ctx.prompt->openFileName(QStringLiteral("Eski Programın Data Dosyası"), QString(),
                                                    QStringLiteral("Textoria Data Dosyası (data.mdb);;Tüm Dosyalar (*)"));
    if (!path.isEmpty())
        m_ui->Text2->setText(path);
}

void frmVeriAl::EskiVerVeriAl()
{
    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });
    const QString path = m_ui->Text2->text();
    OldVersionImport import(Db::DbConnection());
    OldVersionImport::Outcome outcome = OldVersionImport::Outcome::NoFile;
    if (!path.trimmed().isEmpty()) {
        if (const QString why = ChosenFile::refusalOfExisting(path); !why.isEmpty()) {
            m_ctx.prompt->message(why, warn, Prompt::Icon::Critical);
            return;
        }
        QString error;
        if (!Db::OpenDatabase(&error)) {
            m_ctx.prompt->message(QStringLiteral("Veritabanı açılamadı, hiçbir kayıt aktarılmadı.\n") + error, warn,
                                  Prompt::Icon::Critical);
            return;
        }
        // As the workbook import: the box counts the contacts with a "Vazgeç"
        // (and Escape); a stopped run keeps what it committed and says how much.
        StoppableWait wait(*m_ctx.state, this, false);
        OldVersionImport::Hooks hooks;
        hooks.progress = m_ctx.state;
        hooks.phase = [this](const QString &text) { m_ui->Label11->setText(text); };
        hooks.contactsStarted = [this](int total) { rowLoopStarted(total); };
        hooks.contactsFinished = [this] { rowLoopFinished(); };
        hooks.yield = [] { QCoreApplication::processEvents(); };
        hooks.stopped = [&wait] { return wait.stopped() || OffThread::ending(); };
        outcome = import.run(path, hooks);
        m_meter->stop();
    }
    // Stopped by the program's end: as the workbook's import, no box holds the end up.
    if (outcome == OldVersionImport::Outcome::Stopped && OffThread::ending())
        return;
    const bool noRecords = outcome == OldVersionImport::Outcome::NoRecords;
    m_ctx.prompt->message(OldVersionImport::messageFor(outcome, import.counts()),
                          noRecords ? QStringLiteral("Textoria") : warn,
                          OldVersionImport::informationIcon(outcome) ? Prompt::Icon::Information : Prompt::Icon::None);
    if (outcome != OldVersionImport::Outcome::Completed)
        return;
    m_running = false;
    accept();
}

// An import's row loop starts: the source's row count, and both timers on.
void frmVeriAl::rowLoopStarted(int rows)
{
    m_meter->started(rows);
}

// ProgressDone reached ProgressTotal: the final count, and both timers off.
void frmVeriAl::rowLoopFinished()
{
    m_meter->finished();
}

void frmVeriAl::rowTick()
{
    m_meter->rowTick();
}

void frmVeriAl::speedTick()
{
    m_meter->speedTick();
}

void frmVeriAl::reject()
{
    if (m_running)
        return; // nothing closes the wizard while an import runs
    if (m_listing) {
        // The sheet list is being read: that stops first, and the wizard closes
        // once it has returned (a close now would leave the reading on the stack).
        m_closeAsked = true;
        m_listing->stop();
        return;
    }
    QDialog::reject();
}

void frmVeriAl::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
