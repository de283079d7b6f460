/*
 * Turns source rows into TelDef contacts and KisiGrup memberships, counting what it meets in an
 * ImportTally and phrasing the summary lines from it. A run calls start() first, which resets
 * every counter, marks which values hold dates, checks the group and prepares the statements;
 * importRow() returns false until it has. importRow() checks each row's number, opens a
 * transaction if none is open, inserts or updates the contact and queues its membership. commit()
 * runs once enough rows or milliseconds have passed, and finish() commits the rest. fail() rolls
 * back the open transaction, and so does the destructor.
 */
#include "import/contactimport.h"

#include "core/appstate.h"
#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"
#include "core/text/contactdate.h"

#include "core/db/outsidedb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>

namespace {

// Value i of a row (1..19) goes to fieldColumns[i-1], because value 0 is the number; the INSERT
// column list and the UPDATE SET list are both built from this order.
const char *const fieldColumns[19] = {"Ad",   "Soyad", "Adres", "Sehir", "Telefon", "Fax",  "EMail",
                                      "DGun", "EvYil", "cf01",  "cf02",  "cf03",    "cf04", "cf05",
                                      "cf06", "cf07",  "cf08",  "cf09",  "cf10"};
// Index 8 among the twenty values is fieldColumns[7], because index 0 is the number.
constexpr int birthdayValue = 8;    // DGun among the twenty values (0-based)
constexpr int anniversaryValue = 9; // EvYil


} // namespace

// Worked cases: "05321234567" (11 characters) gives its last ten, "5321234567"; a 9- or
// 14-character value gives "00" without a tally; an empty value gives "00" and counts in NoNumber.
// "00" then also fails isValidImportNumber, so importRow counts the row in BadNumbers as well.
QString ImportGsmNo(const QString &value, ImportTally &tally)
{
    if (value.size() == 10)
        return value;
    if (value.isEmpty()) {
        ++tally.NoNumber;
        return QStringLiteral("00");
    }
    if (value.size() > 13 || value.size() < 10)
        return QStringLiteral("00");
    return value.right(10);
}

bool isValidImportNumber(const QString &number)
{
    if (number.size() != 10 || number.at(0) != u'5')
        return false;
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString importDateText(const QString &value)
{
    return ContactDate::storedForm(value);
}

// The text is read as ddmmyyyy: "29022023" is day 29, month 2, year 2023, which QDate rejects
// because 2023 is no leap year.
bool isImportDateOk(const QString &stored)
{
    if (stored.isEmpty())
        return true;
    if (stored.size() != 8)
        return false;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (stored.at(i) < u'0' || stored.at(i) > u'9')
            return false;
        digits[i] = stored.at(i).unicode() - u'0';
    }
    return QDate::isValid(digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7], digits[2] * 10 + digits[3],
                          digits[0] * 10 + digits[1]);
}

// A date and a timestamp both come out as ddMMyyyy, and a timestamp keeps only its date part.
QString importValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString(QLatin1String(""));
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("ddMMyyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(QStringLiteral("ddMMyyyy"));
    default:
        return OutsideDb::valueText(value);
    }
}

ImportProfile ImportProfile::spreadsheet()
{
    return {QStringLiteral(" Adet Kayıt Mükerrer bulundu, Excel dosyasındaki kayıtlarla güncellendi"),
            QStringLiteral(" Adet Kaydın Doğum Günü ya da Evlilik Yıldönümü bilgilerinin eksik ya da yanlış "
                           "formatta olduğu tespit edildi ama sisteme eklendi")};
}

ImportProfile ImportProfile::outsideTable()
{
    return {QStringLiteral(" Adet Kayıt Mükerrer Bulundu, Dış Kaynaktaki Kayıtlarla Güncellendi"),
            QStringLiteral(" Adet Kayıdın Doğum Günü ve Evlilik Yıldönümü Kayıtları Doğru Tarih Formatında Değil")};
}

// Example: 20 named rows with rowCount 25 adds " ve 5 satır daha" after the list.
QString NotDateLine(int cells, const QStringList &named, int rowCount)
{
    QString rows = named.join(QStringLiteral(", "));
    if (rowCount > named.size())
        rows += QStringLiteral(" ve %1 satır daha").arg(rowCount - named.size());
    return QStringLiteral("%1 Adet Tarih Alanı Değeri Tarih Olarak Okunamadı, Geldiği Gibi Kaydedildi (Satır: %2)")
        .arg(cells)
        .arg(rows);
}

QString ImportSummary(const ImportTally &tally, const ImportProfile &profile)
{
    return QStringLiteral("Yükleme Tamamlandı") + ImportTallyLines(tally, profile);
}

// Each line appears only when its count is nonzero, except duplicates, which are tested by
// DuplicateList being non-empty.
QString ImportTallyLines(const ImportTally &tally, const ImportProfile &profile)
{
    const QString br = QStringLiteral("\r\n");
    QString text;
    if (tally.NoNumber != 0)
        text += br + QString::number(tally.NoNumber)
            + QStringLiteral(" Adet Kayıtta GSM numarası bilgisi bulunamadı, Sisteme Eklenmedi");
    if (!tally.DuplicateList.isEmpty())
        text += br + QString::number(tally.Duplicates) + profile.duplicateLine;
    if (tally.BadNumbers != 0)
        text += br + QString::number(tally.BadNumbers)
            + QStringLiteral(" Adet Kayıdın Düzgün Cep Telefonu Numarası Olmadığı Tespit Edildi");
    if (tally.BadDates != 0)
        text += br + QString::number(tally.BadDates) + profile.dateLine;
    if (tally.NotDateCells != 0)
        text += br + NotDateLine(tally.NotDateCells, tally.NotDateRows, tally.NotDateRowCount);
    return text;
}

ContactImporter::ContactImporter(QSqlDatabase db, ImportProfile profile, Options options)
    : m_db(std::move(db)), m_profile(std::move(profile)), m_options(std::move(options))
{
}

// A run dropped without finish() keeps only its committed rows.
ContactImporter::~ContactImporter()
{
    if (m_inTransaction)
        Sql::exec(m_db, QStringLiteral("ROLLBACK"));
}

QString ContactImporter::groupGoneText()
{
    return QStringLiteral("Seçtiğiniz grup artık bulunmuyor. Hiçbir kayıt aktarılmadı; lütfen grubu yeniden seçiniz.");
}

QString ContactImporter::stoppedText(int rows)
{
    return QStringLiteral("İçeri aktarma durduruldu: %1 kayıt aktarıldı.").arg(rows);
}

bool ContactImporter::prepare(Sql::NativeStatement &statement, const QString &sql)
{
    QString error;
    if (!statement.prepare(m_db, sql, &error))
        return fail(error);
    return true;
}

// The date flags are set again on every call: values 10..19 are cf01..cf10, so custom field k sets
// m_dateValue[10 + k], and at most FieldCount fields are read.
bool ContactImporter::start(qint64 groupId)
{
    m_tally = ImportTally();
    m_failed = false;
    m_stopped = false;
    m_message.clear();
    m_committedRows = 0;
    m_rowsInTransaction = 0;
    m_committedWritten = 0;
    m_writtenInTransaction = 0;
    m_groupId = groupId;
    m_prepared = false;
    m_rowsSeen = 0;
    m_dateValue.fill(false);
    m_dateValue[birthdayValue] = m_dateValue[anniversaryValue] = true;
    {
        // The custom fields of type "Tarih" take dates in the stored form too.
        QString error;
        const auto fields = CustomFieldStore(m_db).load(nullptr, &error);
        if (!fields)
            return fail(error);
        for (int k = 0; k < int(fields->size()) && k < CustomFieldStore::FieldCount; ++k)
            m_dateValue[10 + k] = fields->at(k).isDate();
    }
    if (groupId != 0) {
        QString error;
        const auto found = Sql::scalar(m_db, QStringLiteral("SELECT id FROM Grup WHERE id = ?"), {groupId}, &error);
        if (!found)
            return fail(error);
        // Sql::scalar gives an invalid value when no Grup row has the id; the run ends with no
        // transaction opened.
        if (!found->isValid()) {
            m_failed = true;
            m_message = groupGoneText();
            return false;
        }
    }
    QStringList cols{QStringLiteral("GsmNo")};
    for (const char *c : fieldColumns)
        cols << QString::fromLatin1(c);
    cols << QStringLiteral("resim") << QStringLiteral("RejectedNumber");
    // cols holds 22 names (GsmNo, the 19 fields, resim, RejectedNumber), so marks has 22
    // placeholders, bound at indexes 0..21 in importRow.
    const QString marks = QStringLiteral("?,").repeated(cols.size() - 1) + QStringLiteral("?");
    if (!prepare(m_find, QStringLiteral("SELECT min(id) FROM TelDef WHERE GsmNo = ?"))
        || !prepare(m_insert, QStringLiteral("INSERT INTO TelDef (%1) VALUES (%2)").arg(cols.join(u','), marks))
        // The pair is unique in every opened file: a member already stays as it is.
        || !prepare(m_member, QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) VALUES (?, ?)")))
        return false;
    // "?1" is the group and "?2".."?65" are the contacts, as in "(?2, ?1),(?3, ?1)"; flushMembers
    // binds index 0 to the group and i + 1 to the contacts.
    QStringList pairs;
    for (size_t i = 0; i < memberBatch; ++i)
        pairs << QStringLiteral("(?%1, ?1)").arg(i + 2);
    if (!prepare(m_members, QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) VALUES ")
                                + pairs.join(u',')))
        return false;
    m_pendingMembers.clear();
    m_prepared = true;
    // m_prepared is now true, so this prepares m_update from the columns chosen before start().
    setWrittenValues(m_given);
    m_sinceCommit.start();
    return true;
}

std::array<bool, 20> ContactImporter::allGiven()
{
    std::array<bool, 20> all;
    all.fill(true);
    return all;
}

// The count is clamped to 1..20: a count of 5 gives the number, Ad, Soyad, Adres and Sehir; 0
// gives the number alone.
void ContactImporter::setPresentColumns(int count)
{
    std::array<bool, 20> given;
    for (int i = 0; i < 20; ++i)
        given[i] = i < std::clamp(count, 1, 20);
    setWrittenValues(given);
}

// When only the number is given, m_update stays finalized and unprepared, and importRow then
// counts a duplicate without running an UPDATE. A failed prepare goes through fail(), so later
// importRow calls return false.
void ContactImporter::setWrittenValues(const std::array<bool, 20> &given)
{
    m_given = given;
    m_given[0] = true;
    if (!m_prepared)
        return; // prepared by start()
    QStringList sets;
    for (int i = 1; i < 20; ++i)
        if (m_given[i])
            sets << QString::fromLatin1(fieldColumns[i - 1]) + QStringLiteral(" = ?");
    m_update.finalize();
    if (!sets.isEmpty())
        prepare(m_update,
                QStringLiteral("UPDATE TelDef SET %1 WHERE GsmNo = ?").arg(sets.join(QStringLiteral(", "))));
}

// The message counts only committed contacts, because the rolled-back ones are gone. It always
// returns false, so callers can return fail(...) directly.
bool ContactImporter::fail(const QString &error)
{
    if (m_inTransaction)
        Sql::exec(m_db, QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
    m_pendingMembers.clear();
    m_writtenInTransaction = 0;
    m_failed = true;
    m_message = QStringLiteral("Aktarım tamamlanamadı: %1 kayıt aktarıldı, kalan kayıtlar aktarılmadı.\n"
                               "Sistemin ürettiği hata mesajı : %2")
                    .arg(m_committedWritten)
                    .arg(error);
    return false;
}

// When commit() fails, the failure message from fail() stays in place of the stopped text.
bool ContactImporter::stop()
{
    // The rows of the open transaction are whole: they go in with the rest.
    if (!commit())
        return false;
    m_failed = true;
    m_stopped = true;
    m_message = stoppedText(m_committedWritten);
    return false;
}

// Full batches of memberBatch go through m_members and the remainder goes one by one: 150 pending
// gives two batch statements (128) and 22 single ones.
bool ContactImporter::flushMembers()
{
    QString error;
    size_t done = 0;
    for (; done + memberBatch <= m_pendingMembers.size(); done += memberBatch) {
        m_members.bindInt64(0, m_groupId);
        for (size_t i = 0; i < memberBatch; ++i)
            m_members.bindInt64(int(i) + 1, m_pendingMembers[done + i]);
        if (!m_members.exec(&error))
            return fail(error);
    }
    for (; done < m_pendingMembers.size(); ++done) {
        m_member.bindInt64(0, m_pendingMembers[done]);
        m_member.bindInt64(1, m_groupId);
        if (!m_member.exec(&error))
            return fail(error);
    }
    m_pendingMembers.clear();
    return true;
}

// This also runs with no transaction open (for example, when every row had a bad number), to move
// the row counts, restart the timer and call yield. Memberships are flushed first so that they
// commit with their rows, and beforeCommit sees the total including this transaction.
bool ContactImporter::commit()
{
    if (m_inTransaction) {
        if (!flushMembers())
            return false;
        QString error;
        if (m_options.beforeCommit && !m_options.beforeCommit(m_committedWritten + m_writtenInTransaction, &error))
            return fail(error);
        if (!Sql::exec(m_db, QStringLiteral("COMMIT"), {}, &error))
            return fail(error);
        m_inTransaction = false;
    }
    m_committedRows += m_rowsInTransaction;
    m_rowsInTransaction = 0;
    m_committedWritten += m_writtenInTransaction;
    m_writtenInTransaction = 0;
    m_sinceCommit.start();
    if (m_options.yield)
        m_options.yield();
    return true;
}

bool ContactImporter::importRow(const QStringList &values, int sourceRow)
{
    if (m_failed || !m_prepared)
        return false;
    // The stop is checked before the row is counted, so a stopped row writes nothing.
    if (m_options.stopped && m_options.stopped())
        return stop();
    ++m_rowsSeen;
    // Every row counts toward the transaction limits, including rows skipped for a bad number,
    // which never open a transaction.
    const auto rowDone = [this] {
        ++m_rowsInTransaction;
        if (m_options.progress)
            ++m_options.progress->ProgressDone;
        if (m_rowsInTransaction >= m_options.maxRowsPerTransaction
            || m_sinceCommit.elapsed() >= m_options.maxMsPerTransaction)
            return commit();
        return true;
    };

    const QString number = ImportGsmNo(values.value(0), m_tally);
    if (!isValidImportNumber(number)) {
        ++m_tally.BadNumbers;
        return rowDone();
    }
    if (!m_inTransaction) {
        QString error;
        // IMMEDIATE takes the write lock at once, so the later statements of the transaction do
        // not wait for it.
        if (!Sql::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, &error))
            return fail(error);
        m_inTransaction = true;
    }

    QString error;
    std::optional<qint64> existing;
    m_find.bindText(0, number);
    if (!m_find.queryInt64(&existing, &error))
        return fail(error);

    // The values to write, read once for the date check and the binding.
    std::array<QString, 20> texts;
    bool datesOk = true;
    int notDates = 0;
    for (int i = 1; i < 20; ++i) {
        // A new contact takes every value, and an existing one only the given columns, the same
        // ones setWrittenValues put in the UPDATE. A null value of a non-date column is stored as
        // empty text.
        if (!existing || m_given[i]) {
            const QString v = values.value(i);
            if (!m_dateValue[i]) {
                texts[i] = v.isNull() ? QString(QLatin1String("")) : v;
                continue;
            }
            bool notDate = false;
            texts[i] = ContactDate::storedForm(v, &notDate);
            notDates += notDate ? 1 : 0;
            // Only DGun and EvYil count toward BadDates; a "Tarih" custom field counts only in
            // notDates.
            if ((i == birthdayValue || i == anniversaryValue) && !isImportDateOk(texts[i]))
                datesOk = false;
        }
    }

    qint64 contactId = 0;
    if (!existing) {
        m_insert.bindText(0, number);
        for (int i = 1; i < 20; ++i)
            m_insert.bindText(i, texts[i]);
        m_insert.bindText(20, QStringView());
        m_insert.bindText(21, QStringView());
        if (!m_insert.exec(&error))
            return fail(error);
        contactId = m_insert.lastInsertId();
    } else {
        // m_find returns min(id), so the membership goes to the lowest id, while the UPDATE's
        // WHERE GsmNo = ? rewrites every row with the number. The values are bound in index order,
        // then the number, matching the SET list.
        ++m_tally.Duplicates;
        contactId = *existing;
        if (m_update.isPrepared()) {
            int bound = 0;
            for (int i = 1; i < 20; ++i)
                if (m_given[i])
                    m_update.bindText(bound++, texts[i]);
            m_update.bindText(bound, number);
            if (!m_update.exec(&error))
                return fail(error);
        }
        m_tally.DuplicateList += u';' + number;
    }
    if (!datesOk)
        ++m_tally.BadDates;
    if (notDates != 0) {
        m_tally.NotDateCells += notDates;
        // NotDateRowCount counts every such row, but only the first NamedRowsAtMost are named.
        // When sourceRow is 0, m_rowsSeen is used instead, which also counts skipped rows.
        if (++m_tally.NotDateRowCount <= ImportTally::NamedRowsAtMost)
            m_tally.NotDateRows << m_rowPrefix + QString::number(sourceRow > 0 ? sourceRow : m_rowsSeen);
    }
    ++m_writtenInTransaction;

    if (m_groupId != 0) {
        // Memberships go in together, in the row's transaction, before it commits.
        m_pendingMembers.push_back(contactId);
        // The queue is flushed each time it reaches memberBatch; commit() flushes the remainder.
        if (m_pendingMembers.size() >= memberBatch && !flushMembers())
            return false;
    }
    return rowDone();
}

// A run that has failed or stopped commits nothing more. When no transaction is open, commit()
// still returns true.
bool ContactImporter::finish()
{
    if (m_failed)
        return false;
    return commit();
}
