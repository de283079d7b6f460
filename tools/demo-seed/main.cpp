// Seeds a fresh demo data folder (TEXTORIA_HOME): creates data.mdb, logs the
// simulated provider's two demo packages, so the report page has something to
// fetch at once, and fills a small phone book whose numbers are those packages'
// recipients, in two groups. A folder that already holds data.mdb is left alone.
#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

namespace {

// One phone-book row. The strings are UTF-8 except the number, which is read as Latin-1. The birth
// month and day get a year fixed in the code, and staff also puts the contact in the second group.
struct DemoContact {
    const char *number, *name, *surname, *city;
    int birthMonth, birthDay;
    bool staff;
};

// The recipients of the demo packages: 5321234560-69 and 5551112233.
const DemoContact contacts[] = {
    {"5321234560", "Ali", "Yılmaz", "İstanbul", 4, 23, true},
    {"5321234561", "Ayşe", "Demir", "Ankara", 1, 15, false},
    {"5321234562", "Mehmet", "Kaya", "İzmir", 7, 2, false},
    {"5321234563", "Zeynep", "Çelik", "Bursa", 11, 30, false},
    {"5321234564", "Çağrı", "Şahin", "Antalya", 3, 8, true},
    {"5321234565", "Işıl", "Öztürk", "Eskişehir", 9, 19, false},
    {"5321234566", "İsmail", "Aydın", "Konya", 5, 5, false},
    {"5321234567", "Şule", "Arslan", "Trabzon", 12, 1, false},
    {"5321234568", "Oğuz", "Doğan", "Adana", 6, 27, false},
    {"5321234569", "Ümit", "Koç", "Samsun", 2, 11, false},
    {"5551112233", "Ayşe", "Güneş", "Ankara", 8, 14, false},
};

// The phone book: the contacts above, all in "Müşteriler", two also in "Personel".
bool seedPhoneBook(const QSqlDatabase &db, QString *error)
{
    const QString insertGroup = QStringLiteral("INSERT INTO Grup (Grup) VALUES (?)");
    if (!Sql::exec(db, insertGroup, {QStringLiteral("Müşteriler")}, error))
        return false;
    // Each group id is read right after its own insert, before the next insert can change
    // lastInsertId.
    const qint64 customers = Sql::lastInsertId(db);
    if (!Sql::exec(db, insertGroup, {QStringLiteral("Personel")}, error))
        return false;
    const qint64 staff = Sql::lastInsertId(db);
    const QString insertContact = QStringLiteral(
        "INSERT INTO TelDef (GsmNo, Ad, Soyad, Sehir, EMail, DGun) VALUES (?, ?, ?, ?, ?, ?)");
    const QString insertMember = QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)");
    for (const DemoContact &c : contacts) {
        const QString name = QString::fromUtf8(c.name);
        // The address is "kisi" plus the number's last four digits: 4560 for the first contact.
        const QString email = QStringLiteral("kisi%1@ornek.com.tr").arg(QString::fromLatin1(c.number).right(4));
        // Formatted as two-digit day, two-digit month and four-digit year with no separators, as
        // the DGun column is filled here.
        const QString birthday = QDate(1985, c.birthMonth, c.birthDay).toString(QStringLiteral("ddMMyyyy"));
        if (!Sql::exec(db, insertContact,
                       {QString::fromLatin1(c.number), name, QString::fromUtf8(c.surname), QString::fromUtf8(c.city),
                        email, birthday},
                       error))
            return false;
        const qint64 id = Sql::lastInsertId(db);
        // Every contact joins the first group, and staff also join the second. If the first insert
        // fails, the second is not tried and the whole seeding returns false.
        if (!Sql::exec(db, insertMember, {id, customers}, error)
            || (c.staff && !Sql::exec(db, insertMember, {id, staff}, error)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // An existing database means the folder was seeded or used already, so the tool exits with
    // success without opening it.
    if (QFileInfo::exists(Db::databasePath()))
        return 0;
    QString error;
    if (!Db::OpenDatabase(&error)) {
        err << "demo-seed: " << error << "\n";
        return 1;
    }
    const QString insert =
        QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)");
    const QList<QVariantList> rows = {
        {QStringLiteral("100001"), QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("Bahar kampanyasi basladi"),
         QStringLiteral("2024-03-01 10:15:00")},
        {QStringLiteral("100002"), QStringLiteral("Kayıtlara SMS Gönder"), QStringLiteral("Merhaba Ali"),
         QStringLiteral("2024-03-02 09:00:00")},
    };
    bool ok = false;
    {
        const QSqlDatabase db = Db::DbConnection();
        Sql::Transaction tx(db);
        // Each step runs only while ok holds, so the first failure skips the later inserts and the
        // commit, keeping its message in error.
        ok = tx.begin(&error);
        for (const QVariantList &row : rows)
            ok = ok && Sql::exec(db, insert, row, &error);
        ok = ok && seedPhoneBook(db, &error) && tx.commit(&error);
    }
    // The inner block has already destroyed tx and the db handle, so nothing of the connection is
    // still held when it is removed.
    Db::removeDbConnection();
    if (!ok) {
        err << "demo-seed: " << error << "\n";
        return 1;
    }
    return 0;
}
