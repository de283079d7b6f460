/*
 * Keeps two JSON copies of the data file's identity and counter beside it, compares them with the
 * database's identity at a tick's start, and rewrites them around each counter rise. look() reads
 * both copies through see(), lets the second copy answer when the first is missing or unreadable,
 * and asks DataFileVerdict about the other records; verdictFor() weighs both answers. settle(),
 * riseOnce() and committed() write through name() and write(). riseOnce() belongs inside the
 * transaction of a tick's first store and committed() after its commit; neither does anything
 * until look() or settle() allows the rise.
 */
#include "service/inboundmarks.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMarks, "pellora.inbound.marks")

namespace {
QJsonObject stateOf(const DataFileIdentity::Id &id)
{
    // The shape shared by the "now" and "before" entries of the marks.
    return QJsonObject{{QStringLiteral("counter"), id.counter}, {QStringLiteral("step"), id.step}};
}

DataFileIdentity::Id idOf(const QString &ident, const QJsonObject &state)
{
    // Missing keys give counter 0 and an empty step.
    return {ident, state.value(QLatin1String("counter")).toInteger(), state.value(QLatin1String("step")).toString(), {}};
}

QJsonObject marksOf(const DataFileIdentity::Id &file)
{
    return QJsonObject{{QStringLiteral("file"), file.ident}, {QStringLiteral("now"), stateOf(file)}};
}
} // namespace

// Both copies start with nothing known of their contents, so the first write() writes each one.
InboundMarks::InboundMarks(QString path) : m_kept{{path, {}, false}, {copyOf(path), {}, false}} {}

QString InboundMarks::copyOf(const QString &path)
{
    return path + QStringLiteral("-copy");
}

InboundMarks::Seen InboundMarks::see(Kept &kept, const DataFileIdentity::Id &file)
{
    Seen seen;
    const ChosenFile::Kept read = ChosenFile::readKept(kept.path, MaxFileBytes);
    // A missing file counts as readable because nothing is lost by writing over it; only a failed
    // read leaves a copy marked unreadable.
    kept.readable = read.read() || read.outcome == ChosenFile::Kept::Outcome::Missing;
    // Cleared first so that a missing or failed read never leaves old contents for write() to
    // match.
    kept.last = {};
    if (read.outcome == ChosenFile::Kept::Outcome::Missing) {
        seen.missing = true;
        return seen;
    }
    if (!read.read()) {
        seen.fault = read.why;
        return seen;
    }
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &parsed);
    if (!doc.isObject()) {
        // Damaged (a kill cannot leave it so: it is written whole): taken as none,
        // and written anew.
        seen.missing = true;
        return seen;
    }
    kept.last = doc.object();
    const QString ident = kept.last.value(QLatin1String("file")).toString();
    if (ident.isEmpty()) {
        seen.earlier = kept.last; // an earlier version's: a number per account
        return seen;
    }
    // When the marks hold a "before" state, the file may match either it or "now": a rise whose
    // transaction was not committed leaves the file at "before".
    seen.relation = DataFileIdentity::relation(file, idOf(ident, kept.last.value(QLatin1String("now")).toObject()),
                                               kept.last.contains(QLatin1String("before"))
                                                   ? idOf(ident, kept.last.value(QLatin1String("before")).toObject())
                                                   : DataFileIdentity::Id{});
    return seen;
}

bool InboundMarks::write(const QJsonObject &marks, QString *error)
{
    int written = 0;
    QString why;
    QList<Kept *> failed;
    for (Kept &kept : m_kept) {
        // A copy already holding exactly these marks counts as written without touching the disk,
        // so an idle tick writes nothing.
        if (marks == kept.last && kept.readable) {
            ++written;
            continue;
        }
        if (AtomicFile::write(kept.path, QJsonDocument(marks).toJson(QJsonDocument::Compact), &why,
                              AtomicFile::Access::OwnerOnly)) {
            kept.last = marks;
            kept.readable = true;
            ++written;
        } else {
            failed << &kept;
        }
    }
    // `why` holds the last failure, which is the one reported.
    if (written == 0) {
        // Neither took it (a full disk): both still name what they named, and
        // the counter stays with them.
        if (error)
            *error = why;
        return false;
    }
    // Example: the first copy is written and the second fails, so written is 1; the second is
    // removed and marked unreadable, and the next write() tries it again.
    for (Kept *kept : std::as_const(failed)) {
        qCWarning(lcMarks) << "one copy of the poll marks cannot be written:" << why;
        // What it held is no longer the marks: gone rather than read later (a
        // folder or what is not the program's to remove stays, and says nothing).
        AtomicFile::remove(kept->path);
        kept->last = {};
        kept->readable = false;
    }
    return true;
}

bool InboundMarks::name(const DataFileIdentity::Id &file, QString *error)
{
    return write(marksOf(file), error);
}

void InboundMarks::look(QSqlDatabase db)
{
    QString error;
    const auto file = DataFileIdentity::ensure(db, &error);
    if (!file) {
        qCWarning(lcMarks) << "data file identity cannot be read:" << error;
        return;
    }
    m_db = db;
    m_file = *file;
    m_seen = see(m_kept[0], *file);
    // Both are read (an idle Pellora then writes neither). The first says nothing
    // (gone, unreadable, something else in its place): the second tells, when it can.
    const Seen copy = see(m_kept[1], *file);
    if (m_seen.missing || !m_seen.fault.isEmpty()) {
        if (!copy.missing && copy.fault.isEmpty()) {
            m_seen.relation = copy.relation;
            m_seen.earlier = copy.earlier;
            m_seen.missing = false;
            m_seen.fromCopy = true;
        }
    }
    m_others = DataFileVerdict::ask(db, QFileInfo(m_kept[0].path).absolutePath(), *file);
    if (!m_seen.earlier.isEmpty() || m_others.says() != DataFileVerdict::Says::Same)
        return; // taken in by the poll's verdict (settle)
    // With no marks at all there is nothing to compare against, so they are written at once. Older
    // or Other waits for settle().
    if (m_seen.missing && m_seen.fault.isEmpty())
        settle();
    else if (m_seen.relation == DataFileIdentity::Relation::Same)
        m_mayRise = true;
}

InboundMarks::Verdict InboundMarks::verdictFor(const QString &account, qint64 generation) const
{
    Verdict own = Verdict::Same;
    if (!m_seen.earlier.isEmpty())
        own = generation < m_seen.earlier.value(account).toInteger() ? Verdict::Older : Verdict::Same;
    else if (m_seen.relation == DataFileIdentity::Relation::Older)
        own = Verdict::Older;
    else if (m_seen.relation == DataFileIdentity::Relation::Other)
        own = Verdict::Other;
    // The other records can only make the verdict worse: Other beats everything, and Older beats
    // Same.
    switch (m_others.says()) {
    case DataFileVerdict::Says::Other:
        return Verdict::Other;
    case DataFileVerdict::Says::Older:
        return own == Verdict::Other ? own : Verdict::Older;
    case DataFileVerdict::Says::Same:
        break;
    }
    return own;
}

bool InboundMarks::settle(QString *error)
{
    m_seen.relation = DataFileIdentity::Relation::Same;
    m_seen.earlier = {};
    if (!m_file)
        return true;
    QString why;
    if (m_db.isValid() && !m_others.take(m_db, &why)) {
        qCWarning(lcMarks) << "what the records beside the data file said cannot be kept:" << why;
        if (error)
            *error = why;
        return false;
    }
    m_others = {};
    // When the first copy cannot be read and the second did not answer, the marks are left
    // untouched and the counter cannot rise.
    if (!writable())
        return true;
    if (name(*m_file, &why))
        m_mayRise = true;
    else
        qCWarning(lcMarks) << "poll marks cannot be written:" << why;
    return true;
}

void InboundMarks::committed()
{
    if (!m_risen || !m_file || !writable())
        return;
    QString error;
    if (!name(*m_file, &error))
        qCWarning(lcMarks) << "poll marks cannot be written:" << error;
}

bool InboundMarks::riseOnce(QSqlDatabase db, QString *error)
{
    if (!m_mayRise || m_risen)
        return true;
    // Set before the write, so a failed write is not retried within the same tick.
    m_risen = true;
    DataFileIdentity::Id after = *m_file;
    // Example: counter 7 with step X becomes 8 with a new step, and "before" keeps 7/X, so the
    // file matches whether or not the rise commits.
    ++after.counter;
    after.step = DataFileIdentity::newMark();
    QJsonObject marks = marksOf(after);
    marks.insert(QStringLiteral("before"), stateOf(*m_file));
    QString why;
    if (!write(marks, &why)) {
        qCWarning(lcMarks) << "poll marks cannot be written:" << why;
        return true; // stored all the same; the counter stays
    }
    // On failure m_file keeps the old state, so the marks still name the file via "before".
    if (!DataFileIdentity::raise(db, after.step, error))
        return false;
    m_file = after;
    return true;
}
