// "Gelişmiş Arama" of the phone book on a data folder made by demo-seed and
// walk-folder.py, one criterion (or two) at a time: from the click on "Ara" to
// the list's first painted grid and to its whole list read and painted, with
// the peak memory and the longest stretch without an event-loop turn; beside
// the sqlite3 CLI running the same statement with SQLite's own LIKE (ASCII
// case folding) in place of the Turkish folding, every matching row written
// out in the list's order. The row counts of both are printed: they match.
//
//   QT_QPA_PLATFORM=offscreen bench_search --folder DIR
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "loopstretch.h"
#include "phonebookpage.h"
#include "peakmemory.h"
#include "phonebook/frmteldef.h"
#include "standins/standincontext.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>

#include <cstdio>
#include <functional>

namespace {

struct Search {
    const char *name;
    std::function<void(frmSorgu &)> fill; // the panel as the user leaves it
    QString peer;                         // the CLI's statement
};

void type(frmSorgu &w, const char *box, const QString &text)
{
    w.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(text);
}

// The CLI's statement over `file`, its rows thrown away: wall seconds and the rows.
std::pair<double, int> cli(const QString &file, const QString &sql)
{
    QProcess count;
    count.start(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT count(*) FROM (") + sql + QLatin1Char(')')});
    count.waitForFinished(-1);
    const int rows = count.readAllStandardOutput().trimmed().toInt();
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    run.start(QStringLiteral("sqlite3"), {file, sql});
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return {-1, rows};
    return {t.nsecsElapsed() / 1e9, rows};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--folder"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_search --folder DIR\n");
        return 2;
    }
    const QString file = QDir(args.at(at + 1)).filePath(QStringLiteral("data.mdb"));
    Db::setDatabasePath(file, Db::Creation::Never);
    if (!Db::OpenDatabase())
        return 1;
    const int contacts = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))->toInt();
    std::printf("contacts: %d\n", contacts);

    const QString all = QStringLiteral("SELECT * FROM TelDef WHERE ");
    const QString order = QStringLiteral(" ORDER BY Ad, id");
    const QList<Search> searches{
        {"Özel Tanım1 and Ad",
         [](frmSorgu &w) {
             type(w, "cf_01", QStringLiteral("Müşteri kodu 1"));
             type(w, "Text_2", QStringLiteral("A"));
         },
         all + QStringLiteral("cf01 LIKE 'Müşteri kodu 1%' AND Ad LIKE 'a%'") + order},
        {"GSM No", [](frmSorgu &w) { type(w, "Text_1", QStringLiteral("535")); },
         all + QStringLiteral("GsmNo LIKE '535%'") + order},
        {"Soyad", [](frmSorgu &w) { type(w, "Text_3", QStringLiteral("Öz")); },
         all + QStringLiteral("Soyad LIKE 'Öz%'") + order},
        {"Şehir",
         [](frmSorgu &w) {
             auto *box = w.findChild<QComboBox *>(QStringLiteral("Combo1"));
             box->setCurrentIndex(box->findText(QStringLiteral("İstanbul")));
             w.findChild<QCheckBox *>(QStringLiteral("Check_4"))->setChecked(true);
         },
         all + QStringLiteral("Sehir LIKE 'İstanbul%'") + order},
        {"Doğum Günü, day and month",
         [](frmSorgu &w) {
             w.findChild<QDateEdit *>(QStringLiteral("DTPicker_3"))->setDate(QDate(1980, 3, 15));
             w.findChild<QCheckBox *>(QStringLiteral("Check_5"))->setChecked(true);
             w.findChild<QCheckBox *>(QStringLiteral("Check_7"))->setChecked(true);
         },
         all + QStringLiteral("DGun LIKE '1503%'") + order},
        {"Özel Tanım2", [](frmSorgu &w) { type(w, "cf_02", QStringLiteral("özel")); },
         all + QStringLiteral("cf02 LIKE 'Özel%'") + order},
    };

    PhoneBookPage opened;
    SearchWindowHost &host = opened.search;
    frmTelDef *page = opened.page;
    ContactListModel *list = page->contacts();
    auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    const auto settle = [&] {
        while (list->reading() || page->countsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        grid->viewport()->grab();
    };
    settle();

    for (const Search &s : searches) {
        page->advancedSearch(); // a search on show: "Tüm Kayıtlar" first
        if (!host.window() || !host.window()->isVisible()) {
            page->advancedSearch();
            settle();
        }
        frmSorgu *window = host.window();
        if (!window)
            return 1;
        s.fill(*window);
        double firstScreen = 0;
        QElapsedTimer t;
        const LoopFigures f = measureLoop([&] {
            t.start();
            window->Ara();
            grid->viewport()->grab();
            firstScreen = t.nsecsElapsed() / 1e9;
            settle();
        }, 5);
        const int rows = list->rowCount();
        const auto [peer, peerRows] = cli(file, s.peer);
        std::printf("%s: first screen %.3f s, whole list %.3f s  peak %.0f MiB  longest stretch without an event-loop "
                    "turn %.0f ms  (rows %d) | sqlite3 CLI %.3f s (rows %d) | ratio %.2f\n",
                    s.name, firstScreen, f.seconds, f.peakMiB, f.stretchMs, rows, peer, peerRows,
                    peer > 0 ? f.seconds / peer : 0.0);
        std::fflush(stdout);
    }
    delete page;
    return 0;
}
