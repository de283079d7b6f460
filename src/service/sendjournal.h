#pragma once

#include "core/db/datafileidentity.h"
#include "core/db/pellorastatus.h"
#include "core/db/sentjournalfile.h"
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
#include <memory>
#include <optional>

// What Pellora sent, kept outside data.mdb, beside it in the data folder
// (pellora-sent-journal.db, SentJournalFile): each send by its subjects (an
// agenda entry and its moment, a contact's greeting of a day, the reply to one
// stored message), its log row and, once the reply came, its package id. A
// backup of data.mdb taken before a send and restored after it knows nothing of
// it; this file does. At each start (restoreInto) a send it names that the data
// file does not hold is made good there: its subjects present in the file are
// marked done (the entry sent, the contact greeted that day, the message
// answered), and the log gains its GidenMesaj row with the package id, so
// nothing it names goes twice and the report page shows it. What the file does
// not hold is found as a set: the journal is attached to data.mdb and its sends
// whose mark no GidenMesaj row carries are the ones looked at; nothing is read
// whole into memory, at the start or later.
//
// A send is written here after its trace (SendTrace) and before its request
// leaves (begin: one transaction, synced), and settled on its reply (settle): a
// refused one goes, a taken or unknown one stays. No clock decides what it
// keeps (a clock once ahead would make today's sends look old): it is bounded
// by what it remembers alone, `capacity` subjects (a reply, a contact's
// greeting, a reminder each), the oldest send going first whatever it was
// about. The moment of the newest send it dropped is kept (forgottenUntil): a
// data file older than that may send again what the journal no longer names,
// and Textoria says so before such a restore. A send's row in GidenMesaj is
// found by the send's own mark (its token, in the row's sendid), never by its
// moment or text.
//
// The journal of earlier versions (pellora-sent-journal.jsonl, one send a line)
// is taken in once at the first read and then moved aside under a name that
// says so. A file that cannot be read now (no permission, a disk error) is no
// empty journal: it is left as it is, and nothing is sent until it reads.
// Something that is no journal of ours in its place (a folder, a pipe, another
// file, a damaged one) is moved aside and said once; what could be read of a
// damaged one is kept, and what was lost with it counts as forgotten.
class SendJournal
{
public:
    // Subjects remembered: an office of a million contacts answering 20,000
    // messages a day, with some 5,400 greetings a day and its reminders, is
    // remembered for more than the last 30 days (about 800,000).
    static constexpr qsizetype Capacity = 1200000;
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
    // (InboundKnown::messageName; empty in a send of an earlier version): a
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
        // in a send of an earlier version. begin() fills it in.
        QString file;
    };

    // What restoreInto made good.
    struct Restored
    {
        int sends = 0;    // sends that gained a record
        int subjects = 0; // subjects marked done
        int reminders = 0; // of them: agenda entries marked sent
        int greetings = 0; // contacts marked greeted on their day
        int replies = 0;   // messages marked answered
        int rows = 0;     // GidenMesaj rows written
        int otherFile = 0; // of them, sends made from another data file than the one in place
        DataFileIdentity::Id file; // the one in place
        // Sends of an earlier version's lines whose row cannot be told apart from
        // another's: no row got their number; said once as "may have gone".
        QList<Entry> unkeyed;
        bool stopped = false; // a stop came before every send was made good: the rest at the next start
        qsizetype left = 0;   // when stopped: the sends still to be looked at
    };

    static QString fileIn(const QString &dataFolder);
    // The one-line-a-send journal of earlier versions, taken in at the first read.
    static QString earlierFileIn(const QString &dataFolder);
    // The moment of the newest send the bound dropped (read-only, cheap): a data
    // file whose newest send is older may send again what the journal forgot.
    static std::optional<QDateTime> forgottenUntil(const QString &dataFolder);
    // The identity of the data file (DataFileIdentity) the newest send names.
    static std::optional<QString> lastFileNamed(const QString &dataFolder);
    // The check of a reply's subject: the stored message's text.
    static QString messageCheck(const QString &text);

    explicit SendJournal(QString path, qsizetype capacity = Capacity);
    ~SendJournal();
    SendJournal(const SendJournal &) = delete;
    SendJournal &operator=(const SendJournal &) = delete;

    // The identity of the data file in place (restoreInto reads it): the sends
    // begun from now on name it.
    const QString &file() const { return m_file; }

    // Opens the file once (a missing file is an empty journal) and takes in an
    // earlier version's journal. Something that is no journal of ours is moved
    // aside and said once (takeDamage). A file that cannot be read now (no
    // permission, a disk error) is no empty journal: it is left as it is,
    // restoreInto, begin and settle refuse with unreadableText(), and the next
    // call reads it again.
    void readFile();
    bool unreadable() const { return !m_unreadable.isEmpty(); }
    // Why the journal cannot be read and what Pellora does meanwhile, naming the
    // file; empty once it was read.
    QString unreadableText() const;
    // The same as a hold said where the user looks (PelloraHold); null once it was read.
    PelloraHold::Hold holdOf() const;
    // What reading it found and said once: damage, a file moved aside, an
    // earlier version's journal taken in.
    QString takeDamage();
    // Every send it keeps, oldest first (read from the file: for tests and tools).
    QList<Entry> entries();
    // The moment of the newest send its bound dropped.
    std::optional<QDateTime> forgotten();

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
    bool failUnreadable(QString *error) const;
    // The store opened for writing, made when missing.
    bool ensureStore(QString *error);
    bool openStore(QString *error);
    void closeStore();
    // What is in its place, no journal of ours: moved aside, said once.
    void setAside(const QString &why);
    void takeInEarlier();
    bool insert(const Entry &e, QString *error);
    // Drops the oldest sends while it remembers more than its capacity, keeping
    // the newest; what it dropped is kept as forgotten.
    bool prune(QString *error);
    // Removes the sends whose id is `which` `id` ("<=" the oldest up to it, "="
    // that one) with their subjects, and the texts no send kept names any more.
    bool removeSends(const char *which, qint64 id, QString *error);
    bool noteForgotten(const QDateTime &moment, const QString &token, QString *error);
    std::optional<qint64> textId(const QString &text, QString *error);
    std::optional<QList<Entry>> load(const QString &where, const QVariantList &binds, QString *error,
                                     int *skipped = nullptr);
    std::optional<Entry> entryOf(const QString &token, QString *error);
    bool setState(const QString &token, const QString &state, const QString &msgid, QString *error);
    // Marks the subjects of `e` done where `db` holds them; how many it found and
    // marked (by kind in `kinds`, when given).
    static std::optional<int> markSubjects(QSqlDatabase db, const Entry &e, int *found, QString *error,
                                           Restored *kinds = nullptr);
    // How many of the journal's replies answered the message `name`.
    std::optional<qint64> answeredCount(const QString &name, QString *error);
    // The messages `e` answered are known in `db` at least as often as the journal answered them.
    bool knowAnswered(QSqlDatabase db, const Entry &e, QString *error);
    // What became of a send's GidenMesaj row.
    enum class Row { Present, Written, Unkeyed };
    // An earlier version's send is known by its moment, kind and text alone: how
    // many of the journal's such sends share those of `e` (0 for a send of this version).
    std::optional<int> earlierSame(const Entry &e, QString *error);
    static std::optional<Row> writeLogRow(QSqlDatabase db, const Entry &e, int earlierSame, QString *error);

    QString m_path;
    qsizetype m_capacity;
    QString m_file;
    std::unique_ptr<SentJournalFile::Connection> m_store;
    bool m_read = false;
    qint64 m_subjects = 0; // subjects the store holds
    QHash<QString, qint64> m_texts; // text -> id, of the texts written lately
    std::optional<QDateTime> m_pendingForgotten; // what a file set aside held, till a journal is made again
    QString m_damage;
    QString m_unreadable; // why the last read failed; the journal is then left as it is
};
