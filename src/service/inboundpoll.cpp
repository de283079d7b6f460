#include "service/inboundpoll.h"

#include "core/db/heldpackageids.h"
#include "core/db/sqlutil.h"
#include "core/net/inboundservice.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "service/servicefiles.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/servicejournal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>

Q_LOGGING_CATEGORY(lcPoll, "pellora.inbound")

namespace {
QString textHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The journal's name for a message: by the service's id (ids are the account's);
// without one, by the service's date, the sender and the text; "" for neither.
QString journalRef(const InboundSpool::Entry &e)
{
    if (!e.id.isEmpty())
        return e.account + QLatin1Char('\n') + e.id;
    if (e.date.isEmpty())
        return {};
    return e.account + QStringLiteral("\n@") + e.date + QLatin1Char('\n') + e.gsmno + QLatin1Char('\n')
           + textHash(e.msgbody);
}

// A date as the service writes it, by the service's clock.
QDateTime providerDate(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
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

void InboundPoll::trouble(const QString &what, const QString &error)
{
    m_context.trouble(what, error);
}

bool InboundPoll::storeOne(const InboundSpool::Entry &entry, QString *error)
{
    ServiceJournal journal(m_db);
    const QString ref = journalRef(entry);
    if (!ref.isEmpty()) {
        const auto known = journal.has(ServiceJournal::InboundMessage, ref, error);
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
    if (!ref.isEmpty()
        && !journal.add(ServiceJournal::InboundMessage, ref, entry.received.date(),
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
    return markNewest(entries, error) && (!alsoWrite || alsoWrite(error)) && tx.commit(error);
}

std::optional<bool> InboundPoll::recoveryEnded(const QString &account, QString *error) const
{
    return ServiceJournal(m_db).hasState(ServiceJournal::InboundRecoveryTry, account, RecoveryEnded, error);
}

std::optional<QDateTime> InboundPoll::newestSeen(const QString &account, QString *error) const
{
    const auto moment = Sql::scalar(m_db, QStringLiteral("SELECT max(moment) FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                                    {ServiceJournal::InboundNewest, account}, error);
    if (!moment)
        return std::nullopt;
    return moment->isNull() ? QDateTime() : parseDateTimeText(moment->toString());
}

bool InboundPoll::markNewest(const QList<InboundSpool::Entry> &entries, QString *error)
{
    QHash<QString, QDateTime> newest; // by account
    for (const InboundSpool::Entry &e : entries) {
        const QDateTime date = providerDate(e.date);
        if (date.isValid() && (!newest.contains(e.account) || newest.value(e.account) < date))
            newest.insert(e.account, date);
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const auto seen = newestSeen(it.key(), error);
        if (!seen)
            return false;
        if (seen->isValid() && *seen >= it.value())
            continue;
        if (!Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                       {ServiceJournal::InboundNewest, it.key()}, error)
            || !ServiceJournal(m_db).add(ServiceJournal::InboundNewest, it.key(), it.value().date(), QString(),
                                         it.value(), error))
            return false;
    }
    return true;
}

bool InboundPoll::keepUnreadable(const QString &account, const QStringList &raw, bool say, QString *keptIn)
{
    if (raw.isEmpty())
        return true;
    ServiceJournal journal(m_db);
    QString error;
    QStringList fresh, refs;
    for (const QString &r : raw) {
        const QString ref = account + QLatin1Char('\n') + textHash(r);
        const auto known = journal.has(ServiceJournal::InboundUnreadable, ref, &error);
        if (!known) {
            trouble(QStringLiteral("Okunamayan gelen mesaj kaydedilemedi"), error);
            return false;
        }
        if (!*known && !refs.contains(ref)) {
            fresh << r;
            refs << ref;
        }
    }
    if (fresh.isEmpty())
        return true; // kept and said before
    const QDateTime now = m_context.clock.now();
    const QString path = m_context.files.unreadableInbound(now);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(fresh.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 || !file.flush()) {
        trouble(QStringLiteral("Okunamayan gelen mesaj saklanamadı (%1)").arg(path), file.errorString());
        return false;
    }
    file.close();
    Sql::Transaction tx(m_db);
    bool written = tx.begin(&error);
    for (qsizetype i = 0; written && i < refs.size(); ++i)
        written = journal.add(ServiceJournal::InboundUnreadable, refs.at(i), now.date(), QString(), now, &error);
    if (!written || !tx.commit(&error)) {
        trouble(QStringLiteral("Okunamayan gelen mesaj kaydedilemedi"), error);
        return false;
    }
    if (keptIn)
        *keptIn = path;
    if (say)
        notice(QStringLiteral("\"%1\" hesabına gelen mesaj listesinde okunamayan %2 parça olduğu gibi %3 dosyasında "
                              "saklandı; okunabilen mesajlar kaydedildi.")
               .arg(account)
               .arg(fresh.size())
               .arg(path));
    return true;
}

bool InboundPoll::flushSpool()
{
    if (!m_spool.exists())
        return true;
    QList<InboundSpool::Entry> waiting;
    QString error;
    if (!m_spool.read(&waiting, &error)) {
        // Nothing in it can be stored: it goes aside, kept as it is, and polling goes on.
        QString moveError;
        const QString aside = m_spool.moveAside(m_context.clock.now(), &moveError);
        if (aside.isEmpty()) {
            trouble(QStringLiteral("Bekletilen gelen mesajlar okunamadı (%1: %2) ve kenara alınamadı")
                        .arg(m_spool.path(), error),
                    moveError);
        } else {
            notice(QStringLiteral("Bekletilen gelen mesajlar okunamadı (%1: %2); dosya %3 adıyla saklandı, gelen "
                                  "mesajlar sorgulanmaya devam ediyor.")
                       .arg(m_spool.path(), error, aside));
        }
        return true;
    }
    // One transaction per message: what is stored stays stored, the rest waits.
    while (!waiting.isEmpty()) {
        if (!storeAll({waiting.first()}, &error)) {
            trouble(QStringLiteral("Bekletilen gelen mesajlar kaydedilemedi"), error);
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
            trouble(QStringLiteral("Cevap bekleyen mesajlar bekletilemedi"), error);
        return;
    }
    const auto marks = Sql::rows(m_db,
                                 QStringLiteral("SELECT j.ref, j.state, m.id, m.gsmno, m.msg, j.day FROM PelloraJournal j "
                                                "LEFT JOIN int_msgbox m ON m.id = CAST(j.ref AS INTEGER) "
                                                "WHERE j.kind = ? ORDER BY j.id LIMIT ?"),
                                 {ServiceJournal::ReplyDue, m_answersLeft + m_tried.size()}, &error);
    if (!marks) {
        trouble(QStringLiteral("Cevap bekleyen mesajlar okunamadı"), error);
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
        const bool posting = mark.at(1).toString() == QLatin1String("posting");
        if (posting && m_context.heldIds() && !m_context.heldIds()->isEmpty()) {
            // Taken, its record held until it can be written (the mark goes with it).
            continue;
        }
        if (posting) {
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
        trouble(QStringLiteral("Pellora kayıt tablosu oluşturulamadı"), error);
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
        trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydedilemedi"), error);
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
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind IN (?, ?) AND ref = ? AND id <> ?"),
                     {ServiceJournal::InboundPoll, ServiceJournal::InboundRecoveryTry, account, pollRow}, error)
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
    if (!list.wellFormed) {
        // Cut or ill-formed: what it listed is fetched again with "REC READ", unless
        // the recovery has ended on replies that cannot be read: then it is kept as it
        // came, said once, and the poll settled.
        const auto ended = recoveryEnded(account, &error);
        if (ended.value_or(false) && keepUnreadable(account, {reply.text})
            && !Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE id = ?"), {pollRow}, &error))
            trouble(QStringLiteral("Gelen mesaj sorgusu kapatılamadı"), error);
        return true;
    }

    const QDateTime now = m_context.clock.now();
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({account, m.id, m.gsmno, m.msgbody, now, m.date});
    // What could not be read is kept before the poll is settled; when it cannot be,
    // the poll stays unsettled and a recovery finds it again.
    const bool kept = keepUnreadable(account, list.unreadable);
    return storeOrSpool(entries, [&](QString *e) { return !kept || settlePoll(account, pollRow, e); });
}

bool InboundPoll::storeOrSpool(const QList<InboundSpool::Entry> &entries, const std::function<bool(QString *)> &settle)
{
    QString error;
    if (storeAll(entries, &error, settle))
        return true;
    QString spoolError;
    if (m_spool.write(entries, &spoolError)) {
        notice(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2); bekletiliyor, sonra kaydedilip "
                              "cevaplanacak.")
                   .arg(entries.size())
                   .arg(error));
        // What the reply listed waits in the spool: the poll has its messages.
        if (!settle(&error))
            qCWarning(lcPoll) << "poll cannot be settled:" << error;
    } else {
        // Neither: the poll stays unsettled, so a recovery lists them again.
        trouble(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı ve bekletilemedi (%2); servis sonra tekrar "
                               "sorgulanacak")
                    .arg(entries.size())
                    .arg(spoolError),
                error);
    }
    return false;
}

void InboundPoll::recover(const QString &account, const QString &password)
{
    QString error;
    if (!pollsUnsettled(account, &error) || m_context.stopping())
        return;
    const QDateTime asked = m_context.clock.now();
    const auto ended = recoveryEnded(account, &error);
    if (!ended)
        return;
    if (*ended) {
        // It ended on replies that cannot be read: not asked again until a poll comes whole.
        if (!Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ? AND state = ?"),
                       {ServiceJournal::InboundPoll, account, ServiceJournal::PollAsking}, &error))
            trouble(QStringLiteral("Gelen mesaj sorgusu kapatılamadı"), error);
        return;
    }
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    if (!reply.succeeded())
        return; // no answer or an error page: tried again at the next poll, however long the outage
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    if (list.kind == InboundMessageList::Kind::Refused || (list.kind == InboundMessageList::Kind::Messages && !list.wellFormed)) {
        recoveryFailed(account, reply.text);
        return;
    }
    // Where it looks is found by the service's own dates, never by our clock: the
    // newest date of a message this account stored, less a wide margin; what the
    // lost poll read arrived after it. Without one on record, the newest date in
    // this list, less the margin. A message of that span is stored unless the
    // journal knows it (its id, else its date, sender and text).
    auto bound = newestSeen(account, &error);
    if (!bound) {
        trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu tamamlanamadı"), error);
        return;
    }
    if (!bound->isValid()) {
        for (const InboundMessageList::Message &m : list.messages) {
            const QDateTime date = providerDate(m.date);
            if (date.isValid() && (!bound->isValid() || *bound < date))
                *bound = date;
        }
    }
    const QDateTime from = bound->isValid() ? bound->addSecs(-RecoveryMarginSecs) : QDateTime();
    // A message with neither id nor date: the same sender and text stored in the
    // last days is this message (our own dates, compared with our own).
    const QString storedSince = DateTimeText(asked.addDays(-UndatedLookBackDays));
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages) {
        const QDateTime arrived = providerDate(m.date);
        if (from.isValid() && arrived.isValid() && arrived < from)
            continue; // read before the newest message stored: stored then, or never ours
        if (m.id.isEmpty() && !arrived.isValid()) {
            const auto stored = Sql::scalar(
                m_db,
                QStringLiteral("SELECT 1 FROM int_msgbox WHERE gsmno = ? AND msg = ? AND msgdate >= ? LIMIT 1"),
                {LineBreaksToBlanks(m.gsmno), LineBreaksToBlanks(m.msgbody), storedSince}, &error);
            if (!stored) {
                trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu tamamlanamadı"), error);
                return;
            }
            if (stored->isValid())
                continue;
        }
        entries.append({account, m.id, m.gsmno, m.msgbody, asked, m.date});
    }
    const bool kept = keepUnreadable(account, list.unreadable);
    // Stored with what the journal knows left out (storeOne), and the poll settled in
    // the same transaction: everything read until now is stored.
    const auto settle = [&](QString *e) {
        return !kept || settleRecovery(account, asked, e);
    };
    if (storeOrSpool(entries, settle) && !entries.isEmpty())
        qCInfo(lcPoll) << entries.size() << "messages of an unsettled poll stored from the read list";
}

bool InboundPoll::settleRecovery(const QString &account, const QDateTime &asked, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind IN (?, ?) AND ref = ?"),
                     {ServiceJournal::InboundPoll, ServiceJournal::InboundRecoveryTry, account}, error)
           && ServiceJournal(m_db).add(ServiceJournal::InboundPoll, account, asked.date(), ServiceJournal::PollWhole,
                                       asked, error);
}

void InboundPoll::recoveryFailed(const QString &account, const QString &replyText)
{
    // A reply that came but cannot be read is the same at every try: after a few
    // the recovery ends, the reply is kept as it came and the user is told.
    QString error;
    const QDateTime now = m_context.clock.now();
    ServiceJournal journal(m_db);
    if (!journal.add(ServiceJournal::InboundRecoveryTry, account, now.date(), QString(), now, &error)) {
        trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu kaydedilemedi"), error);
        return;
    }
    const auto tries = Sql::scalar(m_db, QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                                   {ServiceJournal::InboundRecoveryTry, account}, &error);
    if (!tries || tries->toInt() < RecoveryTries)
        return;
    // Kept once however often it comes (the same reply at every try).
    QString path;
    if (!keepUnreadable(account, {replyText}, false, &path))
        return;
    // Ended: the polls settled, the tries marked so until a poll comes whole.
    Sql::Transaction tx(m_db);
    if (!tx.begin(&error)
        || !Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ? AND state = ?"),
                      {ServiceJournal::InboundPoll, account, ServiceJournal::PollAsking}, &error)
        || !Sql::exec(m_db, QStringLiteral("UPDATE PelloraJournal SET state = ? WHERE kind = ? AND ref = ?"),
                      {RecoveryEnded, ServiceJournal::InboundRecoveryTry, account}, &error)
        || !tx.commit(&error)) {
        trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu kapatılamadı"), error);
        return;
    }
    notice(QStringLiteral("\"%1\" hesabının bir sorgusunda okunan mesajlar %2 denemede geri alınamadı: servisin "
                          "yanıtı okunamıyor. Yanıt olduğu gibi %3 dosyasında saklandı; gelen mesajlar sorgulanmaya "
                          "devam ediyor.")
               .arg(account)
               .arg(RecoveryTries)
               .arg(path.isEmpty() ? QStringLiteral("daha önce bir") : path));
}
