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

#include <algorithm>

namespace {

QJsonObject toJson(const SendJournal::Entry &e)
{
    QJsonArray subjects;
    for (const SendJournal::Subject &s : e.subjects)
        subjects.append(QJsonObject{{QStringLiteral("kind"), s.kind},
                                    {QStringLiteral("ref"), s.ref},
                                    {QStringLiteral("day"), s.day},
                                    {QStringLiteral("number"), s.number},
                                    {QStringLiteral("check"), s.check},
                                    {QStringLiteral("text"), s.text},
                                    {QStringLiteral("message"), s.message}});
    return QJsonObject{{QStringLiteral("token"), e.token},     {QStringLiteral("state"), e.state},
                       {QStringLiteral("msgid"), e.msgid},     {QStringLiteral("what"), e.what},
                       {QStringLiteral("msgtype"), e.msgtype}, {QStringLiteral("msgbody"), e.msgbody},
                       {QStringLiteral("moment"), DateTimeText(e.moment)}, {QStringLiteral("subjects"), subjects},
                       {QStringLiteral("file"), e.file}};
}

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
        if (kind != SendJournal::Agenda && kind != SendJournal::Greeting && kind != SendJournal::Reply)
            return std::nullopt;
        e.subjects.append({kind, s.value(QLatin1String("ref")).toString(), s.value(QLatin1String("day")).toString(),
                           s.value(QLatin1String("number")).toString(), s.value(QLatin1String("check")).toString(),
                           s.value(QLatin1String("text")).toString(), s.value(QLatin1String("message")).toString()});
    }
    if (e.token.isEmpty() || !e.moment.isValid() || e.subjects.isEmpty())
        return std::nullopt;
    return e;
}

// A reminder can be made due again by a restored older file on any later day;
// greetings and replies only on their own day: over the bounds they go first.
bool isReminder(const SendJournal::Entry &e)
{
    return std::any_of(e.subjects.cbegin(), e.subjects.cend(),
                       [](const SendJournal::Subject &s) { return s.kind == SendJournal::Agenda; });
}

// The contact id at the end of a greeting's ref ("dgun:12", "cust:3:12").
QString contactOf(const QString &ref)
{
    return ref.section(QLatin1Char(':'), -1);
}

} // namespace

QString SendJournal::fileIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-sent-journal.jsonl"));
}

QString SendJournal::messageCheck(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

SendJournal::SendJournal(QString path) : m_path(std::move(path)) {}

void SendJournal::readFile()
{
    if (m_read)
        return;
    const ChosenFile::Kept kept = ChosenFile::readKept(m_path, MaxFileBytes);
    // A journal that cannot be read now (no permission, a disk error) may name
    // sends a restored data file knows nothing of: it is neither taken as empty
    // nor written over nor moved, and is read again at the next call.
    if (kept.outcome == ChosenFile::Kept::Outcome::Unreadable) {
        m_unreadable = kept.why;
        return;
    }
    m_read = true;
    m_unreadable.clear();
    // Numbers and texts: its owner's alone, as data.mdb (a copy may have left it open).
    OwnerFiles::tighten(m_path);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return;
    // Something else in its place, or a file larger than ours: what can be read of
    // it is kept, and the rest moved aside below.
    const QString why = kept.why;
    const QByteArray &bytes = kept.bytes;
    // A send's line, then the line of its reply (settleLine): replayed in order.
    // A last line without its end (cut by a kill) is written over, never added to.
    m_whole = bytes.isEmpty() || bytes.endsWith('\n');
    m_bytes = bytes.size();
    int skipped = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        ++m_lines;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const QJsonObject o = doc.object();
        if (doc.isObject() && o.contains(QLatin1String("settled"))) {
            apply(o.value(QLatin1String("token")).toString(), o.value(QLatin1String("settled")).toString(),
                  o.value(QLatin1String("msgid")).toString());
            continue;
        }
        const auto e = doc.isObject() ? fromJson(o) : std::nullopt;
        if (!e) {
            ++skipped;
            continue;
        }
        if (Entry *known = find(e->token))
            *known = *e;
        else
            m_entries.append(*e);
    }
    prune();
    if (why.isEmpty() && skipped == 0) {
        // Settled and outdated lines go at the start: the file holds its sends, one a line.
        if (m_lines > m_entries.size())
            save(nullptr);
        return;
    }
    m_damage = QStringLiteral("Pellora'nın gönderim günlüğü (%1) tam okunamadı (%2); okunabilen %3 gönderim korundu.")
                   .arg(m_path, why.isEmpty() ? QStringLiteral("%1 satır okunamadı").arg(skipped) : why)
                   .arg(m_entries.size());
    const QString aside =
        AtomicFile::moveAside(m_path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (!aside.isEmpty())
        save(nullptr);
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

SendJournal::Entry *SendJournal::find(const QString &token)
{
    for (Entry &e : m_entries) {
        if (e.token == token)
            return &e;
    }
    return nullptr;
}

void SendJournal::prune()
{
    // No moment decides (a clock once ahead, then set right, would make today's
    // sends look old): only the bound. Over the bound, greetings and replies go first, oldest first (appended in
    // order): a day of many replies never pushes out the reminders a restored
    // older file could make due again; they are the only ones due on a later day.
    for (const bool agenda : {false, true}) {
        qsizetype over = m_entries.size() - MaxEntries;
        if (over <= 0)
            return;
        m_entries.removeIf([&](const Entry &e) {
            if (over > 0 && isReminder(e) == agenda) {
                --over;
                return true;
            }
            return false;
        });
    }
}

bool SendJournal::save(QString *error)
{
    prune();
    QList<QByteArray> lines;
    lines.reserve(m_entries.size());
    qint64 total = 0;
    for (const Entry &e : std::as_const(m_entries)) {
        lines.append(QJsonDocument(toJson(e)).toJson(QJsonDocument::Compact) + '\n');
        total += lines.last().size();
    }
    // Never more than it reads again whole (a send to thousands takes a line of
    // hundreds of kB): over KeepBytes, greetings and replies go first, then the
    // oldest reminders, as over MaxEntries.
    for (const bool agenda : {false, true}) {
        for (qsizetype i = 0; total > KeepBytes && i < m_entries.size();) {
            if (isReminder(m_entries.at(i)) != agenda) {
                ++i;
                continue;
            }
            total -= lines.at(i).size();
            lines.removeAt(i);
            m_entries.removeAt(i);
        }
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    for (const QByteArray &line : std::as_const(lines))
        bytes += line;
    const bool saved = m_entries.isEmpty() ? AtomicFile::remove(m_path, error) : AtomicFile::write(m_path, bytes, error, AtomicFile::Access::OwnerOnly);
    m_lines = saved ? m_entries.size() : m_lines;
    m_bytes = saved ? bytes.size() : m_bytes;
    m_whole = saved;
    return saved;
}

bool SendJournal::add(const QJsonObject &line, QString *error)
{
    if (!m_unreadable.isEmpty())
        return failUnreadable(error);
    // Each send adds a line or two, synced; the file is written anew only when
    // what it holds beyond its sends (settled, outdated lines) reaches half of
    // them, so a send costs the same whatever the journal holds. After an append
    // that failed (it may have left a part of its line) the file is written whole.
    // It is written anew too before an append would take it past MaxFileBytes.
    prune();
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (m_entries.isEmpty() || !m_whole || m_bytes + bytes.size() > MaxFileBytes
        || m_lines + 1 > m_entries.size() + std::max<qsizetype>(CompactSlack, m_entries.size() / 2))
        return save(error);
    if (!AtomicFile::append(m_path, bytes, error)) {
        m_whole = false;
        return false;
    }
    ++m_lines;
    m_bytes += bytes.size();
    return true;
}

void SendJournal::apply(const QString &token, const QString &state, const QString &msgid)
{
    if (state == QLatin1String("refused")) {
        m_entries.removeIf([&](const Entry &e) { return e.token == token; });
        return;
    }
    if (Entry *e = find(token)) {
        e->state = state;
        e->msgid = msgid;
    }
}

bool SendJournal::settleLine(const QString &token, const QString &state, const QString &msgid, QString *error)
{
    const bool known = find(token) != nullptr;
    apply(token, state, msgid);
    if (!known)
        return true;
    return add(QJsonObject{{QStringLiteral("token"), token},
                           {QStringLiteral("settled"), state},
                           {QStringLiteral("msgid"), msgid}},
               error);
}

bool SendJournal::begin(const Entry &entry, QString *error)
{
    readFile();
    if (!m_unreadable.isEmpty())
        return failUnreadable(error);
    Entry e = entry;
    e.state = QStringLiteral("sending");
    if (e.file.isEmpty())
        e.file = m_file;
    m_entries.append(e);
    return add(toJson(e), error);
}

bool SendJournal::settle(const QString &token, SendOutcome outcome, const QString &msgid, QString *error)
{
    readFile();
    if (!m_unreadable.isEmpty())
        return failUnreadable(error);
    const QString state = outcome == SendOutcome::Refused ? QStringLiteral("refused")
                          : outcome == SendOutcome::Taken ? QStringLiteral("sent")
                                                          : QStringLiteral("unknown");
    const QString id = outcome == SendOutcome::Taken ? msgid : QString();
    if (outcome != SendOutcome::Taken) {
        if (const Entry *e = find(token))
            return settleLine(token, state, e->msgid, error);
    }
    return settleLine(token, state, id, error);
}

std::optional<int> SendJournal::markSubjects(QSqlDatabase db, const Entry &e, int *found, QString *error)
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
        }
    }
    return marked;
}

QHash<QString, qint64> SendJournal::answeredMessages() const
{
    QHash<QString, qint64> out;
    for (const Entry &e : m_entries) {
        for (const Subject &s : e.subjects) {
            if (s.kind == Reply && !s.message.isEmpty())
                ++out[s.message];
        }
    }
    return out;
}

bool SendJournal::knowAnswered(QSqlDatabase db, const Entry &e, const QHash<QString, qint64> &answered, QString *error)
{
    // Each reply of the journal answered a message of its own: twins answered
    // twice are known twice. Never more than the journal answered, so a message
    // that came since and was not answered is still new to a read list.
    for (const Subject &s : e.subjects) {
        if (s.kind != Reply || s.message.isEmpty())
            continue;
        const auto named = InboundKnown::fromMessageName(s.message);
        if (named && !InboundKnown(db, named->account).atLeast(named->identity, answered.value(s.message, 1), error))
            return false;
    }
    return true;
}

namespace {
// What a line of an earlier version is known by: its send's row carries no mark.
QString earlierKey(const SendJournal::Entry &e)
{
    return DateTimeText(e.moment) + QLatin1Char('\n') + e.msgtype + QLatin1Char('\n') + e.msgbody;
}
} // namespace

QHash<QString, int> SendJournal::earlierKeys() const
{
    QHash<QString, int> out;
    for (const Entry &e : m_entries) {
        if (e.file.isEmpty())
            ++out[earlierKey(e)];
    }
    return out;
}

std::optional<SendJournal::Row> SendJournal::writeLogRow(QSqlDatabase db, const Entry &e,
                                                         const QHash<QString, int> &earlierKeys, QString *error)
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
        if (numbered->size() > 1 || bare->size() > 1 || (!bare->isEmpty() && earlierKeys.value(earlierKey(e)) != 1))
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
    if (m_entries.isEmpty())
        return out;
    if (!ServiceJournal(db).ensure(error) || !Schema::createMissingTables(db, error))
        return std::nullopt;
    // The newest send that names its file went from another one than the file in
    // place: kept in it for the inbound side, once for that send (whatever traces
    // the file in place holds: a copy of this one carries this PC's).
    const auto newest = std::find_if(m_entries.crbegin(), m_entries.crend(), [](const Entry &e) { return !e.file.isEmpty(); });
    if (newest != m_entries.crend() && newest->file != file->ident) {
        ServiceJournal other(db);
        const auto known = other.has(ServiceJournal::FileOtherThanSends, newest->token, error);
        if (!known
            || (!*known
                && !other.add(ServiceJournal::FileOtherThanSends, newest->token, newest->moment.date(), QString(),
                              newest->moment, error)))
            return std::nullopt;
    }
    const auto tokens = Sql::rows(db, QStringLiteral("SELECT token FROM SendToken WHERE tbl = ?"),
                                  {SendTrace::ServiceTable}, error);
    if (!tokens)
        return std::nullopt;
    QSet<QString> traced;
    for (const Sql::Row &r : *tokens)
        traced.insert(NullToEmpty(r.at(0)));

    // What the log holds of the journal's sends, by their marks, read once (a
    // batch of marks at a time: a year of reminders beside many days of replies
    // costs what the journal holds, never what the log holds): a send whose row is
    // there with its id is known to the file, and its subjects were written with
    // that row.
    QHash<QString, QString> logged; // mark -> msgid
    QStringList marks;
    for (const Entry &e : std::as_const(m_entries))
        marks << e.token;
    constexpr qsizetype Batch = 500;
    for (qsizetype from = 0; from < marks.size(); from += Batch) {
        QVariantList binds;
        for (const QString &m : marks.mid(from, Batch))
            binds << m;
        const auto rows = Sql::rows(
            db, QStringLiteral("SELECT sendid, msgid FROM GidenMesaj WHERE sendid IN (%1)").arg(SqlMarks(binds.size())),
            binds, error);
        if (!rows)
            return std::nullopt;
        for (const Sql::Row &r : *rows)
            logged.insert(NullToEmpty(r.at(0)), NullToEmpty(r.at(1)));
    }

    const QHash<QString, int> earlier = earlierKeys();
    const QHash<QString, qint64> answered = answeredMessages();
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
        out.unkeyed += batch.unkeyed;
        batch = Restored();
        inTx = 0;
        return true;
    };
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        if (skip.contains(e.token) || traced.contains(e.token))
            continue; // its own trace (or held id) settles it
        const auto row = logged.constFind(e.token);
        if (row != logged.constEnd() && (e.msgid.isEmpty() || *row == e.msgid))
            continue;
        if (stop && stop()) {
            out.stopped = true;
            break; // what the open batch made good is committed below
        }
        if (!tx) {
            tx.emplace(db);
            if (!tx->begin(error))
                return std::nullopt;
            inBatch.start();
        }
        int found = 0;
        const auto marked = markSubjects(db, e, &found, error);
        if (!marked || !knowAnswered(db, e, answered, error))
            return std::nullopt;
        const auto written = writeLogRow(db, e, earlier, error);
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
            onLongWait(m_entries.size() - i - 1);
        }
    }
    if (!commit())
        return std::nullopt;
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
    Entry *e = find(token);
    if (!e || token.isEmpty())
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
    if (!markSubjects(db, held, &found, error) || !knowAnswered(db, held, answeredMessages(), error))
        return std::nullopt;
    if (found == 0)
        return false; // rolled back: nothing of it is in the file
    const auto row = writeLogRow(db, held, earlierKeys(), error);
    // Its row cannot be told: its subjects are marked, and the id is kept as one
    // no row holds (said as such), never said again at a start.
    if (!row
        || (*row == Row::Unkeyed
            && !ServiceJournal(db).add(ServiceJournal::SendUnkeyed, token, held.moment.date(), msgid, held.moment, error))
        || !tx.commit(error))
        return std::nullopt;
    if (*row == Row::Unkeyed)
        return false;
    settleLine(token, held.state, held.msgid, nullptr);
    return true;
}

std::optional<QString> SendJournal::lastFileNamed(const QString &dataFolder)
{
    // Read from its end, a block at a time: the newest send is in its last lines.
    QFile f(fileIn(dataFolder));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 Block = 64 << 10;
    QByteArray tail;
    for (qint64 end = std::min(f.size(), MaxFileBytes); end > 0;) {
        const qint64 from = std::max<qint64>(0, end - Block);
        if (!f.seek(from))
            return std::nullopt;
        tail.prepend(f.read(end - from));
        end = from;
        QList<QByteArray> lines = tail.split('\n');
        if (from > 0)
            tail = lines.takeFirst(); // its beginning is in the block before
        else
            tail.clear();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QJsonObject o = QJsonDocument::fromJson(*it).object();
            if (const QString file = o.value(QLatin1String("file")).toString(); !file.isEmpty())
                return file;
        }
    }
    return std::nullopt;
}
