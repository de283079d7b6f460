// Whole-group commands of the phone book as the user waits for them, on N
// contacts (ContactSeed's, every column filled) and the group "Herkes" of them all:
//   remove   "Gruptan Çıkar" with every member marked, to the member list read again
//   add      "Gruba Kişi Ekle" clicked on the emptied group, every row of its
//            dialog marked, "Seçtiklerimi aktar"; then emptied again, "Tümünü
//            aktar": each from the click on the dialog's button to the page's
//            member list painted anew, beside the peer script (the statement
//            and the reads of what the screen then shows)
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
// (the peer of "Gruba Kişi Ekle", group_add_peer.py, is found beside the program
// or named by --peer FILE)

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "loopstretch.h"
#include "phonebookpage.h"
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
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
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


struct PeerRun {
    double seconds = 0;
    double cpu = 0;
};

// The peer script on the data file, in a transaction it rolls back (its
// "peer seconds:" and "peer CPU seconds:" lines).
PeerRun runPeer(const QString &script, const QString &data, qint64 group)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"), {script, data, QString::number(group)});
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return {};
    const QString said = QString::fromUtf8(python.readAllStandardOutput());
    PeerRun run;
    static const QRegularExpression seconds(QStringLiteral("^peer seconds: ([0-9.]+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression cpu(QStringLiteral("^peer CPU seconds: ([0-9.]+)$"), QRegularExpression::MultilineOption);
    run.seconds = seconds.match(said).captured(1).toDouble();
    run.cpu = cpu.match(said).captured(1).toDouble();
    return run;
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
    QString peer = QStringLiteral(TEXTORIA_GROUP_ADD_PEER);
    if (const qsizetype i = args.indexOf(QStringLiteral("--peer")); i > 0 && i + 1 < args.size())
        peer = args.at(i + 1);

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

    PhoneBookPage opened;
    ScriptedPrompt &prompt = opened.standIn.prompt;
    frmTelDef *page = opened.page;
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
        // "Gruba Kişi Ekle" on the emptied group, its dialog shown and read,
        // then its button clicked: from the click to the dialog's end, the
        // page's member list read again and painted (its count and first
        // screen: a long group reads the rest when the user scrolls to it; the
        // heading's counts come). Beside it the peer script doing the same
        // statement and reading what the screen then shows. Then, apart, the
        // rest as it comes when the user scrolls to the last member.
        for (const bool all : {false, true}) {
            Sql::exec(Db::DbConnection(), removeAll, {group});
            page->load();
            waitForLists(page);
            const QString step = all ? QStringLiteral("Tümünü aktar") : QStringLiteral("Seçtiklerimi aktar (all marked)");
            const PeerRun peerRun = runPeer(peer, Db::databasePath(), group);
            double openSeconds = 0;
            double cpu = 0;
            QElapsedTimer sinceClick;
            // Waits for the dialog to show in its own loop with its list read,
            // then clicks.
            QTimer click;
            click.setInterval(0);
            QObject::connect(&click, &QTimer::timeout, [&] {
                auto *dialog = qobject_cast<frmGrupKisiEkle *>(QApplication::activeModalWidget());
                // The user clicks once the dialog shows its list, read whole.
                if (!dialog || !dialog->isVisible() || dialog->list()->reading())
                    return;
                click.stop();
                openSeconds = sinceClick.nsecsElapsed() / 1e9;
                if (!all)
                    dialog->findChild<QTableView *>(QStringLiteral("DataGrid1"))->selectAll();
                cpu = processCpuMs() / 1e3;
                sinceClick.start();
                if (all)
                    dialog->tumunuAktar();
                else
                    dialog->sectiklerimiAktar();
            });
            // The process's CPU is measured: the loop's ticks are spaced, so
            // they do not count as the dialog's work.
            constexpr int stretchTickMs = 5;
            const LoopFigures f = measureLoop([&] {
                click.start();
                sinceClick.start();
                page->addMembers();
                waitForLists(page);
                while (page->countsPending())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                memberGrid->viewport()->grab();
            }, stretchTickMs);
            const double seconds = sinceClick.nsecsElapsed() / 1e9;
            cpu = processCpuMs() / 1e3 - cpu;
            std::printf("%-34s %8.2f s (CPU %.2f s) from the click to the members painted; dialog open and read in %.2f s; "
                        "peak %.1f MiB; longest stretch %.1f ms (ticks %d ms apart)\n",
                        qPrintable(step), seconds, cpu, openSeconds, f.peakMiB, f.stretchMs, stretchTickMs);
            std::printf("  peer (%s): %.2f s (CPU %.2f s), %.1fx (goal: at most 2x); members now: %d, shown %s\n",
                        qPrintable(QFileInfo(peer).fileName()), peerRun.seconds, peerRun.cpu,
                        peerRun.seconds > 0 ? seconds / peerRun.seconds : 0.0,
                        ContactSeed::count(Db::DbConnection(), "KisiGrup"),
                        qPrintable(page->findChild<QLineEdit *>(QStringLiteral("Text11"))->text()));
            const int held = page->members()->rowsRead();
            QElapsedTimer scrolled;
            scrolled.start();
            memberGrid->scrollToBottom();
            memberGrid->viewport()->grab();
            while (page->members()->restDue() || page->members()->reading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            memberGrid->viewport()->grab();
            std::printf("  members held until scrolled: %d; scrolled to the last: the rest in and painted in %.2f s\n",
                        held, scrolled.nsecsElapsed() / 1e9);
        }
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
