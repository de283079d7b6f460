#include "phonebook/frmteldef.h"
#include "ui_frmteldef.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/platform/shell.h"
#include "core/sheets/spreadsheetexport.h"
#include "phonebook/contactstore.h"
#include "phonebook/frmteldeftexts.h"
#include "phonebook/phonebookexport.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/folderpicker.h"
#include "ui/waitbox.h"

#include <QCoreApplication>
#include <QSet>

// The page's spreadsheet exports: every contact, one group's members, a file
// for every group.

using namespace TelDefText;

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
