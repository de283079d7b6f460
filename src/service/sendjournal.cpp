#include "service/sendjournal.h"

#include "core/db/datafileidentity.h"
#include "core/db/schema.h"
#include "core/db/sendtrace.h"
#include "core/db/sentmessagelog.h"
#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"
#include "core/platform/ownerfiles.h"
#include "core/text/sharedprocs.h"
#include "service/inboundknown.h"
#include "service/servicejournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

const QStringList kinds{SendJournal::Agenda, SendJournal::Greeting, SendJournal::Reply};
const QStringList states{QStringLiteral("sending"), QStringLiteral("sent"), QStringLiteral("unknown")};

// A send of the earlier one-line-a-send journal.
std::optional<SendJournal::Entry> fromJson(const QJsonObject &o)
{
    SendJournal::Entry e;
    e.token = o.value(QLatin1String("token")).toString();
    e.state = o.value(QLatin1String("state")).toString();
    e.msgid = o.value(QLatin1String("msgid")).toString();
    e.what = o.value(QLatin1String("what")).toString();
    e.msgtype = o.value(QLatin1String("msgtype")).toString();
    e.msgbody = o.value(QLatin1String("msgbody")).toString();
    e.moment = parseDateTimeText(o.value(QLatin1String("moment")).toString());
    e.file = o.value(QLatin1String("file")).toString();
    for (const QJsonValue &v : o.value(QLatin1String("subjects")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString kind = s.value(QLatin1String("kind")).toString();
        if (!kinds.contains(kind))
            return std::nullopt;
        e.subjects.append({kind, s.value(QLatin1String("ref")).toString(), s.value(QLatin1String("day")).toString(),
                           s.value(QLatin1String("number")).toString(), s.value(QLatin1String("check")).toString(),
                           s.value(QLatin1String("text")).toString(), s.value(QLatin1String("message")).toString()});
    }
    if (e.token.isEmpty() || !e.moment.isValid() || e.subjects.isEmpty() || !states.contains(e.state))
        return std::nullopt;
    return e;
}

// The contact id at the end of a greeting's ref ("dgun:12", "cust:3:12").
QString contactOf(const QString &ref)
{
    return ref.section(QLatin1Char(':'), -1);
}

QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

const QString ForgottenMoment = QStringLiteral("forgotten-moment");
const QString ForgottenToken = QStringLiteral("forgotten-token");

} // namespace

QString SendJournal::fileIn(const QString &dataFolder)
{
    return SentJournalFile::fileIn(dataFolder);
}

QString SendJournal::earlierFileIn(const QString &dataFolder)
{
    return SentJournalFile::earlierFileIn(dataFolder);
}

std::optional<QDateTime> SendJournal::forgottenUntil(const QString &dataFolder)
{
    const auto f = SentJournalFile::forgotten(dataFolder);
    return f ? std::optional<QDateTime>(f->moment) : std::nullopt;
}

std::optional<QString> SendJournal::lastFileNamed(const QString &dataFolder)
{
    return SentJournalFile::lastFileNamed(dataFolder);
}

QString SendJournal::messageCheck(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

SendJournal::SendJournal(QString path, qsizetype capacity)
    : m_path(std::move(path)), m_capacity(std::max<qsizetype>(1, capacity))
{
}

SendJournal::~SendJournal() = default;

void SendJournal::closeStore()
{
    m_store.reset();
    m_texts.clear();
}

void SendJournal::setAside(const QString &why)
{
    closeStore();
    // What it remembered is gone with it: forgotten up to now, kept once a
    // journal is made again.
    m_pendingForgotten = QDateTime::currentDateTime();
    QString error;
    const QString aside = AtomicFile::moveAside(m_path, stamp(), &error);
    m_damage += (m_damage.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("Pellora'nın gönderim günlüğü (%1) okunamadı (%2); %3")
                      .arg(m_path, why,
                           aside.isEmpty() ? QStringLiteral("kenara da alınamadı: %1").arg(error)
                                           : QStringLiteral("kenara alındı: %1.").arg(aside));
}

bool SendJournal::openStore(QString *error)
{
    m_store = std::make_unique<SentJournalFile::Connection>(m_path, SentJournalFile::Connection::Access::Write);
    if (!m_store->isOpen()) {
        if (error)
            *error = m_store->error();
        closeStore();
        return false;
    }
    return true;
}

void SendJournal::readFile()
{
    if (m_read)
        return;
    QString why;
    const QString target = AtomicFile::targetOf(m_path, &why);
    if (target.isEmpty()) {
        m_unreadable = why;
        return;
    }
    // A journal that cannot be read now (no permission, a disk error) may name
    // sends a restored data file knows nothing of: it is neither taken as empty
    // nor written over nor moved, and is read again at the next call. Its
    // header alone tells what it is.
    const ChosenFile::Kept head = ChosenFile::readKept(m_path, 100);
    if (head.outcome == ChosenFile::Kept::Outcome::Unreadable) {
        m_unreadable = head.why;
        return;
    }
    m_read = true;
    m_unreadable.clear();
    if (head.outcome == ChosenFile::Kept::Outcome::NotAFile)
        setAside(head.why);
    else if (head.outcome != ChosenFile::Kept::Outcome::Missing && !head.bytes.isEmpty()
             && !head.bytes.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        setAside(QStringLiteral("Pellora'nın gönderim günlüğü değil"));
    else if (head.outcome != ChosenFile::Kept::Outcome::Missing) {
        // Numbers and texts: its owner's alone, as data.mdb (a copy may have left it open).
        OwnerFiles::tighten(m_path);
        QString error;
        if (!openStore(&error)) {
            m_read = false;
            m_unreadable = error;
            return;
        }
        const auto check = Sql::scalar(m_store->db(), QStringLiteral("PRAGMA quick_check"));
        const auto id = Sql::scalar(m_store->db(), QStringLiteral("PRAGMA application_id"));
        if (!check || check->toString() != QLatin1String("ok") || !id
            || (id->toInt() != SentJournalFile::ApplicationId && head.bytes.size() >= 100)) {
            // What can be read of a damaged journal is kept; what it held
            // beyond that counts as forgotten, up to its newest moment.
            std::optional<QList<Entry>> kept;
            std::optional<QVariant> newest;
            if (id && id->toInt() == SentJournalFile::ApplicationId) {
                kept = load(QString(), {}, nullptr);
                newest = Sql::scalar(m_store->db(), QStringLiteral("SELECT max(moment) FROM send"));
            }
            const bool ours = id && id->toInt() == SentJournalFile::ApplicationId;
            setAside(ours ? QStringLiteral("dosya bozuk") : QStringLiteral("Pellora'nın gönderim günlüğü değil"));
            QString e;
            if (ours && ensureStore(&e)) {
                Sql::Transaction tx(m_store->db());
                tx.begin(&e);
                for (const Entry &k : kept.value_or(QList<Entry>()))
                    insert(k, &e);
                const QDateTime at = parseDateTimeText(newest && newest->isValid() ? newest->toString() : QString());
                noteForgotten(at.isValid() ? at : QDateTime::currentDateTime(), QString(), &e);
                tx.commit(&e);
                m_damage += QStringLiteral(" Okunabilen %1 gönderim korundu.").arg(kept.value_or(QList<Entry>()).size());
            }
        } else if (!Sql::exec(m_store->db(), QStringLiteral("SELECT 1 FROM send LIMIT 1"))) {
            // A new, empty file (its maker was cut short): made ours.
            QString error;
            for (const QString &sql : SentJournalFile::schemaStatements())
                Sql::exec(m_store->db(), sql, {}, &error);
        }
        if (m_store) {
            // What it holds (a scan of its sends' counts, none of their texts).
            const auto n = Sql::scalar(m_store->db(), QStringLiteral("SELECT coalesce(sum(n), 0) FROM send"));
            m_subjects = n ? n->toLongLong() : 0;
        }
    }
    takeInEarlier();
}

void SendJournal::takeInEarlier()
{
    const QString earlier = earlierFileIn(QFileInfo(m_path).absolutePath());
    // No journal of an earlier version was larger (it was bounded to 64 MB).
    const ChosenFile::Kept kept = ChosenFile::readKept(earlier, qint64(64) << 20);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return;
    if (kept.outcome == ChosenFile::Kept::Outcome::Unreadable) {
        // What it names is not known yet: as unreadable as this journal, read again at the next call.
        m_read = false;
        m_unreadable = kept.why;
        closeStore();
        return;
    }
    // A send's line, then the line of its reply: replayed in order.
    QList<Entry> sends;
    QHash<QString, qsizetype> at;
    int skipped = 0;
    for (const QByteArray &line : kept.bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const QJsonObject o = doc.object();
        if (doc.isObject() && o.contains(QLatin1String("settled"))) {
            const QString token = o.value(QLatin1String("token")).toString();
            const QString state = o.value(QLatin1String("settled")).toString();
            const auto i = at.constFind(token);
            if (i == at.constEnd() || sends.at(*i).token.isEmpty())
                continue;
            if (state == QLatin1String("refused"))
                sends[*i].token.clear();
            else {
                sends[*i].state = state;
                sends[*i].msgid = o.value(QLatin1String("msgid")).toString();
            }
            continue;
        }
        const auto e = doc.isObject() ? fromJson(o) : std::nullopt;
        if (!e) {
            ++skipped;
            continue;
        }
        const auto i = at.constFind(e->token);
        if (i != at.constEnd() && !sends.at(*i).token.isEmpty())
            sends[*i] = *e;
        else {
            at.insert(e->token, sends.size());
            sends.append(*e);
        }
    }
    sends.removeIf([](const Entry &e) { return e.token.isEmpty(); });
    QString error;
    if (!sends.isEmpty()) {
        const auto taken = [&] {
            if (!ensureStore(&error))
                return false;
            Sql::Transaction tx(m_store->db());
            if (!tx.begin(&error))
                return false;
            for (const Entry &e : std::as_const(sends)) {
                const auto there =
                    Sql::scalar(m_store->db(), QStringLiteral("SELECT 1 FROM send WHERE token = ?"), {e.token}, &error);
                if (!there || (!there->isValid() && !insert(e, &error)))
                    return false;
            }
            // An earlier version's journal at its bound (20,000 sends, or near its
            // 48 MB) had dropped greetings and replies without a word, some maybe
            // as new as its newest send: what it forgot counts so, up to then.
            constexpr qsizetype EarlierMaxSends = 20000;
            constexpr qint64 EarlierNearlyFull = qint64(40) << 20;
            if (sends.size() >= EarlierMaxSends || kept.bytes.size() >= EarlierNearlyFull) {
                const auto newest = std::max_element(sends.cbegin(), sends.cend(), [](const Entry &a, const Entry &b) {
                    return a.moment < b.moment;
                });
                if (!noteForgotten(newest->moment, QString(), &error))
                    return false;
            }
            return prune(&error) && tx.commit(&error);
        };
        if (!taken()) {
            // What it names is known to no journal yet (the new one cannot be
            // made or written: a full disk, a share not there): as unreadable
            // as this journal, and taken in at the next call.
            m_read = false;
            m_unreadable = QStringLiteral("Pellora'nın önceki sürümünün kaydı (%1) buna aktarılamadı: %2.").arg(earlier, error);
            closeStore();
            return;
        }
    }
    if (kept.outcome != ChosenFile::Kept::Outcome::Read) {
        // A folder, a pipe, something larger than any journal of ours: nothing of it is taken.
        const QString aside = AtomicFile::moveAside(earlier, stamp(), &error);
        m_damage += (m_damage.isEmpty() ? QString() : QStringLiteral(" "))
                    + QStringLiteral("Pellora'nın önceki sürümünün gönderim günlüğü (%1) okunamadı (%2); kenara alındı: %3.")
                          .arg(earlier, kept.why, aside.isEmpty() ? error : aside);
        return;
    }
    // Kept for a person to look at, under a name that says it was taken in.
    const QString target = AtomicFile::targetOf(earlier);
    const QString moved = target + QStringLiteral(".aktarildi-") + stamp();
    if (!QFile::rename(target, moved))
        return; // taken in again at the next start: what it names is there already
    AtomicFile::syncFolder(QFileInfo(target).absolutePath());
    m_damage += (m_damage.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("Pellora'nın önceki sürümünün gönderim günlüğündeki %1 gönderim yeni gönderim günlüğüne "
                                 "(%2) aktarıldı%3; eski dosya %4 adıyla saklandı.")
                      .arg(sends.size())
                      .arg(m_path,
                           skipped ? QStringLiteral(" (%1 satır okunamadı)").arg(skipped) : QString(), moved);
}

bool SendJournal::ensureStore(QString *error)
{
    if (m_store)
        return true;
    const QString target = AtomicFile::targetOf(m_path, error);
    if (target.isEmpty())
        return false;
    // Made its owner's only before SQLite opens it (its rollback journal takes
    // the file's permissions).
    bool made = false;
    if (!QFileInfo::exists(target)) {
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        if (fd >= 0) {
            ::close(fd);
            made = true;
        }
    }
    if (!openStore(error))
        return false;
    if (made || !Sql::exec(m_store->db(), QStringLiteral("SELECT 1 FROM send LIMIT 1"))) {
        Sql::Transaction tx(m_store->db());
        if (!tx.begin(error))
            return false;
        for (const QString &sql : SentJournalFile::schemaStatements()) {
            if (!Sql::exec(m_store->db(), sql, {}, error))
                return false;
        }
        if (!tx.commit(error))
            return false;
        m_subjects = 0;
        AtomicFile::syncFolder(QFileInfo(target).absolutePath());
    }
    if (m_pendingForgotten && !noteForgotten(*m_pendingForgotten, QString(), error))
        return false;
    m_pendingForgotten.reset();
    return true;
}

std::optional<qint64> SendJournal::textId(const QString &text, QString *error)
{
    if (text.isEmpty())
        return qint64(0);
    if (const auto known = m_texts.constFind(text); known != m_texts.constEnd())
        return *known;
    QSqlDatabase db = m_store->db();
    const auto id = Sql::scalar(db, QStringLiteral("SELECT id FROM text WHERE t = ?"), {text}, error);
    if (!id)
        return std::nullopt;
    qint64 out = id->toLongLong();
    if (!id->isValid()) {
        if (!Sql::exec(db, QStringLiteral("INSERT INTO text (t) VALUES (?)"), {text}, error))
            return std::nullopt;
        out = Sql::lastInsertId(db);
    }
    // A cache of the texts written lately: a day's replies share a few texts.
    // Emptied on a rollback's doubt (closeStore) and when it grows large.
    if (m_texts.size() > 4096)
        m_texts.clear();
    m_texts.insert(text, out);
    return out;
}

bool SendJournal::insert(const Entry &e, QString *error)
{
    QSqlDatabase db = m_store->db();
    const auto what = textId(e.what, error);
    const auto msgtype = what ? textId(e.msgtype, error) : std::nullopt;
    const auto msgbody = msgtype ? textId(e.msgbody, error) : std::nullopt;
    const auto file = msgbody ? textId(e.file, error) : std::nullopt;
    if (!file)
        return false;
    const auto idOrNull = [](qint64 id) { return id ? QVariant(id) : QVariant(); };
    QSqlQuery q(db);
    if (!Sql::execPrepared(q,
                           QStringLiteral("INSERT INTO send (token, state, msgid, what, msgtype, msgbody, moment, file, n) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {e.token, std::max<qsizetype>(0, states.indexOf(e.state)), e.msgid, idOrNull(*what),
                            idOrNull(*msgtype), idOrNull(*msgbody), DateTimeText(e.moment), idOrNull(*file),
                            e.subjects.size()},
                           error))
        return false;
    const qint64 send = q.lastInsertId().toLongLong();
    QSqlQuery sq(db);
    for (qsizetype i = 0; i < e.subjects.size(); ++i) {
        const Subject &s = e.subjects.at(i);
        const auto text = textId(s.text, error);
        if (!text
            || !Sql::execPrepared(sq,
                                  QStringLiteral("INSERT INTO subject (send, pos, kind, ref, day, number, chk, text, message) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  {send, i, kinds.indexOf(s.kind), orNull(s.ref), orNull(s.day), orNull(s.number),
                                   orNull(s.check), idOrNull(*text), orNull(s.message)},
                                  error))
            return false;
    }
    m_subjects += e.subjects.size();
    return true;
}

bool SendJournal::noteForgotten(const QDateTime &moment, const QString &token, QString *error)
{
    // The newest moment forgotten stays, whatever order the clock gave the sends.
    const auto known = Sql::scalar(m_store->db(), QStringLiteral("SELECT value FROM meta WHERE key = ?"),
                                   {ForgottenMoment}, error);
    if (!known)
        return false;
    const QDateTime before = parseDateTimeText(known->toString());
    if (before.isValid() && before > moment)
        return true;
    return Sql::exec(m_store->db(), QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?), (?, ?)"),
                     {ForgottenMoment, DateTimeText(moment), ForgottenToken, token}, error);
}

bool SendJournal::removeSends(const char *which, qint64 id, QString *error)
{
    QSqlDatabase db = m_store->db();
    const QString op = QString::fromLatin1(which);
    // The texts they name (a greeting's or reminder's own body, a reply), noted
    // before they go; each is removed once no send left names it, so what was
    // refused or forgotten is not kept readable in the file, and the file is
    // bounded as its sends are. Overwritten on the disk (secure_delete).
    const QString named = QStringLiteral("INSERT OR IGNORE INTO temp.gone SELECT x FROM (SELECT what AS x FROM send WHERE "
                                         "id %1 ? UNION SELECT msgtype FROM send WHERE id %1 ? UNION SELECT msgbody FROM "
                                         "send WHERE id %1 ? UNION SELECT file FROM send WHERE id %1 ? UNION SELECT text "
                                         "FROM subject WHERE send %1 ?) WHERE x IS NOT NULL")
                              .arg(op);
    const bool done =
        Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS gone (id INTEGER PRIMARY KEY)"), {}, error)
        && Sql::exec(db, named, {id, id, id, id, id}, error)
        && Sql::exec(db, QStringLiteral("DELETE FROM subject WHERE send %1 ?").arg(op), {id}, error)
        && Sql::exec(db, QStringLiteral("DELETE FROM send WHERE id %1 ?").arg(op), {id}, error)
        && Sql::exec(db,
                     QStringLiteral("DELETE FROM text WHERE id IN (SELECT id FROM temp.gone) AND NOT EXISTS (SELECT 1 FROM "
                                    "send WHERE msgbody = text.id) AND NOT EXISTS (SELECT 1 FROM subject WHERE text = "
                                    "text.id) AND NOT EXISTS (SELECT 1 FROM send WHERE msgtype = text.id) AND NOT EXISTS "
                                    "(SELECT 1 FROM send WHERE what = text.id) AND NOT EXISTS (SELECT 1 FROM send WHERE "
                                    "file = text.id)"),
                     {}, error);
    Sql::exec(db, QStringLiteral("DELETE FROM temp.gone"));
    m_texts.clear(); // a text it named may be gone
    return done;
}

bool SendJournal::prune(QString *error)
{
    if (m_subjects <= m_capacity)
        return true;
    QSqlDatabase db = m_store->db();
    // The oldest go, whatever they were about; the newest send always stays (it
    // is the one whose request is about to leave).
    const auto oldest = Sql::rows(db, QStringLiteral("SELECT id, n, moment, token FROM send WHERE id < (SELECT max(id) "
                                                     "FROM send) ORDER BY id LIMIT 10000"),
                                  {}, error);
    if (!oldest)
        return false;
    qint64 over = m_subjects - m_capacity;
    qint64 last = 0;
    QDateTime newest;
    QString newestToken;
    for (const Sql::Row &r : *oldest) {
        if (over <= 0)
            break;
        last = r.at(0).toLongLong();
        over -= r.at(1).toLongLong();
        m_subjects -= r.at(1).toLongLong();
        const QDateTime moment = parseDateTimeText(r.at(2).toString());
        if (!newest.isValid() || moment >= newest) {
            newest = moment;
            newestToken = r.at(3).toString();
        }
    }
    if (last == 0)
        return true;
    if (!removeSends("<=", last, error) || !noteForgotten(newest, newestToken, error))
        return false;
    return over <= 0 || prune(error);
}

std::optional<QList<SendJournal::Entry>> SendJournal::load(const QString &where, const QVariantList &binds,
                                                             QString *error, int *skipped)
{
    QList<Entry> out;
    if (!m_store)
        return out;
    QSqlDatabase db = m_store->db();
    const QString text = QStringLiteral("(SELECT t FROM text WHERE id = %1)");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!Sql::execPrepared(q,
                           QStringLiteral("SELECT s.id, s.token, s.state, s.msgid, %1, %2, %3, s.moment, %4 FROM send s %5 "
                                          "ORDER BY s.id")
                               .arg(text.arg(QStringLiteral("s.what")), text.arg(QStringLiteral("s.msgtype")),
                                    text.arg(QStringLiteral("s.msgbody")), text.arg(QStringLiteral("s.file")), where),
                           binds, error))
        return std::nullopt;
    QList<qint64> ids;
    QHash<qint64, qsizetype> at;
    while (q.next()) {
        Entry e;
        e.token = q.value(1).toString();
        e.state = states.value(q.value(2).toInt());
        e.msgid = q.value(3).toString();
        e.what = NullToEmpty(q.value(4));
        e.msgtype = NullToEmpty(q.value(5));
        e.msgbody = NullToEmpty(q.value(6));
        e.moment = parseDateTimeText(q.value(7).toString());
        e.file = NullToEmpty(q.value(8));
        at.insert(q.value(0).toLongLong(), out.size());
        ids << q.value(0).toLongLong();
        out.append(e);
    }
    // Their subjects, a batch of sends at a time.
    constexpr qsizetype Batch = 500;
    for (qsizetype from = 0; from < ids.size(); from += Batch) {
        QVariantList marks;
        for (qint64 id : ids.mid(from, Batch))
            marks << id;
        QSqlQuery sq(db);
        sq.setForwardOnly(true);
        if (!Sql::execPrepared(sq,
                               QStringLiteral("SELECT send, kind, ref, day, number, chk, %1, message FROM subject WHERE send "
                                              "IN (%2) ORDER BY send, pos")
                                   .arg(text.arg(QStringLiteral("subject.text")), SqlMarks(marks.size())),
                               marks, error))
            return std::nullopt;
        while (sq.next()) {
            Entry &e = out[at.value(sq.value(0).toLongLong())];
            e.subjects.append({kinds.value(sq.value(1).toInt()), NullToEmpty(sq.value(2)), NullToEmpty(sq.value(3)),
                               NullToEmpty(sq.value(4)), NullToEmpty(sq.value(5)), NullToEmpty(sq.value(6)),
                               NullToEmpty(sq.value(7))});
        }
    }
    // A send that reads as none of ours (a kind or moment it cannot have) is
    // skipped, and said once by the caller.
    const qsizetype before = out.size();
    out.removeIf([](const Entry &e) {
        return e.token.isEmpty() || !e.moment.isValid() || e.subjects.isEmpty() || e.state.isEmpty()
               || std::any_of(e.subjects.cbegin(), e.subjects.cend(), [](const Subject &s) { return s.kind.isEmpty(); });
    });
    if (skipped)
        *skipped += int(before - out.size());
    return out;
}

std::optional<SendJournal::Entry> SendJournal::entryOf(const QString &token, QString *error)
{
    const auto found = load(QStringLiteral("WHERE s.token = ?"), {token}, error);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

QList<SendJournal::Entry> SendJournal::entries()
{
    readFile();
    if (!m_unreadable.isEmpty())
        return {};
    return load(QString(), {}, nullptr).value_or(QList<Entry>());
}

std::optional<QDateTime> SendJournal::forgotten()
{
    readFile();
    if (!m_store)
        return m_pendingForgotten;
    const auto moment = Sql::scalar(m_store->db(), QStringLiteral("SELECT value FROM meta WHERE key = ?"), {ForgottenMoment});
    if (!moment || !moment->isValid())
        return std::nullopt;
    return parseDateTimeText(moment->toString());
}

bool SendJournal::failUnreadable(QString *error) const
{
    if (error)
        *error = unreadableText();
    return false;
}

QString SendJournal::unreadableText() const
{
    if (m_unreadable.isEmpty())
        return {};
    return QStringLiteral("Pellora'nın gönderim günlüğü (%1) okunamıyor: %2 Günlükteki gönderimlerin tekrar gitmemesi "
                          "için Pellora, günlük okunabilene kadar otomatik gönderim yapmıyor (hatırlatmalar, tebrikler, "
                          "cevaplar) ve gelen mesajları almıyor. Dosyanın ve bulunduğu klasörün izinlerini ya da diski "
                          "kontrol ediniz; dosya okunabilir olunca Pellora kendiliğinden devam eder.")
        .arg(m_path, m_unreadable);
}

PelloraHold::Hold SendJournal::holdOf() const
{
    if (m_unreadable.isEmpty())
        return {};
    return {QStringLiteral("gönderim günlüğü okunamıyor; hatırlatma, tebrik ve otomatik cevap gitmiyor, gelen mesajlar "
                           "alınmıyor."),
            QStringLiteral("Dosyanın iznini ya da diski düzeltince Pellora kendiliğinden devam eder."),
            m_unreadable}; // names the file and the system's words
}

QString SendJournal::takeDamage()
{
    return std::exchange(m_damage, QString());
}

bool SendJournal::begin(const Entry &entry, QString *error)
{
    readFile();
    if (!m_unreadable.isEmpty())
        return failUnreadable(error);
    if (!ensureStore(error))
        return false;
    Entry e = entry;
    e.state = QStringLiteral("sending");
    if (e.file.isEmpty())
        e.file = m_file;
    Sql::Transaction tx(m_store->db());
    const qint64 subjects = m_subjects;
    if (tx.begin(error) && insert(e, error) && prune(error) && tx.commit(error))
        return true;
    m_subjects = subjects;
    m_texts.clear(); // what a rolled-back transaction wrote is not there
    return false;
}

bool SendJournal::setState(const QString &token, const QString &state, const QString &msgid, QString *error)
{
    return Sql::exec(m_store->db(), QStringLiteral("UPDATE send SET state = ?, msgid = ? WHERE token = ?"),
                     {states.indexOf(state), msgid, token}, error);
}

bool SendJournal::settle(const QString &token, SendOutcome outcome, const QString &msgid, QString *error)
{
    readFile();
    if (!m_unreadable.isEmpty())
        return failUnreadable(error);
    if (!m_store)
        return true; // nothing begun here
    const auto row = Sql::rows(m_store->db(), QStringLiteral("SELECT id, n, msgid FROM send WHERE token = ?"), {token}, error);
    if (!row)
        return false;
    if (row->isEmpty())
        return true;
    if (outcome == SendOutcome::Refused) {
        const qint64 id = row->first().at(0).toLongLong();
        std::optional<QVariant> left;
        {
            QSqlDatabase db = m_store->db();
            Sql::Transaction tx(db);
            if (!tx.begin(error) || !removeSends("=", id, error) || !tx.commit(error))
                return false;
            m_subjects -= row->first().at(1).toLongLong();
            left = Sql::scalar(db, QStringLiteral("SELECT (SELECT count(*) FROM send) + (SELECT count(*) FROM meta)"), {},
                               error);
        }
        if (!left)
            return false;
        // A journal that holds nothing, and forgot nothing, is no file at all.
        if (left->toLongLong() == 0) {
            closeStore();
            return AtomicFile::remove(m_path, error);
        }
        return true;
    }
    const QString state = outcome == SendOutcome::Taken ? QStringLiteral("sent") : QStringLiteral("unknown");
    return setState(token, state, outcome == SendOutcome::Taken ? msgid : row->first().at(2).toString(), error);
}

std::optional<int> SendJournal::markSubjects(QSqlDatabase db, const Entry &e, int *found, QString *error, Restored *byKind)
{
    int marked = 0;
    *found = 0;
    const QString journalState = e.state == QLatin1String("sent") ? QStringLiteral("sent") : QStringLiteral("unknown");
    ServiceJournal journal(db);
    for (const Subject &s : e.subjects) {
        if (s.kind == Agenda) {
            // The entry itself: its id with its moment and number (after a restore
            // another entry may carry the id).
            const auto status = Sql::scalar(
                db, QStringLiteral("SELECT status FROM Ajanda WHERE id = ? AND msgdate = ? AND gsmno = ?"),
                {s.ref.toLongLong(), s.check, s.number}, error);
            if (!status)
                return std::nullopt;
            if (!status->isValid())
                continue;
            ++*found;
            if (status->toString() == QLatin1String("1"))
                continue;
            if (!Sql::exec(db, QStringLiteral("UPDATE Ajanda SET status = '1' WHERE id = ?"), {s.ref.toLongLong()}, error))
                return std::nullopt;
            ++marked;
            if (byKind)
                ++byKind->reminders;
        } else if (s.kind == Greeting) {
            const auto contact = Sql::scalar(db, QStringLiteral("SELECT 1 FROM TelDef WHERE id = ? AND GsmNo = ?"),
                                             {contactOf(s.ref).toLongLong(), s.number}, error);
            if (!contact)
                return std::nullopt;
            if (!contact->isValid())
                continue;
            ++*found;
            const auto greeted = journal.count(ServiceJournal::Greeting, s.ref, QDate::fromString(s.day, Qt::ISODate), error);
            if (!greeted)
                return std::nullopt;
            if (*greeted > 0)
                continue;
            if (!journal.add(ServiceJournal::Greeting, s.ref, QDate::fromString(s.day, Qt::ISODate), journalState,
                             e.moment, error))
                return std::nullopt;
            ++marked;
            if (byKind)
                ++byKind->greetings;
        } else if (s.kind == Reply) {
            const auto message = Sql::scalar(db, QStringLiteral("SELECT msg FROM int_msgbox WHERE id = ? AND gsmno = ?"),
                                             {s.ref.toLongLong(), s.number}, error);
            if (!message)
                return std::nullopt;
            if (!message->isValid() || messageCheck(NullToEmpty(*message)) != s.check)
                continue;
            ++*found;
            const auto answered = Sql::scalar(db, QStringLiteral("SELECT 1 FROM int_return WHERE g_id = ? LIMIT 1"),
                                              {s.ref.toLongLong()}, error);
            if (!answered)
                return std::nullopt;
            if (!journal.remove(ServiceJournal::ReplyDue, s.ref, error))
                return std::nullopt;
            if (answered->isValid())
                continue;
            if (!Sql::exec(db, QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"),
                           {s.ref.toLongLong(), s.text}, error))
                return std::nullopt;
            ++marked;
            if (byKind)
                ++byKind->replies;
        }
    }
    return marked;
}

std::optional<qint64> SendJournal::answeredCount(const QString &name, QString *error)
{
    const auto n = Sql::scalar(m_store->db(), QStringLiteral("SELECT count(*) FROM subject WHERE message = ? AND kind = ?"),
                               {name, kinds.indexOf(Reply)}, error);
    if (!n)
        return std::nullopt;
    return n->toLongLong();
}

bool SendJournal::knowAnswered(QSqlDatabase db, const Entry &e, QString *error)
{
    // Each reply of the journal answered a message of its own: twins answered
    // twice are known twice. Never more than the journal answered, so a message
    // that came since and was not answered is still new to a read list.
    for (const Subject &s : e.subjects) {
        if (s.kind != Reply || s.message.isEmpty())
            continue;
        const auto named = InboundKnown::fromMessageName(s.message);
        if (!named)
            continue;
        const auto answered = answeredCount(s.message, error);
        if (!answered || !InboundKnown(db, named->account).atLeast(named->identity, std::max<qint64>(1, *answered), error))
            return false;
    }
    return true;
}

std::optional<int> SendJournal::earlierSame(const Entry &e, QString *error)
{
    // What a send of an earlier version's journal is known by: its row carries no
    // mark, so its moment, kind and text. Only such sends name no file.
    if (!e.file.isEmpty())
        return 0;
    const QString text = QStringLiteral("(SELECT id FROM text WHERE t = ?)");
    const auto n = Sql::scalar(m_store->db(),
                               QStringLiteral("SELECT count(*) FROM send WHERE file IS NULL AND moment = ? AND msgtype IS %1 "
                                              "AND msgbody IS %1")
                                   .arg(text),
                               {DateTimeText(e.moment), orNull(e.msgtype), orNull(e.msgbody)}, error);
    if (!n)
        return std::nullopt;
    return n->toInt();
}

std::optional<SendJournal::Row> SendJournal::writeLogRow(QSqlDatabase db, const Entry &e,
                                                         int earlierSame, QString *error)
{
    // The send's own row, by its mark (a backup taken during the request holds it
    // without its id), else a row of its own that carries the mark.
    const auto own = SentMessageLog::rowOf(db, e.token, error);
    if (!own)
        return std::nullopt;
    if (*own == 0 && e.file.isEmpty()) {
        // A line of an earlier version: its send's row carries no mark. A row that
        // already bears its package number is its own (the provider gives a number
        // to one package). Else its row is the unmarked one of its moment, kind and
        // text without an id, but only when that row is the only one and no other
        // line names the same: otherwise which send it belongs to cannot be told,
        // and no row gets the number.
        const QString fits = QStringLiteral("SELECT id FROM GidenMesaj WHERE msgdate = ? AND msgtype = ? AND msgbody = ? "
                                            "AND sendid = '' AND msgid = ? ORDER BY id LIMIT 2");
        const QVariantList key{DateTimeText(e.moment), e.msgtype, e.msgbody};
        const auto numbered = e.msgid.isEmpty() ? std::optional<QList<Sql::Row>>(QList<Sql::Row>())
                                                : Sql::rows(db, fits, key + QVariantList{e.msgid}, error);
        if (!numbered)
            return std::nullopt;
        if (numbered->size() == 1) {
            if (!Sql::exec(db, QStringLiteral("UPDATE GidenMesaj SET sendid = ? WHERE id = ?"),
                           {e.token, numbered->first().at(0)}, error))
                return std::nullopt;
            return Row::Present;
        }
        const auto bare = Sql::rows(db, fits, key + QVariantList{QString()}, error);
        if (!bare)
            return std::nullopt;
        if (numbered->size() > 1 || bare->size() > 1 || (!bare->isEmpty() && earlierSame != 1))
            return Row::Unkeyed;
        if (bare->size() == 1) {
            if (!Sql::exec(db, QStringLiteral("UPDATE GidenMesaj SET msgid = ?, sendid = ? WHERE id = ?"),
                           {e.msgid, e.token, bare->first().at(0)}, error))
                return std::nullopt;
            return e.msgid.isEmpty() ? Row::Present : Row::Written;
        }
        // No row of it is in the file: it gains one of its own, with its mark.
    }
    if (*own != 0) {
        const auto msgid = Sql::scalar(db, QStringLiteral("SELECT msgid FROM GidenMesaj WHERE id = ?"), {*own}, error);
        if (!msgid)
            return std::nullopt;
        if (e.msgid.isEmpty() || NullToEmpty(*msgid) == e.msgid)
            return Row::Present; // its row is there
        if (!Sql::exec(db, QStringLiteral("UPDATE GidenMesaj SET msgid = ? WHERE id = ?"), {e.msgid, *own}, error))
            return std::nullopt;
        return Row::Written;
    }
    if (!SentMessageLog::insert(db, e.msgid, e.msgtype, e.msgbody, e.moment, e.token, error))
        return std::nullopt;
    return Row::Written;
}

std::optional<SendJournal::Restored> SendJournal::restoreInto(QSqlDatabase db, const QSet<QString> &skip, QString *error,
                                                              const std::function<void(qsizetype)> &onLongWait,
                                                              int longWaitMillis,
                                                              const std::function<bool()> &stop)
{
    readFile();
    if (!m_unreadable.isEmpty()) {
        failUnreadable(error);
        return std::nullopt;
    }
    Restored out;
    // The file in place: the sends begun from now on name it.
    const auto file = DataFileIdentity::ensure(db, error);
    if (!file)
        return std::nullopt;
    m_file = file->ident;
    out.file = *file;
    if (m_pendingForgotten && !ensureStore(error))
        return std::nullopt;
    if (!m_store)
        return out;
    if (!ServiceJournal(db).ensure(error) || !Schema::createMissingTables(db, error))
        return std::nullopt;
    // The newest send that names its file went from another one than the file in
    // place: kept in it for the inbound side, once for that send (whatever traces
    // the file in place holds: a copy of this one carries this PC's).
    const auto newestNamed =
        load(QStringLiteral("WHERE s.id = (SELECT max(id) FROM send WHERE file IS NOT NULL)"), {}, error);
    if (!newestNamed)
        return std::nullopt;
    if (!newestNamed->isEmpty() && newestNamed->first().file != file->ident) {
        const Entry &newest = newestNamed->first();
        ServiceJournal other(db);
        const auto known = other.has(ServiceJournal::FileOtherThanSends, newest.token, error);
        if (!known
            || (!*known
                && !other.add(ServiceJournal::FileOtherThanSends, newest.token, newest.moment.date(), QString(),
                              newest.moment, error)))
            return std::nullopt;
    }
    const auto tokens = Sql::rows(db, QStringLiteral("SELECT token FROM SendToken WHERE tbl = ?"),
                                  {SendTrace::ServiceTable}, error);
    if (!tokens)
        return std::nullopt;
    QSet<QString> traced;
    for (const Sql::Row &r : *tokens)
        traced.insert(NullToEmpty(r.at(0)));

    // The journal's sends the log does not hold, as one set: the journal is
    // attached to the data file, and a send whose row is there with its id (by
    // its mark, through the index on sendid) is known to the file, its subjects
    // written with that row. What is left is read a batch at a time.
    QList<qint64> missing;
    {
        const QString target = AtomicFile::targetOf(m_path, error);
        if (target.isEmpty() || !Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS sentjournal"), {target}, error))
            return std::nullopt;
        // Read as it comes: only the ids of what is left are kept (8 bytes a send).
        bool read = false;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            read = Sql::execPrepared(
                q,
                QStringLiteral("SELECT s.id, s.token FROM sentjournal.send s WHERE NOT EXISTS (SELECT 1 FROM "
                               "main.GidenMesaj g WHERE g.sendid = s.token AND (s.msgid = '' OR coalesce(g.msgid, '') = "
                               "s.msgid)) ORDER BY s.id"),
                {}, error);
            while (read && q.next()) {
                const QString token = q.value(1).toString();
                if (!skip.contains(token) && !traced.contains(token)) // its own trace (or held id) settles it
                    missing << q.value(0).toLongLong();
            }
        }
        Sql::exec(db, QStringLiteral("DETACH DATABASE sentjournal"));
        if (!read)
            return std::nullopt;
    }
    if (missing.isEmpty())
        return out;

    ServiceJournal said(db);
    // Made good in transactions of up to MakeGoodBatch sends, about MakeGoodMillis
    // long each: a restored file's thousands of sends take seconds, not a commit
    // each, and the other program never waits long for the file.
    QElapsedTimer since;
    since.start();
    QElapsedTimer inBatch;
    bool waitSaid = false;
    bool olderSaid = false;
    std::optional<Sql::Transaction> tx;
    Restored batch; // what the open transaction made good, counted once it is committed
    int inTx = 0;
    const auto commit = [&]() {
        if (!tx)
            return true;
        if (!tx->commit(error))
            return false;
        tx.reset();
        out.sends += batch.sends;
        out.subjects += batch.subjects;
        out.rows += batch.rows;
        out.otherFile += batch.otherFile;
        out.reminders += batch.reminders;
        out.greetings += batch.greetings;
        out.replies += batch.replies;
        out.unkeyed += batch.unkeyed;
        batch = Restored();
        inTx = 0;
        return true;
    };
    int skipped = 0;
    for (qsizetype from = 0; from < missing.size() && !out.stopped; from += MakeGoodBatch) {
        QVariantList ids;
        for (qint64 id : missing.mid(from, MakeGoodBatch))
            ids << id;
        const auto read = load(QStringLiteral("WHERE s.id IN (%1)").arg(SqlMarks(ids.size())), ids, error, &skipped);
        if (!read)
            return std::nullopt;
        for (qsizetype k = 0; k < read->size(); ++k) {
            const qsizetype i = from + k;
            const Entry &e = read->at(k);
            if (stop && stop()) {
                out.stopped = true;
                out.left = missing.size() - i;
                break; // what the open batch made good is committed below
            }
            if (!tx) {
                tx.emplace(db);
                if (!tx->begin(error))
                    return std::nullopt;
                inBatch.start();
            }
            int found = 0;
            const auto marked = markSubjects(db, e, &found, error, &batch);
            if (!marked || !knowAnswered(db, e, error))
                return std::nullopt;
            const auto same = earlierSame(e, error);
            const auto written = same ? writeLogRow(db, e, *same, error) : std::nullopt;
            if (!written)
                return std::nullopt;
            // What it was about is marked done all the same: it may have gone. Said once.
            const auto saidBefore = *written == Row::Unkeyed ? said.has(ServiceJournal::SendUnkeyed, e.token, error)
                                                             : std::optional<bool>(true);
            if (!saidBefore
                || (!*saidBefore
                    && !said.add(ServiceJournal::SendUnkeyed, e.token, e.moment.date(), e.msgid, e.moment, error)))
                return std::nullopt;
            if (!*saidBefore)
                batch.unkeyed.append(e);
            if (*marked > 0 || *written == Row::Written) {
                ++batch.sends;
                batch.subjects += *marked;
                batch.rows += *written == Row::Written ? 1 : 0;
                // A send of another data file (another PC's, or one this file was
                // swapped with) is made good here too: what it was about (the same
                // entry, contact and number, the same message) went, and goes no more.
                if (!e.file.isEmpty() && e.file != file->ident)
                    ++batch.otherFile;
                else if (!olderSaid) {
                    // A send of this very file that it does not hold: it is an older
                    // copy. Kept in it for the inbound side (InboundPoll::checkRestored),
                    // which may have no marks left to tell it.
                    if (!said.add(ServiceJournal::FileOlderThanSends, QString(), e.moment.date(), QString(), e.moment, error))
                        return std::nullopt;
                    olderSaid = true;
                }
            }
            if ((++inTx >= MakeGoodBatch || inBatch.elapsed() >= MakeGoodMillis) && !commit())
                return std::nullopt;
            if (!waitSaid && since.elapsed() >= longWaitMillis && onLongWait) {
                waitSaid = true;
                onLongWait(missing.size() - i - 1);
            }
        }
    }
    if (!commit())
        return std::nullopt;
    if (skipped > 0)
        m_damage += QStringLiteral("Pellora'nın gönderim günlüğünde (%1) %2 gönderim okunamadı ve atlandı.")
                        .arg(m_path)
                        .arg(skipped);
    return out;
}

std::optional<bool> SendJournal::writeHeldSubjects(QSqlDatabase db, const QString &token, const QString &msgid,
                                                   QString *error)
{
    readFile();
    if (!m_unreadable.isEmpty()) {
        failUnreadable(error);
        return std::nullopt;
    }
    if (token.isEmpty() || !m_store)
        return false;
    const auto e = entryOf(token, error);
    if (!e)
        return false;
    Entry held = *e;
    held.state = QStringLiteral("sent");
    held.msgid = msgid;
    if (!ServiceJournal(db).ensure(error))
        return std::nullopt;
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return std::nullopt;
    int found = 0;
    if (!markSubjects(db, held, &found, error) || !knowAnswered(db, held, error))
        return std::nullopt;
    if (found == 0)
        return false; // rolled back: nothing of it is in the file
    const auto same = earlierSame(held, error);
    const auto row = same ? writeLogRow(db, held, *same, error) : std::nullopt;
    // Its row cannot be told: its subjects are marked, and the id is kept as one
    // no row holds (said as such), never said again at a start.
    if (!row
        || (*row == Row::Unkeyed
            && !ServiceJournal(db).add(ServiceJournal::SendUnkeyed, token, held.moment.date(), msgid, held.moment, error))
        || !tx.commit(error))
        return std::nullopt;
    if (*row == Row::Unkeyed)
        return false;
    setState(token, held.state, held.msgid, nullptr);
    return true;
}

