#include "service/inboundpoll.h"

#include "core/db/sqlutil.h"
#include "core/net/inboundservice.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "service/servicefiles.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>

Q_LOGGING_CATEGORY(lcPoll, "pellora.inbound")

namespace {
// The journal's name for a message the service gave an id: ids are the account's.
QString journalRef(const InboundSpool::Entry &e)
{
    return e.account + QLatin1Char('\n') + e.id;
}
} // namespace

InboundPoll::InboundPoll(const JobContext &context, QSqlDatabase db, int answersPerRound)
    : m_context(context), m_db(std::move(db)), m_spool(context.files.inboundSpool()), m_answersLeft(answersPerRound)
{
}

void InboundPoll::notice(const QString &text)
{
    m_context.prompt.message(text, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

bool InboundPoll::storeOne(const InboundSpool::Entry &entry, QString *error)
{
    ServiceJournal journal(m_db);
    if (!entry.id.isEmpty()) {
        const auto known = journal.has(ServiceJournal::InboundMessage, journalRef(entry), error);
        if (!known)
            return false;
        if (*known)
            return true; // listed again: stored and answered before
    }
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                   {DateTimeText(entry.received), LineBreaksToBlanks(entry.gsmno), LineBreaksToBlanks(entry.msgbody)},
                   error))
        return false;
    const QString rowId = QString::number(Sql::lastInsertId(m_db));
    if (!entry.id.isEmpty()
        && !journal.add(ServiceJournal::InboundMessage, journalRef(entry), entry.received.date(),
                        QStringLiteral("stored"), entry.received, error))
        return false;
    return journal.add(ServiceJournal::ReplyDue, rowId, entry.received.date(), QStringLiteral("waiting"),
                       entry.received, error);
}

bool InboundPoll::storeAll(const QList<InboundSpool::Entry> &entries, QString *error, const std::function<bool(QString *)> &alsoWrite)
{
    QSet<QString> seen; // one id listed twice in one reply is one message
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    for (const InboundSpool::Entry &e : entries) {
        if (!e.id.isEmpty()) {
            if (seen.contains(e.id))
                continue;
            seen.insert(e.id);
        }
        if (!storeOne(e, error))
            return false;
    }
    return (!alsoWrite || alsoWrite(error)) && tx.commit(error);
}

bool InboundPoll::flushSpool()
{
    if (!m_spool.exists())
        return true;
    QList<InboundSpool::Entry> waiting;
    QString error;
    if (!m_spool.read(&waiting, &error)) {
        notice(QStringLiteral("Bekletilen gelen mesajlar okunamadı (%1: %2); servis sorgulanmıyor.")
                   .arg(m_spool.path(), error));
        return false;
    }
    // One transaction per message: what is stored stays stored, the rest waits.
    while (!waiting.isEmpty()) {
        if (!storeAll({waiting.first()}, &error)) {
            if (!m_spool.write(waiting, &error))
                qCWarning(lcPoll) << "spool cannot be written:" << error;
            return false;
        }
        waiting.removeFirst();
    }
    if (!m_spool.write({}, &error)) {
        qCWarning(lcPoll) << "spool cannot be removed:" << error;
        return false;
    }
    return true;
}

void InboundPoll::answerWaiting(const std::optional<InboundAccount> &settings)
{
    if (m_answersLeft <= 0 || m_gatewayDown || m_roundOver)
        return;
    QString error;
    // Switched off is off: while the service or its reply mode is off nothing is
    // answered; the waiting messages keep their marks, held, so that they are
    // answered only if the service is switched on again the same day.
    const QString dgType = settings ? settings->dgType : QString();
    if (!settings || settings->serviceStatus == QLatin1String("0")
        || (dgType != QLatin1String("1") && dgType != QLatin1String("2"))) {
        if (!Sql::exec(m_db, QStringLiteral("UPDATE PelloraJournal SET state = ? WHERE kind = ? AND state = ?"),
                       {ServiceJournal::ReplyHeld, ServiceJournal::ReplyDue, ServiceJournal::ReplyWaiting}, &error))
            qCWarning(lcPoll) << "messages awaiting their answer cannot be held:" << error;
        return;
    }
    const auto marks = Sql::rows(m_db,
                                 QStringLiteral("SELECT j.ref, j.state, m.id, m.gsmno, m.msg, j.day FROM PelloraJournal j "
                                                "LEFT JOIN int_msgbox m ON m.id = CAST(j.ref AS INTEGER) "
                                                "WHERE j.kind = ? ORDER BY j.id LIMIT ?"),
                                 {ServiceJournal::ReplyDue, m_answersLeft + m_tried.size()}, &error);
    if (!marks) {
        qCWarning(lcPoll) << "messages awaiting their answer cannot be read:" << error;
        return;
    }
    ServiceJournal journal(m_db);
    // Without a gateway user name messages are stored unanswered.
    const bool answering = !m_context.config.VantrelUserName.isEmpty();
    const QDate today = m_context.clock.now().date();
    int dayOver = 0;
    const auto sayDayOver = qScopeGuard([&] {
        if (dayOver > 0)
            notice(QStringLiteral("Servis kapalıyken gelen %1 mesaj, servis aynı gün açılmadığı için cevaplanmadı; "
                                  "mesajlar saklanıyor.")
                       .arg(dayOver));
    });
    InteractiveReplies replies(m_context, m_db);
    for (const Sql::Row &mark : *marks) {
        const QString ref = mark.at(0).toString();
        if (m_answersLeft <= 0)
            return;
        if (m_context.stopping()) {
            m_roundOver = true; // the rest wait for the next run
            return;
        }
        if (m_tried.contains(ref))
            continue;
        m_tried.insert(ref);
        --m_answersLeft;
        auto outcome = InteractiveReplies::Outcome::None;
        if (mark.at(1).toString() == QLatin1String("posting")) {
            // A run ended while this reply was on the way (or its sending could not be
            // recorded): it may have gone, so it never goes again.
            notice(QStringLiteral("%1 numarasından gelen mesajın otomatik cevabı gönderilirken program durdu ya da "
                                  "gönderim kaydedilemedi; cevap gitmiş olabilir ve tekrar gönderilmeyecek.")
                       .arg(NullToEmpty(mark.at(3)).right(10)));
        } else if (mark.at(1).toString() == ServiceJournal::ReplyHeld
                   && QDate::fromString(mark.at(5).toString(), Qt::ISODate) < today) {
            // Held while the service was off, and not switched on again that day: no late answer.
            ++dayOver;
        } else if (answering && !mark.at(2).isNull()) {
            const InteractiveReplies::Received received{mark.at(2).toLongLong(), NullToEmpty(mark.at(3)),
                                                        NullToEmpty(mark.at(4))};
            outcome = dgType == QLatin1String("1") ? replies.TekMesajGonder(received, settings->type1Msg)
                                                   : replies.PrmMesajGonder(received);
        }
        switch (outcome) {
        case InteractiveReplies::Outcome::GatewayDown:
            m_gatewayDown = true; // the rest wait for a later round
            return;
        case InteractiveReplies::Outcome::Unknown:
            // A reply whose fate is unknown ends the round: one request time-out at most
            // passes before a stop or a restore is honoured; the rest wait for a later round.
            m_roundOver = true;
            if (!journal.remove(ServiceJournal::ReplyDue, ref, &error))
                qCWarning(lcPoll) << "answered message cannot be unmarked:" << error;
            return;
        case InteractiveReplies::Outcome::Later:
            break;
        case InteractiveReplies::Outcome::Answered:
        case InteractiveReplies::Outcome::None:
            if (!journal.remove(ServiceJournal::ReplyDue, ref, &error))
                qCWarning(lcPoll) << "answered message cannot be unmarked:" << error;
            break;
        }
    }
}

void InboundPoll::run()
{
    QString error;
    if (!ServiceJournal(m_db).ensure(&error))
        qCWarning(lcPoll) << "journal table cannot be made:" << error;
    const auto settings = InboundSettings::read(m_db, m_context.secrets, &error);

    // What an earlier tick could not store goes in first; until it has, the
    // service is not asked again. Then what is stored and still awaits its answer.
    const bool flushed = flushSpool();
    answerWaiting(settings);
    if (!flushed || !settings || settings->serviceStatus == QLatin1String("0") || m_roundOver)
        return;

    if (m_context.stopping())
        return;
    const QString account = settings->userName;
    ServiceJournal journal(m_db);
    // The service marks what it lists as read: the poll is on record before it
    // leaves, so that a reply that never arrives whole is made good by a later poll.
    const QDateTime asked = m_context.clock.now();
    if (!journal.add(ServiceJournal::InboundPoll, account, asked.date(), ServiceJournal::PollAsking, asked, &error)) {
        qCWarning(lcPoll) << "poll cannot be recorded before it leaves:" << error;
        return;
    }
    const qint64 pollRow = Sql::lastInsertId(m_db);
    const InboundService service(m_context.provider);
    const InboundService::Reply reply = service.requestList(account, settings->password, InboundService::UnreadList);
    if (!reply.delivered && !reply.requestSent) {
        // It never left: the service read nothing out.
        if (!Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE id = ?"), {pollRow}, &error))
            qCWarning(lcPoll) << "poll record cannot be removed:" << error;
        return;
    }
    if (!storeList(reply, account, pollRow))
        return;
    recover(account, settings->password);
    answerWaiting(settings);
}

bool InboundPoll::pollsUnsettled(const QString &account, QString *error)
{
    const auto n = Sql::scalar(m_db,
                               QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ? AND ref = ? AND state = ?"),
                               {ServiceJournal::InboundPoll, account, ServiceJournal::PollAsking}, error);
    return n && n->toInt() > 0;
}

bool InboundPoll::settlePoll(const QString &account, qint64 pollRow, QString *error)
{
    // Whole, and no poll before it unsettled: this one is the bound of a later
    // recovery. After an unsettled one the bound stays where it was until a
    // "REC READ" has made good what that one lost.
    const auto others = Sql::scalar(m_db,
                                    QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ? AND ref = ? AND "
                                                   "state = ? AND id <> ?"),
                                    {ServiceJournal::InboundPoll, account, ServiceJournal::PollAsking, pollRow}, error);
    if (!others)
        return false;
    if (others->toInt() > 0)
        return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE id = ?"), {pollRow}, error);
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ? AND id <> ?"),
                     {ServiceJournal::InboundPoll, account, pollRow}, error)
           && Sql::exec(m_db, QStringLiteral("UPDATE PelloraJournal SET state = ? WHERE id = ?"),
                        {ServiceJournal::PollWhole, pollRow}, error);
}

bool InboundPoll::storeList(const InboundService::Reply &reply, const QString &account, qint64 pollRow)
{
    QString error;
    // No answer, or an error page of the service or of a proxy: nothing to read;
    // the poll stays unsettled.
    if (!reply.succeeded())
        return true;
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    switch (list.kind) {
    case InboundMessageList::Kind::Refused:
        if (!Sql::exec(m_db, QStringLiteral("UPDATE int_Settings SET ServiceStatus = '0'"), {}, &error)
            || !settlePoll(account, pollRow, &error))
            qCWarning(lcPoll) << "inbound service cannot be switched off:" << error;
        notice(QStringLiteral("Gelen mesaj servisi \"%1\" hesabını reddetti (\"%2\"); servis kapatıldı. Textoria'da "
                              "Program Ayarları, İnteraktif Ayarları'ndan yeniden açabilirsiniz.")
                   .arg(account, reply.text.left(100)));
        return false;
    case InboundMessageList::Kind::NothingToFetch:
        if (!settlePoll(account, pollRow, &error))
            qCWarning(lcPoll) << "poll cannot be settled:" << error;
        return true;
    case InboundMessageList::Kind::Messages:
        break;
    }
    if (!list.wellFormed)
        return true; // cut or ill-formed: what it listed is fetched again with "REC READ"

    const QDateTime now = m_context.clock.now();
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({account, m.id, m.gsmno, m.msgbody, now});
    if (storeAll(entries, &error, [&](QString *e) { return settlePoll(account, pollRow, e); }))
        return true;
    QString spoolError;
    if (m_spool.write(entries, &spoolError)) {
        notice(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2); bekletiliyor, sonra kaydedilip "
                              "cevaplanacak.")
                   .arg(entries.size())
                   .arg(error));
        // What the reply listed waits in the spool: the poll has its messages.
        if (!settlePoll(account, pollRow, &error))
            qCWarning(lcPoll) << "poll cannot be settled:" << error;
    } else {
        notice(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2) ve bekletilemedi (%3).")
                   .arg(entries.size())
                   .arg(error, spoolError));
    }
    return false;
}

void InboundPoll::recover(const QString &account, const QString &password)
{
    QString error;
    if (!pollsUnsettled(account, &error) || m_context.stopping())
        return;
    // The bound: the last poll whose reply came whole; what the service received
    // before it was stored then (a margin allows for the service's clock). Without
    // one on record (the first polls of this folder), a day before the first poll
    // that was not settled.
    const auto moments = Sql::rows(m_db,
                                   QStringLiteral("SELECT max(CASE WHEN state = ? THEN moment END), min(moment) FROM "
                                                  "PelloraJournal WHERE kind = ? AND ref = ?"),
                                   {ServiceJournal::PollWhole, ServiceJournal::InboundPoll, account}, &error);
    if (!moments || moments->isEmpty())
        return;
    const QVariant whole = moments->first().at(0);
    const QDateTime bound = whole.isNull()
        ? parseDateTimeText(moments->first().at(1).toString()).addDays(-1)
        : parseDateTimeText(whole.toString()).addSecs(-RecoveryMarginSecs);
    const QDateTime asked = m_context.clock.now();
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    if (!reply.succeeded())
        return;
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    if (list.kind == InboundMessageList::Kind::Refused || (list.kind == InboundMessageList::Kind::Messages && !list.wellFormed))
        return; // tried again at the next poll
    QList<InboundSpool::Entry> entries;
    const QDateTime now = m_context.clock.now();
    for (const InboundMessageList::Message &m : list.messages) {
        const QDateTime arrived = QDateTime::fromString(m.date, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (bound.isValid() && arrived.isValid() && arrived < bound)
            continue; // read before the last whole poll: stored then, or never ours
        if (m.id.isEmpty()) {
            // Without the service's id: the same sender and text stored since the bound is this message.
            const auto stored = Sql::scalar(
                m_db,
                QStringLiteral("SELECT 1 FROM int_msgbox WHERE gsmno = ? AND msg = ? AND msgdate >= ? LIMIT 1"),
                {LineBreaksToBlanks(m.gsmno), LineBreaksToBlanks(m.msgbody),
                 bound.isValid() ? DateTimeText(bound) : QString()},
                &error);
            if (!stored)
                return;
            if (stored->isValid())
                continue;
        }
        entries.append({account, m.id, m.gsmno, m.msgbody, now});
    }
    // Stored with the ids it knows left out (storeOne), and the bound moved to this
    // request in the same transaction: everything read until now is stored.
    const auto settle = [&](QString *e) {
        return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                         {ServiceJournal::InboundPoll, account}, e)
               && ServiceJournal(m_db).add(ServiceJournal::InboundPoll, account, asked.date(),
                                           ServiceJournal::PollWhole, asked, e);
    };
    if (!storeAll(entries, &error, settle))
        qCWarning(lcPoll) << "messages read again cannot be stored:" << error; // the poll stays unsettled
    else if (!entries.isEmpty())
        qCInfo(lcPoll) << entries.size() << "messages of an unsettled poll stored from the read list";
}
