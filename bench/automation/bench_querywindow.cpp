// The received-message query window ("Sorgula - Grafik") as the user waits for
// it, on a data folder holding N received messages (made by this program when
// the folder holds another number: 175,192 different texts in a million, a few
// of them common, over a year):
//   QT_QPA_PLATFORM=offscreen bench_querywindow --folder DIR --messages N
// Prints, for the window opened to its list, counts and chart, and for a
// "Filtrele" on a keyword: seconds, peak memory and the longest stretch without
// a turn of the event loop (the window repaints at every turn); beside them the
// bare SQL of the same reads. query_window.py is the Python peer. Then "Seçili
// Sil" with every listed message marked, and (the messages made again) "Tümünü
// Sil", each to the list read again, beside the bare DELETE of the same rows.
#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesms.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "loopstretch.h"
#include "standins/standincontext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTableView>

#include <cstdio>
#include <functional>

namespace {

constexpr double TextsPerMessage = 175192.0 / 1000000.0;

bool makeMessages(qint64 wanted)
{
    QSqlDatabase db = Db::DbConnection();
    const auto have = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM int_msgbox"));
    if (have && have->toLongLong() == wanted)
        return true;
    Sql::Transaction tx(db);
    if (!tx.begin() || !Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox")))
        return false;
    const qint64 texts = qMax<qint64>(1, qRound64(wanted * TextsPerMessage));
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    const qint64 step = 365LL * 24 * 3600 / wanted + 1;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"));
    for (qint64 i = 0; i < wanted; ++i) {
        // Every text once, then the rest among a tenth of them: keywords answered often.
        const qint64 k = i < texts ? i : (i * 7919) % (texts / 10 + 1);
        insert.bindValue(0, DateTimeText(start.addSecs(i * step)));
        insert.bindValue(1, QStringLiteral("90532%1").arg(i % 10000000, 7, 10, QLatin1Char('0')));
        insert.bindValue(2, QStringLiteral("BİLGİ %1 İSTANBUL ŞUBESİ KATILIYORUM").arg(k));
        if (!insert.exec())
            return false;
    }
    return tx.commit();
}

void waitFilled(frmInteractiveGraf &window)
{
    QEventLoop filled;
    QObject::connect(&window, &frmInteractiveGraf::filled, &filled, &QEventLoop::quit);
    filled.exec();
}

double bare(const QString &where, const QVariantList &binds)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = Db::listConnection();
    qint64 n = 0;
    for (const QString &sql : {QStringLiteral("SELECT id FROM int_msgbox") + where + QStringLiteral(" ORDER BY msgdate DESC, id DESC"),
                               QStringLiteral("SELECT count(*), msg FROM int_msgbox") + where + QStringLiteral(" GROUP BY msg")}) {
        auto q = Sql::select(db, sql, binds);
        while (q && q->next())
            n += q->value(0).toLongLong();
    }
    if (n == 0)
        qFatal("nothing read");
    return t.nsecsElapsed() / 1e9;
}

void print(const char *what, const LoopFigures &f)
{
    std::printf("%-28s %7.2f s  peak %6.0f MiB  longest stretch without an event-loop turn %5.0f ms\n", what,
                f.seconds, f.peakMiB, f.stretchMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, const QString &otherwise) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1) : otherwise;
    };
    const QString folder = option("--folder", QString());
    const qint64 messages = option("--messages", QStringLiteral("0")).toLongLong();
    if (folder.isEmpty() || messages <= 0) {
        std::fprintf(stderr, "bench_querywindow --folder DIR --messages N\n");
        return 2;
    }
    Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")), Db::Creation::Never);
    QString error;
    if (!Db::OpenDatabase(&error) || !makeMessages(messages)) {
        std::fprintf(stderr, "cannot prepare %s: %s\n", qPrintable(folder), qPrintable(error));
        return 1;
    }
    StandInContext standIn(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
    std::printf("== %lld received messages\n", messages);

    frmInteractiveGraf *window = nullptr;
    const LoopFigures open = measureLoop([&] {
        window = new frmInteractiveGraf(standIn.ctx);
        window->show();
        waitFilled(*window);
    });
    const auto counted = window->countsModel()->rowCount();
    print("opened, counts and chart:", open);
    const LoopFigures filter = measureLoop([&] {
        window->form().DTPicker1->setDate(QDate(2025, 1, 1));
        window->form().DTPicker2->setDate(QDate(2025, 12, 31));
        window->form().Text1->setText(QStringLiteral("bilgi 1"));
        window->onFiltrele();
    });
    print("Filtrele \"bilgi 1\", a year:", filter);
    std::printf("  %d texts counted at the open, %d messages filtered\n", int(counted), window->listModel()->rowCount());
    delete window;

    const double bareOpen = bare({}, {});
    const double bareFilter = bare(QStringLiteral(" WHERE msgdate >= ? AND msgdate < ? AND instr(tr_fold(msg), ?) = 1"),
                                   {QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2026-01-01 00:00:00"),
                                    QStringLiteral("bilgi 1")});
    std::printf("bare SQL of the same reads:  open %.2f s (window %.1fx), filter %.2f s (window %.1fx)\n", bareOpen,
                open.seconds / bareOpen, bareFilter, filter.seconds / bareFilter);

    // The İnteraktif page's inbox (open all day, read again every few seconds):
    // End pressed on the list, then the timer's tick with the last row current.
    {
        frmInteractiveSMS inbox(standIn.ctx);
        inbox.load();
        inbox.show();
        QTableView *grid = inbox.form().DataGrid1;
        const int last = grid->model()->rowCount() - 1;
        const LoopFigures end = measureLoop([&] {
            grid->setCurrentIndex(grid->model()->index(last, 1));
            grid->scrollTo(grid->model()->index(last, 1));
            grid->viewport()->grab();
        });
        print("İnteraktif: End on the list:", end);
        const LoopFigures tick = measureLoop([&] {
            inbox.onTimer();
            grid->viewport()->grab();
        });
        print("İnteraktif: tick at the end:", tick);
        const LoopFigures first = measureLoop([&] {
            grid->setCurrentIndex(grid->model()->index(0, 1));
            grid->scrollToTop();
            grid->viewport()->grab();
            inbox.onTimer();
            grid->viewport()->grab();
        });
        print("İnteraktif: tick at the top:", first);
        inbox.unload();
    }

    // The deletes: every message marked and "Seçili Sil", then "Tümünü Sil".
    const auto deleteStep = [&](const char *what, const std::function<void(frmInteractiveGraf &)> &command) {
        if (!makeMessages(messages))
            return false;
        QElapsedTimer t;
        {
            QSqlDatabase db = Db::DbConnection();
            Sql::Transaction tx(db);
            tx.begin();
            t.start();
            Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox"));
            tx.rollback();
        }
        const double peer = t.nsecsElapsed() / 1e9;
        auto *w = new frmInteractiveGraf(standIn.ctx);
        w->show();
        waitFilled(*w);
        standIn.prompt.clear();
        standIn.prompt.queueAnswer(Prompt::Answer::Yes);
        const LoopFigures f = measureLoop([&] { command(*w); }); // to the list read again
        print(what, f);
        const auto left = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM int_msgbox"));
        std::printf("  messages left %lld, listed %d; bare DELETE of them all %.2f s\n", left ? left->toLongLong() : -1,
                    w->listModel()->rowCount(), peer);
        delete w;
        return true;
    };
    const bool deleted = deleteStep("Seçili Sil, every one marked:", [](frmInteractiveGraf &w) {
        w.form().DataGrid1->selectAll();
        w.onSeciliSil();
    }) && deleteStep("Tümünü Sil:", [](frmInteractiveGraf &w) { w.onTumunuSil(); });
    return deleted ? 0 : 1;
}
