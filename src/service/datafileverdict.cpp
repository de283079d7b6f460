/*
 * Gathers what the records kept beside the data file say about the file that `db` holds open.
 * ask() checks that an identity was given and that the service journal exists. It then reads the
 * inbound spool, both held-id files and the send journal, and each of these adds words through
 * add() or names itself in m_unreadable. add() drops Same words and any word whose record and key
 * the journal already holds under TakenKind. says() folds the words into the strongest one. take()
 * writes them into the file in one transaction: journal-made words clear their own journal rows
 * instead of adding TakenKind rows.
 */
#include "service/datafileverdict.h"

#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/platform/chosenfile.h"
#include "service/inboundspool.h"
#include "service/sendjournal.h"
#include "service/servicefiles.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVerdict, "pellora.datafile.verdict")

namespace {
// These record names lead each word's journal key (record, newline, key), so one key said by two
// records stays two separate words.
const QString Spool = QStringLiteral("spool");
const QString Held = QStringLiteral("held");
const QString Journal = QStringLiteral("journal");
// What the journal's making good left in the file (its own kinds, taken its own way).
const QString JournalOlder = QStringLiteral("journal-older");
// take() tells these two apart by name: it clears their journal rows rather than recording them as
// taken.
const QString JournalOther = QStringLiteral("journal-other");
} // namespace

DataFileVerdict DataFileVerdict::ask(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file)
{
    DataFileVerdict out;
    // A null identity gets an empty verdict, with no words and nothing unreadable, so says() gives
    // Same.
    if (file.isNull())
        return out;
    QString error;
    // Without the journal, add() could not check which words were taken, so no record is asked at
    // all.
    if (!ServiceJournal(db).ensure(&error)) {
        out.m_unreadable << QStringLiteral("data.mdb: ") + error;
        return out;
    }
    // The asks fill m_words and m_unreadable in this order, and the held ids of both tables are
    // read, each from its own file.
    out.askSpool(db, dataFolder, file);
    out.askHeld(db, HeldPackageIds::fileIn(dataFolder, SendTrace::ServiceTable), file);
    out.askHeld(db, HeldPackageIds::fileIn(dataFolder, SendTrace::TextoriaTable), file);
    out.askJournal(db, dataFolder, file);
    // Unreadable records are logged here after all four asks, so one record that fails does not
    // keep the others from being asked.
    for (const QString &why : std::as_const(out.m_unreadable))
        qCWarning(lcVerdict) << "a record beside the data file cannot be read:" << why;
    return out;
}

DataFileVerdict::Says DataFileVerdict::says() const
{
    // Starting at Same makes an empty list give Same; words Older then Other give Other, since
    // strongest() keeps the higher enum value.
    Says out = Says::Same;
    for (const Word &w : m_words)
        out = strongest(out, w.says);
    return out;
}

void DataFileVerdict::add(QSqlDatabase db, const QString &record, Says says, const QString &key)
{
    if (says == Says::Same)
        return;
    // A word this file has taken already is not said to it again.
    QString error;
    // The looked-up key is record, newline, key: the same form take() writes for a taken word.
    const auto taken = ServiceJournal(db).has(TakenKind, record + QLatin1Char('\n') + key, &error);
    // A failed lookup drops the word and names data.mdb instead of saying the word unchecked.
    if (!taken) {
        m_unreadable << QStringLiteral("data.mdb: ") + error;
        return;
    }
    if (!*taken)
        m_words.append({record, says, key});
}

void DataFileVerdict::askSpool(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file)
{
    const InboundSpool spool(ServiceFiles{dataFolder}.inboundSpool());
    QList<InboundSpool::Entry> entries;
    QString why;
    DataFileIdentity::Id named;
    if (!spool.read(&entries, &why, nullptr, &named)) {
        m_unreadable << why;
        return;
    }
    // The key is the identity and counter that the spool names.
    const QString key = named.ident + QLatin1Char('\n') + QString::number(named.counter);
    // Any other result of belongs() adds no word.
    switch (InboundSpool::belongs(file, named)) {
    case InboundSpool::Belongs::Older:
        add(db, Spool, Says::Older, key);
        break;
    case InboundSpool::Belongs::Other:
        add(db, Spool, Says::Other, key);
        break;
    default:
        break;
    }
}

void DataFileVerdict::askHeld(QSqlDatabase db, const QString &path, const DataFileIdentity::Id &file)
{
    QString why;
    const auto held = HeldPackageIds::peek(path, &why);
    if (!held) {
        m_unreadable << why;
        return;
    }
    for (const HeldPackageIds::Held &h : *held) {
        if (h.file.isEmpty())
            continue; // an earlier version's: it names no file
        // A held id written for another file says Other, keyed by that file's identity, so each
        // other file is said once.
        if (h.file != file.ident) {
            add(db, Held, Says::Other, h.file);
            continue;
        }
        QString error;
        const auto gone = heldSendGone(db, h, &error);
        // For this file's own ids: a failed read names data.mdb, a gone send says Older keyed by
        // its token, and a send still found says nothing.
        if (!gone)
            m_unreadable << QStringLiteral("data.mdb: ") + error;
        else if (*gone)
            add(db, Held, Says::Older, h.token);
    }
}

std::optional<bool> DataFileVerdict::heldSendGone(QSqlDatabase db, const HeldPackageIds::Held &held, QString *error)
{
    // Without a token or a log id nothing can be told, so the answer is false rather than a guess.
    if (held.token.isEmpty() || held.logId == 0)
        return false;
    // Its trace stays until its id is written, and then its log row bears its
    // token: a file that holds neither is from before the send.
    const auto present =
        Sql::scalar(db,
                    QStringLiteral("SELECT EXISTS (SELECT 1 FROM SendToken WHERE tbl = ? AND token = ?) OR EXISTS "
                                   "(SELECT 1 FROM GidenMesaj WHERE sendid = ?)"),
                    {held.table, held.token, held.token}, error);
    if (!present)
        return std::nullopt;
    // The query gives 1 when either the trace or a log row still bears the token; 0 means the send
    // is gone.
    return present->toInt() == 0;
}

void DataFileVerdict::askJournal(QSqlDatabase db, const QString &dataFolder, const DataFileIdentity::Id &file)
{
    // Only whether it can be read is looked at here (its first byte): a journal
    // that cannot be read holds Pellora's start, and says so itself.
    const ChosenFile::Kept probe = ChosenFile::readKept(SendJournal::fileIn(dataFolder), 1);
    // Only NotAFile and Unreadable name the journal; any other outcome goes on to read the file
    // that its newest send named.
    if (probe.outcome == ChosenFile::Kept::Outcome::NotAFile || probe.outcome == ChosenFile::Kept::Outcome::Unreadable)
        m_unreadable << probe.why;
    else if (const auto named = SendJournal::lastFileNamed(dataFolder); named && !named->isEmpty() && *named != file.ident)
        add(db, Journal, Says::Other, *named);
    // What its making good found at the start, kept in the file for this side.
    QString error;
    const auto older = ServiceJournal(db).has(ServiceJournal::FileOlderThanSends, QString(), &error);
    const auto other = Sql::scalar(db,
                                   QStringLiteral("SELECT EXISTS (SELECT 1 FROM PelloraJournal WHERE kind = ? "
                                                  "AND state = '')"),
                                   {ServiceJournal::FileOtherThanSends}, &error);
    // Both queries share `error`, and a failure of either names data.mdb and drops both words.
    if (!older || !other) {
        m_unreadable << QStringLiteral("data.mdb: ") + error;
        return;
    }
    // These words skip add() and its TakenKind check, because take() clears their journal rows
    // instead of recording them.
    if (*older)
        m_words.append({JournalOlder, Says::Older, QString()});
    if (other->toInt() == 1)
        m_words.append({JournalOther, Says::Other, QString()});
}

bool DataFileVerdict::take(QSqlDatabase db, QString *error) const
{
    // No words means there is nothing to write, so no transaction is opened.
    if (m_words.isEmpty())
        return true;
    ServiceJournal journal(db);
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    // Every row written by this take gets one timestamp.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Word &w : m_words) {
        // JournalOlder removes the FileOlderThanSends rows and JournalOther marks the open
        // FileOtherThanSends rows 'taken', so askJournal no longer finds either; every other word
        // adds a TakenKind row keyed record, newline, key, which add() looks up later.
        const bool done =
            w.record == JournalOlder ? journal.removeKind(ServiceJournal::FileOlderThanSends, error)
            : w.record == JournalOther
                ? Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = 'taken' WHERE kind = ? AND state = ''"),
                            {ServiceJournal::FileOtherThanSends}, error)
                : journal.add(TakenKind, w.record + QLatin1Char('\n') + w.key, now.date(), QString(), now, error);
        // The first failing step returns before commit().
        if (!done)
            return false;
    }
    return tx.commit(error);
}
