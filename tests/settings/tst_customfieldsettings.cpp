/*
 * Drives CustomFieldSettings load, save and reset against a fresh TestDatabase seeded with two
 * TelDef contacts whose ten custom columns all hold values. Each test loads the settings, edits a
 * CustomField list read from CustomFieldStore or asks for a reset, queues answers on a
 * ScriptedPrompt, and then checks the prompt texts and titles. It also checks the CustomFields
 * definitions, rendered as "name=caption/type" lines, and the contacts' column values. A trigger
 * that aborts the second definition's update shows that a failed save or reset leaves both
 * definitions and data as they were. The load tests map an empty table, an unknown type, a missing
 * row and swapped rows to their load results.
 */
#include "settings/customfieldsettings.h"

#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "support/testdatabase.h"

#include <QTest>

using Outcome = CustomFieldSettings::Outcome;
using Answer = Prompt::Answer;

namespace {
// Two contacts with a value in every custom field: "<column>-<contact>".
void seedContacts(const QSqlDatabase &db)
{
    // Contact "a" gets a GsmNo ending in 0 and "b" one ending in 1, which contactValues later
    // selects by.
    for (const QString contact : {QStringLiteral("a"), QStringLiteral("b")}) {
        QStringList values;
        for (int k = 1; k <= 10; ++k)
            values << CustomFieldStore::columnName(k) + QLatin1Char('-') + contact;
        // The GsmNo is the first bind, and the ten values follow in the same order as cf01..cf10
        // in the eleven placeholders.
        QVariantList binds{QStringLiteral("532123456") + QString::number(contact == u"a" ? 0 : 1)};
        for (const QString &v : values)
            binds << v;
        // QVERIFY inside a void helper only returns from the helper, so a failed insert still lets
        // init go on.
        QVERIFY(Sql::exec(db,
                          QStringLiteral("INSERT INTO TelDef (GsmNo, cf01, cf02, cf03, cf04, cf05, cf06, cf07, cf08, "
                                         "cf09, cf10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          binds));
    }
}
} // namespace

// The custom-fields tab's save and reset on a fresh data file with two contacts.
class TestCustomFieldSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Dropping the database after every test means each init builds a new one, so no test sees
    // another's edits or triggers.
    void cleanup() { m_db.reset(); }

    void save_data();
    void save();
    void savingTwiceAsksTwice();
    void failureHalfWayChangesNothing_data();
    void failureHalfWayChangesNothing();
    void reset_data();
    void reset();
    void loadRefusesWhatTheListsCannotShow_data();
    void loadRefusesWhatTheListsCannotShow();

private:
    // The default "0" selects contact "a"; passing "1" selects contact "b".
    QStringList contactValues(const QString &gsmNoEnd = QStringLiteral("0"));
    // Rows are sorted by name, so index k-1 lines up with column k in the save test's expected
    // list.
    QStringList definitions();
    // The load result is dereferenced without a check, so this helper assumes the store reads
    // successfully.
    QList<CustomField> typedFromStore();

    std::unique_ptr<TestDatabase> m_db;
    ScriptedPrompt m_prompt;
};

void TestCustomFieldSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    seedContacts(m_db->db());
    m_prompt.clear();
}

QStringList TestCustomFieldSettings::contactValues(const QString &gsmNoEnd)
{
    return singleRowTexts(m_db->db(),
                          QStringLiteral("SELECT cf01, cf02, cf03, cf04, cf05, cf06, cf07, cf08, cf09, cf10 "
                                         "FROM TelDef WHERE GsmNo = ?"),
                          {QStringLiteral("532123456") + gsmNoEnd});
}

QStringList TestCustomFieldSettings::definitions()
{
    QStringList out;
    const auto rows = Sql::rows(m_db->db(), QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY name"));
    for (const Sql::Row &r : *rows)
        out << r.value(0).toString() + QLatin1Char('=') + r.value(1).toString() + QLatin1Char('/') + r.value(2).toString();
    return out;
}

QList<CustomField> TestCustomFieldSettings::typedFromStore()
{
    return *CustomFieldStore(m_db->db()).load();
}

void TestCustomFieldSettings::save_data()
{
    QTest::addColumn<int>("field");       // 1..10, 0: nothing changed
    QTest::addColumn<QString>("caption"); // new caption (null: kept)
    QTest::addColumn<QString>("type");    // new type (null: kept)
    QTest::addColumn<bool>("emptyData");  // answer to the question
    QTest::newRow("type-change-yes") << 3 << QString() << "Tarih" << true;
    QTest::newRow("type-change-no") << 3 << QString() << "Sayı" << false;
    QTest::newRow("caption-change-no") << 3 << "Sigorta" << QString() << false;
    QTest::newRow("caption-change-yes") << 10 << "Bakiye" << QString() << true;
    // The apostrophe checks that a caption holding a quote character is written and read back
    // unchanged.
    QTest::newRow("apostrophe-caption") << 5 << "Müşteri'nin Notu" << QString() << false;
    QTest::newRow("nothing-changed") << 0 << QString() << QString() << false;
}

void TestCustomFieldSettings::save()
{
    QFETCH(int, field);
    QFETCH(QString, caption);
    QFETCH(QString, type);
    QFETCH(bool, emptyData);

    CustomFieldSettings settings(m_db->db());
    QCOMPARE(settings.load(), CustomFieldSettings::LoadResult::Loaded);
    QList<CustomField> typed = typedFromStore();
    QStringList expected = definitions();
    // Only the edited field's line in the expected list is rebuilt, from the edited caption and
    // type; the other nine stay as read before the save.
    if (field) {
        CustomField &f = typed[field - 1];
        if (!caption.isNull())
            f.caption = caption;
        if (!type.isNull())
            f.type = type;
        expected[field - 1] = f.name + QLatin1Char('=') + f.caption + QLatin1Char('/') + f.type;
    }
    const QStringList before = contactValues();
    // An answer is queued even for nothing-changed; that row expects no question, so the answer
    // stays unused.
    m_prompt.queueAnswer(emptyData ? Answer::Yes : Answer::No);

    QCOMPARE(settings.save(m_prompt, typed), Outcome::Saved);

    QStringList texts;
    // The data question appears only when a field changed, while the success box always comes
    // last.
    if (field)
        texts << QStringLiteral("Değiştirdiğiniz özel tanımlı alanlarda saklanan veriler silinsin mi?");
    texts << QStringLiteral("Ayarlarınız başarıyla kaydedildi.");
    QCOMPARE(m_prompt.texts(), texts);
    QCOMPARE(m_prompt.last()->title, QStringLiteral("Tanımlı Alanlar"));
    if (field)
        QCOMPARE(m_prompt.shown.first().title, QStringLiteral("Özel tanımlı alanlar"));
    QCOMPARE(definitions(), expected);
    QStringList after = before;
    // For example, type-change-yes with field 3 and Yes clears the third value for both contacts,
    // so contact "b" must show one empty entry out of ten.
    if (field && emptyData)
        after[field - 1].clear(); // only that column, for every contact
    QCOMPARE(contactValues(), after);
    QCOMPARE(contactValues(QStringLiteral("1")).count(QString()), after.count(QString()));
}

// Saving the same typed list twice asks again each time: changes are judged against what load
// read, not against the previous save.
void TestCustomFieldSettings::savingTwiceAsksTwice()
{
    CustomFieldSettings settings(m_db->db());
    QCOMPARE(settings.load(), CustomFieldSettings::LoadResult::Loaded);
    QList<CustomField> typed = typedFromStore();
    typed[4].caption = QStringLiteral("Doğum Yeri");
    m_prompt.queueAnswer(Answer::No);
    QCOMPARE(settings.save(m_prompt, typed), Outcome::Saved);
    m_prompt.clear();
    m_prompt.queueAnswer(Answer::No);
    QCOMPARE(settings.save(m_prompt, typed), Outcome::Saved);
    QCOMPARE(m_prompt.shown.size(), 2); // the question again, then the box
    QVERIFY(!settings.CustomFieldsUnchanged());
}

void TestCustomFieldSettings::failureHalfWayChangesNothing_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("save") << false;
    QTest::newRow("reset") << true;
}

void TestCustomFieldSettings::failureHalfWayChangesNothing()
{
    QFETCH(bool, reset);
    // Both definitions are changed first so that the save and the reset each have to write cf01
    // and then cf02.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE CustomFields SET caption = 'Plaka', type = 'Sayı' "
                                                 "WHERE name IN ('cf01', 'cf02')")));
    // The second definition cannot be written: cf01's row and data have changed by then.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("CREATE TRIGGER fail_cf02 BEFORE UPDATE ON CustomFields "
                                                 "WHEN NEW.name = 'cf02' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")));
    // Snapshots are taken before the settings load, so the compares below cover everything the
    // failed call touched.
    const QStringList definitionsBefore = definitions();
    const QStringList dataBefore = contactValues();

    CustomFieldSettings settings(m_db->db());
    QCOMPARE(settings.load(), CustomFieldSettings::LoadResult::Loaded);
    Outcome outcome;
    // The first Yes confirms the reset and the second agrees to empty the data; on failure the
    // shown list must stay empty.
    if (reset) {
        m_prompt.queueAnswer(Answer::Yes);
        m_prompt.queueAnswer(Answer::Yes);
        QList<CustomField> shown;
        outcome = settings.reset(m_prompt, &shown);
        QVERIFY(shown.isEmpty());
    } else {
        // Setting both types to Text makes cf01 and cf02 differ from the store, and the single Yes
        // asks for their data to be emptied.
        QList<CustomField> typed = typedFromStore();
        typed[0].type = QStringLiteral("Text");
        typed[1].type = QStringLiteral("Text");
        m_prompt.queueAnswer(Answer::Yes);
        outcome = settings.save(m_prompt, typed);
    }
    QCOMPARE(outcome, Outcome::Failed);
    QCOMPARE(m_prompt.last()->text, QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"));
    QCOMPARE(definitions(), definitionsBefore);
    QCOMPARE(contactValues(), dataBefore);
}

void TestCustomFieldSettings::reset_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("emptyData");
    QTest::newRow("no") << false << false;
    QTest::newRow("yes-keep-data") << true << false;
    QTest::newRow("yes-empty-data") << true << true;
}

void TestCustomFieldSettings::reset()
{
    QFETCH(bool, confirm);
    QFETCH(bool, emptyData);
    // Every definition is moved off its default, for example cf01 becomes caption "Xcf01" with
    // type Tarih, so the reset has all ten rows to rewrite.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE CustomFields SET caption = 'X' || name, type = 'Tarih'")));
    const QStringList before = definitions();
    const QStringList data = contactValues();

    CustomFieldSettings settings(m_db->db());
    QCOMPARE(settings.load(), CustomFieldSettings::LoadResult::Loaded);
    // The first answer is the reset confirmation and the second the empty-data question; after a
    // No only the first is shown.
    m_prompt.queueAnswer(confirm ? Answer::Yes : Answer::No);
    m_prompt.queueAnswer(emptyData ? Answer::Yes : Answer::No);
    QList<CustomField> shown;
    QCOMPARE(settings.reset(m_prompt, &shown), confirm ? Outcome::Saved : Outcome::Cancelled);

    if (!confirm) {
        QCOMPARE(m_prompt.shown.size(), 1);
        QCOMPARE(definitions(), before);
        QCOMPARE(contactValues(), data);
        return;
    }
    QCOMPARE(m_prompt.texts().last(), QStringLiteral("Ayarlarınız Başarıyla Kaydedildi"));
    QCOMPARE(shown.size(), 10);
    QCOMPARE(shown.at(9).caption, QStringLiteral("Özel Tanım10"));
    QStringList initial;
    // The arg padding gives two digits, so k = 3 yields "cf03=Özel Tanım3/Text".
    for (int k = 1; k <= 10; ++k)
        initial << QStringLiteral("cf%1=Özel Tanım%2/Text").arg(k, 2, 10, QLatin1Char('0')).arg(k);
    QCOMPARE(definitions(), initial);
    // An empty-data Yes clears all ten columns of both contacts, not only the changed ones.
    QCOMPARE(contactValues(), emptyData ? QStringList(10, QString()) : data);
    QCOMPARE(contactValues(QStringLiteral("1")).count(QString()), emptyData ? 10 : 0);
    // The defaults count as changes against what the page loaded.
    QList<CustomField> typed = shown;
    m_prompt.clear();
    m_prompt.queueAnswer(Answer::No);
    QCOMPARE(settings.save(m_prompt, typed), Outcome::Saved);
    // Two boxes are expected here: the data question and then the success box.
    QCOMPARE(m_prompt.shown.size(), 2);
}

void TestCustomFieldSettings::loadRefusesWhatTheListsCannotShow_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("result");
    // Empty is kept apart from Unreadable, which covers a type the lists cannot show and a missing
    // cf07.
    QTest::newRow("empty-table") << "DELETE FROM CustomFields" << int(CustomFieldSettings::LoadResult::Empty);
    QTest::newRow("unknown-type") << "UPDATE CustomFields SET type = 'Para' WHERE name = 'cf04'"
                                  << int(CustomFieldSettings::LoadResult::Unreadable);
    QTest::newRow("row-missing") << "DELETE FROM CustomFields WHERE name = 'cf07'"
                                 << int(CustomFieldSettings::LoadResult::Unreadable);
    QTest::newRow("rows-in-other-order") << "UPDATE CustomFields SET name = CASE name WHEN 'cf01' THEN 'cf02' "
                                            "WHEN 'cf02' THEN 'cf01' ELSE name END"
                                         << int(CustomFieldSettings::LoadResult::Loaded);
}

void TestCustomFieldSettings::loadRefusesWhatTheListsCannotShow()
{
    QFETCH(QString, sql);
    QFETCH(int, result);
    QVERIFY(Sql::exec(m_db->db(), sql));
    CustomFieldSettings settings(m_db->db());
    QCOMPARE(int(settings.load()), result);
    // After the swap, the row named cf01 carries the caption "Özel Tanım2", so the entries follow
    // column names rather than row order and each caption stays with its row.
    if (result == int(CustomFieldSettings::LoadResult::Loaded)) {
        QCOMPARE(settings.CustomFieldEntries().first().ColumnName, QStringLiteral("cf01"));
        QCOMPARE(settings.CustomFieldEntries().first().OldCaption, QStringLiteral("Özel Tanım2"));
    }
}

QTEST_MAIN(TestCustomFieldSettings)
#include "tst_customfieldsettings.moc"
