// Whole-group commands of the phone book as the user waits for them, on N
// contacts (ContactSeed's, every column filled) and the group "Herkes" of them all:
//   remove   "Gruptan Çıkar" with every member marked, to the member list read again
//   add      "Gruba Kişi Ekle" opened on the emptied group, every row marked,
//            "Seçtiklerimi aktar"; then emptied again, "Tümünü aktar"
//   clear    "Üyelerinin Tümünü Gruptan Çıkar", and the group's "Sil"
//   delete   "Tümünü Sil" of every contact, to the lists read again
//   letter   the first letter typed in the name filter as the page shows
//   count    the heading's counts after a change, a name filter in force, to
//            the contact list read again for the new count
//   fields   "Özel Tanımlı Alanlar" saved with a changed caption, its column
//            emptied over every contact
// Each with its time, the peak memory while it ran and the longest the GUI
// thread's event loop went without a turn, beside a peer: the bare SQL
// statement doing the same on the same file (run in a transaction rolled back,
// so the data stays for the step measured).
//
//   QT_QPA_PLATFORM=offscreen bench_groupwide [--rows N]

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "loopstretch.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldef.h"
#include "settings/customfieldsettings.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/contactseed.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>

namespace {
// The bare statements' time, in a transaction rolled back after.
double peerSeconds(const QSqlDatabase &db, const QStringList &statements, const QVariantList &binds = {})
{
    Sql::Transaction tx(db);
    tx.begin();
    QElapsedTimer t;
    t.start();
    for (const QString &sql : statements)
        Sql::exec(db, sql, sql.contains(QLatin1Char('?')) ? binds : QVariantList{});
    const double s = t.nsecsElapsed() / 1e9;
    tx.rollback();
    return s;
}

void waitForLists(frmTelDef *page)
{
    while (page->contacts()->reading() || page->members()->reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void print(const char *step, const LoopFigures &f, double peer, const char *peerName)
{
    std::printf("%-34s %8.2f s  peak %7.1f MiB  longest stretch %7.1f ms | peer (%s) %6.2f s\n", step, f.seconds,
                f.peakMiB, f.stretchMs, peerName, peer);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();

    ScratchDatabase scratch;
    if (!scratch.isValid())
        return 1;
    QSqlDatabase db = scratch.db();
    QElapsedTimer seeding;
    seeding.start();
    ContactSeed::many(db, rows);
    const qint64 group = ContactSeed::group(db, QStringLiteral("Herkes"));
    const QString addAll = QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef");
    Sql::exec(db, addAll, {group});
    std::printf("contacts: %d, members of Herkes: %d (seeded in %.1f s)\n", ContactSeed::count(db, "TelDef"),
                ContactSeed::count(db, "KisiGrup"), seeding.nsecsElapsed() / 1e9);

    StandInContext standIn;
    AppContext &ctx = standIn.ctx;
    ScriptedPrompt &prompt = standIn.prompt;
    SearchWindowHost search(ctx);
    ctx.search = &search;
    auto *page = new frmTelDef(ctx);
    page->load();
    page->show();
    {
        // The first letter typed right after the page shows, while the rest of
        // the list is still read: to the grid painted with the letter's rows.
        auto *box = page->findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        const bool reading = page->contacts()->reading();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        box->setText(QStringLiteral("A"));
        grid->viewport()->grab();
        std::printf("first letter typed as the page shows (list %s): %.1f ms (GUI thread CPU %.1f ms), %d rows on "
                    "show\n",
                    reading ? "still reading" : "read whole", t.nsecsElapsed() / 1e6, threadCpuMs() - cpu,
                    page->contacts()->rowCount());
        waitForLists(page);
        std::printf("  once the rest is in: %d rows\n", page->contacts()->rowCount());
        box->clear();
    }
    auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    tabs->setCurrentWidget(tabs->findChild<QWidget *>(QStringLiteral("tabGruplar")));
    waitForLists(page);
    auto *memberGrid = page->findChild<QTableView *>(QStringLiteral("DataGrid3"));

    const QString removeAll = QStringLiteral("DELETE FROM KisiGrup WHERE grupid = ?");
    {
        const double peer = peerSeconds(Db::DbConnection(), {removeAll}, {group});
        memberGrid->selectAll();
        prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] {
            page->removeMembers();
            waitForLists(page);
        });
        print("remove every marked member", f, peer, "DELETE of the group");
        std::printf("  members left: %d\n", ContactSeed::count(Db::DbConnection(), "KisiGrup"));
    }
    {
        const double peer = peerSeconds(Db::DbConnection(), {addAll}, {group});
        std::unique_ptr<frmGrupKisiEkle> dialog;
        const LoopFigures open = measureLoop([&] { dialog = std::make_unique<frmGrupKisiEkle>(ctx, group, page); });
        print("open Gruba Kişi Ekle", open, 0, "none");
        dialog->findChild<QTableView *>(QStringLiteral("DataGrid1"))->selectAll();
        const LoopFigures f = measureLoop([&] { dialog->sectiklerimiAktar(); });
        print("add every marked contact", f, peer, "INSERT ... SELECT");
        std::printf("  members now: %d\n", ContactSeed::count(Db::DbConnection(), "KisiGrup"));
        dialog.reset();
        // "Tümünü aktar" into the group emptied again: the list's own statement.
        Sql::exec(Db::DbConnection(), removeAll, {group});
        dialog = std::make_unique<frmGrupKisiEkle>(ctx, group, page);
        const LoopFigures all = measureLoop([&] { dialog->tumunuAktar(); });
        print("Tümünü aktar", all, peer, "INSERT ... SELECT");
        std::printf("  members now: %d\n", ContactSeed::count(Db::DbConnection(), "KisiGrup"));
        dialog.reset();
        page->load(); // the lists read again, as after the dialog
        waitForLists(page);
    }
    {
        const double peer = peerSeconds(Db::DbConnection(), {removeAll}, {group});
        prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] {
            page->removeAllMembers();
            waitForLists(page);
        });
        print("Üyelerinin Tümünü Gruptan Çıkar", f, peer, "DELETE of the group");
        Sql::exec(Db::DbConnection(), addAll, {group});
        page->load();
        waitForLists(page);
    }
    {
        const double peer = peerSeconds(Db::DbConnection(),
                                        {removeAll, QStringLiteral("DELETE FROM Grup WHERE id = ?")}, {group});
        prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] {
            page->deleteGroup();
            waitForLists(page);
        });
        print("group Sil", f, peer, "two DELETEs");
        Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (id, Grup) VALUES (?, 'Herkes')"), {group});
        Sql::exec(Db::DbConnection(), addAll, {group});
    }
    {
        tabs->setCurrentIndex(0);
        page->load();
        waitForLists(page);
        {
            // A contact added, a name filter in force: the heading's counts
            // (read off the GUI thread) to their showing.
            auto *box = page->findChild<QLineEdit *>(QStringLiteral("Text1"));
            box->setText(QStringLiteral("a"));
            waitForLists(page);
            while (page->countsPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES ('5550000000', 'Aaa')"));
            const ContactSet shown = page->contacts()->wholeList();
            QElapsedTimer t;
            t.start();
            const auto n = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM (") + shown.idSql + QLatin1Char(')'),
                                       shown.binds);
            Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup"));
            const double peer = t.nsecsElapsed() / 1e9;
            const LoopFigures f = measureLoop([&] {
                page->KayitSayGoster();
                while (page->countsPending())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                waitForLists(page);
            });
            print("heading counts + list follows", f, peer, "two count(*)");
            std::printf("  contacts under the filter: %lld\n", n ? n->toLongLong() : -1LL);
            box->clear();
            waitForLists(page);
            while (page->countsPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        {
            // "Özel Tanımlı Alanlar" saved with cf01's caption changed and its
            // data emptied over every contact.
            const double peer = peerSeconds(Db::DbConnection(),
                                            {QStringLiteral("UPDATE TelDef SET cf01 = ''"),
                                             QStringLiteral("UPDATE CustomFields SET caption = 'Plaka' WHERE name = 'cf01'")});
            CustomFieldSettings fields(Db::DbConnection());
            fields.load();
            QList<CustomField> typed;
            for (const auto &e : fields.CustomFieldEntries())
                typed.append({e.ColumnName, e.OldCaption, e.OldType});
            typed[0].caption = QStringLiteral("Plaka");
            prompt.queueAnswer(Prompt::Answer::Yes);
            CustomFieldSettings::Outcome outcome{};
            const LoopFigures f = measureLoop([&] { outcome = fields.save(prompt, typed); });
            print("custom field saved, column emptied", f, peer, "UPDATE TelDef + captions");
            std::printf("  %s, contacts with cf01 left: %d\n",
                        outcome == CustomFieldSettings::Outcome::Saved ? "saved" : "not saved",
                        Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef WHERE cf01 <> ''"))
                            ->toInt());
        }
        const double peer = peerSeconds(Db::DbConnection(),
                                        {QStringLiteral("DELETE FROM TelDef"), QStringLiteral("DELETE FROM KisiGrup")});
        prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] {
            page->deleteAllContacts();
            waitForLists(page);
        });
        print("Tümünü Sil (every contact)", f, peer, "two DELETEs");
        std::printf("  contacts left: %d\n", ContactSeed::count(Db::DbConnection(), "TelDef"));
    }
    delete page;
    return 0;
}
