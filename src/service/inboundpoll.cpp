#include "service/inboundpoll.h"

#include "core/platform/atomicfile.h"

#include "core/db/datafileidentity.h"
#include "core/db/heldpackageids.h"
#include "core/db/inbounddoubts.h"
#include "core/db/sqlutil.h"
#include "core/net/inboundservice.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "service/sendjournal.h"
#include "service/servicefiles.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/servicejournal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPoll, "pellora.inbound")

namespace {
// The messages with an id the account's last whole unread list held (a digest of
// each's identity), in one journal row of the account.
const QString LastListedKind = QStringLiteral("inbound-listed");
} // namespace

namespace {
InboundKnown::Listed listedOf(const InboundSpool::Entry &e)
{
    return {e.id, e.gsmno, e.msgbody, e.date};
}

InboundKnown::Listed listedOf(const InboundMessageList::Message &m)
{
    return {m.id, m.gsmno, m.msgbody, m.date};
}

// A service's list, each message once (InboundKnown::listing).
InboundKnown::Listing listingOf(const InboundMessageList &list)
{
    return InboundKnown::listing(list.messages.size(), [&](qsizetype i) { return listedOf(list.messages.at(i)); });
}

// The name of a spooled message in its mark: what it is, and when it came (by its
// identity without its date text, as the version before named it: a spool it left
// half stored is stored on, not again).
QString spoolName(const InboundSpool::Entry &e)
{
    return e.account + QLatin1Char('\n')
           + QString::fromLatin1(InboundKnown::undatedIdentity(e.id, e.gsmno, e.msgbody).toHex()) + QLatin1Char('\n')
           + DateTimeText(e.received);
}
} // namespace

InboundPoll::InboundPoll(const JobContext &context, QSqlDatabase db, int answersPerRound)
    : m_context(context), m_db(std::move(db)), m_spool(context.files.inboundSpool()), m_marks(context.files.inboundPollMarks()), m_answersLeft(answersPerRound),
      m_insertRow(m_db), m_insertMark(m_db)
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

std::optional<bool> InboundPoll::isNew(const InboundKnown::Listed &m, const QByteArray &identity, InboundKnown &known,
                                       QString *error)
{
    // Listed with this date text before: listed again, by a service that leaves
    // what it lists unread (or a list read back that holds it).
    const auto fresh = known.mark(m, error);
    if (!fresh || !*fresh)
        return fresh;
    // A version before dates kept it without its date: the first listing of each it
    // kept is taken as that one (said).
    const auto undated = known.undatedFor(m, 1, error);
    if (!undated || !known.takeUp(m, *undated, error))
        return std::nullopt;
    if (*undated > 0)
        return known.addOne(identity, error) ? std::optional<bool>(false) : std::nullopt;
    const auto n = known.count(identity, error);
    if (!n)
        return std::nullopt;
    if (*n == 0)
        return true;
    // Known, with its date written otherwise, or none: either the service lists it
    // again as unread (it leaves what it lists unread, and stamps the listing's
    // moment on it, or writes the date in another form), or it numbers its messages
    // again (each day from 1) and this is another of the same sender and words. What
    // a service leaves unread is in the unread list it gave before, as often as it
    // was there (those listed with their date text as then are taken first:
    // takeRepeats); what it marked as read is never listed unread again. So one of
    // those is that one again; any other is a new message. Unless the list shows a
    // service that leaves its list unread and stamps it (takeRepeats), one of them
    // that comes again cannot be told from another of the same sender and words
    // (under a number given again, or its own later date): it is not stored (not
    // answering twice comes first), and said once.
    int &left = m_repeatsLeft[lastListedKey(identity)];
    if (left <= 0)
        return true;
    --left;
    if (!m_repeatsQuiet.contains(lastListedKey(identity)))
        m_sayRepeat << m;
    return false;
}

void InboundPoll::takeRepeats(const QList<InboundSpool::Entry> &entries, InboundKnown &known)
{
    // A list that holds all the last one held is a service leaving what it lists
    // unread: its repeats are decided, and not said, when it is ...
    QHash<QByteArray, int> here;
    for (const InboundSpool::Entry &e : entries) {
        if (!e.id.isEmpty())
            ++here[lastListedKey(InboundKnown::identity(listedOf(e)))];
    }
    bool allHeld = true;
    for (auto it = m_repeatsLeft.cbegin(); it != m_repeatsLeft.cend() && allHeld; ++it)
        allHeld = here.value(it.key()) >= it.value();
    // ... stamped with one moment (or none) all through, as a service that writes the
    // listing's moment on each message does: different dates in one list are
    // different messages' own, and one message alone shows nothing.
    QSet<QString> stamps;
    qsizetype withId = 0;
    for (const InboundSpool::Entry &e : entries) {
        if (!e.id.isEmpty()) {
            stamps.insert(e.date);
            ++withId;
        }
    }
    allHeld = allHeld && withId >= 2 && stamps.size() == 1;
    // ... and as often as the last one did: one listed more often holds a new one
    // too, which a repeat written otherwise cannot be told from.
    m_repeatsQuiet.clear();
    for (auto it = m_repeatsLeft.cbegin(); allHeld && it != m_repeatsLeft.cend(); ++it) {
        if (here.value(it.key()) == it.value())
            m_repeatsQuiet.insert(it.key());
    }
    for (const InboundSpool::Entry &e : entries) {
        if (e.id.isEmpty())
            continue;
        const auto it = m_repeatsLeft.find(lastListedKey(InboundKnown::identity(listedOf(e))));
        if (it == m_repeatsLeft.end() || it.value() <= 0)
            continue;
        if (known.marked(listedOf(e), nullptr).value_or(false))
            --it.value();
    }
}

void InboundPoll::sayRepeats(const QString &account)
{
    // Said once a day for each one a list took so: a service that leaves one message
    // unread and stamps each listing says it once a day, not at every poll, while
    // another day's message under a number given again (the first notice does not
    // speak for it) and each of several in one list are said each.
    const QString day = m_context.clock.now().date().toString(Qt::ISODate);
    QHash<QByteArray, int> nth;
    for (const InboundKnown::Listed &m : std::exchange(m_sayRepeat, {})) {
        const QByteArray identity = InboundKnown::identity(m);
        doubt(account,
              QStringLiteral("again\n%1\n%2\n%3").arg(QString::fromLatin1(identity.toHex()), day).arg(++nth[identity]),
              QStringLiteral("\"%1\" hesabına %2 numarasından gelen \"%3\" mesajı (servisin numarası %4), okunmamış "
                             "mesajlar arasında başka bir tarihle (%5) yeniden listelendi ve kaydedilmiş olanın tekrarı "
                             "sayıldı; tekrar kaydedilmedi ve cevaplanmadı. Servis mesajları yeniden numaralıyorsa aynı "
                             "numara, gönderen ve metinle yeni bir mesaj olabilir: gelen kutusunu kontrol edin.")
                  .arg(account, m.gsmno, InboundDoubts::shortText(m.msgbody), m.id,
                       m.date.isEmpty() ? QStringLiteral("yok") : m.date));
    }
}

QByteArray InboundPoll::lastListedKey(const QByteArray &identity)
{
    return identity.right(8); // of the hash: enough to tell a list's messages apart
}

void InboundPoll::loadLastListed(const QString &account)
{
    QString error;
    const auto kept = Sql::scalar(m_db, QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND ref = ? "
                                                       "ORDER BY id DESC LIMIT 1"),
                                  {LastListedKind, account}, &error);
    if (!kept) {
        trouble(QStringLiteral("Gelen mesaj sorgu kaydı okunamadı"), error);
        return;
    }
    const QByteArray keys = QByteArray::fromBase64(kept->toString().toLatin1());
    for (qsizetype i = 0; i + 8 <= keys.size(); i += 8)
        ++m_repeatsLeft[keys.mid(i, 8)];
    m_lastListedAny = !m_repeatsLeft.isEmpty();
}

void InboundPoll::keepLastListed(const QString &account, const QList<InboundMessageList::Message> &messages)
{
    QByteArray keys;
    for (const InboundMessageList::Message &m : messages) {
        if (!m.id.isEmpty())
            keys += lastListedKey(InboundKnown::identity(m.id, m.gsmno, m.msgbody));
    }
    if (keys.isEmpty() && !m_lastListedAny)
        return; // an idle poll writes nothing
    QString error;
    Sql::Transaction tx(m_db);
    const QDateTime now = m_context.clock.now();
    if (!tx.begin(&error)
        || !Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ?"),
                      {LastListedKind, account}, &error)
        || (!keys.isEmpty()
            && !ServiceJournal(m_db).add(LastListedKind, account, now.date(), QString::fromLatin1(keys.toBase64()), now,
                                         &error))
        || !tx.commit(&error))
        qCWarning(lcPoll) << "last unread list cannot be kept:" << error; // a busy file: its store waits too
}

bool InboundPoll::storeOne(const InboundSpool::Entry &entry, InboundKnown &known, QString *error)
{
    const InboundKnown::Listed listed = listedOf(entry);
    const QByteArray identity = InboundKnown::identity(listed);
    if (!entry.id.isEmpty()) {
        const auto fresh = isNew(listed, identity, known, error);
        if (!fresh)
            return false;
        if (!*fresh)
            return true;
    }
    // Without an id every entry is a message of its own: the same words from the
    // same number in the same second are two answers to a keyword, not one.
    if (!Sql::execPrepared(m_insertRow, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                           {DateTimeText(entry.received), LineBreaksToBlanks(entry.gsmno),
                            LineBreaksToBlanks(entry.msgbody)},
                           error))
        return false;
    const QString rowId = m_insertRow.lastInsertId().toString();
    if (!known.addOne(identity, error))
        return false;
    // The reply decided when it came: no mark, no answer ever. One that may be
    // answered is named by what it is to the service, for its reply's journal.
    const QString insertMark =
        QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)");
    const QString day = entry.received.date().toString(Qt::ISODate);
    return !entry.replyDue
           || (Sql::execPrepared(m_insertMark, insertMark,
                                 {ServiceJournal::ReplyDue, rowId, day, ServiceJournal::ReplyWaiting,
                                  DateTimeText(entry.received)},
                                 error)
               && Sql::execPrepared(m_insertMark, insertMark,
                                    {ServiceJournal::InboundIdentity, rowId, day,
                                     InboundKnown::messageName(entry.account, identity), DateTimeText(entry.received)},
                                    error));
}

bool InboundPoll::inBatches(qsizetype n, const std::function<bool(qsizetype, QString *)> &one,
                            const std::function<bool(QString *)> &last, QString *error, qsizetype *done)
{
    qsizetype i = 0;
    if (done)
        *done = 0;
    // A long list touches the known set's index all over (a hash orders it): held in
    // memory while it is written, each batch costs about the same however many came before.
    if (n > BatchMessages && !m_bigCache)
        m_bigCache = Sql::exec(m_db, QStringLiteral("PRAGMA cache_size = -65536"));
    do {
        // A stop is heard between batches: the rest of a poll's list is read back
        // at the next start (storeOrSpool), a history is asked again.
        if (i > 0 && m_context.stopping()) {
            m_stopped = true;
            if (error)
                *error = QStringLiteral("Pellora durduruluyor");
            return false;
        }
        QElapsedTimer held;
        Sql::Transaction tx(m_db);
        if (!tx.begin(error))
            return false;
        held.start();
        if (n > 0 && !m_marks.riseOnce(m_db, error))
            return false;
        const qsizetype from = i;
        // Bounded by count and by time: a slow disk or a busy machine makes smaller batches.
        while (i < n && i - from < BatchMessages && (i == from || held.elapsed() < BatchMillis)) {
            if (!one(i, error))
                return false;
            ++i;
        }
        if (i == n && last && !last(error))
            return false;
        if (!tx.commit(error))
            return false;
        m_marks.committed();
        m_longestWriteMs = std::max(m_longestWriteMs, held.elapsed());
        if (done)
            *done = i;
    } while (i < n);
    return true;
}

bool InboundPoll::storeAll(const QList<InboundSpool::Entry> &entries, QString *error,
                           const std::function<bool(QString *)> &alsoWrite, qsizetype *done)
{
    // Each message of the list once (InboundKnown::listing), in the list's order.
    const InboundKnown::Listing listing =
        InboundKnown::listing(entries.size(), [&](qsizetype i) { return listedOf(entries.at(i)); });
    QList<qsizetype> places;
    for (const QList<qsizetype> &at : listing.places)
        places << at;
    std::sort(places.begin(), places.end());
    InboundKnown known(m_db, entries.isEmpty() ? QString() : entries.first().account);
    if (!m_repeatsLeft.isEmpty()) {
        QList<InboundSpool::Entry> listed;
        for (const qsizetype at : std::as_const(places))
            listed << entries.at(at);
        takeRepeats(listed, known);
    }
    // Which of them were taken as an earlier version's messages listed again, by place.
    QList<qsizetype> takenAt;
    const auto one = [&](qsizetype i, QString *e) {
        const qsizetype before = known.takenUp().size();
        if (!storeOne(entries.at(places.at(i)), known, e))
            return false;
        takenAt.insert(takenAt.size(), known.takenUp().size() - before, i);
        return true;
    };
    qsizetype stored = 0;
    const bool ok = inBatches(places.size(), one, alsoWrite, error, &stored);
    sayTakenUp(known, takenAt, stored);
    if (!entries.isEmpty())
        sayRepeats(entries.first().account);
    // The entries before the first not stored (an entry left out is one stored).
    if (done)
        *done = stored < places.size() ? places.at(stored) : entries.size();
    return ok;
}

void InboundPoll::sayTakenUp(const InboundKnown &known, const QList<qsizetype> &takenAt, qsizetype committed)
{
    // Said once each, for what was committed (a batch undone is decided again).
    for (qsizetype k = 0; k < takenAt.size() && k < known.takenUp().size(); ++k) {
        if (takenAt.at(k) < committed)
            notice(InboundKnown::takenUpText(known.account(), known.takenUp().at(k)));
    }
}

bool InboundPoll::keepUnreadable(const QString &account, const QStringList &raw, bool say, QString *keptIn)
{
    if (raw.isEmpty())
        return true;
    ServiceJournal journal(m_db);
    QString error;
    QStringList fresh, refs;
    for (const QString &r : raw) {
        const QString ref = account + QLatin1Char('\n') + InboundKnown::textFingerprint(r);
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
    const ChosenFile::Kept earlier = ChosenFile::readKept(path, UnreadableMaxFileBytes);
    QString why = earlier.why;
    if (!why.isEmpty()
        || !AtomicFile::write(path, earlier.bytes + fresh.join(QLatin1Char('\n')).toUtf8() + '\n', &why)) {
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
    if (m_context.stopping())
        return false;
    QList<InboundSpool::Entry> waiting;
    QString error;
    bool later = false;
    DataFileIdentity::Id named;
    const bool read = m_spool.read(&waiting, &error, &later, &named);
    if (!read && later) {
        // Its messages the service will not list again: it waits as it is, and so
        // does the service's list (what comes stays unread there) until it reads.
        trouble(QStringLiteral("Bekletilen gelen mesajlar şimdi okunamıyor; dosya olduğu gibi bırakıldı ve "
                               "okunabilene kadar gelen mesajlar sorgulanmıyor"),
                error);
        return false;
    }
    if (!read) {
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
    // A list spooled because data.mdb was busy was not kept as the last one listed
    // either (keepLastListed waits for the same file): a service that leaves its
    // messages unread lists them again, written otherwise too, so they count as the
    // last list's once stored (counted after, so their own storing takes none).
    QHash<QByteArray, int> spooled;
    for (const InboundSpool::Entry &e : std::as_const(waiting)) {
        if (!e.id.isEmpty())
            ++spooled[lastListedKey(InboundKnown::identity(listedOf(e)))];
    }
    const auto countSpooled = qScopeGuard([&] {
        for (auto it = spooled.cbegin(); it != spooled.cend(); ++it) {
            int &left = m_repeatsLeft[it.key()];
            left = std::max(left, it.value());
        }
    });
    // What it waits for: a spool of an earlier version is taken as the file in
    // place's and, written again, named anew.
    const InboundSpool::Belongs belongs = InboundSpool::belongs(m_placed, named);
    if (named.isNull())
        named = m_placed;
    // Its messages are in no file but where a flush stored them (marked there): in
    // an older copy or another file they go in as in the file they waited for.
    int storedHere = 0;
    const auto sayWhere = qScopeGuard([&] {
        if (storedHere == 0 || belongs == InboundSpool::Belongs::Same || belongs == InboundSpool::Belongs::Unnamed)
            return;
        notice(QStringLiteral("Bekletilen %1 gelen mesaj, veri dosyasına yazılamadığı için beklerken veri dosyası "
                              "değişmiş: %2. Mesajlar hiçbir veri dosyasına kaydedilmemişti; yerindeki dosyaya "
                              "kaydedildi ve cevapları gönderilecek.")
                   .arg(storedHere)
                   .arg(belongs == InboundSpool::Belongs::Older
                            ? QStringLiteral("yerinde, aynı dosyanın mesajlar gelmeden önce alınmış eski bir kopyası "
                                             "var")
                            : QStringLiteral("yerinde, mesajların beklediği dosya değil, başka bir veri dosyası var (%1)")
                                  .arg(OtherFileText(m_placed))));
    });
    // One transaction per message: what is stored stays stored, the rest waits.
    // Each is marked stored in the same transaction by its place counted from the
    // end of the spool (which stays the same as the spool is written again without
    // its first entries), so a spool left as it was by a kill or a full disk after
    // some of it was stored stores those once, and twins in it still twice.
    while (!waiting.isEmpty()) {
        // A stop is heard before each message: the spool is left as it is (written
        // again it would cost as long as the flush), its marks naming what is
        // stored of it.
        if (m_context.stopping())
            return false;
        const InboundSpool::Entry &next = waiting.first();
        const QString mark = spoolName(next) + QLatin1Char('\n') + QString::number(waiting.size());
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
            keepWaiting(waiting, named, storedHere > 0);
            return false;
        }
        waiting.removeFirst();
        ++storedHere;
    }
    if (!m_spool.write({}, {}, &error)) {
        qCWarning(lcPoll) << "spool cannot be removed:" << error;
        // What it still names is stored: not answered while the spool names it.
        m_answersHeld = true;
        return false;
    }
    // Gone with the spool: the marks of what it held.
    if (!ServiceJournal(m_db).removeKind(ServiceJournal::InboundSpooled, &error))
        qCWarning(lcPoll) << "spool marks cannot be removed:" << error;
    return true;
}

void InboundPoll::keepWaiting(const QList<InboundSpool::Entry> &waiting, const DataFileIdentity::Id &named,
                              bool someStored)
{
    QString error;
    if (m_spool.write(waiting, named, &error))
        return;
    qCWarning(lcPoll) << "spool cannot be written:" << error;
    // The spool still names messages stored now: none is answered while it does,
    // so a spool that a restore puts beside an older copy holds none answered.
    if (someStored)
        m_answersHeld = true;
}

void InboundPoll::answerWaiting(const std::optional<InboundAccount> &settings)
{
    if (m_answersLeft <= 0 || m_gatewayDown || m_roundOver || m_answersHeld)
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
        } else if (mark.at(1).toString() == ServiceJournal::ReplyInDoubt) {
            notice(QStringLiteral("%1 numarasından gelen mesaj, veri dosyası daha eski bir kopyadan geri yüklendiğinde "
                                  "ya da yerine başka bir veri dosyası konduğunda cevap bekliyordu; Pellora'nın gönderim "
                                  "günlüğü olmadan o kopyadan sonra cevaplanıp cevaplanmadığı bilinemiyor. Cevap "
                                  "gönderilmeyecek.")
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

    // What the file in place is, before anything is stored into it.
    m_marks.look(m_db);
    m_placed = m_marks.file().value_or(DataFileIdentity::Id{});
    if (!m_marks.fault().isEmpty())
        trouble(QStringLiteral("Pellora'nın gelen mesaj işaretleri okunamıyor; veri dosyasının başka bir dosyayla "
                               "değiştirildiği ya da eski bir kopyadan geri yüklendiği anlaşılamaz"),
                m_marks.fault());
    holdRepliesInDoubt();
    // What an earlier tick could not store goes in first; until it has, the
    // service is not asked again. Then what is stored and still awaits its answer.
    const bool flushed = flushSpool();
    answerWaiting(settings);
    if (!flushed || !settings || settings->serviceStatus == QLatin1String("0") || m_roundOver)
        return;
    if (m_context.stopping())
        return;
    const QString account = settings->userName;
    // Whether what comes now is to be answered: decided as it comes, by the mode now.
    const bool replyDue = settings->dgType == QLatin1String("1") || settings->dgType == QLatin1String("2");
    auto recovery = InboundRecovery::load(m_db, account, &error);
    if (!recovery) {
        trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydı okunamadı"), error);
        return;
    }
    // A run that ended while its poll was on the way, or while its list was being
    // stored, left it lost.
    if (recovery->state() == InboundRecovery::State::Asking)
        recovery->on(InboundRecovery::Event::PollLost);
    checkRestored(*recovery, account);
    loadLastListed(account);
    AccountSharing sharing(m_context, m_db, account, m_sharing);
    const bool knownBefore = recovery->known();
    const bool withoutReadList = AccountSharing::setUpWithoutReadList(m_db, *recovery, &error).value_or(true);
    if (!recovery->known() && !setUpKnown(*recovery, account, settings->password))
        return;
    if (!knownBefore && recovery->known() && withoutReadList)
        sharing.knownWithoutReadList(); // the next look at the read list is its baseline
    else if (!knownBefore && recovery->known())
        sharing.readListRead(); // the history: what the account has read is known now
    else if (knownBefore && !m_marks.readable())
        sharing.marksUnreadAtStart(); // a restore they would have told may lie behind
    if (recovery->known() && !recovery->current())
        foldLastVersion(*recovery, account, settings->password, replyDue);
    // What a lost poll read is made good before this tick's list is stored: the
    // service's read list then holds nothing of this tick, however long since.
    // While the account's history is not known yet, that read list is its history.
    // Once another PC was seen on the account its messages are not answered.
    if (recovery->state() == InboundRecovery::State::Lost && recovery->known() && recovery->current())
        sharing.recovered(recover(*recovery, account, settings->password, sharing.answersRecovered(replyDue)),
                          replyDue);
    // Another PC on the account: with every poll of this PC settled and nothing
    // waiting, what the read list holds beyond what is known was read elsewhere.
    if (recovery->state() == InboundRecovery::State::Settled && recovery->known() && recovery->current()
        && !m_spool.exists() && sharing.checkDue())
        sharing.checked(recover(*recovery, account, settings->password, false, &sharing));
    if (m_context.stopping())
        return;

    // The service marks what it lists as read: the poll is on record before it
    // leaves, so that a reply that never arrives whole is made good by a later poll.
    recovery->on(InboundRecovery::Event::PollLeaves);
    if (!recovery->save(&error)) {
        trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydedilemedi"), error);
        return;
    }
    sharing.polled();
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, settings->password, InboundService::UnreadList);
    if (!reply.delivered && !reply.requestSent) {
        recovery->on(InboundRecovery::Event::PollNeverLeft); // the service read nothing out
        if (!recovery->save(&error))
            qCWarning(lcPoll) << "poll record cannot be settled:" << error;
        return;
    }
    if (!storeList(reply, *recovery, account, replyDue))
        return;
    // This tick's list was lost: nothing of it is stored, so it is read back now.
    if (recovery->state() == InboundRecovery::State::Lost && recovery->known() && recovery->current())
        sharing.recovered(recover(*recovery, account, settings->password, sharing.answersRecovered(replyDue)),
                          replyDue);
    answerWaiting(settings);
}

void InboundPoll::checkRestored(InboundRecovery &recovery, const QString &account)
{
    // The marks' word weighed with every other record's beside data.mdb (the
    // spool, the held ids, the send journal): any one of them may be gone.
    const InboundMarks::Verdict verdict = m_marks.verdictFor(account, recovery.generation());
    if (!m_marks.faultBesideCopy().isEmpty())
        trouble(QStringLiteral("Pellora'nın gelen mesaj işaretleri okunamıyor; yerine ikinci kopyaları okundu"),
                m_marks.faultBesideCopy());
    if (recovery.known() && verdict != InboundMarks::Verdict::Same) {
        recovery.restored();
        notice(verdict == InboundMarks::Verdict::Older
                   ? QStringLiteral("Veri dosyası daha eski bir kopyadan geri yüklenmiş: \"%1\" hesabına o kopyadan "
                                    "sonra gelip cevaplanan mesajlar yeniden kaydedilmeyecek ve cevaplanmayacak; yeni "
                                    "gelenler alınmaya devam ediyor.")
                         .arg(account)
                   : QStringLiteral("Yerinde, Pellora'nın \"%1\" hesabına gelen mesajları kaydettiği veri dosyası "
                                    "değil, başka bir veri dosyası var (%2): hesabın okunmuş mesajları yeniden "
                                    "kaydedilmeyecek ve cevaplanmayacak; yeni gelenler alınmaya devam ediyor.")
                         .arg(account, OtherFileText(m_marks.file().value_or(DataFileIdentity::Id{}))));
    }
    // Said once: once it is on record in the account's state (a history not taken
    // yet is taken all the same), the records name the file in place.
    QString error;
    if (verdict != InboundMarks::Verdict::Same && recovery.known() && !recovery.save(&error))
        trouble(QStringLiteral("Gelen mesaj sorgu kaydı yazılamadı"), error);
    else if (!m_marks.settle(&error))
        trouble(QStringLiteral("Gelen mesaj sorgu kaydı yazılamadı"), error);
}

void InboundPoll::holdRepliesInDoubt()
{
    // A message that waits for its answer in an older copy may have been answered
    // after the copy was taken (in another file, by whoever used it). The send
    // journal records every reply before it leaves, and made those good in the
    // file at the start; without it (gone, replaced, naming no send of this file)
    // nothing tells, and none of them is answered: each is said instead.
    if (m_marks.fileVerdict() == InboundMarks::Verdict::Same
        || (!m_placed.isNull() && SendJournal::lastFileNamed(m_context.files.dataFolder) == m_placed.ident))
        return;
    QString error;
    if (!Sql::exec(m_db, QStringLiteral("UPDATE PelloraJournal SET state = ? WHERE kind = ? AND state IN (?, ?)"),
                   {ServiceJournal::ReplyInDoubt, ServiceJournal::ReplyDue, ServiceJournal::ReplyWaiting,
                    ServiceJournal::ReplyHeld},
                   &error))
        trouble(QStringLiteral("Cevap bekleyen mesajlar bekletilemedi"), error);
}

void InboundPoll::refused(const QString &account, const QString &replyText)
{
    QString error;
    if (!Sql::exec(m_db, QStringLiteral("UPDATE int_Settings SET ServiceStatus = '0'"), {}, &error))
        qCWarning(lcPoll) << "inbound service cannot be switched off:" << error;
    notice(QStringLiteral("Gelen mesaj servisi \"%1\" hesabını reddetti (\"%2\"); servis kapatıldı. Textoria'da "
                          "Program Ayarları, İnteraktif Ayarları'ndan yeniden açabilirsiniz.")
               .arg(account, replyText.left(100)));
}

bool InboundPoll::setUpKnown(InboundRecovery &recovery, const QString &account, const QString &password)
{
    QString error;
    bool takeOver = recovery.origin() == InboundRecovery::Origin::Earlier;
    // A data file of the version that kept no records: its inbox rows are what it stored.
    bool withoutRecords = false;
    if (recovery.origin() == InboundRecovery::Origin::None) {
        const auto none = InboundKnown::noRecords(m_db, &error);
        const auto rows = none && *none ? Sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM int_msgbox)"),
                                                      {}, &error)
                                        : std::optional<QVariant>(QVariant(0));
        if (!none || !rows) {
            trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: sorgu kaydı okunamadı"), error);
            return false;
        }
        takeOver = withoutRecords = rows->toInt() == 1;
    }
    // What the account has read already is history when nothing of it can be lost:
    // a poll the version before lost is read back by the recovery instead, and the
    // version without records may have lost one without knowing.
    const bool history =
        recovery.wasRestored() || (recovery.state() == InboundRecovery::State::Settled && !withoutRecords);
    if (takeOver) {
        Sql::Transaction tx(m_db);
        const bool taken = tx.begin(&error) && InboundKnown(m_db, account).takeOverEarlier(&error);
        if (!history)
            recovery.setKnown();
        if (!taken || !recovery.save(&error) || !tx.commit(&error)) {
            trouble(QStringLiteral("Gelen mesajlar sorgulanmadı: önceki sürümün kayıtları aktarılamadı"), error);
            return false;
        }
        if (!history)
            return true;
    }
    if (m_context.stopping())
        return false;
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    if (!reply.succeeded()) {
        // Asked again before every poll. A service whose read list stays out of reach
        // (an error page, a time-out: its history too long to list in time) still has
        // its unread messages fetched after a few tries, said once: they are never
        // held back for the history. What a poll lost meanwhile read cannot be told
        // from the history: it is taken with the history when the list comes (never
        // answered out of time, but not stored either).
        recovery.historyUnreadable();
        if (!recovery.save(&error))
            trouble(QStringLiteral("Gelen mesaj geçmişi kaydedilemedi"), error);
        if (recovery.historyTries() == InboundRecovery::RecoveryTries)
            notice(QStringLiteral("\"%1\" hesabının daha önce okunmuş mesajlarının listesi %2 denemede alınamadı; "
                                  "yeni gelen mesajlar yine de alınıp kaydediliyor. Liste her sorgudan önce yeniden "
                                  "isteniyor.")
                       .arg(account)
                       .arg(InboundRecovery::RecoveryTries));
        return recovery.historyTries() >= InboundRecovery::RecoveryTries;
    }
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    if (list.kind == InboundMessageList::Kind::Refused) {
        refused(account, reply.text);
        return false;
    }
    if (list.kind == InboundMessageList::Kind::Messages && !list.wellFormed) {
        // Asked again a few times; then what could be read of it is the history, and
        // the rest is kept as it came, said once.
        recovery.historyUnreadable();
        if (recovery.historyTries() < InboundRecovery::RecoveryTries) {
            if (!recovery.save(&error))
                trouble(QStringLiteral("Gelen mesaj geçmişi kaydedilemedi"), error);
            return false;
        }
        if (!keepUnreadable(account, {reply.text}))
            return false;
    }
    // Of each message as many as the list holds (InboundKnown::listing).
    const InboundKnown::Listing listing = listingOf(list);
    const QList<QByteArray> &order = listing.order;
    // Its pieces that cannot be read are history too: never kept or said later.
    ServiceJournal journal(m_db);
    InboundKnown known(m_db, account);
    const QDateTime now = m_context.clock.now();
    const auto one = [&](qsizetype i, QString *e) {
        if (i < order.size())
            return known.atLeast(order.at(i), listing.places.value(order.at(i)).size(), e);
        const QString ref = account + QLatin1Char('\n') + InboundKnown::textFingerprint(list.unreadable.at(i - order.size()));
        return journal.add(ServiceJournal::InboundUnreadable, ref, now.date(), QString(), now, e);
    };
    const auto settle = [&](QString *e) {
        recovery.setKnown();
        return recovery.save(e);
    };
    if (!inBatches(order.size() + list.unreadable.size(), one, settle, &error)) {
        if (!m_stopped) // a stop: the history is asked again at the next start
            trouble(QStringLiteral("Gelen mesaj geçmişi kaydedilemedi"), error);
        return false;
    }
    qCInfo(lcPoll) << "account" << account << "had read" << list.messages.size()
                   << "messages before its first poll: kept as history";
    return true;
}

bool InboundPoll::storeList(const InboundService::Reply &reply, InboundRecovery &recovery, const QString &account,
                            bool replyDue)
{
    QString error;
    const auto settle = [&](InboundRecovery::Event event) {
        recovery.on(event);
        if (!recovery.save(&error))
            trouble(QStringLiteral("Gelen mesaj sorgusu kapatılamadı"), error);
    };
    // No answer, or an error page of the service or of a proxy: nothing to read.
    if (!reply.succeeded()) {
        settle(InboundRecovery::Event::PollLost);
        return true;
    }
    // A stop as the list comes: left unsettled, the poll is read back at the next start.
    if (readBackOnStop(recovery))
        return false;
    const InboundMessageList list =
        InboundMessageList::parse(reply.text, [&] { return readBackOnStop(recovery); });
    if (list.stopped || readBackOnStop(recovery))
        return false;
    switch (list.kind) {
    case InboundMessageList::Kind::Refused:
        settle(InboundRecovery::Event::PollWhole);
        refused(account, reply.text);
        return false;
    case InboundMessageList::Kind::NothingToFetch:
        keepLastListed(account, {});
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

    // What this list holds as unread is the next list's "listed before"; this
    // list's messages are told by the one before it (m_repeatsLeft).
    keepLastListed(account, list.messages);
    sayFolded(account, list, listingOf(list));
    const QDateTime now = m_context.clock.now();
    QList<InboundSpool::Entry> entries;
    entries.reserve(list.messages.size());
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({account, m.id, m.gsmno, m.msgbody, now, m.date, replyDue});
    // What could not be read is kept before the poll is settled; when it cannot be,
    // the poll counts as lost and a recovery finds it again.
    const bool kept = keepUnreadable(account, list.unreadable);
    if (readBackOnStop(recovery))
        return false;
    return storeOrSpool(entries, recovery, [&](QString *e) {
        recovery.on(kept ? InboundRecovery::Event::PollWhole : InboundRecovery::Event::PollLost);
        return recovery.save(e);
    });
}

bool InboundPoll::readBackOnStop(const InboundRecovery &recovery)
{
    // What a poll left unsettled read is listed by "REC READ" and stored from it by
    // the recovery, which needs the known set and a read list it can read.
    if (!recovery.known() || recovery.state() == InboundRecovery::State::Ended || !m_context.stopping())
        return false;
    m_stopped = true;
    return true;
}

bool InboundPoll::storeOrSpool(const QList<InboundSpool::Entry> &entries, const InboundRecovery &recovery,
                               const std::function<bool(QString *)> &settle)
{
    QString error;
    qsizetype done = 0;
    if (storeAll(entries, &error, settle, &done))
        return true;
    // Stopped between two batches: the poll (or the read-back) stays unsettled, and
    // the next start lists what is not stored yet again and stores it, each once;
    // nothing more is written now, so the program ends within a batch.
    if (m_stopped && readBackOnStop(recovery))
        return false;
    // What the batches before stored stays stored; the rest waits.
    const QList<InboundSpool::Entry> rest = entries.mid(done);
    QString spoolError;
    // The tick began with no spool (else it went no further): one there now holds
    // what this tick's read-back of a lost poll brought, and these follow it.
    QList<InboundSpool::Entry> waiting;
    DataFileIdentity::Id named;
    if (m_spool.exists() ? m_spool.read(&waiting, &spoolError, nullptr, &named)
                               && m_spool.write(waiting + rest, named.isNull() ? m_placed : named, &spoolError)
                         : m_spool.write(rest, m_placed, &spoolError)) {
        notice(m_stopped ? QStringLiteral("Pellora durdurulurken gelen %1 mesaj henüz kaydedilmemişti; bekletiliyor, "
                                          "sonraki açılışta kaydedilip cevaplanacak.")
                               .arg(rest.size())
                         : QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı (%2); bekletiliyor, sonra kaydedilip "
                                          "cevaplanacak.")
                               .arg(rest.size())
                               .arg(error));
        // What the reply listed waits in the spool: the poll has its messages.
        if (!settle(&error))
            qCWarning(lcPoll) << "poll cannot be settled:" << error;
    } else {
        // Neither: the poll stays unsettled, so a recovery lists them again.
        trouble(QStringLiteral("Gelen %1 mesaj veri dosyasına yazılamadı ve bekletilemedi (%2); servis sonra tekrar "
                               "sorgulanacak")
                    .arg(rest.size())
                    .arg(spoolError),
                error);
    }
    return false;
}

std::optional<qsizetype> InboundPoll::recover(InboundRecovery &recovery, const QString &account,
                                              const QString &password, bool replyDue, AccountSharing *look)
{
    QString error;
    if (m_context.stopping())
        return std::nullopt;
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    if (readBackOnStop(recovery))
        return std::nullopt; // still lost: read back at the next start
    if (!reply.succeeded()) {
        // No answer or an error page: asked again at the next poll, however long the outage.
        if (!recovery.save(&error))
            qCWarning(lcPoll) << "recovery cannot be recorded:" << error;
        return std::nullopt;
    }
    const InboundMessageList list =
        InboundMessageList::parse(reply.text, [&] { return readBackOnStop(recovery); });
    if (list.stopped)
        return std::nullopt;
    if (list.kind == InboundMessageList::Kind::Refused
        || (list.kind == InboundMessageList::Kind::Messages && !list.wellFormed)) {
        recoveryFailed(recovery, account, reply.text);
        return std::nullopt;
    }
    QList<InboundSpool::Entry> entries;
    if (readBackOnStop(recovery))
        return std::nullopt;
    if (!missingFromReadList(account, list, replyDue, &entries, &error)) {
        if (!m_stopped)
            trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu tamamlanamadı"), error);
        return std::nullopt;
    }
    if (look && !look->storesWhatIsBeyond(entries.size(), list))
        entries.clear();
    const bool kept = keepUnreadable(account, list.unreadable);
    // The recovery settled with the last of them: everything the lost polls read is stored.
    bool settled = false;
    const auto settle = [&](QString *e) {
        if (look && !look->writeChecked(e))
            return false;
        settled = true;
        if (!kept)
            return true;
        recovery.on(InboundRecovery::Event::ReadListStored);
        return recovery.save(e);
    };
    if (storeOrSpool(entries, recovery, settle) && !entries.isEmpty())
        qCInfo(lcPoll) << entries.size() << "messages beyond what is known stored from the read list";
    return settled ? std::optional<qsizetype>(entries.size()) : std::nullopt;
}

bool InboundPoll::missingFromReadList(const QString &account, const InboundMessageList &list, bool replyDue,
                                      QList<InboundSpool::Entry> *missing, QString *error)
{
    // The read list less what is known, message by message: of each as many as the
    // list holds beyond what this PC stored or had seen read (InboundKnown::listing:
    // the date texts tell apart only what this list holds).
    const QDateTime now = m_context.clock.now();
    const InboundKnown::Listing listing = listingOf(list);
    sayFolded(account, list, listing);
    const QList<QByteArray> &order = listing.order;
    const QHash<QByteArray, QList<qsizetype>> &places = listing.places; // each message's places in the list
    InboundKnown known(m_db, account);
    // Rows the version without records stored count for messages of their sender and
    // text: taken from its pool (and known from then on) before any is stored.
    // So do identities a version before dates kept (InboundKnown::undatedFor), one each.
    struct Taken
    {
        QByteArray identity;
        qint64 known;
        qint64 taken;   // all that count for it now
        qint64 undated; // of them, identities kept without a date
        const InboundMessageList::Message *m;
        bool named;
        QList<qsizetype> kept; // its places not stored: known with their date texts
    };
    QList<Taken> takes;
    QList<qsizetype> lackingAt;
    // What each sender and text's pool has given this pass (taken from the file
    // only below): its rows count for as many messages as they are, however many
    // dated listings of them the read list holds.
    QHash<QPair<QString, QString>, qint64> poolGiven;
    QElapsedTimer sinceLook;
    sinceLook.start();
    for (const QByteArray &identity : std::as_const(order)) {
        // A long read list is counted message by message: a stop is heard meanwhile.
        if (sinceLook.elapsed() >= BatchMillis) {
            sinceLook.restart();
            if (m_context.stopping()) {
                m_stopped = true;
                return false;
            }
        }
        const QList<qsizetype> &at = places.value(identity);
        const InboundKnown::Listed listed = listedOf(list.messages.at(at.first()));
        const auto n = known.count(identity, error);
        if (!n)
            return false;
        qint64 lacking = at.size() - *n;
        if (lacking < 0)
            sayFewer(account, listed, at.size(), *n);
        if (lacking <= 0)
            continue;
        const InboundMessageList::Message &m = list.messages.at(at.first());
        const auto undated = known.undatedFor(listed, lacking, error);
        if (!undated)
            return false;
        lacking -= *undated;
        const auto pooled = known.earlier(m.gsmno, m.msgbody, error);
        if (!pooled)
            return false;
        qint64 &given = poolGiven[{m.gsmno, m.msgbody}];
        qint64 taken = std::clamp(*pooled - given, qint64(0), lacking);
        given += taken;
        // One the version before stored whose inbox row was deleted since.
        const QString name = InboundKnown::earlierName(account, m.id, m.date, m.gsmno, m.msgbody);
        const auto named = taken < lacking ? known.named(name, error) : std::optional<qint64>(0);
        if (!named)
            return false;
        const bool byName = *named > 0;
        if (byName)
            ++taken;
        // Those listed with a date text no list gave before are stored first, the
        // last listed first (a read list gives the newest last): the others were seen
        // (stored, or listed again while stored). The ones not stored are known from
        // now on with their date texts, so a list that gives them again tells them
        // from what came since.
        QList<qsizetype> unseen, seen;
        for (const qsizetype k : at) {
            const auto marked = known.marked(listedOf(list.messages.at(k)), error);
            if (!marked)
                return false;
            (*marked ? seen : unseen) << k;
        }
        const QList<qsizetype> byNewness = seen + unseen;
        const qsizetype keep = byNewness.size() - (lacking - taken);
        lackingAt << byNewness.mid(keep);
        const QList<qsizetype> kept = byNewness.mid(0, keep);
        const InboundMessageList::Message &first = kept.isEmpty() ? m : list.messages.at(kept.last());
        takes.append({identity, *n, taken + *undated, *undated, &first, byName, kept});
    }
    // Stored in the list's order, so they are answered in it.
    std::sort(lackingAt.begin(), lackingAt.end());
    for (const qsizetype i : std::as_const(lackingAt)) {
        const InboundMessageList::Message &listed = list.messages.at(i);
        missing->append({account, listed.id, listed.gsmno, listed.msgbody, now, listed.date, replyDue});
        // This list told them apart (read, with dates of their own): none of them is
        // the last unread list's message listed again, which storeOne would not store.
        if (!listed.id.isEmpty())
            m_repeatsLeft.remove(lastListedKey(InboundKnown::identity(listedOf(listed))));
    }
    if (takes.isEmpty())
        return true;
    QList<qsizetype> takenAt;
    const auto take = [&](qsizetype i, QString *e) {
        const Taken &t = takes.at(i);
        const QString name = InboundKnown::earlierName(account, t.m->id, t.m->date, t.m->gsmno, t.m->msgbody);
        const qsizetype before = known.takenUp().size();
        if (!known.takeUp(listedOf(*t.m), t.undated, e)
            || !known.takeEarlier(t.m->gsmno, t.m->msgbody, t.taken - t.undated - (t.named ? 1 : 0), e)
            || (t.named && !known.takeNamed(name, e)) || !known.atLeast(t.identity, t.known + t.taken, e))
            return false;
        for (const qsizetype k : t.kept) {
            if (!known.mark(listedOf(list.messages.at(k)), e))
                return false;
        }
        takenAt.insert(takenAt.size(), known.takenUp().size() - before, i);
        return true;
    };
    qsizetype done = 0;
    const bool ok = inBatches(takes.size(), take, {}, error, &done);
    sayTakenUp(known, takenAt, done);
    return ok;
}

void InboundPoll::foldLastVersion(InboundRecovery &recovery, const QString &account, const QString &password,
                                  bool replyDue)
{
    // The last version knew a message by its date text too, which a service may
    // write otherwise in its read list. What the account has read is taken as known
    // under this version's identity; a poll lost at the upgrade is made good first by
    // the last version's rule (its read list then still renders dates as its unread
    // list did), so nothing it read is lost and nothing stored is stored again.
    // Asked again at the next tick while the read list does not come.
    if (m_context.stopping())
        return;
    const InboundService::Reply reply =
        InboundService(m_context.provider).requestList(account, password, InboundService::ReadList);
    if (!reply.succeeded() || m_context.stopping())
        return;
    const InboundMessageList list = InboundMessageList::parse(reply.text);
    if (list.kind == InboundMessageList::Kind::Refused)
        return; // the poll says it
    QString error;
    // A read list that cannot be read whole folds what it holds; a lost poll is
    // then read back by this version's recovery, which tries it again.
    const bool readBack = recovery.state() == InboundRecovery::State::Lost && list.wellFormed;
    if (readBack) {
        QList<InboundSpool::Entry> entries;
        if (!lastVersionMissing(account, list, replyDue, &entries, &error)) {
            trouble(QStringLiteral("Kaybolan gelen mesaj sorgusu tamamlanamadı"), error);
            return;
        }
        if (!storeOrSpool(entries, recovery, [](QString *) { return true; }))
            return;
    }
    const InboundKnown::Listing listing = listingOf(list);
    InboundKnown known(m_db, account);
    const auto one = [&](qsizetype i, QString *e) {
        const QList<qsizetype> &at = listing.places.value(listing.order.at(i));
        const InboundKnown::Listed m = listedOf(list.messages.at(at.first()));
        // An identity the version before dates kept counts for one of them, as history.
        const auto undated = known.undatedFor(m, at.size(), e);
        return undated && known.takeUp(m, *undated, e, true) && known.atLeast(listing.order.at(i), at.size(), e);
    };
    const auto settle = [&](QString *e) {
        recovery.folded();
        if (readBack)
            recovery.on(InboundRecovery::Event::ReadListStored);
        return recovery.save(e);
    };
    if (!inBatches(listing.order.size(), one, settle, &error)) {
        if (!m_stopped)
            trouble(QStringLiteral("Gelen mesaj geçmişi kaydedilemedi"), error);
        return;
    }
    qCInfo(lcPoll) << "account" << account << "known set of the last version folded in over"
                   << list.messages.size() << "read messages";
}

bool InboundPoll::lastVersionMissing(const QString &account, const InboundMessageList &list, bool replyDue,
                                     QList<InboundSpool::Entry> *missing, QString *error)
{
    // Its listing: every entry a message, one id listed twice in one list one.
    QList<QByteArray> order;
    QHash<QByteArray, QList<qsizetype>> places;
    for (qsizetype i = 0; i < list.messages.size(); ++i) {
        const InboundMessageList::Message &m = list.messages.at(i);
        const QByteArray key = InboundKnown::lastVersionIdentity(listedOf(m));
        QList<qsizetype> &at = places[key];
        if (at.isEmpty())
            order << key;
        else if (!m.id.isEmpty())
            continue;
        at << i;
    }
    InboundKnown known(m_db, account);
    QList<qsizetype> lackingAt;
    for (const QByteArray &key : std::as_const(order)) {
        const QList<qsizetype> &at = places.value(key);
        const InboundMessageList::Message &m = list.messages.at(at.first());
        // What it knew of it: by this key, kept without a date, or as a row of the
        // version without records.
        const auto n = known.count(key, error);
        const auto undated = m.date.isEmpty() ? std::optional<qint64>(0)
                                              : known.count(InboundKnown::undatedIdentity(m.id, m.gsmno, m.msgbody), error);
        const auto pooled = known.earlier(m.gsmno, m.msgbody, error);
        if (!n || !undated || !pooled)
            return false;
        const qint64 lacking = at.size() - *n - *undated - *pooled;
        for (qsizetype k = std::max(qint64(0), at.size() - lacking); k < at.size(); ++k)
            lackingAt << at.at(k);
    }
    std::sort(lackingAt.begin(), lackingAt.end());
    // And by the inbox: of a sender and text, no more than the list holds beyond
    // the rows stored with them (a read list that writes its dates otherwise than
    // the unread list did would make every message look new to that version's rule).
    if (lackingAt.isEmpty())
        return true;
    QHash<QPair<QString, QString>, qint64> room; // sender and text -> messages the inbox lacks
    for (const qsizetype i : std::as_const(lackingAt)) {
        const InboundMessageList::Message &m = list.messages.at(i);
        room.insert({LineBreaksToBlanks(m.gsmno), LineBreaksToBlanks(m.msgbody)}, 0);
    }
    const InboundKnown::Listing listing = listingOf(list);
    for (const QList<qsizetype> &at : listing.places) {
        const InboundMessageList::Message &m = list.messages.at(at.first());
        const auto it = room.find({LineBreaksToBlanks(m.gsmno), LineBreaksToBlanks(m.msgbody)});
        if (it != room.end())
            it.value() += at.size();
    }
    // The inbox read once (a query a sender and text would read it whole for each).
    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT gsmno, msg FROM int_msgbox"))) {
        if (error)
            *error = rows.lastError().text();
        return false;
    }
    while (rows.next()) {
        if (rows.isNull(0) || rows.isNull(1))
            continue; // no row a sender and text are compared with
        const auto it = room.find({rows.value(0).toString(), rows.value(1).toString()});
        if (it != room.end())
            --it.value();
    }
    const QDateTime now = m_context.clock.now();
    for (const qsizetype i : std::as_const(lackingAt)) {
        const InboundMessageList::Message &m = list.messages.at(i);
        qint64 &left = room[{LineBreaksToBlanks(m.gsmno), LineBreaksToBlanks(m.msgbody)}];
        if (left <= 0)
            continue;
        --left;
        missing->append({account, m.id, m.gsmno, m.msgbody, now, m.date, replyDue});
    }
    return true;
}

void InboundPoll::doubt(const QString &account, const QString &key, const QString &text)
{
    QString error;
    const auto fresh = InboundDoubts::keep(m_db, account, key, text, m_context.clock.now(), &error);
    if (!fresh)
        trouble(QStringLiteral("Gelen mesaj sorgu kaydı yazılamadı"), error);
    if (fresh.value_or(true))
        notice(text); // said once each (said when it cannot be kept: never lost unsaid)
}

void InboundPoll::sayFolded(const QString &account, const InboundMessageList &list,
                            const InboundKnown::Listing &listing)
{
    for (auto it = listing.folded.cbegin(); it != listing.folded.cend(); ++it) {
        const InboundMessageList::Message &m = list.messages.at(it.key());
        const qsizetype times = it.value() + 1;
        const QString key = QStringLiteral("folded\n%1\n%2")
                                .arg(QString::fromLatin1(InboundKnown::dated(listedOf(m)).toHex()))
                                .arg(times);
        doubt(account, key,
              QStringLiteral("\"%1\" hesabına %2 numarasından gelen \"%3\" mesajı, servisin bir listesinde aynı "
                             "numara (%4) ve tarihle (%5) %6 kez listelendi; bir mesaj sayıldı. Servis mesajlarını "
                             "yeniden numaralıyorsa bunlar ayrı mesajlar olabilir ve yalnız biri kaydedildi: gelen "
                             "kutusunu kontrol edin.")
                  .arg(account, m.gsmno, InboundDoubts::shortText(m.msgbody), m.id,
                       m.date.isEmpty() ? QStringLiteral("yok") : m.date)
                  .arg(times));
    }
}

void InboundPoll::sayFewer(const QString &account, const InboundKnown::Listed &m, qsizetype listed, qint64 known)
{
    // The service forgot some of them, or lists as one what this PC stored as
    // several: one that came with the lost poll may be among those it holds, and
    // cannot be told from one stored before.
    const QString key = QStringLiteral("fewer\n%1\n%2\n%3")
                            .arg(QString::fromLatin1(InboundKnown::identity(m).toHex()))
                            .arg(listed)
                            .arg(known);
    doubt(account, key,
          QStringLiteral("\"%1\" hesabının kaybolan bir sorgusundan sonra alınan okunmuş mesajlar listesi, %2 "
                         "numarasından gelen \"%3\" mesajından %4 tane tutuyor; bu bilgisayar %5 tane kaydetmişti. "
                         "Kaybolan sorguda aynı numara ve metinle yeni bir mesaj geldiyse ayırt edilemedi ve "
                         "kaydedilmedi: gelen kutusunu kontrol edin.")
              .arg(account, m.gsmno, InboundDoubts::shortText(m.msgbody))
              .arg(listed)
              .arg(known));
}

void InboundPoll::recoveryFailed(InboundRecovery &recovery, const QString &account, const QString &replyText)
{
    // A reply that came but cannot be read is the same at every try: after a few
    // the recovery ends, the reply is kept as it came and the user is told.
    QString error;
    recovery.on(InboundRecovery::Event::ReadListUnreadable);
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
