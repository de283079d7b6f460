#include "service/inboundpoll.h"

#include "core/db/sqlutil.h"
#include "core/net/inboundservice.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcPoll, "pellora.inbound")

namespace {
// The journal's name for a message the service gave an id: ids are the account's.
QString journalRef(const InboundSpool::Entry &e)
{
    return e.account + QLatin1Char('\n') + e.id;
}
} // namespace

InboundPoll::InboundPoll(const JobContext &context, QSqlDatabase db, InboundSpool spool)
    : m_context(context), m_db(std::move(db)), m_spool(std::move(spool))
{
}

void InboundPoll::notice(const QString &text)
{
    m_context.prompt.message(text, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

bool InboundPoll::storeOne(const InboundSpool::Entry &entry, Stored *stored, QString *error)
{
    ServiceJournal journal(m_db);
    *stored = {0, entry.gsmno, entry.msgbody};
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
    stored->rowId = Sql::lastInsertId(m_db);
    if (!entry.id.isEmpty()
        && !journal.add(ServiceJournal::InboundMessage, journalRef(entry), entry.received.date(),
                        QStringLiteral("stored"), entry.received, error))
        return false;
    return true;
}

std::optional<QList<InboundPoll::Stored>> InboundPoll::storeAll(const QList<InboundSpool::Entry> &entries,
                                                               QString *error)
{
    QList<Stored> out;
    QSet<QString> seen; // one id listed twice in one reply is one message
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return std::nullopt;
    for (const InboundSpool::Entry &e : entries) {
        if (!e.id.isEmpty()) {
            if (seen.contains(e.id))
                continue;
            seen.insert(e.id);
        }
        Stored s;
        if (!storeOne(e, &s, error))
            return std::nullopt;
        if (s.rowId > 0)
            out.append(s);
    }
    if (!tx.commit(error))
        return std::nullopt;
    return out;
}

bool InboundPoll::flushSpool(QList<Stored> *stored)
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
        const auto one = storeAll({waiting.first()}, &error);
        if (!one) {
            if (!m_spool.write(waiting, &error))
                qCWarning(lcPoll) << "spool cannot be written:" << error;
            return false;
        }
        stored->append(*one);
        waiting.removeFirst();
    }
    if (!m_spool.write({}, &error)) {
        qCWarning(lcPoll) << "spool cannot be removed:" << error;
        return false;
    }
    return true;
}

void InboundPoll::answer(const QList<Stored> &messages, const std::optional<InboundAccount> &settings)
{
    // Without a gateway user name every message is stored and none answered.
    if (!settings || m_context.config.VantrelUserName.isEmpty())
        return;
    InteractiveReplies replies(m_context, m_db);
    for (const Stored &m : messages) {
        const InteractiveReplies::Received received{m.rowId, m.gsmno, m.text};
        if (settings->dgType == QLatin1String("1"))
            replies.TekMesajGonder(received, settings->type1Msg);
        else if (settings->dgType == QLatin1String("2"))
            replies.PrmMesajGonder(received);
    }
}

void InboundPoll::run()
{
    QString error;
    if (!ServiceJournal(m_db).ensure(&error))
        qCWarning(lcPoll) << "journal table cannot be made:" << error;
    const auto settings = InboundSettings::read(m_db, m_context.secrets, &error);

    // What an earlier tick could not store goes in first; until it has, the
    // service is not asked again.
    QList<Stored> earlier;
    const bool flushed = flushSpool(&earlier);
    answer(earlier, settings);
    if (!flushed || !settings || settings->serviceStatus == QLatin1String("0"))
        return;

    const InboundService::Reply reply = InboundService(m_context.provider)
                                            .requestList(settings->userName, settings->password,
                                                         InboundService::UnreadList);
    // No answer, or an error page of the service or of a proxy: nothing to read.
    if (!reply.succeeded())
        return;
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    switch (list.kind) {
    case InboundMessageList::Kind::Refused:
        if (!Sql::exec(m_db, QStringLiteral("UPDATE int_Settings SET ServiceStatus = '0'"), {}, &error))
            qCWarning(lcPoll) << "inbound service cannot be switched off:" << error;
        notice(QStringLiteral("Gelen mesaj servisi \"%1\" hesabını reddetti (\"%2\"); servis kapatıldı. Textoria'da "
                              "Program Ayarları, İnteraktif Ayarları'ndan yeniden açabilirsiniz.")
                   .arg(settings->userName, reply.text.left(100)));
        return;
    case InboundMessageList::Kind::NothingToFetch:
        return;
    case InboundMessageList::Kind::Messages:
        break;
    }
    if (!list.wellFormed || list.messages.isEmpty())
        return;

    const QDateTime now = m_context.clock.now();
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({settings->userName, m.id, m.gsmno, m.msgbody, now});
    const auto stored = storeAll(entries, &error);
    if (!stored) {
        QString spoolError;
        if (m_spool.write(entries, &spoolError))
            notice(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2); bekletiliyor, sonra kaydedilip "
                                  "cevaplanacak.")
                       .arg(entries.size())
                       .arg(error));
        else
            notice(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2) ve bekletilemedi (%3).")
                       .arg(entries.size())
                       .arg(error, spoolError));
        return;
    }
    answer(*stored, settings);
}
