// The phone book on 100,000 contacts with every field filled (or on a data
// folder made by demo-seed and walk-folder.py: --folder DIR):
//   baseline   a bare QSqlQuery reading every row of TelDef; the bare query of
//              the page's order (ids and names, Turkish order), whole and its
//              first rows only
//   (a)        opening the page to the first painted grid (what the user waits
//              for after the click), then the rest of its lists read on while
//              the event loop runs: the time to the whole list and the longest
//              the GUI thread went without a turn
//   (b)        one keystroke of the live name filter (mean and worst of several)
//   (c)        opening the contact editor on a contact
//   (e)        turning to the Gruplar tab, and choosing the biggest group there
//   (d)        "Tümünü aktar" of every contact into a group, against a bare
//              INSERT loop in one transaction
//   (f)        Down held through the contact list (each key to its panel
//              filled and any counts it asked come): the process's CPU a key,
//              beside the bare read of one contact by id
//   (g)        the memory the page holds with its whole list shown (the
//              process's resident memory, and its peak from before the page
//              was made), beside the process before the page
//
//   QT_QPA_PLATFORM=offscreen bench_phonebook [--rows N | --folder DIR]

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "loopstretch.h"
#include "peakmemory.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/groupstore.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {
void seed(QSqlDatabase db, int rows)
{
    static const char *names[] = {"Ayşe", "Mehmet", "Çağrı", "İlknur", "Şükrü", "Gülşen", "Ömer", "Işıl", "Ali", "Zeynep"};
    static const char *cities[] = {"İstanbul", "Ankara", "İzmir", "Muğla", "Çanakkale", "Şanlıurfa"};
    Sql::Transaction tx(db);
    tx.begin();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,cf01,cf02,cf03,"
                             "cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int r = 0; r < rows; ++r) {
        q.addBindValue(QStringLiteral("53%1").arg(r, 8, 10, QLatin1Char('0')));
        q.addBindValue(QString::fromUtf8(names[(r * 7) % 10]) + QString::number(r % 1000));
        q.addBindValue(QStringLiteral("Yılmaz%1").arg(r % 997));
        q.addBindValue(QStringLiteral("Atatürk Cad. No:%1 Kat:%2").arg(r % 300).arg(r % 9));
        q.addBindValue(QString::fromUtf8(cities[r % 6]));
        q.addBindValue(QStringLiteral("0212%1").arg(r % 10000000, 7, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("0216%1").arg(r % 10000000, 7, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("kisi%1@ornek.com.tr").arg(r));
        q.addBindValue(QStringLiteral("15031980"));
        q.addBindValue(QStringLiteral("01022005"));
        for (int k = 1; k <= 10; ++k)
            q.addBindValue(QStringLiteral("değer %1-%2").arg(k).arg(r));
        q.addBindValue(QStringLiteral(""));
        q.addBindValue(QStringLiteral("0"));
        if (!q.exec() && r == 0)
            std::printf("seed failed: %s\n", qPrintable(q.lastError().text()));
    }
    tx.commit();
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}




} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    if (const int i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    QString folder;
    if (const int i = args.indexOf(QStringLiteral("--folder")); i > 0 && i + 1 < args.size())
        folder = args.at(i + 1);

    std::optional<ScratchDatabase> scratch;
    qint64 groupId = 0;
    QSqlDatabase db;
    if (folder.isEmpty()) {
        scratch.emplace();
        if (!scratch->isValid())
            return 1;
        db = scratch->db();
        seed(db, rows);
        groupId = GroupStore(db).create(QStringLiteral("Hepsi")).value_or(0);
    } else { // the folder is only read: (d) writes and is left out
        Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")), Db::Creation::Never);
        if (!Db::OpenDatabase())
            return 1;
        db = Db::DbConnection();
    }
    rows = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM TelDef"))->toInt();
    std::printf("contacts: %d\n", rows);

    {
        QSqlDatabase fresh = Db::listConnection();
        QElapsedTimer t;
        t.start();
        QSqlQuery q(fresh);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM TelDef"));
        qint64 chars = 0;
        while (q.next()) {
            for (int c = 0; c < 23; ++c)
                chars += q.value(c).toString().size();
        }
        std::printf("baseline: bare QSqlQuery over every row: %.1f ms (%lld characters)\n", ms(t), chars);
        for (const QString &limit : {QString(), QStringLiteral(" LIMIT %1").arg(ContactListModel::FirstRows)}) {
            t.restart();
            q.exec(QStringLiteral("SELECT id, Ad, Soyad FROM TelDef ORDER BY Ad COLLATE TR, id") + limit);
            int n = 0;
            while (q.next())
                n += q.value(1).toString().size() > 0 ? 1 : 0;
            std::printf("baseline: bare query of the page's order%s: %.1f ms (%d rows)\n",
                        limit.isEmpty() ? "" : ", first rows only", ms(t), n);
        }
    }

    StandInContext standIn;
    AppContext &ctx = standIn.ctx;
    SearchWindowHost search(ctx);
    ctx.search = &search;

    const double beforePageMiB = PeakMemory::residentMiB();
    PeakMemory::resetPeak();
    auto *page = new frmTelDef(ctx);
    {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        page->load();
        page->show();
        page->findChild<QTableView *>(QStringLiteral("DataGrid1"))->viewport()->grab();
        std::printf("(a) page open to first painted grid: %.1f ms (GUI thread CPU %.1f ms)\n", ms(t),
                    threadCpuMs() - cpu);
        // The rest, read while the event loop turns: the longest gap between two
        // turns is what the user would feel as a frozen window.
        QElapsedTimer turn;
        turn.start();
        double longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, ms(turn));
            turn.restart();
        });
        tick.start();
        while (page->contacts()->reading() || page->members()->reading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("(a) whole lists read: %.1f ms after the click (%d rows); longest without an event-loop turn: "
                    "%.1f ms\n",
                    ms(t), page->contacts()->rowsRead(), longest);
        while (page->countsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        page->findChild<QTableView *>(QStringLiteral("DataGrid1"))->viewport()->grab();
        std::printf("(g) page with its list shown: resident %.0f MiB, peak %.0f MiB (goal: at most 300 MiB); the "
                    "process before the page: %.0f MiB\n",
                    PeakMemory::residentMiB(), PeakMemory::peakMiB(), beforePageMiB);
    }
    {
        // Down held: a key event after another, each to its panel filled and
        // any counts it asked come; the CPU of every thread of the process.
        auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        grid->setFocus();
        grid->setCurrentIndex(page->contacts()->index(0, 1));
        constexpr int keys = 200;
        const double cpu = processCpuMs();
        QElapsedTimer t;
        t.start();
        for (int k = 0; k < keys; ++k) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(grid, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(grid, &release);
            grid->viewport()->grab();
            while (page->countsPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const double perKey = (processCpuMs() - cpu) / keys;
        const double wall = ms(t) / keys;
        // The peer: the one contact the panel shows, read by its id.
        QSqlQuery q(Db::listConnection());
        q.prepare(QStringLiteral("SELECT * FROM TelDef WHERE id = ?"));
        const double peerCpu = processCpuMs();
        for (int k = 0; k < keys; ++k) {
            q.addBindValue(page->contacts()->idAt(k));
            q.exec();
            q.next();
        }
        const double peerPerKey = (processCpuMs() - peerCpu) / keys;
        std::printf("(f) Down held: %.2f ms CPU a key (%.2f ms wall; goal: under 5 ms), now on row %d; peer (a contact "
                    "read by id) %.3f ms CPU\n",
                    perKey, wall, grid->currentIndex().row(), peerPerKey);
    }
    {
        auto *box = page->findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        const QStringList typed{"A", "Al", "Ali", "Ali1", "Ali12", "Ş", "Şü", "z", "ze", "Ç", "Ça", "x"};
        double worst = 0, total = 0;
        for (const QString &text : typed) {
            QElapsedTimer t;
            t.start();
            box->setText(text);
            grid->viewport()->grab();
            const double took = ms(t);
            worst = std::max(worst, took);
            total += took;
        }
        box->clear();
        std::printf("(b) live filter keystroke: mean %.1f ms, worst %.1f ms over %lld keystrokes\n",
                    total / typed.size(), worst, qlonglong(typed.size()));
    }
    {
        const qint64 id = rows / 2;
        QElapsedTimer t;
        t.start();
        auto *editor = new frmTelDefKisi(ctx, id, page);
        editor->show();
        editor->grab();
        std::printf("(c) contact editor opened on a contact: %.1f ms\n", ms(t));
        delete editor;
    }
    {
        // The Gruplar tab turned to (its first group's members read then), and
        // the biggest group chosen on it, each to its first painted grid; then
        // the rest of that group read while the event loop turns.
        auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        auto *groupGrid = page->findChild<QTableView *>(QStringLiteral("DataGrid2"));
        auto *memberGrid = page->findChild<QTableView *>(QStringLiteral("DataGrid3"));
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        tabs->setCurrentWidget(tabs->findChild<QWidget *>(QStringLiteral("tabGruplar")));
        memberGrid->viewport()->grab();
        std::printf("(e) Gruplar tab shown to its first painted grid: %.1f ms (GUI thread CPU %.1f ms, %d members)\n",
                    ms(t), threadCpuMs() - cpu, page->members()->rowCount());
        const auto biggest = Sql::scalar(Db::DbConnection(),
                                         QStringLiteral("SELECT grupid FROM KisiGrup GROUP BY grupid "
                                                        "ORDER BY count(*) DESC LIMIT 1"));
        int row = -1;
        for (int r = 0; biggest && r < page->groups()->rowCount(); ++r) {
            if (page->groups()->index(r, 0).data().toLongLong() == biggest->toLongLong())
                row = r;
        }
        if (row >= 0) {
            t.restart();
            cpu = threadCpuMs();
            groupGrid->setCurrentIndex(page->groups()->index(row, 1));
            memberGrid->viewport()->grab();
            std::printf("(e) biggest group chosen to its first painted members: %.1f ms (GUI thread CPU %.1f ms, %d "
                        "members)\n",
                        ms(t), threadCpuMs() - cpu, page->members()->rowCount());
            while (page->members()->reading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            std::printf("(e) its members read whole: %.1f ms after the click\n", ms(t));
        }
    }
    delete page;

    if (groupId > 0 && folder.isEmpty()) {
        QSqlDatabase w = Db::DbConnection();
        QElapsedTimer t;
        t.start();
        {
            Sql::Transaction tx(w);
            tx.begin();
            QSqlQuery q(w);
            q.prepare(QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"));
            for (int id = 1; id <= rows; ++id) {
                q.addBindValue(id);
                q.addBindValue(groupId + 1000);
                q.exec();
            }
            tx.commit();
        }
        const double bare = ms(t);
        Sql::exec(w, QStringLiteral("DELETE FROM KisiGrup"));
        ContactSet everyContact;
        everyContact.idSql = QStringLiteral("SELECT id AS contact_id FROM TelDef");
        everyContact.count = rows;
        t.restart();
        const bool added = GroupStore(w).addMembers(groupId, everyContact);
        const double ours = ms(t);
        std::printf("(d) add every contact to a group: bare INSERT loop %.1f ms, Tümünü aktar %.1f ms (%.2fx, %s)\n",
                    bare, ours, ours / bare, added ? "added" : "failed");
    }
    return 0;
}
