#pragma once

#include "core/db/datafileidentity.h"
#include "core/db/pellorastatus.h"
#include "core/net/sendoutcome.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// What Pellora sent, kept outside data.mdb, beside it in the data folder
// (pellora-sent-journal.jsonl): each send by its subjects (an agenda entry and
// its moment, a contact's greeting of a day, the reply to one stored message),
// its log row and, once the reply came, its package id. A backup of data.mdb
// taken before a send and restored after it knows nothing of it; this file does.
// At each start (restoreInto) a send it names that the data file does not hold
// is made good there: its subjects present in the file are marked done (the
// entry sent, the contact greeted that day, the message answered), and the log
// gains its GidenMesaj row with the package id, so nothing it names goes twice
// and the report page shows it.
//
// A send is written here after its trace (SendTrace) and before its request
// leaves (begin), and settled on its reply (settle): a refused one goes, a taken
// or unknown one stays. No clock decides what it keeps (a clock once ahead
// would make today's sends look old): it is bounded by size alone, never more
// than MaxEntries nor KeepBytes, the oldest going first (greetings and replies
// before reminders, which a restored older file can make due again on a later
// day). A send's row in GidenMesaj is found by the send's own mark (its token,
// in the row's sendid), never by its moment or text. Each begin and settle adds one line
// to it, synced before the request leaves (AtomicFile::append), so a send costs
// the same whatever the journal holds; it is read once at the start, where the
// lines are replayed in order, and written anew whole (AtomicFile::write) at the
// start and whenever its settled and outdated lines reach half of its sends.
class SendJournal
{
public:
    static constexpr qsizetype MaxEntries = 20000;
    // A larger file is no journal of ours. Written anew, it holds no more than
    // KeepBytes (a year of a thousand reminders a day takes some 40 MB), and an
    // append that would take it past MaxFileBytes writes it anew instead.
    static constexpr qint64 MaxFileBytes = 64 << 20;
    static constexpr qint64 KeepBytes = 48 << 20;
    // Lines beyond its sends that the file may hold before it is written anew
    // (besides half as many as it has sends).
    static constexpr qsizetype CompactSlack = 256;
    // Sends made good in one transaction, and about how long one may take.
    static constexpr int MakeGoodBatch = 500;
    static constexpr int MakeGoodMillis = 200;
    // A making good that takes longer than this is said while it goes on.
    static constexpr int LongWaitMillis = 3000;

    // Kinds of subjects.
    static inline const QString Agenda = QStringLiteral("agenda");
    static inline const QString Greeting = QStringLiteral("greeting");
    static inline const QString Reply = QStringLiteral("reply");

    // One thing a send was about. agenda: ref the Ajanda id, check its msgdate,
    // number its gsmno. greeting: ref the pass and contact id (as PelloraJournal
    // keeps it), day, number the contact's GsmNo. reply: ref the int_msgbox id,
    // number the sender as stored, check a hash of the message, text the reply
    // as int_return keeps it, message what the message is to the service
    // (InboundKnown::messageName; empty in a line of an earlier version): a
    // restored file that lacks the message knows it from then on, so no read list
    // brings it in again to be answered twice.
    struct Subject
    {
        QString kind;
        QString ref;
        QString day;
        QString number;
        QString check;
        QString text;
        QString message = {};
    };

    struct Entry
    {
        QString token;          // the send's own mark (SendToken, GidenMesaj.sendid)
        QString state;          // sending, sent, unknown
        QString msgid;          // the package id; empty until taken
        QString what;           // the trace's kind of send, for what is said
        QString msgtype;        // the GidenMesaj row
        QString msgbody;
        QDateTime moment;
        QList<Subject> subjects;
        // The identity of the data file it was sent from (DataFileIdentity); empty
        // in a line of an earlier version. begin() fills it in.
        QString file;
    };

    // What restoreInto made good.
    struct Restored
    {
        int sends = 0;    // sends that gained a record
        int subjects = 0; // subjects marked done
        int rows = 0;     // GidenMesaj rows written
        int otherFile = 0; // of them, sends made from another data file than the one in place
        DataFileIdentity::Id file; // the one in place
        // Sends of an earlier version's lines whose row cannot be told apart from
        // another's: no row got their number; said once as "may have gone".
        QList<Entry> unkeyed;
        bool stopped = false; // a stop came before every send was made good: the rest at the next start
    };

    static QString fileIn(const QString &dataFolder);
    // The identity of the data file the newest send named (DataFileIdentity), read
    // from the file in `dataFolder` only; nullopt when none names one or it cannot be read.
    static std::optional<QString> lastFileNamed(const QString &dataFolder);
    // The check of a reply's subject: the stored message's text.
    static QString messageCheck(const QString &text);

    explicit SendJournal(QString path);

    // The identity of the data file in place (restoreInto reads it): the sends
    // begun from now on name it.
    const QString &file() const { return m_file; }

    // Reads the file once (a missing file is an empty journal). A damaged line is
    // skipped, said once (takeDamage), and the file rewritten without it; what is
    // no file of ours (a folder, a pipe, a file over MaxFileBytes) is moved aside.
    // A file that cannot be read now (no permission, a disk error) is no empty
    // journal: it is left as it is, restoreInto, begin and settle refuse with
    // unreadableText(), and the next call reads it again.
    void readFile();
    bool unreadable() const { return !m_unreadable.isEmpty(); }
    // Why the journal cannot be read and what Pellora does meanwhile, naming the
    // file; empty once it was read.
    QString unreadableText() const;
    // The same as a hold said where the user looks (PelloraHold); null once it was read.
    PelloraHold::Hold holdOf() const;
    QString takeDamage();
    const QList<Entry> &entries() const { return m_entries; }

    // Keeps the send before its request leaves; false with the reason when the
    // file cannot take it (the send may still go: its data.mdb record holds).
    bool begin(const Entry &entry, QString *error = nullptr);
    // Its reply: refused removes it, taken keeps its id, unknown marks it so.
    bool settle(const QString &token, SendOutcome outcome, const QString &msgid, QString *error = nullptr);

    // Makes good in `db` every send whose trace is not there (a restore took it or
    // it was settled) and whose token is not in `skip` (a held id, made good by
    // writeHeld). nullopt with the reason when the file cannot be read or written.
    // `onLongWait` is called once when it has taken `longWaitMillis`, with how many
    // of the journal's sends are still to be looked at, so the wait can be said.
    // `stop` is asked before each send: what the open batch made good is committed.
    std::optional<Restored> restoreInto(QSqlDatabase db, const QSet<QString> &skip = {}, QString *error = nullptr,
                                        const std::function<void(qsizetype)> &onLongWait = {},
                                        int longWaitMillis = LongWaitMillis, const std::function<bool()> &stop = {});
    // For a held id whose trace a restore took: when the send of `token` has a
    // subject in `db`, marks its subjects done and writes its GidenMesaj row with
    // `msgid` (true); false when it names none there (the id stays held-lost).
    std::optional<bool> writeHeldSubjects(QSqlDatabase db, const QString &token, const QString &msgid,
                                          QString *error = nullptr);

private:
    // The file written anew: its sends, one a line.
    bool save(QString *error);
    bool failUnreadable(QString *error) const;
    // One line added (or the file written anew when due).
    bool add(const QJsonObject &line, QString *error);
    // A send's reply: its state and id, or gone when refused; and its line.
    void apply(const QString &token, const QString &state, const QString &msgid);
    bool settleLine(const QString &token, const QString &state, const QString &msgid, QString *error);
    void prune();
    Entry *find(const QString &token);
    // Marks the subjects of `e` done where `db` holds them; how many it found and marked.
    static std::optional<int> markSubjects(QSqlDatabase db, const Entry &e, int *found, QString *error);
    // How many of the journal's replies answered each message (by its name).
    QHash<QString, qint64> answeredMessages() const;
    // The messages `e` answered are known in `db` at least as often as the journal answered them.
    static bool knowAnswered(QSqlDatabase db, const Entry &e, const QHash<QString, qint64> &answered, QString *error);
    // What became of a send's GidenMesaj row.
    enum class Row { Present, Written, Unkeyed };
    // An earlier version's line is known by its moment, kind and text alone: how
    // many of the journal's such lines name each of them.
    QHash<QString, int> earlierKeys() const;
    static std::optional<Row> writeLogRow(QSqlDatabase db, const Entry &e, const QHash<QString, int> &earlierKeys,
                                          QString *error);

    QString m_path;
    QString m_file;
    QList<Entry> m_entries;
    bool m_read = false;
    qsizetype m_lines = 0; // lines in the file
    qint64 m_bytes = 0;    // bytes in the file
    bool m_whole = true;   // the file ends with a whole line: another may be added
    QString m_damage;
    QString m_unreadable; // why the last read failed; the journal is then left as it is
};
