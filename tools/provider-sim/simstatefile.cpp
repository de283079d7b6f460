/*
 * Keeps the simulator's state as a JSON snapshot plus a journal file of one compact JSON line per
 * request, each line laying service parts over what came before. read takes a process lock on the
 * state, loads snapshot and journal together, cuts the journal back to its last whole line and
 * keeps it open for appending. append adds one line and syncs it; writeWhole replaces the snapshot
 * atomically and empties the journal, which the caller does when foldDue says the journal has
 * outgrown the snapshot. m_journalSize and m_snapshotSize carry the sizes between these calls.
 */
#include "provider-sim/simstatefile.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"
#include "core/platform/filereason.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Always returns false, so callers can write `return fail(...)`; error may be null, and then the
// reason is dropped.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// `path` whole, when it names a regular file; *found false when it names nothing.
bool readRegular(const QString &path, QByteArray *bytes, bool *found, QString *error)
{
    // Anything other than Missing counts as found, so a path that exists but cannot be read is an
    // error, not a fresh start.
    const ChosenFile::Kept kept = ChosenFile::readKept(path, SimStateFile::MaxFileBytes);
    *found = kept.outcome != ChosenFile::Kept::Outcome::Missing;
    if (*found && !kept.read())
        return fail(error, QStringLiteral("cannot read %1: %2").arg(path, kept.why));
    *bytes = kept.bytes;
    return true;
}

QString moveAway(const QString &what, const QString &path, const QString &journal)
{
    return QStringLiteral("%1 is not one this simulator wrote; move %2 and %3 away to start afresh")
        .arg(what, path, journal);
}

} // namespace

SimStateFile::~SimStateFile()
{
    // m_journal stays negative while no journal is open.
    if (m_journal >= 0)
        ::close(m_journal);
}

bool SimStateFile::read(const QString &path, QJsonObject *state, bool *found, QString *error)
{
    m_path = path;
    // A lock held for another path's lock file is let go, so the lock always matches the path just
    // given; one for the same file is reused.
    if (m_lock && m_lock->fileName() != lockPath())
        m_lock.reset();
    if (!m_lock)
        m_lock = std::make_unique<ProcessLock>(lockPath());
    QString why;
    // The lock is taken before anything is read, and m_lock is reset on each refusal, so it is
    // only kept while actually held.
    switch (m_lock->take(&why)) {
    case InstanceLock::Attempt::Taken:
        break;
    case InstanceLock::Attempt::HeldElsewhere:
        m_lock.reset();
        return fail(error, QStringLiteral("another provider-sim keeps the state file %1; this one ends").arg(path));
    case InstanceLock::Attempt::Failed:
        m_lock.reset();
        return fail(error, QStringLiteral("the state file's lock %1 cannot be taken: %2").arg(lockPath(), why));
    }
    qint64 whole = 0;
    if (!load(state, found, &whole, error))
        return false;
    // Measured on disk for foldDue; zero when there was no snapshot.
    m_snapshotSize = *found ? QFileInfo(path).size() : 0;
    // What follows the last whole line was cut short by a kill: never answered, dropped.
    return openJournal(whole, error);
}

// Loads again without touching the lock or the journal descriptor; unlike read, a missing snapshot
// here is an error.
bool SimStateFile::readBack(QJsonObject *state, QString *error) const
{
    bool found = false;
    qint64 whole = 0;
    if (!load(state, &found, &whole, error))
        return false;
    return found || fail(error, QStringLiteral("the state file %1 is gone").arg(m_path));
}

bool SimStateFile::load(QJsonObject *state, bool *found, qint64 *whole, QString *error) const
{
    *state = {};
    *whole = 0;
    const QString path = m_path;
    const QString journal = journalPath();
    QByteArray snapshot;
    if (!readRegular(path, &snapshot, found, error))
        return false;
    QByteArray lines;
    bool journalFound = false;
    if (!readRegular(journal, &lines, &journalFound, error))
        return false;
    // No snapshot with a missing or empty journal is an empty state and success.
    if (!*found) {
        // Changes without the state they change: the snapshot was moved away alone.
        if (journalFound && !lines.isEmpty())
            return fail(error, QStringLiteral("the state journal %1 is there without the state file %2; move it "
                                              "away too to start afresh")
                                   .arg(journal, path));
        return true;
    }

    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(snapshot, &parse);
    QJsonObject all = doc.object();
    // A missing or non-numeric format reads as 0 and is refused like an unknown one.
    const int format = all.value(QStringLiteral("format")).toInt();
    if (parse.error != QJsonParseError::NoError || !doc.isObject() || format < 1 || format > Format)
        return fail(error, QStringLiteral("the state file %1 is not one this simulator wrote (%2); move it away to "
                                          "start afresh")
                               .arg(path, parse.error != QJsonParseError::NoError ? parse.errorString()
                                                                                  : QStringLiteral("unknown format")));
    // Dropped so that the state holds only service parts; writeWhole puts it back.
    all.remove(QStringLiteral("format"));

    // Each whole line is one request's changes, laid over what came before.
    qsizetype at = 0;
    int number = 0;
    // After the loop, at is the byte after the last newline. For "a\nb\nc", at ends at 4 and the
    // unterminated "c" is left out.
    for (qsizetype end = lines.indexOf('\n'); end >= 0; at = end + 1, end = lines.indexOf('\n', at)) {
        ++number;
        const QJsonDocument line = QJsonDocument::fromJson(lines.mid(at, end - at), &parse);
        if (parse.error != QJsonParseError::NoError || !line.isObject())
            return fail(error, moveAway(QStringLiteral("line %1 of the state journal %2").arg(number).arg(journal), path,
                                        journal));
        const QJsonObject changes = line.object();
        for (auto service = changes.constBegin(); service != changes.constEnd(); ++service) {
            // Within a service, a null part removes it, any other value replaces that part whole,
            // and parts the line does not name are kept.
            QJsonObject parts = all.value(service.key()).toObject();
            const QJsonObject changed = service.value().toObject();
            for (auto part = changed.constBegin(); part != changed.constEnd(); ++part) {
                if (part.value().isNull())
                    parts.remove(part.key());
                else
                    parts.insert(part.key(), part.value());
            }
            all.insert(service.key(), parts);
        }
    }
    *state = all;
    *whole = at;
    return true;
}

bool SimStateFile::openJournal(qint64 keep, QString *error)
{
    const QString journal = journalPath();
    // Looked at before open creates the file, so the folder is synced only for a journal this call
    // made.
    const bool existed = ChosenFile::kindOf(journal) != ChosenFile::Kind::Missing;
    // Not blocking: a pipe put in its place since the look is refused, not waited on.
    const int fd = ::open(QFile::encodeName(journal).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot open the state journal %1: %2").arg(journal, FileReason::of(errno)));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("cannot open the state journal %1: %2")
                               .arg(journal, ChosenFile::refusal(journal)));
    }
    // Only a longer journal is cut back, and the cut is synced before any new line can follow the
    // torn one.
    if (info.st_size > keep && (::ftruncate(fd, keep) != 0 || ::fsync(fd) != 0)) {
        const int failure = errno;
        ::close(fd);
        return fail(error, QStringLiteral("cannot write the state journal %1: %2").arg(journal, FileReason::of(failure)));
    }
    if (!existed && !AtomicFile::syncFolder(QFileInfo(journal).absolutePath(), error)) {
        ::close(fd);
        return false;
    }
    // Replaces any descriptor from an earlier read.
    if (m_journal >= 0)
        ::close(m_journal);
    m_journal = fd;
    m_journalSize = keep;
    return true;
}

bool SimStateFile::writeWhole(const QJsonObject &whole, QString *error)
{
    QJsonObject all = whole;
    all.insert(QStringLiteral("format"), Format);
    // Compact output holds no newline, so the snapshot is a single JSON document without the
    // journal's line framing.
    const QByteArray bytes = QJsonDocument(all).toJson(QJsonDocument::Compact);
    QString why;
    if (!AtomicFile::write(m_path, bytes, &why))
        return fail(error, QStringLiteral("cannot write the state file %1: %2").arg(m_path, why));
    m_snapshotSize = bytes.size();
    // Should the journal stay as it was (a kill now), its lines are laid over a
    // snapshot that already holds them, which changes nothing.
    if (m_journal < 0 || ::ftruncate(m_journal, 0) != 0 || ::fsync(m_journal) != 0)
        return fail(error, QStringLiteral("cannot empty the state journal %1: %2")
                               .arg(journalPath(), FileReason::of(m_journal < 0 ? EBADF : errno)));
    m_journalSize = 0;
    return true;
}

// Every line is synced before returning, so a change reported as written survives a kill.
bool SimStateFile::append(const QJsonObject &changes, QString *error)
{
    if (m_journal < 0)
        return fail(error, QStringLiteral("the state journal %1 is not open").arg(journalPath()));
    // Compact JSON has no newline inside, so the added newline makes exactly one line per call,
    // the unit load replays.
    const QByteArray line = QJsonDocument(changes).toJson(QJsonDocument::Compact) + '\n';
    if (!FileReason::writeAll(m_journal, line.constData(), line.size()) || ::fdatasync(m_journal) != 0) {
        // Saved before ftruncate and fdatasync, which may overwrite errno.
        const int failure = errno;
        // A part of the line (a full disk) would spoil every line after it.
        if (::ftruncate(m_journal, m_journalSize) == 0)
            ::fdatasync(m_journal);
        return fail(error, QStringLiteral("cannot write the state journal %1: %2")
                               .arg(journalPath(), FileReason::of(failure)));
    }
    // m_journalSize is always the end of the last whole line, the length to cut back to on a
    // failed write.
    m_journalSize += line.size();
    return true;
}

bool SimStateFile::foldDue() const
{
    // With a 50 000-byte snapshot larger than MinFold, a fold is due once the journal passes 50
    // 000 bytes. A tiny snapshot is not rewritten until the journal passes MinFold.
    return m_journalSize > std::max(m_snapshotSize, MinFold);
}
