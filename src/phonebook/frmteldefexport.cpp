/*
 * Writes spreadsheet files in three ways: every contact, the current group's members, or one file
 * for each group. exportContacts and exportMembers stop when their list on screen is empty.
 * Otherwise they pass exportList a question, a group (none for every contact) and the text shown
 * when nothing is found. exportList asks, picks the file, counts the rows and reads the headings,
 * then sends the rows to the file behind a wait box. exportEveryGroup asks and picks a folder;
 * GruplariExcelAktar then writes a file for each group that has members, counts the files that
 * failed, and ends early when the wait box is stopped.
 */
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
#include "ui/exportwait.h"
#include "ui/folderpicker.h"
#include "ui/waitbox.h"

#include <QCoreApplication>
#include <QSet>

// The page's spreadsheet exports: every contact, one group's members, a file
// for every group.

using namespace TelDefText;

namespace {
const QString longExport = QStringLiteral("\nBu İşlem Kayıtlarınızın Sayısına Göre 1 ile 30 dk Sürebilir.");

} // namespace

void frmTelDef::exportList(const QString &question, std::optional<qint64> group, const QString &emptyText)
{
    if (m_ctx.prompt->message(question + longExport, warn, Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString path = GetExcelFileToSave(*m_ctx.prompt);
    if (path.isEmpty())
        return;
    Db::OpenDatabase();
    QString why;
    // Both reads put the database's text in `why` when they fail, and that text is what the
    // critical box below shows.
    const auto count = ReadForExport([group](const QSqlDatabase &db, QString *error) {
        return PhonebookExport::rowCount(db, group, error);
    }, &why);
    const auto heads = PhonebookExport::headings(Db::DbConnection(), &why);
    if (!count || !heads) {
        m_ctx.prompt->message(why, warn, Prompt::Icon::Critical);
        return;
    }
    // The zero checked here is the database's count, not the rows on screen. For every contact the
    // group is std::nullopt, so a filtered list with rows still exports everything, and an empty
    // result gets emptyText.
    if (*count == 0) {
        m_ctx.prompt->message(emptyText, warn, Prompt::Icon::Information);
        return;
    }
    // The rows go from the query to the file on a thread of their own, a row
    // at a time: the window paints and the wait box's "Vazgeç" stops it.
    ExportWait wait(*m_ctx.state, this, true);
    ExportToExcelAndShow(PhonebookExport::rows(Db::databasePath(), group), path, *heads,
                         *m_ctx.prompt, *m_ctx.shell, wait.waitBox());
}

void frmTelDef::exportContacts()
{
    // Only an empty list on screen stops the export before the question; a filter that hides some
    // rows does not narrow what is written.
    if (m_contacts->rowCount() == 0)
        return;
    // Every contact, whatever the list shows.
    exportList(QStringLiteral("Tüm Kayıtları Excel'e Göndermek İstediğinizden Eminmisiniz"), std::nullopt,
               QStringLiteral("Telefon Defterinizde Aktarılacak Hiç Kayıt Yok"));
}

void frmTelDef::exportMembers()
{
    if (m_members->rowCount() == 0)
        return;
    // The current group's id picks the rows, so the file holds that group's members as the
    // database has them, not just the rows on screen.
    exportList(QStringLiteral("Gruba Bağlı Kayıtları Excel'e Göndermek İstediğinizden Eminmisiniz"), currentGroupId(),
               QStringLiteral("Grup İçinde Aktarılacak Hiç Kayıt Yok"));
}

void frmTelDef::exportEveryGroup()
{
    // A missing current group is taken as no groups at all, and this is checked before the
    // question is asked.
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
    // Because the folder was cleared just above, an empty result here means the picker was left
    // without a choice.
    const QString folder = frmKlasorSec::pick(*m_ctx.prompt);
    if (folder.isEmpty())
        return;
    GruplariExcelAktar(folder);
}

void frmTelDef::GruplariExcelAktar(const QString &folder)
{
    Db::OpenDatabase();
    QSqlDatabase db = Db::DbConnection();
    // A check that cannot be read (no value) counts as no contacts, so it gets the same box as an
    // empty phone book.
    if (!ContactStore(db).hasContacts().value_or(false)) {
        m_ctx.prompt->message(QStringLiteral("Aktarılacak kayıt bulunamadı."), QStringLiteral("Textoria"),
                              Prompt::Icon::Information);
        return;
    }
    QString why;
    const auto heads = PhonebookExport::headings(db, &why);
    // Each group row is used by column: 0 the id, 1 the name (for the title and the file name), 2
    // the member count.
    const auto groups = ReadForExport(&PhonebookExport::groupsWithCounts, &why);
    if (!heads || !groups) {
        // Whichever read failed, the box shows the general failureText here, not `why`.
        m_ctx.prompt->message(failureText, warn, Prompt::Icon::Critical);
        return;
    }
    // `used` lives across the whole loop, so each groupFilePath call sees what the earlier groups
    // were given.
    QSet<QString> used;
    int failed = 0;
    {
        // The inner block ends the ExportWait before the closing message, so the wait box is gone
        // when the result is shown.
        ExportWait wait(*m_ctx.state, this, false);
        for (const QVariantList &g : *groups) {
            if (wait.stopped())
                break;
            if (g.value(2).toLongLong() == 0)
                continue; // no file for a group without members
            if (frmBekle *box = frmBekle::shared())
                box->setWindowTitle(g.value(1).toString() + QStringLiteral(".xls dosyası oluşturuluyor..."));
            const QString path = PhonebookExport::groupFilePath(folder, g.value(1).toString(), &used);
            // An empty path or a failed write counts as one failed file, unless the wait box was
            // stopped. For example, with three groups that have members and the second one
            // failing, failed ends at 1 and the box adds "1 dosya yazılamadı".
            if (path.isEmpty()
                || !ExportToExcel(PhonebookExport::rows(Db::databasePath(), g.value(0).toLongLong()),
                                  path, *heads, *m_ctx.prompt, wait.waitBox()))
                failed += wait.stopped() ? 0 : 1;
        }
        if (wait.stopped())
            return; // what was stopped is gone; the files written before it stay
    }
    QString done = QStringLiteral("Kayıt aktarma işlemi tamamlandı.");
    if (failed > 0)
        done += QStringLiteral("\n%1 dosya yazılamadı.").arg(failed);
    m_ctx.prompt->message(done, QStringLiteral("Textoria"), Prompt::Icon::Information);
    if (m_ctx.shell)
        m_ctx.shell->openFile(folder);
}
