#include "import/oldversionimport.h"

#include "core/text/contactdate.h"
#include "core/db/dberror.h"
#include "import/importruns.h"

#include "core/appstate.h"
#include "core/platform/offthread.h"
#include "core/db/sqlutil.h"
#include "import/contactimport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

Q_LOGGING_CATEGORY(lcOldVersion, "textoria.import.oldversion")

namespace {

constexpr int kMaxRowsPerTransaction = 2000;
constexpr int kMaxMsPerTransaction = 200;

// Null values (and missing positions) become the empty text: the columns take no Null.
QString textAt(const QVariantList &row, int position)
{
    const QString text = row.value(position).toString();
    return text.isNull() ? QStringLiteral("") : text;
}

QString keyAt(const QVariantList &row, int position)
{
    return textAt(row, position).trimmed();
}

// Commits every few rows or milliseconds, so that Pellora writing the same file
// waits a moment at most, and lets the caller's event loop run in between.
class Batch
{
public:
    // `beforeCommit` runs inside each transaction just before it commits (ImportRunRecord).
    Batch(QSqlDatabase db, std::function<void()> yield, std::function<bool(QString *)> beforeCommit = {})
        : m_db(std::move(db)), m_yield(std::move(yield)), m_beforeCommit(std::move(beforeCommit))
    {
    }
    ~Batch()
    {
        if (m_open)
            m_db.rollback();
    }

    bool step(QString *error)
    {
        if (m_open && (m_rows >= kMaxRowsPerTransaction || m_since.elapsed() >= kMaxMsPerTransaction)) {
            if (!commit(error))
                return false;
            if (m_yield)
                m_yield();
        }
        if (!m_open) {
            if (!m_db.transaction()) {
                *error = DbError::text(m_db.lastError());
                return false;
            }
            m_open = true;
            m_rows = 0;
            m_since.start();
        }
        ++m_rows;
        return true;
    }

    bool commit(QString *error)
    {
        if (!m_open)
            return true;
        m_open = false;
        if (m_beforeCommit && !m_beforeCommit(error)) {
            m_db.rollback();
            return false;
        }
        if (!m_db.commit()) {
            *error = DbError::text(m_db.lastError());
            m_db.rollback();
            return false;
        }
        return true;
    }

private:
    QSqlDatabase m_db;
    std::function<void()> m_yield;
    std::function<bool(QString *)> m_beforeCommit;
    bool m_open = false;
    int m_rows = 0;
    QElapsedTimer m_since;
};

bool prepare(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.prepare(sql))
        return true;
    *error = DbError::text(q);
    return false;
}

// The id of the first row the prepared lookup finds, 0 when none; -1 on failure.
qint64 firstId(QSqlQuery &q, const QVariant &value, QString *error)
{
    q.bindValue(0, value);
    if (!q.exec()) {
        *error = DbError::text(q);
        return -1;
    }
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return id;
}

} // namespace

QString OldVersionImport::openingText() { return QStringLiteral("Veri Dosyası Açılıyor...Lütfen Bekleyiniz."); }
QString OldVersionImport::contactsText()
{
    return QStringLiteral("Kayıtlar Telefon Defterine Aktarılıyor...Lütfen Bekleyiniz.");
}
QString OldVersionImport::groupsText() { return QStringLiteral("Grup Tanımlamaları Hazırlanıyor...Lütfen Bekleyiniz."); }
QString OldVersionImport::membershipsText() { return QStringLiteral("Grup Tanımlamaları Ekleniyor...Lütfen Bekleyiniz."); }

namespace {
QString groupsAddedLine(int groups)
{
    return QStringLiteral("\r\nEklenen grup sayısı : %1").arg(groups);
}
} // namespace

QString OldVersionImport::messageFor(Outcome outcome, const Counts &counts)
{
    switch (outcome) {
    case Outcome::NoFile:
        return QStringLiteral("Önce Dosyayı Seçiniz");
    case Outcome::NoRecords:
        return QStringLiteral("Eski Verisyon Textoria Dosyasında Kayıt Bulunamadı");
    case Outcome::NotOldFile:
    case Outcome::WriteFailed:
        return QStringLiteral("Bu Dosya Eski Versiyon Bir Textoria Dosyası Değil");
    case Outcome::Stopped:
        // A stop among the groups or the memberships comes after the contacts:
        // the groups it left in are said too.
        return ContactImporter::stoppedText(counts.added)
               + (counts.groupsAdded > 0 ? groupsAddedLine(counts.groupsAdded) : QString());
    case Outcome::ReadCut:
        return ImportRuns::endedEarlyText({{QStringLiteral("TelDef"), counts.added}, {QStringLiteral("Grup"), counts.groupsAdded}},
                                          QStringLiteral("Eski veri dosyasının %1 tablosu %2. kayıttan itibaren okunamadı.")
                                              .arg(counts.cutTable)
                                              .arg(counts.cutRow),
                                          counts.cutReason);
    case Outcome::Completed:
        break;
    }
    return QStringLiteral("Veri Aktarımı Tamamlandı")
           + QStringLiteral("\r\nEklenen kayıt sayısı : %1").arg(counts.added)
           + QStringLiteral("\r\nTelefon defterinde zaten bulunan kayıt sayısı : %1").arg(counts.found)
           + QStringLiteral("\r\nGeçerli cep telefonu numarası olmadığı için atlanan kayıt sayısı : %1")
                 .arg(counts.skipped)
           + groupsAddedLine(counts.groupsAdded)
           + (counts.notDates > 0
                  ? QStringLiteral("\r\n") + NotDateLine(counts.notDates, counts.notDateRows, counts.notDateRowCount)
                  : QString());
}

namespace {

// Old ids (of contacts and of groups) and the current ids they were given, kept
// in a temporary table of the connection: a phone book of millions of rows
// costs disk, not memory. The first old row of an id counts.
class IdMap
{
public:
    explicit IdMap(QSqlDatabase db) : m_db(std::move(db)), m_insert(m_db), m_find(m_db) {}
    ~IdMap()
    {
        m_insert.finish();
        m_find.finish();
        if (m_made)
            Sql::exec(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.OldIds"));
    }

    bool make(QString *error)
    {
        m_made = Sql::exec(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.OldIds"), {}, error)
                 && Sql::exec(m_db,
                              QStringLiteral("CREATE TEMP TABLE OldIds (kind INTEGER NOT NULL, old TEXT NOT NULL, "
                                             "id INTEGER NOT NULL, PRIMARY KEY (kind, old)) WITHOUT ROWID"),
                              {}, error);
        return m_made && prepare(m_insert, QStringLiteral("INSERT OR IGNORE INTO temp.OldIds VALUES (?, ?, ?)"), error)
               && prepare(m_find, QStringLiteral("SELECT id FROM temp.OldIds WHERE kind = ? AND old = ?"), error);
    }
    // Keeps the first id given for `old`; counts the ids kept of each kind.
    bool add(int kind, const QString &old, qint64 id, QString *error)
    {
        if (old.isEmpty())
            return true;
        m_insert.bindValue(0, kind);
        m_insert.bindValue(1, old);
        m_insert.bindValue(2, id);
        if (!m_insert.exec()) {
            *error = DbError::text(m_insert);
            return false;
        }
        m_count[kind] += m_insert.numRowsAffected() > 0 ? 1 : 0;
        return true;
    }
    // The current id of `old`, 0 when it has none; -1 on a failure.
    qint64 find(int kind, const QString &old, QString *error)
    {
        m_find.bindValue(0, kind);
        m_find.bindValue(1, old);
        if (!m_find.exec()) {
            *error = DbError::text(m_find);
            return -1;
        }
        const qint64 id = m_find.next() ? m_find.value(0).toLongLong() : 0;
        m_find.finish();
        return id;
    }
    qint64 count(int kind) const { return m_count[kind]; }

    static constexpr int contact = 0;
    static constexpr int group = 1;

private:
    QSqlDatabase m_db;
    QSqlQuery m_insert, m_find;
    bool m_made = false;
    qint64 m_count[2] = {0, 0};
};

enum Table { TelDefTable, GrupTable, KisiGrupTable };

} // namespace

OldVersionImport::Outcome OldVersionImport::run(const QString &path, const Hooks &hooks)
{
    m_counts = {};
    m_detail.clear();
    if (path.trimmed().isEmpty())
        return Outcome::NoFile;

    if (hooks.phase)
        hooks.phase(openingText());
    if (hooks.yield)
        hooks.yield();
    // A stop is heard between rows and while the helper reads; once heard it
    // holds, so that a reading that then ends for it is told as stopped.
    bool stopHeard = false;
    const auto stopAsked = [&] { return stopHeard = stopHeard || (hooks.stopped && hooks.stopped()); };
    OldMdbReader::Options reading = m_reading;
    if (!reading.yield)
        reading.yield = hooks.yield;
    if (!reading.stopped && hooks.stopped)
        reading.stopped = stopAsked;
    OldMdbReader reader(reading);

    // A first look, before anything is written: the two tables and their
    // widths, and the contacts counted (the rows are not kept).
    QList<qsizetype> widths{-1, -1};
    int total = 0;
    OldMdbReader::Sink look;
    look.table = [&](int table, const QStringList &columns) {
        widths[table] = columns.size();
        return table == TelDefTable; // Grup's rows are not needed now
    };
    look.row = [&](int, const QVariantList &) {
        ++total;
        return !stopAsked();
    };
    const bool looked = reader.stream(path, {QStringLiteral("TelDef"), QStringLiteral("Grup")}, look);
    if (stopHeard) // nothing written yet
        return Outcome::Stopped;
    if (!looked) {
        m_detail = reader.error();
        qCWarning(lcOldVersion) << "old-version file not read:" << m_detail;
        return Outcome::NotOldFile;
    }
    if (widths.at(TelDefTable) < 11 || widths.at(GrupTable) < 2) {
        m_detail = QStringLiteral("TelDef or Grup missing or too narrow");
        return Outcome::NotOldFile;
    }
    if (total == 0)
        return Outcome::NoRecords;

    if (hooks.progress) {
        hooks.progress->ProgressTotal = total;
        hooks.progress->ProgressDone = 0;
    }
    if (hooks.contactsStarted)
        hooks.contactsStarted(total);
    if (hooks.phase)
        hooks.phase(contactsText());

    QString error;
    QString failedStep;
    auto failed = [&](const QString &what) {
        failedStep = what;
        return false;
    };
    QSqlQuery findContact(m_db), insertContact(m_db), findGroup(m_db), insertGroup(m_db), insertMember(m_db);
    IdMap ids(m_db);
    if (!prepare(findContact, QStringLiteral("SELECT id FROM TelDef WHERE GsmNo = ? ORDER BY id LIMIT 1"), &error)
        || !prepare(insertContact,
                    QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil,"
                                   "cf01,cf02,cf03,cf04,cf05,cf06,cf07,cf08,cf09,cf10,resim,RejectedNumber) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?,'','','','','','','','','','','','')"),
                    &error)
        || !prepare(findGroup,
                    QStringLiteral("SELECT id FROM Grup WHERE tr_fold(Grup) = tr_fold(?) ORDER BY id LIMIT 1"), &error)
        || !prepare(insertGroup, QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)"), &error)
        || !prepare(insertMember, QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"),
                    &error)
        || !ids.make(&error)) {
        m_detail = QStringLiteral("prepare: ") + error;
        qCWarning(lcOldVersion) << "old-version import stopped:" << m_detail;
        return Outcome::WriteFailed;
    }

    // The rows go in as the helper hands them on, table after table, in short
    // transactions; what a cut answer left unread is said, what came before stays.
    ImportRunRecord record(m_db, path);
    const auto note = record.rowsNote();
    std::optional<Batch> batch;
    batch.emplace(m_db, hooks.yield, [&](QString *e) { return !note || note(m_counts.added, e); });
    bool shapeChanged = false;
    bool memberships = false; // KisiGrup readable, and groups to join
    const auto contactsEnd = [&] {
        if (!hooks.progress && hooks.contactsFinished)
            hooks.contactsFinished();
        if (hooks.yield)
            hooks.yield();
        if (hooks.phase)
            hooks.phase(groupsText());
    };
    const auto groupsEnd = [&] {
        if (hooks.yield)
            hooks.yield();
        if (hooks.phase)
            hooks.phase(membershipsText());
    };
    // Closes the table before `table` begins: its rows are committed.
    const auto begin = [&](int table) {
        if (!batch->commit(&error))
            return failed(QStringLiteral("commit"));
        batch.emplace(m_db, hooks.yield);
        if (table == GrupTable)
            contactsEnd();
        else if (table == KisiGrupTable)
            groupsEnd();
        return true;
    };
    int contactRow = 0; // the old file's contact rows, as read
    OldMdbReader::Sink sink;
    sink.table = [&](int table, const QStringList &columns) {
        if (table != TelDefTable && !begin(table))
            return false;
        // The file changed since the first look: no row of it is taken.
        const qsizetype least[] = {11, 2, 0};
        if (columns.size() < least[table]) {
            shapeChanged = true;
            return false;
        }
        if (table == KisiGrupTable)
            memberships = columns.size() >= 3 && ids.count(IdMap::group) > 0;
        return true;
    };
    sink.missing = [&](int table) {
        if (table != KisiGrupTable) {
            shapeChanged = true;
            return false;
        }
        memberships = false;
        return begin(table);
    };
    sink.row = [&](int table, const QVariantList &row) {
        if (stopAsked())
            return false;
        if (table == TelDefTable) {
            ++contactRow;
            const QVariant numberValue = row.value(1);
            const QString number = numberValue.toString().right(10);
            if (!numberValue.isValid() || !isValidImportNumber(number)) {
                ++m_counts.skipped;
            } else {
                if (!batch->step(&error))
                    return failed(QStringLiteral("transaction"));
                qint64 id = firstId(findContact, number, &error);
                if (id < 0)
                    return failed(QStringLiteral("contact lookup"));
                if (id > 0) {
                    ++m_counts.found;
                } else {
                    insertContact.bindValue(0, number);
                    for (int position = 2; position <= 8; ++position)
                        insertContact.bindValue(position - 1, textAt(row, position));
                    int notDates = 0;
                    for (int position : {9, 10}) {
                        bool notDate = false;
                        insertContact.bindValue(position - 1, ContactDate::storedForm(textAt(row, position), &notDate));
                        notDates += notDate ? 1 : 0;
                    }
                    if (notDates > 0) {
                        m_counts.notDates += notDates;
                        if (++m_counts.notDateRowCount <= ImportTally::NamedRowsAtMost)
                            m_counts.notDateRows << QString::number(contactRow);
                    }
                    if (!insertContact.exec()) {
                        error = DbError::text(insertContact);
                        return failed(QStringLiteral("contact insert"));
                    }
                    id = insertContact.lastInsertId().toLongLong();
                    ++m_counts.added;
                }
                if (!ids.add(IdMap::contact, keyAt(row, 0), id, &error))
                    return failed(QStringLiteral("contact id"));
            }
            if (hooks.progress && ++hooks.progress->ProgressDone == hooks.progress->ProgressTotal
                && hooks.contactsFinished)
                hooks.contactsFinished();
            return true;
        }
        if (table == GrupTable) {
            const QString name = textAt(row, 1);
            // A group without a name cannot be chosen anywhere: its memberships stay behind.
            if (name.trimmed().isEmpty())
                return true;
            if (!batch->step(&error))
                return failed(QStringLiteral("transaction"));
            qint64 id = firstId(findGroup, name, &error);
            if (id < 0)
                return failed(QStringLiteral("group lookup"));
            if (id == 0) {
                insertGroup.bindValue(0, name);
                if (!insertGroup.exec()) {
                    error = DbError::text(insertGroup);
                    return failed(QStringLiteral("group insert"));
                }
                id = insertGroup.lastInsertId().toLongLong();
                ++m_counts.groupsAdded;
            }
            return ids.add(IdMap::group, keyAt(row, 0), id, &error) || failed(QStringLiteral("group id"));
        }
        if (!memberships)
            return true;
        const QString oldContact = keyAt(row, 1), oldGroup = keyAt(row, 2);
        if (oldContact.isEmpty() || oldGroup.isEmpty())
            return true;
        const qint64 contactId = ids.find(IdMap::contact, oldContact, &error);
        const qint64 groupId = contactId > 0 ? ids.find(IdMap::group, oldGroup, &error) : 0;
        if (contactId < 0 || groupId < 0)
            return failed(QStringLiteral("id lookup"));
        // A membership whose contact or group is missing on either side is skipped.
        if (contactId == 0 || groupId == 0)
            return true;
        if (!batch->step(&error))
            return failed(QStringLiteral("transaction"));
        insertMember.bindValue(0, contactId);
        insertMember.bindValue(1, groupId);
        if (!insertMember.exec()) {
            error = DbError::text(insertMember);
            return failed(QStringLiteral("membership insert"));
        }
        m_counts.memberships += insertMember.numRowsAffected() > 0 ? 1 : 0;
        return true;
    };
    const bool read = reader.stream(
        path, {QStringLiteral("TelDef"), QStringLiteral("Grup"), QStringLiteral("KisiGrup")}, sink);
    if (!failedStep.isEmpty()) {
        m_detail = failedStep + QStringLiteral(": ") + error;
        qCWarning(lcOldVersion) << "old-version import stopped:" << m_detail;
        return Outcome::WriteFailed;
    }
    // Whatever ended the reading, the rows taken so far are complete: they stay.
    if (!batch->commit(&error)) {
        m_detail = QStringLiteral("commit: ") + error;
        qCWarning(lcOldVersion) << "old-version import stopped:" << m_detail;
        return Outcome::WriteFailed;
    }
    // A stop heard once the helper had said all it had (it was ending) found
    // every row in: the import came to its end.
    if (stopHeard && !reader.complete()) {
        // Stopped by the program's end, no box is seen: the next start says what went in.
        if (OffThread::ending())
            record.leaveUnsettled();
        return Outcome::Stopped;
    }
    if (read && !shapeChanged)
        return Outcome::Completed;
    m_detail = read ? QStringLiteral("the file changed after it was looked at") : reader.error();
    qCWarning(lcOldVersion) << "old-version file not read to its end:" << m_detail;
    if (m_counts.added == 0 && m_counts.groupsAdded == 0 && m_counts.memberships == 0)
        return Outcome::NotOldFile;
    const char *names[] = {"TelDef", "Grup", "KisiGrup"};
    m_counts.cutTable = QString::fromLatin1(names[std::clamp(reader.tableReached(), 0, 2)]);
    m_counts.cutRow = reader.rowsReached() + 1;
    m_counts.cutReason = read ? QString() : reader.error();
    return Outcome::ReadCut;
}
