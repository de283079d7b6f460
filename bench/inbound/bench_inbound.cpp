// Pellora's inbound poll at scale, against the simulated service on loopback:
//
//   (a) storing one poll that lists N messages (100,000 and 300,000; 1,000,000 with
//       --million): the tick's time, its peak memory, and the longest write
//       transaction it held on data.mdb (what Textoria may wait for); beside it a
//       bare prepared INSERT of the same rows in one transaction;
//   (b) the recovery after a lost poll when the account's read list holds
//       100,000 messages, 10 of them new: the tick's time against the poll
//       interval (10 s); beside it the parse of the same read list alone;
//   (c) the same over a folder of the version that knew messages by their date
//       texts (20,000 and 100,000 read): the first tick folds its known set in
//       after reading the lost poll back by that version's rule (--upgrade-only
//       runs this alone).
//
// Prints milliseconds and MiB.
#include "peakmemory.h"
#include "servicejobrig.h"

#include "core/net/inboundservice.h"
#include "service/inboundknown.h"
#include "service/inboundpoll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {
constexpr double PollIntervalMs = 10000;

QString numberOf(int i)
{
    return QStringLiteral("90532%1").arg(i % 1000000, 7, 10, QLatin1Char('0'));
}

struct Fresh
{
    Fresh()
    {
        qputenv("TEXTORIA_SECRET_BACKEND", "file");
        rig = std::make_unique<ServiceJobRig>();
        ok = rig->ok && rig->useInboundAccount();
        rig->provider.timeoutMs = 600000; // a list of a million takes a while to write out
        ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
        // Polled before: what the account had read is known (nothing).
        InboundPoll(*rig->context, Db::DbConnection(), 0).run();
    }
    std::unique_ptr<ServiceJobRig> rig;
    bool ok = false;
};

qint64 count(const QString &table)
{
    return Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM %1").arg(table))->toLongLong();
}

void storeBigPoll(int n, QTextStream &out)
{
    double peerMs = 0;
    {
        Fresh f;
        if (!f.ok)
            return;
        QElapsedTimer t;
        t.start();
        QSqlDatabase db = Db::DbConnection();
        Sql::Transaction tx(db);
        tx.begin();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"));
        for (int i = 0; i < n; ++i) {
            q.addBindValue(QStringLiteral("2026-03-02 09:00:00"));
            q.addBindValue(numberOf(i));
            q.addBindValue(QStringLiteral("mesaj %1").arg(i));
            q.exec();
        }
        tx.commit();
        peerMs = t.nsecsElapsed() / 1e6;
    }
    Fresh f;
    if (!f.ok)
        return;
    for (int i = 0; i < n; ++i)
        f.rig->sim.queueInbound(ServiceJobRig::InboundUser, numberOf(i), QStringLiteral("mesaj %1").arg(i));
    PeakMemory::resetPeak();
    const double before = PeakMemory::peakMiB();
    InboundPoll poll(*f.rig->context, Db::DbConnection(), 0); // answers none: the storing is measured
    QElapsedTimer t;
    t.start();
    poll.run();
    const double ms = t.nsecsElapsed() / 1e6;
    out << QStringLiteral("store a poll of %1: %2 ms (%3 stored), peak %4 MiB (+%5 over the listed messages held "
                          "by the simulator), longest write transaction %6 ms; bare INSERT in one transaction "
                          "%7 ms\n")
               .arg(n)
               .arg(ms, 0, 'f', 0)
               .arg(count(QStringLiteral("int_msgbox")))
               .arg(PeakMemory::peakMiB(), 0, 'f', 0)
               .arg(PeakMemory::peakMiB() - before, 0, 'f', 0)
               .arg(poll.longestWriteMs())
               .arg(peerMs, 0, 'f', 0);
    out.flush();
}

// n messages stored by a poll, then ten more whose poll loses its reply (`drops`
// lists lost from then on: 1 the unread list, 2 the read list after it too).
bool readThenLose(Fresh &f, int n, int drops)
{
    if (!f.ok)
        return false;
    for (int i = 0; i < n; ++i)
        f.rig->sim.queueInbound(ServiceJobRig::InboundUser, numberOf(i), QStringLiteral("mesaj %1").arg(i));
    InboundPoll(*f.rig->context, Db::DbConnection(), 0).run();
    for (int i = 0; i < 10; ++i)
        f.rig->sim.queueInbound(ServiceJobRig::InboundUser, numberOf(n + i), QStringLiteral("yeni %1").arg(i));
    f.rig->sim.addSwitch({QStringLiteral("inbound"), drops == 1 ? 0 : -1, QStringLiteral("drop"), {}, 200, drops});
    return true;
}

void recoverAt(int n, QTextStream &out)
{
    Fresh f;
    if (!readThenLose(f, n, 1))
        return;
    const qint64 storedBefore = count(QStringLiteral("int_msgbox"));
    // The tick: its "REC UNREAD" lost, then "REC READ" with n + 10 messages, the
    // difference, the 10 stored.
    InboundPoll lost(*f.rig->context, Db::DbConnection(), 0);
    QElapsedTimer t;
    t.start();
    lost.run();
    const double ms = t.nsecsElapsed() / 1e6;
    // The peer: reading the same list alone.
    QString list;
    {
        QString xml = QStringLiteral("<messages>");
        for (int i = 0; i < n + 10; ++i)
            xml += QStringLiteral("<message><id>%1</id><gsmno>%2</gsmno><msgbody>mesaj %1</msgbody><date>02.03.2026 "
                                  "09:00:00</date></message>")
                       .arg(i)
                       .arg(numberOf(i));
        list = xml + QStringLiteral("</messages>");
    }
    QElapsedTimer p;
    p.start();
    const InboundMessageList parsed = InboundMessageList::parse(list);
    const double parseMs = p.nsecsElapsed() / 1e6;
    out << QStringLiteral("recovery over a read list of %1: %2 ms (%3 new stored; %4 % of the %5 s poll interval); "
                          "parsing the list alone %6 ms (%7 messages)\n")
               .arg(n + 10)
               .arg(ms, 0, 'f', 0)
               .arg(count(QStringLiteral("int_msgbox")) - storedBefore)
               .arg(100.0 * ms / PollIntervalMs, 0, 'f', 1)
               .arg(PollIntervalMs / 1000, 0, 'f', 0)
               .arg(parseMs, 0, 'f', 0)
               .arg(parsed.messages.size());
    out.flush();
}

void upgradeOverLostPoll(int n, QTextStream &out)
{
    Fresh f;
    if (!readThenLose(f, n, 2))
        return;
    InboundPoll(*f.rig->context, Db::DbConnection(), 0).run();
    // The known set as the version of dated identities kept it, its record in its form.
    QSqlDatabase db = Db::DbConnection();
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DELETE FROM InboundKnown"));
        Sql::Transaction tx(db);
        tx.begin();
        q.prepare(QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1)"));
        const InboundMessageList read = InboundMessageList::parse(
            InboundService(f.rig->provider)
                .requestList(ServiceJobRig::InboundUser, ServiceJobRig::InboundPassword, InboundService::ReadList)
                .text);
        for (qsizetype i = 0; i < read.messages.size() - 10; ++i) {
            const InboundMessageList::Message &m = read.messages.at(i);
            q.addBindValue(ServiceJobRig::InboundUser);
            q.addBindValue(InboundKnown::lastVersionIdentity({m.id, m.gsmno, m.msgbody, m.date}));
            q.exec();
        }
        tx.commit();
        q.exec(QStringLiteral("UPDATE PelloraJournal SET state = replace(state, ' undated', '') WHERE kind = 'inbound-state'"));
    }
    const qint64 storedBefore = count(QStringLiteral("int_msgbox"));
    InboundPoll upgraded(*f.rig->context, Db::DbConnection(), 0);
    QElapsedTimer t;
    t.start();
    upgraded.run();
    out << QStringLiteral("first tick after the upgrade over a lost poll, read list of %1: %2 ms (%3 new stored)\n")
               .arg(n + 10)
               .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0)
               .arg(count(QStringLiteral("int_msgbox")) - storedBefore);
    out.flush();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const bool million = app.arguments().contains(QStringLiteral("--million"));
    upgradeOverLostPoll(20000, out);
    if (app.arguments().contains(QStringLiteral("--upgrade-only")))
        return 0;
    upgradeOverLostPoll(100000, out);
    recoverAt(100000, out);
    storeBigPoll(100000, out);
    storeBigPoll(300000, out);
    if (million)
        storeBigPoll(1000000, out);
    return 0;
}
