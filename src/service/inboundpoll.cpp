#include "service/inboundpoll.h"

#include "core/platform/atomicfile.h"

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

#include <algorithm>

Q_LOGGING_CATEGORY(lcPoll, "pellora.inbound")

namespace {
QString textHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The journal's name for a message: by the service's id (ids are the account's);
// without one, by the service's date (when it wrote one), the sender and the text.
QString journalRef(const InboundSpool::Entry &e)
{
    if (!e.id.isEmpty())
        return e.account + QLatin1Char('\n') + e.id;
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
    if (!entry.id.isEmpty()) {
        const auto known = journal.has(ServiceJournal::InboundMessage, ref, error);
        if (!known)
            return false;
        if (*known)
            return true; // listed again: stored and answered before
    }
    // Without an id every entry is a message of its own: the same words from the
    // same number in the same second are two answers to a keyword, not one.
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                   {DateTimeText(entry.received), LineBreaksToBlanks(entry.gsmno), LineBreaksToBlanks(entry.msgbody)},
                   error))
        return false;
    const QString rowId = QString::number(Sql::lastInsertId(m_db));
    return journal.add(ServiceJournal::InboundMessage, ref, entry.received.date(), rowId, entry.received, error)
           && journal.add(ServiceJournal::ReplyDue, rowId, entry.received.date(), QStringLiteral("waiting"),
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
    // Added to what a tick of the same second kept, whole or not at all.
    QByteArray kept;
    QString why;
    if (QFile earlier(path); earlier.exists() && !earlier.open(QIODevice::ReadOnly))
        why = earlier.errorString();
    else if (earlier.isOpen())
        kept = earlier.readAll();
    if (!why.isEmpty() || !AtomicFile::write(path, kept + fresh.join(QLatin1Char('\n')).toUtf8() + '\n', &why)) {
        trouble(QStringLiteral("Okunamayan gelen mesaj saklanamadı (%1)").arg(path), why);
        return false;
    }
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
    // Each is marked stored in the same transaction by its place counted from the
    // end of the spool (which stays the same as the spool is written again without
    // its first entries), so a spool left as it was by a kill or a full disk after
    // some of it was stored stores those once, and twins in it still twice.
    while (!waiting.isEmpty()) {
        const InboundSpool::Entry &next = waiting.first();
        const QString mark = journalRef(next) + QLatin1Char('\n') + DateTimeText(next.received) + QLatin1Char('\n')
                             + QString::number(waiting.size());
        const auto stored = ServiceJournal(m_db).has(ServiceJournal::InboundSpooled, mark, &error);
        if (stored && *stored) {
            waiting.removeFirst();
            continue;
        }
        const auto markStored = [&](QString *e) {
            return ServiceJournal(m_db).add(ServiceJournal::InboundSpooled, mark, next.received.date(), QString(),
                                            next.received, e);
        };
        if (!stored || !storeAll({next}, &error, markStored)) {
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
    // Gone with the spool: the marks of what it held.
    if (!ServiceJournal(m_db).removeKind(ServiceJournal::InboundSpooled, &error))
        qCWarning(lcPoll) << "spool marks cannot be removed:" << error;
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
    if (settings && !settings->passwordNotStored.isEmpty())
        trouble(QStringLiteral("Gelen mesaj şifresi saklanamadı; tablodaki şifre kullanılıyor"),
                settings->passwordNotStored);

    // What an earlier tick could not store goes in first; until it has, the
    // service is not asked again. Then what is stored and still awaits its answer.
    const bool flushed = flushSpool();
    answerWaiting(settings);
    if (!flushed || !settings || settings->serviceStatus == QLatin1String("0") || m_roundOver)
        return;
    if (m_context.stopping())
        return;
    const QString account = settings->userName;
    auto recovery = InboundRecovery::load(m_db, account, &error);
    if (!recovery) {
        trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydı okunamadı"), error);
        return;
    }
    // A run that ended while its poll was on the way left it lost.
    if (recovery->state() == InboundRecovery::State::Asking)
        recovery->on(InboundRecovery::Event::PollLost, {});
    // What a lost poll read is made good before this tick's list is stored: the
    // service's read list then holds nothing of this tick, however long since.
    if (recovery->state() == InboundRecovery::State::Lost)
        recover(*recovery, account, settings->password);
    if (m_context.stopping())
        return;

    // The service marks what it lists as read: the poll is on record before it
    // leaves, so that a reply that never arrives whole is made good by a later poll.
    recovery->on(InboundRecovery::Event::PollLeaves, recovery->serviceTime(m_context.clock.now()));
    if (!recovery->save(&error)) {
        trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydedilemedi"), error);
        return;
    }
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, settings->password, InboundService::UnreadList);
    const QDateTime answered = recovery->replyTime(m_context.clock.now(), reply.date);
    if (!reply.delivered && !reply.requestSent) {
        recovery->on(InboundRecovery::Event::PollNeverLeft, answered); // the service read nothing out
        if (!recovery->save(&error))
            qCWarning(lcPoll) << "poll record cannot be settled:" << error;
        return;
    }
    if (!storeList(reply, *recovery, account, answered))
        return;
    // This tick's list was lost: nothing of it is stored, so it is read back now.
    if (recovery->state() == InboundRecovery::State::Lost)
        recover(*recovery, account, settings->password);
    answerWaiting(settings);
}

bool InboundPoll::storeList(const InboundService::Reply &reply, InboundRecovery &recovery, const QString &account,
                            const QDateTime &answered)
{
    QString error;
    const auto settle = [&](InboundRecovery::Event event) {
        recovery.on(event, answered);
        if (!recovery.save(&error))
            trouble(QStringLiteral("Gelen mesaj sorgusu kapatılamadı"), error);
    };
    // No answer, or an error page of the service or of a proxy: nothing to read.
    if (!reply.succeeded()) {
        settle(InboundRecovery::Event::PollLost);
        return true;
    }
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    switch (list.kind) {
    case InboundMessageList::Kind::Refused:
        settle(InboundRecovery::Event::PollWhole);
        if (!Sql::exec(m_db, QStringLiteral("UPDATE int_Settings SET ServiceStatus = '0'"), {}, &error))
            qCWarning(lcPoll) << "inbound service cannot be switched off:" << error;
        notice(QStringLiteral("Gelen mesaj servisi \"%1\" hesabını reddetti (\"%2\"); servis kapatıldı. Textoria'da "
                              "Program Ayarları, İnteraktif Ayarları'ndan yeniden açabilirsiniz.")
                   .arg(account, reply.text.left(100)));
        return false;
    case InboundMessageList::Kind::NothingToFetch:
        settle(InboundRecovery::Event::PollWhole);
        return true;
    case InboundMessageList::Kind::Messages:
        break;
    }
    if (!list.wellFormed) {
        // Cut or ill-formed: what it listed is read back with "REC READ", unless the
        // recovery has ended on replies that cannot be read: then it is kept as it
        // came, said once.
        if (recovery.state() == InboundRecovery::State::Ended)
            keepUnreadable(account, {reply.text});
        settle(InboundRecovery::Event::PollLost);
        return true;
    }

    const QDateTime now = m_context.clock.now();
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({account, m.id, m.gsmno, m.msgbody, now, m.date});
    // What could not be read is kept before the poll is settled; when it cannot be,
    // the poll counts as lost and a recovery finds it again.
    const bool kept = keepUnreadable(account, list.unreadable);
    recovery.on(kept ? InboundRecovery::Event::PollWhole : InboundRecovery::Event::PollLost, answered);
    return storeOrSpool(entries, [&](QString *e) { return recovery.save(e); });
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

void InboundPoll::recover(InboundRecovery &recovery, const QString &account, const QString &password)
{
    QString error;
    if (m_context.stopping())
        return;
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    const QDateTime answered = recovery.replyTime(m_context.clock.now(), reply.date);
    if (!reply.succeeded()) {
        // No answer or an error page: asked again at the next poll, however long the
        // outage; the clocks' difference it measured is kept.
        if (!recovery.save(&error))
            qCWarning(lcPoll) << "recovery cannot be recorded:" << error;
        return;
    }
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    if (list.kind == InboundMessageList::Kind::Refused
        || (list.kind == InboundMessageList::Kind::Messages && !list.wellFormed)) {
        recoveryFailed(recovery, account, reply.text, answered);
        return;
    }
    QList<InboundSpool::Entry> entries;
    if (!missingFromReadList(recovery, account, list, &entries, &error)) {
        trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu tamamlanamadı"), error);
        return;
    }
    const bool kept = keepUnreadable(account, list.unreadable);
    // Stored and the recovery settled in the same transaction: everything the lost
    // polls read is stored.
    const auto settle = [&](QString *e) {
        if (!kept)
            return true;
        recovery.on(InboundRecovery::Event::ReadListStored, answered);
        return recovery.save(e);
    };
    if (storeOrSpool(entries, settle) && !entries.isEmpty())
        qCInfo(lcPoll) << entries.size() << "messages of a lost poll stored from the read list";
}

bool InboundPoll::missingFromReadList(const InboundRecovery &recovery, const QString &account,
                                      const InboundMessageList &list, QList<InboundSpool::Entry> *missing,
                                      QString *error)
{
    // The read list's messages of the span, by name: its id when the journal knows
    // it, else sender, text and the service's date. Of each name as many are stored
    // as the list holds beyond what is stored already.
    const InboundRecovery::Window window = recovery.window();
    const QDateTime now = m_context.clock.now();
    ServiceJournal journal(m_db);
    QHash<QString, QList<InboundSpool::Entry>> byName;
    QStringList names; // in list order
    for (const InboundMessageList::Message &m : list.messages) {
        const QDateTime dated = providerDate(m.date);
        if (dated.isValid() && ((window.from.isValid() && dated < window.from) || (window.to.isValid() && dated > window.to)))
            continue; // no lost poll could have read it
        const InboundSpool::Entry entry{account, m.id, m.gsmno, m.msgbody, now, m.date};
        if (!m.id.isEmpty()) {
            const auto known = journal.has(ServiceJournal::InboundMessage, journalRef(entry), error);
            if (!known)
                return false;
            if (*known)
                continue;
        }
        InboundSpool::Entry unnamed = entry;
        unnamed.id.clear();
        const QString name = journalRef(unnamed);
        if (!byName.contains(name))
            names << name;
        byName[name] << entry;
    }
    // Rows without a journal row (stored by the version before, which kept no
    // journal) are shared out by sender and text: each counts for one message the
    // service dated before the row was stored.
    QHash<QString, QList<QDateTime>> unjournaled;
    for (const QString &name : std::as_const(names)) {
        const QList<InboundSpool::Entry> &listed = byName.value(name);
        const InboundSpool::Entry &e = listed.first();
        const auto journaled = Sql::scalar(m_db, QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                                           {ServiceJournal::InboundMessage, name}, error);
        if (!journaled)
            return false;
        const QString textKey = e.gsmno + QLatin1Char('\n') + e.msgbody;
        if (!unjournaled.contains(textKey)) {
            const auto rows = Sql::rows(m_db,
                                        QStringLiteral("SELECT msgdate FROM int_msgbox WHERE gsmno = ? AND msg = ? AND "
                                                       "CAST(id AS TEXT) NOT IN (SELECT state FROM PelloraJournal WHERE "
                                                       "kind = ? AND state IS NOT NULL) ORDER BY msgdate"),
                                        {LineBreaksToBlanks(e.gsmno), LineBreaksToBlanks(e.msgbody),
                                         ServiceJournal::InboundMessage},
                                        error);
            if (!rows)
                return false;
            QList<QDateTime> stored;
            for (const Sql::Row &r : *rows)
                stored << parseDateTimeText(r.value(0).toString());
            unjournaled.insert(textKey, stored);
        }
        // The service's date by the PC's clock, less what the clocks may have been
        // apart when the version before stored it.
        const QDateTime dated = providerDate(e.date);
        const QDateTime earliest =
            dated.isValid() ? dated.addSecs(-recovery.offsetSecs() - LegacyClockSlackSecs) : QDateTime();
        QList<QDateTime> &pool = unjournaled[textKey];
        int legacy = 0;
        for (auto it = pool.begin(); it != pool.end() && legacy < listed.size();) {
            if (!earliest.isValid() || !it->isValid() || *it >= earliest) {
                it = pool.erase(it);
                ++legacy;
            } else {
                ++it;
            }
        }
        // Rows of the version just before kept a journal row but no row id: the larger
        // count stands, so such a row is never counted twice.
        const qsizetype stored = std::max<qsizetype>(journaled->toInt(), legacy);
        for (qsizetype i = stored; i < listed.size(); ++i)
            missing->append(listed.at(i));
    }
    return true;
}

void InboundPoll::recoveryFailed(InboundRecovery &recovery, const QString &account, const QString &replyText,
                                 const QDateTime &answered)
{
    // A reply that came but cannot be read is the same at every try: after a few
    // the recovery ends, the reply is kept as it came and the user is told.
    QString error;
    recovery.on(InboundRecovery::Event::ReadListUnreadable, answered);
    if (recovery.state() != InboundRecovery::State::Ended) {
        if (!recovery.save(&error))
            trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu kaydedilemedi"), error);
        return;
    }
    // Kept once however often it comes (the same reply at every try).
    QString path;
    if (!keepUnreadable(account, {replyText}, false, &path))
        return;
    if (!recovery.save(&error)) {
        trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu kapatılamadı"), error);
        return;
    }
    notice(QStringLiteral("\"%1\" hesabının bir sorgusunda okunan mesajlar %2 denemede geri alınamadı: servisin "
                          "yanıtı okunamıyor. Yanıt olduğu gibi %3 dosyasında saklandı; gelen mesajlar sorgulanmaya "
                          "devam ediyor.")
               .arg(account)
               .arg(InboundRecovery::RecoveryTries)
               .arg(path.isEmpty() ? QStringLiteral("daha önce bir") : path));
}
