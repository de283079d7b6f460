/*
 * Names the journal's file paths and schema, and reads the journal's bound for callers that must
 * not change it. Connection gives each user a uniquely named Qt SQLite connection: read-only for
 * readers, set up for durability for the writer, and removed when it goes. forgotten() and
 * lastFileNamed() open a reading Connection, check the file's application_id with ours() and read
 * a single value. olderBackup() takes forgotten()'s result and compares it with a backup opened
 * immutable and read-only under a connection of its own.
 */
#include "core/db/sentjournalfile.h"

#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"
#include "core/text/sharedprocs.h"

#include <QAtomicInteger>
#include <QDir>
#include <QSqlError>
#include <QUrl>

namespace SentJournalFile {

QString fileIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-sent-journal.db"));
}

QString earlierFileIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pellora-sent-journal.jsonl"));
}

QStringList schemaStatements()
{
    return {
        QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(Version),
        QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS text (id INTEGER PRIMARY KEY, t TEXT NOT NULL UNIQUE)"),
        // state: 0 sending, 1 sent, 2 unknown; n: how many subjects it has.
        QStringLiteral("CREATE TABLE IF NOT EXISTS send (id INTEGER PRIMARY KEY AUTOINCREMENT, token TEXT NOT NULL "
                       "UNIQUE, state INTEGER NOT NULL, msgid TEXT NOT NULL DEFAULT '', what INTEGER, msgtype INTEGER, "
                       "msgbody INTEGER, moment TEXT NOT NULL, file INTEGER, n INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS send_moment ON send (moment)"),
        // kind: 0 agenda, 1 greeting, 2 reply.
        QStringLiteral("CREATE TABLE IF NOT EXISTS subject (send INTEGER NOT NULL, pos INTEGER NOT NULL, kind INTEGER "
                       "NOT NULL, ref TEXT, day TEXT, number TEXT, chk TEXT, text INTEGER, message TEXT, "
                       "PRIMARY KEY (send, pos)) WITHOUT ROWID"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS subject_message ON subject (message) WHERE message IS NOT NULL"),
        // A text goes with the last send that names it: found through these.
        QStringLiteral("CREATE INDEX IF NOT EXISTS send_msgbody ON send (msgbody)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS send_msgtype ON send (msgtype)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS send_what ON send (what)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS send_file ON send (file)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS subject_text ON subject (text) WHERE text IS NOT NULL"),
    };
}

Connection::Connection(const QString &path, Access access)
{
    static QAtomicInteger<quint64> made;
    // Qt keys connections by name. The process-wide atomic counter gives each Connection its own
    // name, such as sent-journal-0 and then sent-journal-1, even across threads.
    m_name = QStringLiteral("sent-journal-%1").arg(made.fetchAndAddRelaxed(1));
    const QString target = AtomicFile::targetOf(path, &m_error);
    // An empty target means the path could not be followed; m_error is filled by targetOf and the
    // connection stays closed.
    if (target.isEmpty())
        return;
    // A reader refuses anything but a regular file before SQLite touches it, while a writer may
    // still make a new file.
    if (access == Access::Read && ChosenFile::kindOf(target) != ChosenFile::Kind::Regular) {
        m_error = ChosenFile::refusal(target);
        return;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(target);
    // The 10000 ms busy timeout lets a reader or the writer wait out the other's lock instead of
    // failing at once.
    m_db.setConnectOptions(access == Access::Read ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    if (access == Access::Write) {
        // A begun send is on the disk before its request leaves, also through a
        // power cut right after: a write is committed by removing its rollback
        // journal, and EXTRA has the folder synced after that removal (FULL does
        // not, and the journal could come back and undo the send). What a
        // refused send held is overwritten on the disk, not only unlinked from the tree.
        for (const char *pragma : {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = EXTRA", "PRAGMA secure_delete = ON"}) {
            if (!Sql::exec(m_db, QString::fromLatin1(pragma), {}, &m_error)) {
                m_db.close();
                return;
            }
        }
    }
}

Connection::~Connection()
{
    if (m_db.isValid()) {
        m_db.close();
        // The handle is cleared before removeDatabase, which Qt expects to be called with no
        // QSqlDatabase still using the connection.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool Connection::ours() const
{
    // An unreadable header counts as 0, so a file that cannot be read is not ours.
    return Sql::scalar(m_db, QStringLiteral("PRAGMA application_id")).value_or(0).toInt() == ApplicationId;
}

namespace {
std::optional<QString> metaOf(const Connection &c, const QString &key)
{
    const auto value = Sql::scalar(c.db(), QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key});
    // A failed read and a missing key both give nullopt.
    if (!value || !value->isValid())
        return std::nullopt;
    return value->toString();
}
} // namespace

std::optional<Forgotten> forgotten(const QString &dataFolder)
{
    const Connection c(fileIn(dataFolder), Connection::Access::Read);
    if (!c.isOpen() || !c.ours())
        return std::nullopt;
    const auto moment = metaOf(c, QStringLiteral("forgotten-moment"));
    if (!moment)
        return std::nullopt;
    const QDateTime when = parseDateTimeText(*moment);
    // A stored moment that does not parse counts as nothing forgotten.
    if (!when.isValid())
        return std::nullopt;
    // The token may be absent. It is then empty, and olderBackup cannot look the send up by its
    // mark.
    return Forgotten{when, metaOf(c, QStringLiteral("forgotten-token")).value_or(QString())};
}

std::optional<QString> lastFileNamed(const QString &dataFolder)
{
    const Connection c(fileIn(dataFolder), Connection::Access::Read);
    if (!c.isOpen() || !c.ours())
        return std::nullopt;
    // Takes the newest send by id that names a file; sends without one are passed over.
    const auto file = Sql::scalar(c.db(), QStringLiteral("SELECT t.t FROM send s JOIN text t ON t.id = s.file "
                                                         "WHERE s.file IS NOT NULL ORDER BY s.id DESC LIMIT 1"));
    if (!file || !file->isValid())
        return std::nullopt;
    return file->toString();
}

std::optional<OlderBackup> olderBackup(const QString &dataFolder, const QString &backupPath)
{
    const auto lost = forgotten(dataFolder);
    if (!lost || ChosenFile::kindOf(backupPath) != ChosenFile::Kind::Regular)
        return std::nullopt;
    static QAtomicInteger<quint64> made;
    const QString name = QStringLiteral("restore-age-%1").arg(made.fetchAndAddRelaxed(1));
    // The inner block ends the QSqlDatabase before removeDatabase below, which runs whether or not
    // the open worked.
    std::optional<OlderBackup> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Nothing is made or changed beside the chosen file (no -wal, no -shm).
        db.setDatabaseName(QUrl::fromLocalFile(backupPath).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=ro&immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // A file of an earlier version has no column for a send's mark: it
            // holds no send of this journal.
            const auto marked = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM pragma_table_info('GidenMesaj') "
                                                               "WHERE name = 'sendid'"));
            // holds is nullopt when the column check fails, which leaves out empty. It is an
            // invalid value when the backup cannot hold the send (no token, or no sendid column)
            // or when no row matches. It is 1 when the backup holds the forgotten send, which
            // rules the backup out.
            const auto holds = !marked ? std::nullopt
                               : lost->token.isEmpty() || marked->toInt() == 0
                                   ? std::optional<QVariant>(QVariant())
                                   : Sql::scalar(db, QStringLiteral("SELECT 1 FROM GidenMesaj WHERE sendid = ? LIMIT 1"),
                                                 {lost->token});
            const auto newest = Sql::scalar(db, QStringLiteral("SELECT max(msgdate) FROM GidenMesaj"));
            if (holds && newest && !holds->isValid()) {
                const QDateTime at = parseDateTimeText(newest->toString());
                // An empty GidenMesaj gives max NULL, an invalid time, and counts as older.
                // Otherwise, with the journal forgotten up to 10:00, a newest send at 09:30 is
                // older and one at 10:05 is not.
                if (!at.isValid() || at <= lost->moment)
                    out = OlderBackup{at, lost->moment};
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

} // namespace SentJournalFile
