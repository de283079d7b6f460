/*
 * Checks the contact store and the checks run before saving, each test on a fresh test database
 * holding two contacts: Ali (5321111111) and Veli (5322222222). saveRules runs
 * ContactEditing::check first, and only a contact it lets through is saved and read back; a
 * refused one must leave the table as it was. The other tests cover the defaults of a new row,
 * group memberships rewritten in one transaction (a trigger makes an insert fail partway through),
 * removal, loading by id, and where a chosen picture is copied.
 */
#include "core/db/sqlutil.h"
#include "core/text/contactdate.h"
#include "phonebook/contactediting.h"
#include "phonebook/contactstore.h"
#include "support/contactseed.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestContactStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveRules_data();
    void saveRules();
    void newContactDefaults();
    void membershipsRewritten();
    void failureAfterMembershipsDeletedRollsBack();
    void removeTakesMemberships();
    void removeAllKeepsGroups();
    void loadById();
    void picturePath_data();
    void picturePath();
    void pictureStoredOnce();

private:
    std::unique_ptr<TestDatabase> m_db;
    // Ali's id; Veli's id is not kept, and removeTakesMemberships reaches his row as m_ali + 1.
    qint64 m_ali = 0;
};

void TestContactStore::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    m_ali = ContactSeed::contact(m_db->db(), {{"GsmNo", "5321111111"}, {"Ad", "Ali"}});
    // Veli's number is the one both duplicate rows try to take.
    ContactSeed::contact(m_db->db(), {{"GsmNo", "5322222222"}, {"Ad", "Veli"}});
}

void TestContactStore::cleanup()
{
    // The database is dropped with each test, so the next init starts from the same two rows.
    m_db.reset();
}

void TestContactStore::saveRules_data()
{
    // When editing, the number Ali was opened with goes to check as `opened`, so keeping his own
    // number is not taken for a duplicate.
    QTest::addColumn<bool>("editing");   // edit Ali (opened with his number) or add
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dgun");
    QTest::addColumn<QString>("message"); // "" = saved
    QTest::addColumn<QString>("focus");

    // The number is checked before the date: every refusal of the number focuses Text1 whatever
    // dgun holds.
    QTest::newRow("empty-number") << false << "" << "" << "GsmNo Alanı Boş Geçilemez" << "Text1";
    QTest::newRow("nine-digits") << false << "532111111" << "" << "Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil" << "Text1";
    QTest::newRow("not-5") << false << "4321111111" << "" << "Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil" << "Text1";
    QTest::newRow("duplicate-on-add") << false << "5322222222" << "" << "Bu Numara Daha Önce Kaydedilmiş. Lütfen Kontrol Ediniz" << "Text1";
    // Moving Ali onto Veli's number is refused just as adding it is.
    QTest::newRow("duplicate-on-change") << true << "5322222222" << "" << "Bu Numara Daha Önce Kaydedilmiş. Lütfen Kontrol Ediniz" << "Text1";
    QTest::newRow("unchanged-number") << true << "5321111111" << "" << "" << "";
    QTest::newRow("free-number") << true << "5333333333" << "15031980" << "" << "";
    // Dates are typed as DDMMYYYY: 31 02 1980 is a day February does not have.
    QTest::newRow("impossible-date") << false << "5333333333" << "31021980" << "Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz" << "MaskEdBox1";
    QTest::newRow("half-date") << false << "5333333333" << "3102" << "Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz" << "MaskEdBox1";
    // The editor stores only what every reader reads as that day.
    QTest::newRow("year-before-1000") << false << "5333333333" << "15060198" << "Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz" << "MaskEdBox1";
    QTest::newRow("year-one") << false << "5333333333" << "01010001" << "Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz" << "MaskEdBox1";
    QTest::newRow("arabic-indic-digits") << false << "5333333333" << "١٥٠٦١٩٨٠" << "Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz" << "MaskEdBox1";
    // 31 December 9999 is still accepted, so the upper end of the range is open.
    QTest::newRow("last-day-9999") << false << "5333333333" << "31129999" << "" << "";
}

void TestContactStore::saveRules()
{
    QFETCH(bool, editing);
    QFETCH(QString, number);
    QFETCH(QString, dgun);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    ContactStore store(m_db->db());
    // An added contact starts as an empty Contact with no id; save gives it one.
    Contact c = editing ? *store.byId(m_ali) : Contact{};
    const QString opened = c.GsmNo;
    c.GsmNo = number;
    c.DGun = dgun;
    // A quote in the surname must come back unchanged at the end.
    c.Soyad = QStringLiteral("O'Neil");
    // The date is paired with the control that shows it, so a bad date refusal names MaskEdBox1 as
    // the focus.
    const auto refusal = ContactEditing::check(c, opened, {{c.DGun, QStringLiteral("MaskEdBox1")}}, store);
    QCOMPARE(refusal ? refusal->message : QString(), message);
    QCOMPARE(refusal ? refusal->focusControl : QString(), focus);
    // A refusal writes nothing: still two rows, and Ali's number as seeded.
    if (refusal) {
        QCOMPARE(ContactSeed::count(m_db->db(), "TelDef"), 2);
        QCOMPARE(store.byId(m_ali)->GsmNo, QStringLiteral("5321111111"));
        return;
    }
    QVERIFY(store.save(c, {}));
    if (editing)
        QCOMPARE(c.id, m_ali); // the same row, also under a new number
    const Contact back = *store.byId(c.id);
    QCOMPARE(back.GsmNo, number);
    QCOMPARE(back.DGun, dgun);
    // A stored date must parse back, and an empty one parses to nothing.
    QCOMPARE(ContactDate::read(back.DGun).has_value(), !dgun.isEmpty());
    QCOMPARE(back.Soyad, QStringLiteral("O'Neil"));
}

void TestContactStore::newContactDefaults()
{
    ContactStore store(m_db->db());
    Contact c;
    c.GsmNo = QStringLiteral("5350000000");
    c.Sehir = QStringLiteral("İstanbul");
    QVERIFY(store.save(c, {}));
    const Contact back = *store.byId(c.id);
    // A new row gets RejectedNumber "0" without the caller setting it.
    QCOMPARE(back.RejectedNumber, QStringLiteral("0"));
    QCOMPARE(back.Sehir, QStringLiteral("İstanbul"));
    QVERIFY(back.DGun.isEmpty() && back.resim.isEmpty());
    QCOMPARE(store.groupsOf(c.id)->size(), 0);
    // An edit leaves RejectedNumber alone.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET RejectedNumber='1' WHERE id=?"), {c.id}));
    Contact edit = *store.byId(c.id);
    edit.Ad = QStringLiteral("Yeni");
    QVERIFY(store.save(edit, {}));
    QCOMPARE(store.byId(c.id)->RejectedNumber, QStringLiteral("1"));
}

void TestContactStore::membershipsRewritten()
{
    QSqlDatabase db = m_db->db();
    const qint64 a = ContactSeed::group(db, "A"), b = ContactSeed::group(db, "B"), c = ContactSeed::group(db, "C");
    ContactSeed::member(db, m_ali, a);
    ContactStore store(db);
    Contact ali = *store.byId(m_ali);
    // Saving with {b, c} drops A and adds B and C; the ids are sorted because groupsOf gives no
    // set order.
    QVERIFY(store.save(ali, {b, c}));
    auto groups = *store.groupsOf(m_ali);
    std::sort(groups.begin(), groups.end());
    QCOMPARE(groups, (QList<qint64>{b, c}));
    // An empty list clears all of the contact's memberships.
    QVERIFY(store.save(ali, {}));
    QCOMPARE(store.groupsOf(m_ali)->size(), 0);
}

void TestContactStore::failureAfterMembershipsDeletedRollsBack()
{
    QSqlDatabase db = m_db->db();
    const qint64 a = ContactSeed::group(db, "A"), b = ContactSeed::group(db, "B");
    ContactSeed::member(db, m_ali, a);
    // The second membership insert fails, after the old ones were deleted.
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON KisiGrup WHEN NEW.grupid = %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'injected'); END").arg(b)));
    ContactStore store(db);
    Contact ali = *store.byId(m_ali);
    ali.Ad = QStringLiteral("Değişti");
    QString error;
    // The save reports failure, and the trigger's text reaches the caller through `error`.
    QVERIFY(!store.save(ali, {a, b}, &error));
    QVERIFY(error.contains("injected"));
    // The new name and the deleted membership in A are both undone with the failed insert.
    QCOMPARE(store.byId(m_ali)->Ad, QStringLiteral("Ali"));
    QCOMPARE(*store.groupsOf(m_ali), QList<qint64>{a});
    Contact fresh;
    fresh.GsmNo = QStringLiteral("5340000000");
    // The trigger still fires for b, so the new contact's insert is rolled back as well.
    QVERIFY(!store.save(fresh, {b}));
    QCOMPARE(ContactSeed::count(db, "TelDef"), 2); // the new row went with the memberships
}

void TestContactStore::removeTakesMemberships()
{
    QSqlDatabase db = m_db->db();
    const qint64 a = ContactSeed::group(db, "A"), b = ContactSeed::group(db, "B");
    ContactSeed::member(db, m_ali, a);
    ContactSeed::member(db, m_ali, b);
    // Veli's membership in B must outlast Ali's removal.
    ContactSeed::member(db, m_ali + 1, b);
    // Both of Ali's memberships go with his row; only Veli's stays.
    QVERIFY(ContactStore(db).remove(m_ali));
    QCOMPARE(ContactSeed::count(db, "TelDef"), 1);
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=?"), {m_ali})->toInt(), 0);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 1);
}

void TestContactStore::removeAllKeepsGroups()
{
    QSqlDatabase db = m_db->db();
    ContactSeed::member(db, m_ali, ContactSeed::group(db, "A"));
    // removeAll empties TelDef and KisiGrup but leaves Grup.
    QVERIFY(ContactStore(db).removeAll());
    QCOMPARE(ContactSeed::count(db, "TelDef"), 0);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 0);
    QCOMPARE(ContactSeed::count(db, "Grup"), 1);
}

void TestContactStore::loadById()
{
    // Older files may hold two contacts with one number: each loads as itself.
    const qint64 twin = ContactSeed::contact(m_db->db(), {{"GsmNo", "5321111111"}, {"Ad", "İkiz"}});
    ContactStore store(m_db->db());
    QCOMPARE(store.byId(m_ali)->Ad, QStringLiteral("Ali"));
    QCOMPARE(store.byId(twin)->Ad, QStringLiteral("İkiz"));
    // An id with no row gives an empty optional.
    QVERIFY(!store.byId(9999));
}

void TestContactStore::picturePath_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    // The file name is the number plus the source's extension, lower-cased: FOTO.JPEG gives
    // 5321111111.jpeg.
    QTest::newRow("jpg") << "5321111111" << "/home/u/foto.jpg" << "5321111111.jpg";
    QTest::newRow("upper-ext") << "5321111111" << "/x/FOTO.JPEG" << "5321111111.jpeg";
    // Only the last part of the path counts: "pg" has no dot, so the name is the bare number.
    QTest::newRow("odd-ext") << "5321111111" << "/x/a.j/../pg" << "5321111111";
    // A number holding path separators is not used; "resim" and the extension stand in its place.
    QTest::newRow("slashy-number") << "../../etc" << "/x/a.jpg" << "resim.jpg";
}

void TestContactStore::picturePath()
{
    QFETCH(QString, number);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QCOMPARE(ContactEditing::picturePath(QStringLiteral("/data/pictures"), number, source),
             QStringLiteral("/data/pictures/") + name);
}

void TestContactStore::pictureStoredOnce()
{
    // The source lives outside the data folder, so storing it has to copy it.
    QTemporaryDir elsewhere;
    const QString source = QDir(elsewhere.path()).filePath("foto.jpg");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("jpeg bytes");
    f.close();
    const QString pictures = QDir(m_db->folder()).filePath("pictures");
    const auto stored = ContactEditing::storePicture(pictures, "5321111111", source);
    QVERIFY(stored);
    // The pictures folder is made by storePicture if needed; the copy keeps the source.
    QCOMPARE(*stored, QDir(pictures).filePath("5321111111.jpg"));
    QVERIFY(QFile::exists(*stored));
    QVERIFY(QFile::exists(source));
    // Saving again with the stored copy copies nothing.
    QVERIFY(QFile::remove(source));
    QCOMPARE(*ContactEditing::storePicture(pictures, "5321111111", *stored), *stored);
    QVERIFY(QFile::exists(*stored));
}

// No widget is made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestContactStore)
#include "tst_contactstore.moc"
