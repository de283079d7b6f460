/*
 * Tests how ContactCriteria turns ticked search fields into a list of ContactCondition, and how
 * ContactFilter uses that list. ContactFilter::text renders the list, sqlWhere turns it into a
 * bound WHERE fragment, and matches applies it to in-memory maps. init gives each test a fresh
 * TestDatabase and renames three CustomFields rows so that custom criteria can resolve by caption
 * to cf02, cf03 and cf05. The build and refusal tests are data-driven through QFETCH.
 * matchSqlAndMemory seeds TelDef with contacts and requires the SQL path and the in-memory path to
 * return the same GsmNo list. cleanup drops the database, so no rows carry from one test to the
 * next.
 */
#include "core/db/contactcriteria.h"
#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"
#include "support/contactseed.h"
#include "support/testdatabase.h"

#include <QTest>

using Op = ContactCondition::Op;
// Registering ContactCriteria as a metatype lets it be a QTest data column and come back through
// QFETCH.
Q_DECLARE_METATYPE(ContactCriteria)

namespace {
// Builds a ticked Text criterion with the value v; the first brace member is the tick and the
// second the value, as the unticked row in build_data shows with false.
ContactCriteria::Text ticked(const QString &v)
{
    return {true, v};
}

} // namespace

class TestContactCriteria : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void build_data();
    void build();
    void refusesFirstEmptyTickedOnly_data();
    void refusesFirstEmptyTickedOnly();
    void customCaptionNotFoundFails();
    void shuffledCustomFieldsKeepTheirColumns();
    void customFieldsSaveByName();
    void tarihAyarla80_data();
    void tarihAyarla80();
    void matchSqlAndMemory_data();
    void matchSqlAndMemory();
    void unknownColumnNeverReachesSql();

private:
    // Made anew in init and reset in cleanup, so each test starts from the prefilled file with no
    // leftover contacts.
    std::unique_ptr<TestDatabase> m_db;
};

void TestContactCriteria::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    QSqlDatabase db = m_db->db();
    // Type 'Tarih' makes a field a date (isDate is checked for cf02 later) and 'Sayı' a number;
    // the other seven rows keep their default captions and types.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Bakiye', type='Sayı' WHERE name='cf03'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Sigorta', type='Tarih' WHERE name='cf05'")));
}

void TestContactCriteria::cleanup()
{
    m_db.reset();
}

void TestContactCriteria::build_data()
{
    QTest::addColumn<ContactCriteria>("criteria");
    QTest::addColumn<QString>("text");

    // With nothing ticked the build still succeeds, with an empty condition list rather than a
    // refusal.
    QTest::newRow("nothing-ticked") << ContactCriteria{} << "";

    ContactCriteria c;
    c.ad = ticked("Ka");
    QTest::newRow("ad") << c << "Ad like 'Ka*'";

    c = {};
    c.soyad = ticked("Ka"); // ticked first by the user: the fixed order still decides
    c.gsmNo = ticked("532");
    QTest::newRow("fixed-order") << c << "GsmNo like '532*' and Soyad like 'Ka*'";

    c = {};
    c.ad = {false, QStringLiteral("unticked value")};
    QTest::newRow("unticked-with-value") << c << "";

    c = {};
    // A date criterion is tick, date, day-and-month flag: 15 March 1980 is written ddMMyyyy as
    // '15031980' and compared whole; with the flag only its first four characters '1503' are used
    // as a prefix.
    c.dgun = {true, QDate(1980, 3, 15), false};
    QTest::newRow("birthday-whole-date") << c << "DGun = '15031980'";
    c.dgun.dayMonth = true;
    QTest::newRow("birthday-day-month") << c << "DGun like '1503*'";

    c = {};
    c.evyil = {false, QDate(1999, 1, 2), true}; // day-and-month ticked without its date criterion
    QTest::newRow("day-month-alone") << c << "";

    c = {};
    // custom is indexed from zero, so custom[2] is the third row; its caption 'Bakiye' resolves to
    // cf03, whose number type gives a prefix match.
    c.custom[2] = {true, QStringLiteral("Bakiye"), QStringLiteral("12")};
    QTest::newRow("sayi-prefix") << c << "cf03 like '12*'";

    c = {};
    // Date-typed custom fields compare whole with '='; the single customDayMonth flag then turns
    // both of them into four-character prefixes.
    c.custom[1] = {true, QStringLiteral("Poliçe"), QStringLiteral("01022020")};
    c.custom[4] = {true, QStringLiteral("Sigorta"), QStringLiteral("05112009")};
    QTest::newRow("two-custom-dates") << c << "cf02 = '01022020' and cf05 = '05112009'";
    c.customDayMonth = true;
    QTest::newRow("two-custom-dates-day-month") << c << "cf02 like '0102*' and cf05 like '0511*'";

    c = {};
    // The value is not trimmed: the trailing blank stays inside the prefix, and the dotted capital
    // in 'İzmir' passes through unchanged.
    c.ad = ticked("Ka ");
    c.sehir = ticked(QStringLiteral("İzmir"));
    QTest::newRow("trailing-blank-kept") << c << "Ad like 'Ka *' and Sehir like 'İzmir*'";

    c = {};
    // The rendered text shows the apostrophe as typed, without doubling it.
    c.soyad = ticked("O'Brien");
    QTest::newRow("apostrophe-as-typed") << c << "Soyad like 'O'Brien*'";
}

void TestContactCriteria::build()
{
    QFETCH(ContactCriteria, criteria);
    QFETCH(QString, text);
    const auto r = criteria.build(CustomFieldStore(m_db->db()));
    QCOMPARE(int(r.kind), int(ContactCriteria::Result::Kind::Ok));
    QCOMPARE(ContactFilter::text(r.conditions), text);
}

void TestContactCriteria::refusesFirstEmptyTickedOnly_data()
{
    QTest::addColumn<ContactCriteria>("criteria");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    ContactCriteria c;
    // Both are ticked and empty; the refusal names the one that comes first in the fixed order,
    // GSM, and points focus at its control.
    c.gsmNo = ticked("");
    c.ad = ticked("");
    QTest::newRow("gsm-before-ad") << c << "GSM No Boş Geçilemez" << "Text_1";
    c = {};
    c.soyad = ticked("");
    // The empty custom row comes after Soyad in the order, so only Soyad is reported.
    c.custom[0] = {true, QStringLiteral("Özel Tanım1"), QString()};
    QTest::newRow("soyad") << c << "Soyad Boş Geçilemez" << "Text_3";
    c = {};
    c.sehir = ticked("");
    QTest::newRow("sehir-none-chosen") << c << "Şehir Boş Geçilemez" << "Combo1";
    c = {};
    c.ad = ticked("x");
    // Ad has a value, so the first empty ticked criterion is custom[6], the seventh row, whose
    // control is cf_07 with two digits.
    c.custom[6] = {true, QStringLiteral("Özel Tanım7"), QString()};
    QTest::newRow("custom-row-7") << c << "Sorgu Alanı Boş Geçilemez" << "cf_07";
}

void TestContactCriteria::refusesFirstEmptyTickedOnly()
{
    QFETCH(ContactCriteria, criteria);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const auto r = criteria.build(CustomFieldStore(m_db->db()));
    QCOMPARE(int(r.kind), int(ContactCriteria::Result::Kind::Refused));
    QCOMPARE(r.message, message);
    QCOMPARE(r.focusControl, focus);
    // A refusal carries no conditions, not even those built before the empty field.
    QVERIFY(r.conditions.isEmpty());
}

void TestContactCriteria::customCaptionNotFoundFails()
{
    ContactCriteria c;
    c.ad = ticked("A");
    // A caption that no CustomFields row carries gives Failed, a different kind from the Refused
    // of an empty field.
    c.custom[0] = {true, QStringLiteral("Eski Ad"), QStringLiteral("x")}; // renamed since the panel loaded
    const auto r = c.build(CustomFieldStore(m_db->db()));
    QCOMPARE(int(r.kind), int(ContactCriteria::Result::Kind::Failed));
    QVERIFY(r.conditions.isEmpty()); // no partial expression
}

void TestContactCriteria::shuffledCustomFieldsKeepTheirColumns()
{
    // Rows are put back in descending name order; load must still index them by name, so that
    // at(1) is cf02 and at(9) is cf10.
    QSqlDatabase db = m_db->db();
    // Rows stored in another order than cf01 ... cf10.
    auto rows = Sql::rows(db, QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY name DESC"));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    for (const Sql::Row &r : *rows)
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO CustomFields VALUES (?,?,?)"), r));

    const auto fields = CustomFieldStore(db).load();
    QVERIFY(fields);
    QCOMPARE(fields->size(), 10);
    QCOMPARE(fields->at(1).name, QStringLiteral("cf02"));
    QCOMPARE(fields->at(1).caption, QStringLiteral("Poliçe"));
    QVERIFY(fields->at(1).isDate());
    QCOMPARE(fields->at(2).caption, QStringLiteral("Bakiye"));
    QCOMPARE(fields->at(9).caption, QStringLiteral("Özel Tanım10"));

    ContactCriteria c;
    c.custom[2] = {true, QStringLiteral("Bakiye"), QStringLiteral("7")};
    // After the shuffle the caption 'Bakiye' still maps to cf03.
    QCOMPARE(ContactFilter::text(c.build(CustomFieldStore(db)).conditions), QStringLiteral("cf03 like '7*'"));

    // On an empty table load still succeeds and reports the emptiness through the flag.
    bool empty = false;
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    QVERIFY(CustomFieldStore(db).load(&empty));
    QVERIFY(empty);
}

void TestContactCriteria::customFieldsSaveByName()
{
    QSqlDatabase db = m_db->db();
    CustomFieldStore store(db);
    // save matches rows by name, so the reversed list still updates cf01 and cf04; the apostrophe
    // in the caption comes back intact, and cf02 stays untouched.
    auto fields = *store.load();
    fields[0].caption = QStringLiteral("Kan'ı");
    fields[3].type = QStringLiteral("Sayı");
    std::reverse(fields.begin(), fields.end()); // the order given does not matter, the names do
    QVERIFY(store.save(fields));
    const auto back = *store.load();
    QCOMPARE(back.at(0).caption, QStringLiteral("Kan'ı"));
    QCOMPARE(back.at(3).type, QStringLiteral("Sayı"));
    QCOMPARE(back.at(1).caption, QStringLiteral("Poliçe"));
}

void TestContactCriteria::tarihAyarla80_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("dots") << "05.11.2009" << "05112009";
    QTest::newRow("slashes") << "05/11/2009" << "05112009";
    QTest::newRow("short") << "05.11" << "0511";
}

void TestContactCriteria::tarihAyarla80()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    // Separators are dropped: '05.11.2009' and '05/11/2009' both give '05112009', and a short
    // '05.11' gives '0511'.
    QCOMPARE(TarihAyarla80(in), out);
}

void TestContactCriteria::matchSqlAndMemory_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected"); // GsmNo of the matches, in id order

    // Prefix matching folds Turkish case, so both 'şa' and 'ŞA' find Şahin; 'ismail' finds İsmail
    // and 'ışı' finds Işık.
    QTest::newRow("sa-finds-Sahin") << "Soyad" << int(Op::Prefix) << "şa" << QStringList{"5320000001"};
    QTest::newRow("SA-finds-Sahin") << "Soyad" << int(Op::Prefix) << "ŞA" << QStringList{"5320000001"};
    QTest::newRow("i-finds-Ismail") << "Ad" << int(Op::Prefix) << "ismail" << QStringList{"5320000002"};
    QTest::newRow("dotless-finds-Isik") << "Ad" << int(Op::Prefix) << "ışı" << QStringList{"5320000003"};
    QTest::newRow("apostrophe") << "Soyad" << int(Op::Prefix) << "o'b" << QStringList{"5320000004"};
    // Wildcard characters are literal: '*' and '%' each find only the name that starts with them,
    // and 'a_' finds nothing although 'ab' exists.
    QTest::newRow("star-literal") << "Ad" << int(Op::Prefix) << "*" << QStringList{"5320000005"};
    QTest::newRow("percent-literal") << "Ad" << int(Op::Prefix) << "%" << QStringList{"5320000006"};
    QTest::newRow("underscore-literal") << "Ad" << int(Op::Prefix) << "a_" << QStringList{};
    // The seventh contact starts with 542, so it is left out of the GSM prefix.
    QTest::newRow("gsm-prefix") << "GsmNo" << int(Op::Prefix) << "532000000" << QStringList{"5320000001", "5320000002", "5320000003", "5320000004", "5320000005", "5320000006"};
    // DayMonth uses the first four characters of the value: '15031990' gives '1503', which matches
    // 15031980 and 15032001 but not 16031980; for cf02, '01021999' gives '0102'.
    QTest::newRow("birthday-day-month") << "DGun" << int(Op::DayMonth) << "15031990" << QStringList{"5320000001", "5320000002"};
    QTest::newRow("birthday-whole") << "DGun" << int(Op::Equals) << "15031980" << QStringList{"5320000001"};
    QTest::newRow("sayi-prefix") << "cf03" << int(Op::Prefix) << "12" << QStringList{"5320000003"};
    QTest::newRow("tarih-custom") << "cf02" << int(Op::Equals) << "01022020" << QStringList{"5320000004"};
    QTest::newRow("tarih-custom-day-month") << "cf02" << int(Op::DayMonth) << "01021999" << QStringList{"5320000004", "5320000005"};
}

void TestContactCriteria::matchSqlAndMemory()
{
    QFETCH(QString, column);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);

    QSqlDatabase db = m_db->db();
    // A missing key means the contact has no value in that column; the expected lists follow this
    // seed order.
    const QList<QVariantMap> seed = {
        {{"GsmNo", "5320000001"}, {"Ad", "Ali"}, {"Soyad", "Şahin"}, {"DGun", "15031980"}},
        {{"GsmNo", "5320000002"}, {"Ad", "İsmail"}, {"Soyad", "Sağlam"}, {"DGun", "15032001"}},
        {{"GsmNo", "5320000003"}, {"Ad", "Işık"}, {"Soyad", "Kaya"}, {"cf03", "1250"}},
        {{"GsmNo", "5320000004"}, {"Ad", "Sean"}, {"Soyad", "O'Brien"}, {"cf02", "01022020"}},
        {{"GsmNo", "5320000005"}, {"Ad", "*Yıldız"}, {"cf02", "01021975"}, {"cf03", "312"}},
        {{"GsmNo", "5320000006"}, {"Ad", "%50"}, {"DGun", "16031980"}},
        {{"GsmNo", "5420000007"}, {"Ad", "ab"}, {"Soyad", "Şen"}},
    };
    // The contacts are inserted in seed order, so ORDER BY id in the query returns them in the
    // same order as the expected lists.
    for (const QVariantMap &m : seed)
        ContactSeed::contact(db, m);

    const QList<ContactCondition> conds{{column, Op(op), value}};
    QVariantList binds;
    // Only the returned fragment is spliced into the query; the value travels in binds.
    const auto where = ContactFilter::sqlWhere(conds, &binds);
    QVERIFY(where);
    auto rows = Sql::rows(db, QStringLiteral("SELECT GsmNo FROM TelDef WHERE %1 ORDER BY id").arg(*where), binds);
    QVERIFY(rows);
    QStringList bySql;
    for (const Sql::Row &r : *rows)
        bySql << r.value(0).toString();
    QCOMPARE(bySql, expected);

    QStringList inMemory;
    for (const QVariantMap &m : seed) {
        // An absent key reads as an empty string, so contacts without that column cannot match a
        // non-empty prefix.
        if (ContactFilter::matches(conds, [&m](const QString &c) { return m.value(c, QString()); }))
            inMemory << m.value("GsmNo").toString();
    }
    QCOMPARE(inMemory, expected);
}

void TestContactCriteria::unknownColumnNeverReachesSql()
{
    QVariantList binds;
    // sqlWhere returns no fragment for a column outside the set it knows, whether that is crafted
    // quoted text or a real column such as resim, so nothing reaches the query text.
    QVERIFY(!ContactFilter::sqlWhere({{QStringLiteral("Ad\" OR 1=1 --"), Op::Prefix, QStringLiteral("x")}}, &binds));
    QVERIFY(!ContactFilter::sqlWhere({{QStringLiteral("resim"), Op::Prefix, QStringLiteral("x")}}, &binds));
}

QTEST_GUILESS_MAIN(TestContactCriteria)
#include "tst_contactcriteria.moc"
