// Pellora's start over a restored backup: the send journal holds N replies the
// file does not (N = 20,000 and 800,000; the backup's log already holds 100,000
// sends and answers of its own), and each is made good: its message marked
// answered (int_return), its GidenMesaj row written with its number. Beside it
// the peer: the bare INSERTs of the same rows in one transaction. And a start
// where the file holds every send of the journal (nothing to make good): the
// set difference alone, with the peak memory it takes.
//
// Prints milliseconds and rows a second. Expected: seconds, not minutes, for
// 20,000 (linear in N, never in N times what the log holds).
#include "core/db/database.h"
#include "core/db/datafileidentity.h"
#include "core/db/sqlutil.h"
#include "service/sendjournal.h"
#include "service/servicejournal.h"
#include "standins/scratchdatabase.h"

#include "journalfill.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

namespace {
constexpr int LogHolds = 100000;

QString numberOf(int i)
{
    return QStringLiteral("90532%1").arg(i % 1000000, 7, 10, QLatin1Char('0'));
}

QString replyText(int i)
{
    return QStringLiteral("Mesajınız alındı, teşekkür ederiz. Kampanya kodunuz %1.").arg(i);
}

// The backup's own history: sends and answers that have nothing to do with the journal.
bool fillLog(QSqlDatabase db)
{
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery log(db), box(db), ret(db);
    log.prepare(QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES (?, ?, ?, ?, ?)"));
    box.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"));
    ret.prepare(QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"));
    for (int i = 0; i < LogHolds; ++i) {
        log.addBindValue(QString::number(900000 + i));
        log.addBindValue(QStringLiteral("İnteraktif SMS Cevabı"));
        log.addBindValue(replyText(i));
        log.addBindValue(QStringLiteral("2026-02-01 09:00:00"));
        log.addBindValue(QStringLiteral("old-%1").arg(i));
        box.addBindValue(QStringLiteral("2026-02-01 09:00:00"));
        box.addBindValue(numberOf(i));
        box.addBindValue(QStringLiteral("EVET"));
        if (!log.exec() || !box.exec())
            return false;
        ret.addBindValue(box.lastInsertId());
        ret.addBindValue(replyText(i));
        if (!ret.exec())
            return false;
    }
    return tx.commit();
}

// The messages the journal's replies answered, in the file unanswered (stored
// before the backup, answered after it).
bool addMessages(QSqlDatabase db, int n, int *firstId)
{
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery box(db);
    box.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        box.addBindValue(QStringLiteral("2026-03-02 09:00:00"));
        box.addBindValue(numberOf(LogHolds + i));
        box.addBindValue(QStringLiteral("EVET"));
        if (!box.exec())
            return false;
        if (i == 0)
            *firstId = box.lastInsertId().toInt();
    }
    return tx.commit();
}

// Every send of the journal already in the log (a start after an ordinary day).
bool logAll(QSqlDatabase db, int n)
{
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    QSqlQuery log(db);
    log.prepare(QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        for (const QVariant &v : QVariantList{QString::number(5000 + i), QStringLiteral("İnteraktif SMS Cevabı"),
                                              replyText(LogHolds + i), QStringLiteral("2026-03-02 09:00:00"),
                                              QStringLiteral("send-%1").arg(i)})
            log.addBindValue(v);
        if (!log.exec())
            return false;
    }
    return tx.commit();
}

double makeGood(int n, bool holdsAll, double *peerMs, double *peakGrowth, double *peakAll)
{
    double ms = -1;
    {
        ScratchDatabase data;
        QSqlDatabase db = data.db();
        int first = 0;
        if (!data.isValid() || !ServiceJournal(db).ensure() || !fillLog(db) || !addMessages(db, n, &first))
            return -1;
        const QDateTime moment(QDate(2026, 3, 2), QTime(9, 0));
        // Sent from the file in place, as this version names it.
        const QString ident = DataFileIdentity::ensure(db).value_or(DataFileIdentity::Id()).ident;
        const auto entry = [&](qsizetype i) {
            const SendJournal::Subject s{SendJournal::Reply, QString::number(first + i), QStringLiteral("2026-03-02"),
                                         numberOf(LogHolds + int(i)), SendJournal::messageCheck(QStringLiteral("EVET")),
                                         replyText(LogHolds + int(i))};
            return SendJournal::Entry{QStringLiteral("send-%1").arg(i), {}, {}, QStringLiteral("Otomatik cevap"),
                                      QStringLiteral("İnteraktif SMS Cevabı"), replyText(LogHolds + int(i)), moment, {s},
                                      ident};
        };
        if (!FillSentJournal(SendJournal::fileIn(data.folder()), n, entry))
            return -1;
        if (holdsAll && !logAll(db, n))
            return -1;
        PeakMemory::resetPeak();
        const double before = PeakMemory::residentMiB();
        SendJournal journal(SendJournal::fileIn(data.folder()));
        QElapsedTimer t;
        t.start();
        const auto restored = journal.restoreInto(db);
        ms = t.nsecsElapsed() / 1e6;
        *peakGrowth = PeakMemory::peakMiB() - before;
        *peakAll = PeakMemory::peakMiB();
        if (!restored || restored->rows != (holdsAll ? 0 : n))
            return -1;
    }
    {
        ScratchDatabase data;
        QSqlDatabase db = data.db();
        int first = 0;
        if (!data.isValid() || !fillLog(db) || !addMessages(db, n, &first))
            return -1;
        QElapsedTimer t;
        t.start();
        Sql::Transaction tx(db);
        tx.begin();
        QSqlQuery log(db), ret(db);
        log.prepare(QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES (?, ?, ?, ?, ?)"));
        ret.prepare(QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"));
        for (int i = 0; i < n; ++i) {
            log.addBindValue(QString::number(5000 + i));
            log.addBindValue(QStringLiteral("İnteraktif SMS Cevabı"));
            log.addBindValue(replyText(LogHolds + i));
            log.addBindValue(QStringLiteral("2026-03-02 09:00:00"));
            log.addBindValue(QStringLiteral("send-%1").arg(i));
            ret.addBindValue(first + i);
            ret.addBindValue(replyText(LogHolds + i));
            log.exec();
            ret.exec();
        }
        tx.commit();
        *peerMs = t.nsecsElapsed() / 1e6;
    }
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // BENCH_MAKEGOOD_MAX: the largest journal (800,000 unless told).
    const int most = qEnvironmentVariableIsSet("BENCH_MAKEGOOD_MAX") ? qEnvironmentVariableIntValue("BENCH_MAKEGOOD_MAX")
                                                                     : 800000;
    for (const int n : {20000, 800000}) {
        if (n > most)
            break;
        for (const bool holdsAll : {false, true}) {
            double peer = 0;
            double peak = 0;
            double peakAll = 0;
            const double ms = makeGood(n, holdsAll, &peer, &peak, &peakAll);
            if (ms < 0) {
                out << "make good of " << n << " sends: FAILED\n";
                return 1;
            }
            if (holdsAll)
                out << "start over a journal of " << n << " sends the file holds: " << qRound64(ms)
                    << " ms, peak memory +" << qRound64(peak) << " MiB (the process's peak " << qRound64(peakAll)
                    << " MiB)\n";
            else
                out << "make good of " << n << " replies over a log of " << LogHolds << ": " << qRound64(ms) << " ms ("
                    << qRound64(n / (ms / 1000)) << " a second), peak memory +" << qRound64(peak)
                    << " MiB (the process's peak " << qRound64(peakAll) << " MiB); bare inserts of the same rows: " << qRound64(peer) << " ms\n";
            out.flush();
        }
    }
    return 0;
}
