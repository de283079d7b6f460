// Texts personalised per number, as the records page fills its result screen:
// each number's first contact by id, read a chunk of numbers per statement.
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "sms/recipientlists.h"
#include "sms/recipientpage.h"
#include "support/testdatabase.h"

#include <QtTest>

namespace {
bool addContact(const QSqlDatabase &db, const QString &number, const QString &ad, const QString &dgun = {},
                const QString &cf01 = {})
{
    return Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun, cf01) VALUES (?, ?, ?, ?)"),
                     {number, ad, dgun, cf01});
}

// The texts of `numbers` for a fill of `fill`'s text; *read tells whether every
// contact could be read (*error why not).
QStringList textsFor(const PersonalisedFill &fill, const QStringList &numbers, bool *read = nullptr,
                     QString *error = nullptr)
{
    const Recipients::ContactColumns columns = fill.contactColumns();
    QStringList out;
    const bool ok = Recipients::forEachNumber(Db::DbConnection(), numbers, fill.needsContact() ? &columns : nullptr,
                                              [&](const QString &, const QVariantList *contact) {
                                                  out << fill.textFor(contact);
                                                  return true;
                                              },
                                              error);
    if (read)
        *read = ok;
    return out;
}
} // namespace

class TestPersonalisedFill : public QObject
{
    Q_OBJECT

private slots:
    void firstContactByNumber();
    void captionsReadOncePerRun();
    void unreadableContacts();
    void textWithoutMarkerRunsNoQuery();
};

void TestPersonalisedFill::firstContactByNumber()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    QVERIFY(Sql::exec(tdb.db(), QStringLiteral("UPDATE CustomFields SET caption = 'Unvan', type = 'Tarih' WHERE name = 'cf01'")));
    QVERIFY(addContact(tdb.db(), "5321234567", "Ayşe", "05031980", "12121990"));
    QVERIFY(addContact(tdb.db(), "5321234567", "İkinci"));
    QVERIFY(addContact(tdb.db(), "5330000000", "Can"));
    QVERIFY(addContact(tdb.db(), "53'1", "Tırnak"));
    const PersonalisedFill fill(QStringLiteral("Sayın [##Ad##] [##DGun##] [##unvan##]"));
    QVERIFY(fill.needsContact());
    // Each case again past the first statement's numbers, a number twice in one
    // statement, and numbers no contact holds between them.
    const QStringList cases{"5321234567", "5330000000", "53'1", "0532 123 45 67", "5321234567"};
    const QStringList expected{QStringLiteral("Sayın Ayşe 05.03.1980 12.12.1990"), QStringLiteral("Sayın Can  "),
                               QStringLiteral("Sayın Tırnak  "),
                               QStringLiteral("Sayın   "), // compared exactly as held: no normalising
                               QStringLiteral("Sayın Ayşe 05.03.1980 12.12.1990")};
    QStringList numbers = cases;
    QStringList texts = expected;
    for (int i = 0; i < 1200; ++i) {
        numbers << QString::number(5400000000LL + i) << cases.at(i % cases.size());
        texts << QStringLiteral("Sayın   ") << expected.at(i % expected.size());
    }
    bool read = false;
    QCOMPARE(textsFor(fill, numbers, &read), texts);
    QVERIFY(read);
}

void TestPersonalisedFill::captionsReadOncePerRun()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    QVERIFY(addContact(tdb.db(), "5321234567", "Ayşe", {}, "Dr."));
    QVERIFY(Sql::exec(tdb.db(), QStringLiteral("UPDATE CustomFields SET caption = 'Unvan' WHERE name = 'cf01'")));
    const PersonalisedFill fill(QStringLiteral("[##Unvan##]"));
    // A caption renamed during the run does not change the run.
    QVERIFY(Sql::exec(tdb.db(), QStringLiteral("UPDATE CustomFields SET caption = 'Başka' WHERE name = 'cf01'")));
    QCOMPARE(textsFor(fill, {QStringLiteral("5321234567")}), QStringList{QStringLiteral("Dr.")});
}

void TestPersonalisedFill::unreadableContacts()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    QVERIFY(addContact(tdb.db(), "5321234567", "Ayşe"));
    const PersonalisedFill fill(QStringLiteral("Merhaba [##Ad##]"));
    QCOMPARE(textsFor(fill, {QStringLiteral("5321234567")}), QStringList{QStringLiteral("Merhaba Ayşe")});
    // The contact table goes away mid-run: the read fails with its reason and
    // no text is made, so none carries another recipient's values.
    QVERIFY(Sql::exec(tdb.db(), QStringLiteral("ALTER TABLE TelDef RENAME TO TelDefGone")));
    bool read = true;
    QString error;
    QCOMPARE(textsFor(fill, {QStringLiteral("5321234567")}, &read, &error), QStringList());
    QVERIFY(!read);
    QVERIFY2(error.contains(QStringLiteral("TelDef")), qPrintable(error));
    // Gone before the run: its fields cannot be known, every placeholder vanishes.
    const PersonalisedFill unloaded(QStringLiteral("a[##Ad##]b"));
    QVERIFY(!unloaded.needsContact());
    QCOMPARE(textsFor(unloaded, {QStringLiteral("5321234567")}, &read), QStringList{QStringLiteral("ab")});
    QVERIFY(read);
}

void TestPersonalisedFill::textWithoutMarkerRunsNoQuery()
{
    TestDatabase tdb;
    QVERIFY(tdb.isValid());
    const PersonalisedFill fill(QStringLiteral("düz metin ##]"));
    QVERIFY(Sql::exec(tdb.db(), QStringLiteral("DROP TABLE TelDef")));
    bool read = false;
    QCOMPARE(textsFor(fill, {QStringLiteral("5321234567")}, &read), QStringList{QStringLiteral("düz metin ##]")});
    QVERIFY(read);
}

QTEST_MAIN(TestPersonalisedFill)
#include "tst_personalisedfill.moc"
