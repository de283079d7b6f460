#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The file where Pellora keeps what it sent (the service's SendJournal), beside
// data.mdb: pellora-sent-journal.db, an SQLite file of its own. Pellora writes
// it; both programs read what it says of its bound through here (Textoria
// before a restore, the inbound side at a start), read-only and without
// reading its sends.
//
// Its tables: `send` (one row a send: its token, state, package id, moment, the
// data file it was sent from and how many subjects it has), `subject` (what a
// send was about, by send and place), `text` (message types, bodies, reply
// texts and file identities, each stored once, named by its id and removed with
// the last send that names it) and `meta`
// (what the bound dropped: the moment of the newest send it forgot, and its token).
namespace SentJournalFile {

// The mark SQLite keeps in the file's header (application_id): an SQLite file
// without it is no journal of ours.
inline constexpr int ApplicationId = 0x50534a31;
inline constexpr int Version = 1;

QString fileIn(const QString &dataFolder);
// The one-line-a-send journal of earlier versions, taken in once.
QString earlierFileIn(const QString &dataFolder);

// The statements that make an empty journal.
QStringList schemaStatements();

// A connection of its own to the journal at `path` (its link followed as far
// as it leads), removed when it goes. Read-only unless made for writing; a
// reading one never makes a file.
class Connection
{
public:
    enum class Access { Read, Write };
    Connection(const QString &path, Access access);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }
    // The file holds our mark (a new, empty file holds none yet).
    bool ours() const;

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// What the journal's bound dropped: the moment of the newest send it forgot
// and that send's token.
struct Forgotten
{
    QDateTime moment;
    QString token;
};

// Read-only and cheap (one row): nullopt when nothing was forgotten, or when
// there is no journal of ours to read.
std::optional<Forgotten> forgotten(const QString &dataFolder);
// The identity of the data file (DataFileIdentity) the journal's newest send
// names; nullopt when no send names one.
std::optional<QString> lastFileNamed(const QString &dataFolder);

// A backup (a data.mdb the user chose to restore) older than what the journal
// remembers: the day of its newest send (invalid when it holds none) and the
// moment up to which the journal forgot. Sends of those days the journal no
// longer names may go again once it is in place.
struct OlderBackup
{
    QDateTime backupNewest;
    QDateTime forgottenUntil;
};
// Read from the backup itself, read-only: it is older when it does not hold the
// newest send the journal forgot (by that send's own mark) and its newest send
// is no later than that moment. nullopt when nothing was forgotten, the backup
// is not older, or it cannot be read as a data file (the restore's own checks
// then say why).
std::optional<OlderBackup> olderBackup(const QString &dataFolder, const QString &backupPath);

} // namespace SentJournalFile
