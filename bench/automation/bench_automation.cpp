// The interactive-SMS page over a large inbox: 100,000 messages (100 distinct
// texts), 50,000 replies.
//
//   (a) a refresh tick with the newest message current
//   (b) a refresh tick with the 50,000th message current
//   (c) opening the query window (list, counts, chart)
// against a bare QSqlQuery reading every row of the inbox query. Prints
// milliseconds (best of several runs) and the ratios; goals (a) <= 0.1x,
// (b) <= 1x, (c) <= 3x.
#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesms.h"
#include "automation/inboxmodel.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {
// Each reply i names g_id 2i+1, so the 50,000 replies take the odd values 1 to 99,999.
constexpr int Messages = 100000;
constexpr int Replies = 50000;

// Writes every row inside one transaction and stops at the first statement that fails, returning
// false without reaching the commit.
bool fill()
{
    QSqlDatabase db = Db::DbConnection();
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"));
    const QDateTime start(QDate(2008, 1, 1), QTime(0, 0));
    for (int i = 0; i < Messages; ++i) {
        // Messages are 7 seconds apart, so the last one (i = 99,999) is 699,993 s after the start
        // and comes first under the inbox query's msgdate DESC order.
        q.addBindValue(start.addSecs(i * 7).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(QString::number(5320000000LL + i));
        // i % 100 repeats the same 100 texts, so message 0 and message 100 both read "kelime0 ek
        // metin".
        q.addBindValue(QStringLiteral("kelime%1 ek metin").arg(i % 100));
        if (!q.exec())
            return false;
    }
    QSqlQuery r(db);
    r.prepare(QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"));
    for (int i = 0; i < Replies; ++i) {
        r.addBindValue(qint64(i * 2 + 1));
        r.addBindValue(QStringLiteral("Sayın Yılmaz"));
        if (!r.exec())
            return false;
    }
    return tx.commit();
}

// Keeps the smallest wall time in milliseconds over the runs; the 1e18 start is replaced by the
// first run, and zero runs return 1e18.
double best(int runs, const std::function<void()> &work)
{
    double out = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        out = std::min(out, t.nsecsElapsed() / 1e6);
    }
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ScratchDatabase scratch;
    if (!scratch.isValid() || !fill())
        return 1;
    StandInContext standIn;

    // Reads columns 3 and 1 of every row so the values are fetched, not just stepped over; a total
    // of zero aborts, so a failed or empty query cannot pass as a fast baseline.
    const double baseline = best(5, [] {
        QSqlQuery q(Db::listConnection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM int_msgbox ORDER BY msgdate DESC, id DESC"));
        qint64 n = 0;
        while (q.next())
            n += q.value(3).toString().size() + q.value(1).toString().size();
        if (n == 0)
            qFatal("nothing read");
    });

    frmInteractiveSMS page(standIn.ctx);
    page.load();
    // Stopping the timer leaves only the explicit onTimer calls below to refresh the page while it
    // is measured.
    page.refreshTimer().stop();
    page.resize(593, 462);
    const double newest = best(10, [&] { page.onTimer(); });
    // Row 49,999 is the 50,000th message in the inbox model's order.
    page.form().DataGrid1->setCurrentIndex(page.inbox()->index(49999, 1));
    const qint64 id = page.currentId();
    const double middle = best(10, [&] { page.onTimer(); });
    // The tick must keep the same message current after the refresh, or the middle-of-list figure
    // would not mean anything.
    if (page.currentId() != id)
        qFatal("the tick lost the current message");
    // Each run builds a fresh window and waits until it emits filled, so the time covers the list,
    // counts and chart.
    const double query = best(3, [&] {
        frmInteractiveGraf window(standIn.ctx);
        QEventLoop filled;
        QObject::connect(&window, &frmInteractiveGraf::filled, &filled, &QEventLoop::quit);
        filled.exec();
    });

    QTextStream out(stdout);
    out << "baseline bare read of " << Messages << " rows: " << baseline << " ms\n";
    // Each figure is divided by the bare read, so 0.1x means one tenth of the baseline's time.
    out << "(a) tick, newest current:      " << newest << " ms  = " << newest / baseline << "x (goal <= 0.1x)\n";
    out << "(b) tick, 50,000th current:    " << middle << " ms  = " << middle / baseline << "x (goal <= 1x)\n";
    out << "(c) opening the query window:  " << query << " ms  = " << query / baseline << "x (goal <= 3x)\n";
    return 0;
}
