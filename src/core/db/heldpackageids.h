#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Package ids the gateway gave for sends whose record could not be written at
// that moment (a full disk, a write lock, a read-only data file). Without its id
// a package's delivery report can never be fetched, so the id is never let go:
// it is held here and in a small owner-only file of the data folder, and written
// into its send's GidenMesaj row, its trace settled with the caller's own writes,
// as soon as the data file takes it; the program retries while it runs
// (writeHeld) and before it ends, and a later run goes on from the file.
//
// An id goes only to its own send: the trace row that bears the send's token
// (SendTrace), with the same kind and moment. After a backup from before the send
// is restored that row is gone, or its id belongs to another send: the id is
// then written to no row but kept, readable, in the journal (PelloraJournal,
// kind held-lost: the id, the kind and recipients, the moment) and said as such.
//
// The file holds the ids of every run that could not write them: each run reads
// it (readFile) once it holds its program's single-instance lock, so a second
// copy that only starts to end never touches it, and writes back all it holds. A file that cannot be read
// (cut short, overwritten, not a file at all) is moved aside, its readable entries
// kept, and said once (damageText()). Only a regular file is opened, never
// waiting, and no more than MaxFileBytes of it are read.
//
// Each entry names the data file it was held for (its DataFileIdentity), so a
// file from another PC or a copy that went on elsewhere is known for what it is:
// there an id goes to a row only by its send's token (which no other send has);
// an entry of an earlier version, which has none, is matched by its row's fields
// only in the file it was held for, else kept as one no row holds. Entries of an
// earlier version name no file: they are read once the old way (the file in place
// is taken as theirs) and named anew.
//
// SendTrace::settle hands a taken send here when its transaction fails.
class HeldPackageIds
{
public:
    static constexpr qint64 MaxFileBytes = 1 << 20;
    // The journal kind of an id whose send is no longer in the data file.
    static inline const QString LostKind = QStringLiteral("held-lost");
    // A held-lost id of Pellora's that Textoria's start has said (ref: the id).
    static inline const QString LostSaidKind = QStringLiteral("held-lost-said");
    // Pellora's held-lost ids that Textoria has not said yet, each marked said as it
    // is given: (msgid, the row's state, its moment). nullopt when unreadable.
    struct LostRow
    {
        QString msgid;
        QString state;
        QDateTime moment;
    };
    static std::optional<QList<LostRow>> takeUnsaidServiceLosses(QSqlDatabase db, QString *error = nullptr);

    struct Held
    {
        QString table;      // the trace's table (SendTrace::TextoriaTable or ServiceTable)
        qint64 traceId = 0; // the trace row
        qint64 logId = 0;   // the GidenMesaj row; 0 for none
        QString token;      // the trace's token; empty for an id held by an earlier version
        QString msgid;      // the package id the gateway gave
        QString msgtype;    // the kind of send, for what is said
        qint64 count = 0;
        QDateTime moment;
        // The caller's writes of the settle; only the run that held it can make them.
        std::function<bool(QString *)> alsoWrite;
        // The identity of the data file it was held for (DataFileIdentity); empty in
        // an entry of an earlier version until it is named anew.
        QString file;
        // Found, when written out, with another data file in place (not kept).
        bool otherFile = false;
    };

    struct Outcome
    {
        QList<Held> written;  // into their own rows
        QList<Held> subjects; // their rows gone, but what they sent is there: marked done with the id
        QList<Held> lost;     // their sends are no longer in the data file: kept in the journal
    };

    // For an id whose own rows a restore took: whether what its send was about (a
    // reminder, a greeting, a reply) is in the data file, and then it is marked
    // done there with a log row that carries the id (true); false when it is gone
    // too; nullopt when the file cannot be read or written now.
    using SubjectWriter = std::function<std::optional<bool>(QSqlDatabase db, const Held &held, QString *error)>;
    void setSubjectWriter(SubjectWriter writer) { m_subjectWriter = std::move(writer); }

    // The file of a program's held ids in `dataFolder`: one for each trace table,
    // so that neither program writes the other's.
    static QString fileIn(const QString &dataFolder, const QString &table);

    // `filePath`: where the held ids are kept between runs.
    explicit HeldPackageIds(QString filePath);

    // Reads what earlier runs left in the file, to be held with what this run
    // holds; once (a hold reads it first too). Until then writeHeld() writes nothing.
    void readFile();
    // What the file at `path` holds, read only (nothing moved aside, nothing
    // written): its readable entries; none when it is missing; nullopt with the
    // reason when it cannot be read at all.
    static std::optional<QList<Held>> peek(const QString &path, QString *why = nullptr);

    QString filePath() const { return m_path; }
    // Holds `held` and keeps it, with all held before, in the file (should that
    // fail, memory holds it and the file is written again at the next try).
    void hold(Held held);
    bool isEmpty() const { return m_held.isEmpty(); }
    // Keeps what is held in the file only (an end that runs no more event loop
    // and shows no box: the next start writes them and says what it must).
    bool keepInFile(QString *error = nullptr);
    const QList<Held> &held() const { return m_held; }
    // The tokens of the held ids: their trace rows stay until the ids are written.
    QSet<QString> tokens() const;

    // Writes each held id it can, each with its caller's writes in one transaction,
    // or records it as lost; the file follows. `error`: the last failure, when
    // some id is still held for it.
    Outcome writeHeld(QSqlDatabase db, QString *error = nullptr);

    // What was said of a damaged file at the start, once: the text, then empty.
    QString takeDamage() { return std::exchange(m_damage, QString()); }

    // What a program says of a held id it has now written, and of one whose send
    // is no longer in the data file.
    static QString writtenText(const Held &held);
    static QString subjectText(const Held &held);
    static QString lostText(const Held &held);
    // Said at Textoria's start for an id kept as held-lost (of either program):
    // its kind and moment, and whose journal kept it.
    static QString lostRowText(const QString &msgid, const QString &state, const QDateTime &moment);

private:
    // Keeps the held ids in the file (none: removes it).
    bool save(QString *error = nullptr);
    // Whether the send of `held` is in the data file (nullopt: cannot be read now).
    static std::optional<bool> ownRowFound(QSqlDatabase db, const Held &held, QString *error);
    static bool settle(QSqlDatabase db, const Held &held, QString *error);
    static bool recordLost(QSqlDatabase db, const Held &held, QString *error);

    QString m_path;
    QString m_file; // the identity of the data file in place, once read
    QList<Held> m_held;
    bool m_read = false;
    bool m_unsaved = false; // memory holds what the file could not take
    QString m_damage;
    SubjectWriter m_subjectWriter;
};
