/*
 * Creates a group or renames one, depending on the state SetGrupUpdInsState sets before the dialog
 * is shown. save() refuses an empty name, then runs the name check and the write in one
 * transaction through PageWrite::run, and turns the outcome into a message or into closing.
 */
#include "phonebook/frmyenigrup.h"
#include "ui_frmyenigrup.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "phonebook/groupstore.h"
#include "ui/appcontext.h"
#include "ui/dialogkeys.h"
#include "ui/pagewrite.h"

frmYeniGrup::frmYeniGrup(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx),
      m_ui(std::make_unique<Ui::frmYeniGrup>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    DialogKeys::install(this, m_ui->TavXpButton1, m_ui->Text1);
    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, [this] {
        if (save())
            accept();
    });
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &QDialog::reject);
}

frmYeniGrup::~frmYeniGrup() = default;

void frmYeniGrup::SetGrupUpdInsState(const QString &Durum, const QString &GrupAdi, qint64 id)
{
    m_durum = Durum;
    m_grupAdi = GrupAdi;
    m_id = id;
    // Only "upd" shows the current name; any other state starts with an empty box.
    m_ui->Text1->setText(Durum == QLatin1String("upd") ? GrupAdi : QString());
}

bool frmYeniGrup::save()
{
    const QString name = m_ui->Text1->text();
    // An empty name is refused before the database is touched.
    if (name.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Grup Adı Boş Geçilemez"), QStringLiteral("Uyar"), Prompt::Icon::Information);
        m_ui->Text1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A state that is neither "ins" nor "upd" runs the name check and commits without writing.
    const bool insert = m_durum == QLatin1String("ins");
    const bool update = m_durum == QLatin1String("upd");
    // The name's check and the write in one transaction, off the GUI thread:
    // while another program holds data.mdb the window keeps painting, and when
    // it holds it too long the dialog stays open with the name typed.
    enum class Stop { None, Unreadable, Taken };
    Stop stop = Stop::None;
    const PageWrite::Result result = PageWrite::run(*m_ctx.prompt, [&](const QSqlDatabase &db, QString *error) {
        const GroupStore store(db);
        Sql::Transaction tx(db);
        if (!tx.begin(error))
            return false;
        // A rename may keep the group's own name (in any letter case).
        const auto taken = store.nameTaken(name, update ? m_id : -1, error);
        if (!taken || *taken) {
            // A value of true means the name is taken; no value means the count could not be read.
            stop = taken ? Stop::Taken : Stop::Unreadable;
            return false;
        }
        const bool written = insert ? store.create(name, error).has_value()
                                    : (update ? store.rename(m_id, name, error) : true);
        // Commits only after a successful write.
        return written && tx.commit(error);
    });
    if (result.outcome == PageWrite::Outcome::Busy)
        return false;
    if (stop == Stop::Unreadable) {
        m_ctx.prompt->message(QStringLiteral("Dosyadan okuma hatası"), QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return false;
    }
    if (stop == Stop::Taken) {
        m_ctx.prompt->message(name + QStringLiteral(" İsminde Bir Grup Zaten Mevcut"), QStringLiteral("Uyarı"),
                              Prompt::Icon::Information);
        return false;
    }
    if (!result.written()) {
        m_ctx.prompt->message(result.failureText(QStringLiteral("Dosyaya yazma hatası")), QStringLiteral("Uyarı"),
                              Prompt::Icon::Critical);
        return false;
    }
    // Closed only after a successful save.
    Db::CloseDatabase();
    return true;
}
