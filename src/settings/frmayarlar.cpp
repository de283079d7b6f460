#include "settings/frmayarlar.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/inboundsettings.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/platform/shell.h"
#include "settings/accountsettings.h"
#include "settings/databasebackup.h"
#include "settings/inboundaccountcheck.h"
#include "ui/appcontext.h"
#include "ui/folderpicker.h"
#include "ui/offthread.h"
#include "ui/pagestates.h"
#include "ui/stoppablewait.h"

#include <QApplication>
#include <QDir>
#include <QUrl>

#include <limits>
#include <optional>

namespace {
// The load's text reads "Tanımlanamayan", the handlers' "Tanımlanamıyan".
const QString unexpectedLoad = QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
const QString unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
} // namespace

frmAyarlar::frmAyarlar(AppContext &ctx, QWidget *parent) : Page(QStringLiteral("frmAyarlar"), QSize(594, 523), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    setObjectName(QStringLiteral("frmAyarlar"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_ui.SSTab1->setAutoFillBackground(true);
    m_ui.SSTab1->setPalette(QApplication::palette(m_ui.SSTab1));

    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmAyarlar::saveAccount);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmAyarlar::saveInboundAccount);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmAyarlar::saveCustomFields);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this, &frmAyarlar::resetCustomFields);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmAyarlar::leaveToBrowser);
    connect(m_ui.Option1, &QRadioButton::clicked, this, [this] { setBackupMode(true); });
    connect(m_ui.Option2, &QRadioButton::clicked, this, [this] { setBackupMode(false); });
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmAyarlar::chooseBackupFolder);
    connect(m_ui.TavXpButton7, &TavXpButton::Click, this, &frmAyarlar::chooseRestoreFile);
    connect(m_ui.TavXpButton8, &TavXpButton::Click, this, &frmAyarlar::runBackupOrRestore);
    connect(m_ui.TavXpButton9, &TavXpButton::Click, this, &frmAyarlar::leaveToBrowser);
}

void frmAyarlar::load()
{
    const AppState &state = *m_ctx.state;
    // Steps that fail are skipped one by one. Passwords are never put into a box.
    m_ui.Text1->setText(state.VantrelUserName);
    m_ui.Text2->clear();
    m_ui.Text3->setText(state.VantrelCompany);
    m_ui.Check1->setChecked(state.VantrelSaveSet.trimmed().toInt() == 1);

    m_ui.Text4->clear();
    m_ui.Text5->clear();
    m_ui.Check2->setChecked(false);
    if (Db::OpenDatabase()) {
        const QSqlDatabase db = Db::DbConnection();
        if (InboundSettings::ensureRow(db)) {
            if (const auto account = InboundSettings::read(db, *m_ctx.secrets)) {
                m_ui.Text4->setText(account->userName);
                m_ui.Check2->setChecked(account->serviceOn);
            }
        }
    }

    // From here the first failure ends the load with its box.
    loadCustomFields();

    m_ui.Text16->clear();
    m_ui.Text17->clear();

    // The interactive-SMS page's link asks for the inbound tab.
    SettingsPageState &pageState = m_ctx.pages->frmAyarlar;
    m_ui.SSTab1->setCurrentIndex(pageState.SSTab1);
    pageState.SSTab1 = 0;
}

QLineEdit *frmAyarlar::captionBox(int n) const
{
    return findChild<QLineEdit *>(QStringLiteral("Text%1").arg(5 + n));
}

QComboBox *frmAyarlar::typeList(int n) const
{
    return findChild<QComboBox *>(QStringLiteral("Combo%1").arg(n));
}

void frmAyarlar::loadCustomFields()
{
    QString error;
    if (!Db::OpenDatabase(&error)) {
        m_ctx.prompt->message(unexpectedLoad, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    m_customFields = std::make_unique<CustomFieldSettings>(Db::DbConnection());
    switch (m_customFields->load()) {
    case CustomFieldSettings::LoadResult::Empty:
        m_ctx.prompt->message(QStringLiteral("Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"),
                              QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    case CustomFieldSettings::LoadResult::Unreadable:
        m_ctx.prompt->message(unexpectedLoad, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    case CustomFieldSettings::LoadResult::Loaded:
        break;
    }
    QList<CustomField> fields;
    for (const auto &e : m_customFields->CustomFieldEntries())
        fields.append({e.ColumnName, e.OldCaption, e.OldType});
    showCustomFields(fields);
}

void frmAyarlar::showCustomFields(const QList<CustomField> &fields)
{
    for (int n = 1; n <= fields.size() && n <= CustomFieldStore::FieldCount; ++n) {
        captionBox(n)->setText(fields.at(n - 1).caption);
        typeList(n)->setCurrentText(fields.at(n - 1).type);
    }
}

void frmAyarlar::saveCustomFields()
{
    QList<CustomField> typed;
    for (int n = 1; n <= CustomFieldStore::FieldCount; ++n)
        typed.append({CustomFieldStore::columnName(n), captionBox(n)->text(), typeList(n)->currentText()});
    if (!m_customFields || !Db::OpenDatabase()) {
        m_ctx.prompt->message(unexpected, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    m_customFields->save(*m_ctx.prompt, typed);
}

void frmAyarlar::resetCustomFields()
{
    if (!m_customFields || !Db::OpenDatabase()) {
        m_ctx.prompt->message(unexpected, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    QList<CustomField> shown;
    if (m_customFields->reset(*m_ctx.prompt, &shown) == CustomFieldSettings::Outcome::Saved)
        showCustomFields(shown);
}

void frmAyarlar::saveAccount()
{
    using AccountSettings::Outcome;
    switch (AccountSettings::save(m_ctx, m_ui.Text1->text(), m_ui.Text2->text(), m_ui.Text3->text(),
                                  m_ui.Check1->isChecked(), this)) {
    case Outcome::EmptyUserName: m_ui.Text1->setFocus(); break;
    case Outcome::EmptyPassword: m_ui.Text2->setFocus(); break;
    case Outcome::EmptyCompany: m_ui.Text3->setFocus(); break;
    case Outcome::Saved: m_ui.Text2->clear(); break;
    case Outcome::NewCompany:
        // Closes this page: nothing may touch it afterwards.
        if (m_ctx.restart)
            m_ctx.restart();
        return;
    case Outcome::Refused:
    case Outcome::Failed: break;
    }
}

void frmAyarlar::saveInboundAccount()
{
    using InboundAccountCheck::Outcome;
    switch (InboundAccountCheck::save(m_ctx, m_ui.Text4->text(), m_ui.Text5->text(), m_ui.Check2->isChecked(),
                                      this)) {
    case Outcome::Empty: m_ui.Text4->setFocus(); break;
    case Outcome::Refused: m_ui.Text5->setFocus(); break;
    case Outcome::Saved: m_ui.Text5->clear(); break;
    case Outcome::Failed: break;
    }
}

void frmAyarlar::leaveToBrowser()
{
    // Detaching deletes this page later; the browser opens on its default address.
    PageNavigator *navigator = m_ctx.navigator;
    if (!navigator)
        return;
    navigator->DetachForm();
    navigator->AttachForm(QStringLiteral("frmBrowser"));
}

void frmAyarlar::setBackupMode(bool backup)
{
    m_ui.TavXpButton6->setEnabled(backup);
    m_ui.TavXpButton7->setEnabled(!backup);
    m_ui.TavXpButton8->setCaption(backup ? QStringLiteral("Yedekle") : QStringLiteral("Geri Yükle"));
}

void frmAyarlar::chooseBackupFolder()
{
    frmKlasorSec::strKlasorYolu.clear();
    m_ui.Text16->setText(frmKlasorSec::pick(*m_ctx.prompt));
}

void frmAyarlar::chooseRestoreFile()
{
    m_ui.Text17->setText(m_ctx.prompt->openFileName(QStringLiteral("Geri Yükle"), QString(),
                                                    QStringLiteral("Textoria Veri Dosyası (data.mdb);;Tüm Dosyalar (*)")));
}

void frmAyarlar::runBackupOrRestore()
{
    // The mode lives in the button's caption.
    if (m_ui.TavXpButton8->Caption() == QLatin1String("Yedekle"))
        backup();
    else
        restore();
}

void frmAyarlar::backup()
{
    Prompt &prompt = *m_ctx.prompt;
    const QString title = QStringLiteral("Yedekleme");
    const QString folder = m_ui.Text16->text();
    if (folder.isEmpty()) {
        prompt.message(QStringLiteral("Lütfen yedekleme klasörünü seçiniz."), title, Prompt::Icon::Information);
        m_ui.TavXpButton6->setFocus();
        return;
    }
    if (prompt.message(QStringLiteral("Yedekleme işlemini başlatmak istiyor musunuz?"), title, Prompt::Icon::Question,
                       Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    // Checked here that data.mdb is still the file this program opened (a lost
    // file is said once, by its own handler); then copied off the GUI thread,
    // the window painting, input held.
    QString error;
    bool done = Db::OpenDatabase(&error);
    if (done)
        RunOffThread([&] { done = DatabaseBackup::backupTo(folder, &error); });
    if (!done) {
        // The system's words (often English) come after ours.
        prompt.message(QStringLiteral("Yedekleme işlemi yapılamadı.\r\nOluşan Hata : ") + error,
                       QStringLiteral("Yedekleme hatası"), Prompt::Icon::Critical);
        return;
    }
    if (prompt.message(QStringLiteral("Yedekleme işlemi başarıyla tamamlandı. Yedekleme klasörünü açmak istiyor musunuz?"),
                       title, Prompt::Icon::Question, Prompt::Buttons::YesNo)
        == Prompt::Answer::Yes)
        m_ctx.shell->openFile(folder);
}

void frmAyarlar::restore()
{
    Prompt &prompt = *m_ctx.prompt;
    const QString source = m_ui.Text17->text();
    if (source.isEmpty()) {
        prompt.message(QStringLiteral("Lütfen Textoria veri dosyasını seçiniz."), QStringLiteral("Geri Yükleme"),
                       Prompt::Icon::Information);
        m_ui.TavXpButton7->setFocus();
        return;
    }
    // A backup older than what Pellora's sent journal remembers is said before
    // anything goes (read from the chosen file off the GUI thread).
    QString question;
    bool older = false;
    RunOffThread([&] { question = DatabaseBackup::restoreQuestion(source, m_ctx.dataFolder, &older); });
    if (prompt.message(question, QStringLiteral("Yedekleme"), older ? Prompt::Icon::Warning : Prompt::Icon::Question,
                       Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;

    DatabaseBackup::RestoreOptions options;
    // Pellora ends its round at the first request whose answer does not come, so it
    // ends within one request time-out (and its job's own work) of being asked to.
    if (m_ctx.provider)
        options.lockWaitMs = std::max(options.lockWaitMs, m_ctx.provider->timeoutMs + DatabaseBackup::PelloraStopMarginMs);
    // The copies, the file's check and the wait for Pellora's end off the GUI
    // thread (seconds for a large file) under the wait box and its progress:
    // the window paints, and "Vazgeç", Escape and the program's end stop the
    // restore until the moment the new file is put in place.
    std::optional<StoppableWait> wait(std::in_place, *m_ctx.state, this, true);
    // Its progress counts the KiB of the restore's copies: shown as MB.
    wait->setUnit(QStringLiteral("MB"), 1024);
    options.runLongStep = [&wait](const QString &step, qint64 totalKib, const DatabaseBackup::LongStep &work) {
        wait->setStep(step);
        return wait->run(work, qint32(std::min<qint64>(totalKib, std::numeric_limits<qint32>::max())))
               && !OffThread::ending();
    };
    options.startPellora = [this] {
        if (!m_ctx.pelloraProgram.isEmpty())
            m_ctx.shell->startProgram(m_ctx.pelloraProgram, {});
    };
    bool stopped = false;
    const QString error = DatabaseBackup::restoreFrom(source, options, &stopped);
    wait.reset();
    if (stopped) {
        // Stopped by the program's end: no box holds the end up.
        if (!OffThread::ending())
            prompt.message(error, QStringLiteral("Geri Yükleme"), Prompt::Icon::Information);
        return;
    }
    if (!error.isEmpty()) {
        prompt.message(QStringLiteral("Geri yükleme işlemi yapılamadı.\r\nOluşan Hata : ") + error,
                       QStringLiteral("Geri yükleme hatası"), Prompt::Icon::Critical);
        return;
    }
    // The new file is in place: the program ends, with its box unless it is
    // ending already.
    if (!OffThread::ending())
        prompt.message(QStringLiteral("Geri yükleme işlemi başarıyla tamamlandı."
                                      "Değişikliklerin etkinleşmesi için programı yeniden çalıştırmanız gerekiyor."),
                       QStringLiteral("Textoria"), Prompt::Icon::Information);
    if (m_ctx.endProgram)
        m_ctx.endProgram();
}
