/*
 * Reads and writes phone book contacts in TelDef and their group memberships in KisiGrup on the
 * store's connection. The shared column list and valuesOf keep the SELECT, INSERT and UPDATE
 * statements in one order: the ten fixed fields, cf01 to cf10, then resim. A change of several
 * statements runs inside one Sql::Transaction, and save, remove and removeAll return false at the
 * first failing step without committing. Reads return nothing on failure, with the reason in
 * `error`.
 */
#include "phonebook/contactstore.h"

#include "core/db/sqlutil.h"

namespace {
// Order matters: byId reads these by position and valuesOf binds in the same order, 21 columns in
// all.
const QString columns = QStringLiteral(
    "GsmNo, Ad, Soyad, Adres, Sehir, Telefon, Fax, EMail, DGun, EvYil, "
    "cf01, cf02, cf03, cf04, cf05, cf06, cf07, cf08, cf09, cf10, resim");

// Binds `columns` in order: ten fixed fields, the ten custom fields, then resim, 21 values.
QVariantList valuesOf(const Contact &c)
{
    QVariantList v{c.GsmNo, c.Ad, c.Soyad, c.Adres, c.Sehir, c.Telefon, c.Fax, c.EMail, c.DGun, c.EvYil};
    for (const QString &f : c.cf)
        v << f;
    v << c.resim;
    return v;
}
} // namespace

std::optional<Contact> ContactStore::byId(qint64 id, QString *error, bool *gone) const
{
    if (gone)
        *gone = false;
    const auto rows = Sql::rows(m_db, QStringLiteral("SELECT id, ") + columns + QStringLiteral(", RejectedNumber FROM TelDef WHERE id = ?"),
                                {id}, error);
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty()) {
        if (error)
            *error = QStringLiteral("no contact %1").arg(id);
        if (gone)
            *gone = true;
        return std::nullopt;
    }
    const Sql::Row &r = rows->first();
    // A NULL column reads as an empty QString, like one left blank.
    auto s = [&r](int i) { return r.value(i).isNull() ? QString() : r.value(i).toString(); };
    Contact c;
    c.id = r.value(0).toLongLong();
    // Position 0 is id, so the fixed fields take 1 to 10, the custom fields 11 to 20, resim 21,
    // and RejectedNumber, appended after `columns` in the SELECT, 22.
    QString *fixed[] = {&c.GsmNo, &c.Ad, &c.Soyad, &c.Adres, &c.Sehir, &c.Telefon, &c.Fax, &c.EMail, &c.DGun, &c.EvYil};
    for (int i = 0; i < 10; ++i)
        *fixed[i] = s(i + 1);
    for (int k = 0; k < 10; ++k)
        c.cf[k] = s(11 + k);
    c.resim = s(21);
    c.RejectedNumber = s(22);
    return c;
}

std::optional<bool> ContactStore::numberTaken(const QString &gsmNo, qint64 exceptId, QString *error) const
{
    // Rows with id exceptId are left out of the count, so an edited contact may keep its own
    // number.
    const auto n = Sql::scalar(m_db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo = ? AND id <> ?"),
                               {gsmNo, exceptId}, error);
    if (!n)
        return std::nullopt;
    return n->toInt() > 0;
}

std::optional<QList<qint64>> ContactStore::groupsOf(qint64 contactId, QString *error) const
{
    const auto rows = Sql::rows(m_db, QStringLiteral("SELECT grupid FROM KisiGrup WHERE kisiid = ?"), {contactId}, error);
    if (!rows)
        return std::nullopt;
    QList<qint64> ids;
    for (const Sql::Row &r : *rows)
        ids << r.value(0).toLongLong();
    return ids;
}

bool ContactStore::save(Contact &contact, const QList<qint64> &groups, QString *error, bool *gone) const
{
    if (gone)
        *gone = false;
    Sql::Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    qint64 id = contact.id;
    if (id == 0) {
        QVariantList v = valuesOf(contact);
        // The 22nd value: a new contact always starts with RejectedNumber "0", stored as text.
        v << QStringLiteral("0");
        if (!Sql::exec(m_db,
                       QStringLiteral("INSERT INTO TelDef (") + columns
                           + QStringLiteral(", RejectedNumber) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       v, error))
            return false;
        id = Sql::lastInsertId(m_db);
    } else {
        QVariantList v = valuesOf(contact);
        v << id;
        QString sets = columns;
        // Turning each ", " into " = ?, " and appending " = ?" gives "GsmNo = ?, ..., resim = ?";
        // the 21 values plus the appended id bind its 22 placeholders. RejectedNumber is not among
        // the columns, so an update leaves it as stored.
        sets.replace(QLatin1String(", "), QLatin1String(" = ?, "));
        if (!Sql::exec(m_db, QStringLiteral("UPDATE TelDef SET ") + sets + QStringLiteral(" = ? WHERE id = ?"), v, error))
            return false;
        // No row changed: the contact was deleted meanwhile, and its memberships
        // must not come back without it.
        const auto changed = Sql::scalar(m_db, QStringLiteral("SELECT changes()"), {}, error);
        if (!changed)
            return false;
        if (changed->toInt() == 0) {
            if (error)
                *error = QStringLiteral("no contact %1").arg(id);
            if (gone)
                *gone = true;
            return false;
        }
    }
    // Memberships are replaced as a whole: every row of the contact goes, then one is inserted per
    // id in `groups`. An empty list leaves the contact in no group.
    if (!Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup WHERE kisiid = ?"), {id}, error))
        return false;
    for (qint64 g : groups) {
        if (!Sql::exec(m_db, QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"), {id, g},
                       error))
            return false;
    }
    if (!tx.commit(error))
        return false;
    // The id is set only after the commit, so a failed insert leaves it 0 and a retry inserts
    // again. An empty RejectedNumber is set to the "0" an insert stores.
    contact.id = id;
    if (contact.RejectedNumber.isEmpty())
        contact.RejectedNumber = QStringLiteral("0");
    return true;
}

bool ContactStore::remove(qint64 contactId, QString *error) const
{
    Sql::Transaction tx(m_db);
    // The && chain stops at the first failing step and returns false without committing. An id
    // with no row still succeeds, as neither DELETE needs a match.
    return tx.begin(error) && Sql::exec(m_db, QStringLiteral("DELETE FROM TelDef WHERE id = ?"), {contactId}, error)
           && Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup WHERE kisiid = ?"), {contactId}, error)
           && tx.commit(error);
}

bool ContactStore::removeAll(QString *error) const
{
    Sql::Transaction tx(m_db);
    return tx.begin(error) && Sql::exec(m_db, QStringLiteral("DELETE FROM TelDef"), {}, error)
           && Sql::exec(m_db, QStringLiteral("DELETE FROM KisiGrup"), {}, error) && tx.commit(error);
}

std::optional<bool> ContactStore::hasContacts(QString *error) const
{
    // EXISTS stops at the first row and yields 0 or 1, which toBool maps to false or true.
    const auto any = Sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM TelDef)"), {}, error);
    if (!any)
        return std::nullopt;
    return any->toBool();
}

