#include "import/oldversionimport.h"
#include "import/importruns.h"

#include "core/appstate.h"
#include "import/contactimport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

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
                *error = m_db.lastError().text();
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
            *error = m_db.lastError().text();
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
    *error = q.lastError().text();
    return false;
}

// The id of the first row the prepared lookup finds, 0 when none; -1 on failure.
qint64 firstId(QSqlQuery &q, const QVariant &value, QString *error)
{
    q.bindValue(0, value);
    if (!q.exec()) {
        *error = q.lastError().text();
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
    case Outcome::Completed:
        break;
    }
    return QStringLiteral("Veri Aktarımı Tamamlandı")
           + QStringLiteral("\r\nEklenen kayıt sayısı : %1").arg(counts.added)
           + QStringLiteral("\r\nTelefon defterinde zaten bulunan kayıt sayısı : %1").arg(counts.found)
           + QStringLiteral("\r\nGeçerli cep telefonu numarası olmadığı için atlanan kayıt sayısı : %1")
                 .arg(counts.skipped)
           + QStringLiteral("\r\nEklenen grup sayısı : %1").arg(counts.groupsAdded);
}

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
    // Everything is read and checked before the first write; the window stays
    // drawn while the helper reads.
    OldMdbReader::Options reading = m_reading;
    if (!reading.yield)
        reading.yield = hooks.yield;
    OldMdbReader reader(reading);
    const auto file = reader.read(path, {QStringLiteral("TelDef"), QStringLiteral("Grup"), QStringLiteral("KisiGrup")});
    if (!file) {
        m_detail = reader.error();
        qCWarning(lcOldVersion) << "old-version file not read:" << m_detail;
        return Outcome::NotOldFile;
    }
    const auto &telDef = file->tables.at(0);
    const auto &grup = file->tables.at(1);
    const auto &kisiGrup = file->tables.at(2);
    if (!telDef || telDef->columns.size() < 11 || !grup || grup->columns.size() < 2) {
        m_detail = QStringLiteral("TelDef or Grup missing or too narrow");
        return Outcome::NotOldFile;
    }
    if (telDef->rows.isEmpty())
        return Outcome::NoRecords;

    const int total = int(telDef->rows.size());
    if (hooks.progress) {
        hooks.progress->ProgressTotal = total;
        hooks.progress->ProgressDone = 0;
    }
    if (hooks.contactsStarted)
        hooks.contactsStarted(total);
    if (hooks.phase)
        hooks.phase(contactsText());

    QString error;
    auto failed = [&](const QString &what) {
        m_detail = what + QStringLiteral(": ") + error;
        qCWarning(lcOldVersion) << "old-version import stopped:" << m_detail;
        return Outcome::WriteFailed;
    };

    QSqlQuery findContact(m_db), insertContact(m_db), findGroup(m_db), insertGroup(m_db), insertMember(m_db);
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
                    &error))
        return failed(QStringLiteral("prepare"));

    // Old contact id -> current contact id; the first old row of an id counts.
    QHash<QString, qint64> contactIds;
    ImportRunRecord record(m_db, path);
    {
        const auto note = record.rowsNote();
        Batch batch(m_db, hooks.yield, [&](QString *e) { return !note || note(m_counts.added, e); });
        for (const QVariantList &row : telDef->rows) {
            const QVariant numberValue = row.value(1);
            const QString number = numberValue.toString().right(10);
            if (!numberValue.isValid() || !isValidImportNumber(number)) {
                ++m_counts.skipped;
            } else {
                if (!batch.step(&error))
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
                    insertContact.bindValue(8, importDateText(textAt(row, 9)));
                    insertContact.bindValue(9, importDateText(textAt(row, 10)));
                    if (!insertContact.exec()) {
                        error = insertContact.lastError().text();
                        return failed(QStringLiteral("contact insert"));
                    }
                    id = insertContact.lastInsertId().toLongLong();
                    ++m_counts.added;
                }
                const QString oldId = keyAt(row, 0);
                if (!oldId.isEmpty() && !contactIds.contains(oldId))
                    contactIds.insert(oldId, id);
            }
            if (hooks.progress && ++hooks.progress->ProgressDone == hooks.progress->ProgressTotal
                && hooks.contactsFinished)
                hooks.contactsFinished();
        }
        if (!batch.commit(&error))
            return failed(QStringLiteral("commit contacts"));
    }
    if (!hooks.progress && hooks.contactsFinished)
        hooks.contactsFinished();
    if (hooks.yield)
        hooks.yield();

    if (hooks.phase)
        hooks.phase(groupsText());
    QHash<QString, qint64> groupIds;
    {
        Batch batch(m_db, hooks.yield);
        for (const QVariantList &row : grup->rows) {
            const QString name = textAt(row, 1);
            // A group without a name cannot be chosen anywhere: its memberships stay behind.
            if (name.trimmed().isEmpty())
                continue;
            if (!batch.step(&error))
                return failed(QStringLiteral("transaction"));
            qint64 id = firstId(findGroup, name, &error);
            if (id < 0)
                return failed(QStringLiteral("group lookup"));
            if (id == 0) {
                insertGroup.bindValue(0, name);
                if (!insertGroup.exec()) {
                    error = insertGroup.lastError().text();
                    return failed(QStringLiteral("group insert"));
                }
                id = insertGroup.lastInsertId().toLongLong();
                ++m_counts.groupsAdded;
            }
            const QString oldId = keyAt(row, 0);
            if (!oldId.isEmpty() && !groupIds.contains(oldId))
                groupIds.insert(oldId, id);
        }
        if (!batch.commit(&error))
            return failed(QStringLiteral("commit groups"));
    }
    if (hooks.yield)
        hooks.yield();

    if (hooks.phase)
        hooks.phase(membershipsText());
    // No readable KisiGrup (missing, or too narrow): the groups stay without members.
    if (kisiGrup && kisiGrup->columns.size() >= 3 && !groupIds.isEmpty()) {
        Batch batch(m_db, hooks.yield);
        for (const QVariantList &row : kisiGrup->rows) {
            const qint64 contactId = contactIds.value(keyAt(row, 1));
            const qint64 groupId = groupIds.value(keyAt(row, 2));
            // A membership whose contact or group is missing on either side is skipped.
            if (contactId <= 0 || groupId <= 0)
                continue;
            if (!batch.step(&error))
                return failed(QStringLiteral("transaction"));
            insertMember.bindValue(0, contactId);
            insertMember.bindValue(1, groupId);
            if (!insertMember.exec()) {
                error = insertMember.lastError().text();
                return failed(QStringLiteral("membership insert"));
            }
            m_counts.memberships += insertMember.numRowsAffected() > 0 ? 1 : 0;
        }
        if (!batch.commit(&error))
            return failed(QStringLiteral("commit memberships"));
    }
    return Outcome::Completed;
}
