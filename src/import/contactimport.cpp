#include "import/contactimport.h"

#include "core/appstate.h"
#include "core/db/sqlutil.h"

#include "core/db/outsidedb.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>

namespace {

const char *const fieldColumns[19] = {"Ad",   "Soyad", "Adres", "Sehir", "Telefon", "Fax",  "EMail",
                                      "DGun", "EvYil", "cf01",  "cf02",  "cf03",    "cf04", "cf05",
                                      "cf06", "cf07",  "cf08",  "cf09",  "cf10"};
constexpr int birthdayValue = 8;    // DGun among the twenty values (0-based)
constexpr int anniversaryValue = 9; // EvYil

QString fieldText(const QStringList &values, int index)
{
    const QString v = values.value(index);
    if (index == birthdayValue || index == anniversaryValue)
        return importDateText(v);
    return v.isNull() ? QString(QLatin1String("")) : v;
}

} // namespace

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
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:[ T].*)?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    if (value.isEmpty())
        return QString(QLatin1String(""));
    const QRegularExpressionMatch m = dotted.match(value);
    if (!m.hasMatch())
        return value;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return value;
    return date.toString(QStringLiteral("ddMMyyyy"));
}

bool isImportDateOk(const QString &stored)
{
    if (stored.isEmpty())
        return true;
    if (stored.size() != 8)
        return false;
    for (QChar c : stored)
        if (c < u'0' || c > u'9')
            return false;
    return QDate(QStringView(stored).mid(4, 4).toInt(), QStringView(stored).mid(2, 2).toInt(),
                 QStringView(stored).left(2).toInt())
        .isValid();
}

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

QString ImportSummary(const ImportTally &tally, const ImportProfile &profile)
{
    const QString br = QStringLiteral("\r\n");
    QString text = QStringLiteral("Yükleme Tamamlandı");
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
    return text;
}

ContactImporter::ContactImporter(QSqlDatabase db, ImportProfile profile, Options options)
    : m_db(std::move(db)), m_profile(std::move(profile)), m_options(std::move(options))
{
}

ContactImporter::~ContactImporter()
{
    if (m_inTransaction)
        Sql::exec(m_db, QStringLiteral("ROLLBACK"));
}

QString ContactImporter::groupGoneText()
{
    return QStringLiteral("Seçtiğiniz grup artık bulunmuyor. Hiçbir kayıt aktarılmadı; lütfen grubu yeniden seçiniz.");
}

bool ContactImporter::prepare(QSqlQuery &q, const QString &sql)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q.lastError().text());
    return true;
}

bool ContactImporter::start(qint64 groupId)
{
    m_tally = ImportTally();
    m_failed = false;
    m_message.clear();
    m_committedRows = 0;
    m_rowsInTransaction = 0;
    m_groupId = groupId;
    if (groupId != 0) {
        QString error;
        const auto found = Sql::scalar(m_db, QStringLiteral("SELECT id FROM Grup WHERE id = ?"), {groupId}, &error);
        if (!found)
            return fail(error);
        if (!found->isValid()) {
            m_failed = true;
            m_message = groupGoneText();
            return false;
        }
    }
    m_find = std::make_unique<QSqlQuery>(m_db);
    m_insert = std::make_unique<QSqlQuery>(m_db);
    m_member = std::make_unique<QSqlQuery>(m_db);
    QStringList cols{QStringLiteral("GsmNo")};
    for (const char *c : fieldColumns)
        cols << QString::fromLatin1(c);
    cols << QStringLiteral("resim") << QStringLiteral("RejectedNumber");
    const QString marks = QStringLiteral("?,").repeated(cols.size() - 1) + QStringLiteral("?");
    if (!prepare(*m_find, QStringLiteral("SELECT min(id) FROM TelDef WHERE GsmNo = ?"))
        || !prepare(*m_insert,
                    QStringLiteral("INSERT INTO TelDef (%1) VALUES (%2)").arg(cols.join(u','), marks))
        || !prepare(*m_member, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT ?, ? WHERE NOT EXISTS "
                                              "(SELECT 1 FROM KisiGrup WHERE kisiid = ? AND grupid = ?)")))
        return false;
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

void ContactImporter::setPresentColumns(int count)
{
    std::array<bool, 20> given;
    for (int i = 0; i < 20; ++i)
        given[i] = i < std::clamp(count, 1, 20);
    setWrittenValues(given);
}

void ContactImporter::setWrittenValues(const std::array<bool, 20> &given)
{
    m_given = given;
    m_given[0] = true;
    if (!m_find)
        return; // prepared by start()
    QStringList sets;
    for (int i = 1; i < 20; ++i)
        if (m_given[i])
            sets << QString::fromLatin1(fieldColumns[i - 1]) + QStringLiteral(" = ?");
    if (sets.isEmpty()) {
        m_update.reset();
        return;
    }
    m_update = std::make_unique<QSqlQuery>(m_db);
    prepare(*m_update, QStringLiteral("UPDATE TelDef SET %1 WHERE GsmNo = ?").arg(sets.join(QStringLiteral(", "))));
}

bool ContactImporter::fail(const QString &error)
{
    if (m_inTransaction)
        Sql::exec(m_db, QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
    m_failed = true;
    m_message = QStringLiteral("Aktarım tamamlanamadı: %1 kayıt aktarıldı, kalan kayıtlar aktarılmadı.\n"
                               "Sistemin ürettiği hata mesajı : %2")
                    .arg(m_committedRows)
                    .arg(error);
    return false;
}

bool ContactImporter::commit()
{
    if (m_inTransaction) {
        QString error;
        if (!Sql::exec(m_db, QStringLiteral("COMMIT"), {}, &error))
            return fail(error);
        m_inTransaction = false;
    }
    m_committedRows += m_rowsInTransaction;
    m_rowsInTransaction = 0;
    m_sinceCommit.start();
    if (m_options.yield)
        m_options.yield();
    return true;
}

bool ContactImporter::importRow(const QStringList &values)
{
    if (m_failed || !m_find)
        return false;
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
        if (!Sql::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, &error))
            return fail(error);
        m_inTransaction = true;
    }

    m_find->bindValue(0, number);
    if (!m_find->exec() || !m_find->next())
        return fail(m_find->lastError().text());
    const QVariant existing = m_find->value(0);
    m_find->finish();

    qint64 contactId = 0;
    bool datesOk = true;
    if (existing.isNull()) {
        m_insert->bindValue(0, number);
        for (int i = 1; i < 20; ++i) {
            const QString text = fieldText(values, i);
            if ((i == birthdayValue || i == anniversaryValue) && !isImportDateOk(text))
                datesOk = false;
            m_insert->bindValue(i, text);
        }
        m_insert->bindValue(20, QString(QLatin1String("")));
        m_insert->bindValue(21, QString(QLatin1String("")));
        if (!m_insert->exec())
            return fail(m_insert->lastError().text());
        contactId = m_insert->lastInsertId().toLongLong();
    } else {
        ++m_tally.Duplicates;
        contactId = existing.toLongLong();
        if (m_update) {
            int bound = 0;
            for (int i = 1; i < 20; ++i) {
                if (!m_given[i])
                    continue;
                const QString text = fieldText(values, i);
                if ((i == birthdayValue || i == anniversaryValue) && !isImportDateOk(text))
                    datesOk = false;
                m_update->bindValue(bound++, text);
            }
            m_update->bindValue(bound, number);
            if (!m_update->exec())
                return fail(m_update->lastError().text());
        }
        m_tally.DuplicateList += u';' + number;
    }
    if (!datesOk)
        ++m_tally.BadDates;

    if (m_groupId != 0) {
        m_member->bindValue(0, contactId);
        m_member->bindValue(1, m_groupId);
        m_member->bindValue(2, contactId);
        m_member->bindValue(3, m_groupId);
        if (!m_member->exec())
            return fail(m_member->lastError().text());
    }
    return rowDone();
}

bool ContactImporter::finish()
{
    if (m_failed)
        return false;
    return commit();
}
