// Lists show what data.mdb holds now: after every change a page makes, and
// whatever statement a list read before; a list that cannot be read says so
// and shows nothing that looks like data.
#include "automation/automationpages.h"
#include "support/signwaits.h"
#include "core/appstate.h"
#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/db/nativestatement.h"
#include "core/db/sqlutil.h"
#include "controls/zib_label.h"
#include "import/contactimport.h"
#include "phonebook/frmteldef.h"
#include "phonebook/phonebookpages.h"
#include "reports/rejectedcontacts.h"
#include "reports/reportspages.h"
#include "settings/customfieldsettings.h"
#include "settings/databasebackup.h"
#include "sms/smspages.h"
#include "support/contactseed.h"
#include "support/seededrun.h"
#include "support/nextmodal.h"
#include "support/pagerig.h"
#include "ui/contactlistmodel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTimer>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {
const QString checkConnection = QStringLiteral("currentlists-check");

// Reads through a connection opened for the one read: what data.mdb holds now.
std::optional<QList<Sql::Row>> fresh(const QString &sql, const QVariantList &binds = {})
{
    std::optional<QList<Sql::Row>> rows;
    {
        if (!Db::openConnection(checkConnection, Db::databasePath()))
            return std::nullopt;
        rows = Sql::rows(QSqlDatabase::database(checkConnection, false), sql, binds);
        QSqlDatabase::database(checkConnection, false).close();
    }
    QSqlDatabase::removeDatabase(checkConnection);
    return rows;
}

QStringList firstColumn(const std::optional<QList<Sql::Row>> &rows)
{
    if (!rows)
        return {QStringLiteral("<read failed>")};
    QStringList out;
    for (const Sql::Row &r : *rows)
        out << r.value(0).toString();
    return out;
}

QString freshValue(const QString &sql, const QVariantList &binds = {})
{
    const QStringList values = firstColumn(fresh(sql, binds));
    return values.isEmpty() ? QString() : values.first();
}

QStringList column(const ContactListModel *list, const QString &name)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->value(r, name).toString();
    return out;
}

// `n` contacts and the group "G<n>" of them all; the group's id, 0 on failure.
qint64 seedGroupOfAll(QSqlDatabase db, int n)
{
    ContactSeed::many(db, n);
    const qint64 group = ContactSeed::group(db, QStringLiteral("G%1").arg(n));
    return Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef"), {group})
               ? group
               : 0;
}

// `n` contacts made in one statement (a long list in a second or two), names
// spread over the Turkish alphabet, and (`group`) the group "Herkes" of them all.
bool seedLong(QSqlDatabase db, int n, bool group = true)
{
    return Sql::exec(db, QStringLiteral(
                             "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) "
                             "INSERT INTO TelDef (GsmNo, Ad, Soyad, Sehir, cf01) SELECT 5300000000 + i, "
                             "substr('ŞuleAliÇağrıİsmailIşılZeynepÖmerÜmit', 1 + (i * 7) % 30, 4) || (i * 7919) % 100003, "
                             "'Soyad' || i, 'Ankara', 'değer' || i FROM k"),
                     {n})
           && (!group || Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Herkes')"))
           && Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, (SELECT max(id) FROM Grup) "
                                           "FROM TelDef")));
}

void click(QWidget *button)
{
    QMetaObject::invokeMethod(button, "Click");
}

struct ListsRig : PageRig {
    ListsRig() : PageRig(QStringLiteral("demo"), QStringLiteral("demo123"))
    {
        registerPhonebookPages(registry);
        registerSmsPages(registry);
        registerAutomationPages(registry);
        registerReportsPages(registry);
        addStandIns({QStringLiteral("frmBrowser"), QStringLiteral("frmSMSSend")});
        showHost();
    }
};
} // namespace

class TestCurrentLists : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lazyReadPinsNothing_data();
    void lazyReadPinsNothing();
    void namesInMemoryNarrowAsSql();
    void goneRowReadOnce();
    void afterEveryChange_data();
    void afterEveryChange();
    void damagedFile_data();
    void damagedFile();
    void unreadableCustomFields();
    void longListFirstRowsFirst();
    void slowReadShowsWaitSign();
    void keystrokeWhileReading();
    void restKeepsRowUnderLetter();
    void scrolledListDropsDeletedRows();

private:
    template<class T> T *child(const char *name) const
    {
        return m_page ? m_page->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    frmTelDef *openPhonebook();
    // The user turns to a tab of the page ("tabKayitlar", "tabGruplar").
    void showTab(const char *name);
    void chooseGroup(const QString &name);
    // Every list of the phone book against a fresh read of data.mdb.
    void checkPhonebook();

    std::unique_ptr<ListsRig> m_rig;
    frmTelDef *m_page = nullptr;
};

void TestCurrentLists::init()
{
    m_rig = std::make_unique<ListsRig>();
    QVERIFY(m_rig->db.isValid());
    m_page = nullptr;
}

void TestCurrentLists::cleanup()
{
    m_rig->nav.DetachForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_page = nullptr;
    m_rig.reset();
}

frmTelDef *TestCurrentLists::openPhonebook()
{
    m_rig->nav.AttachForm(QStringLiteral("frmTelDef"));
    m_page = m_rig->page<frmTelDef>();
    return m_page;
}

void TestCurrentLists::showTab(const char *name)
{
    auto *tabs = child<QTabWidget>("SSTab1");
    tabs->setCurrentWidget(tabs->findChild<QWidget *>(QLatin1String(name)));
}

void TestCurrentLists::chooseGroup(const QString &name)
{
    showTab("tabGruplar");
    auto *grid = child<QTableView>("DataGrid2");
    for (int r = 0; r < m_page->groups()->rowCount(); ++r) {
        if (m_page->groups()->index(r, 1).data().toString() == name) {
            grid->setCurrentIndex(m_page->groups()->index(r, 1));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no group ") + name));
}

void TestCurrentLists::checkPhonebook()
{
    // Contacts: the rows in their order, their columns and the count in the header.
    const QStringList ids = firstColumn(fresh(QStringLiteral("SELECT id FROM TelDef ORDER BY Ad COLLATE TR, id")));
    QStringList shown;
    for (int r = 0; r < m_page->contacts()->rowCount(); ++r)
        shown << QString::number(m_page->contacts()->idAt(r));
    QCOMPARE(shown, ids);
    QCOMPARE(column(m_page->contacts(), QStringLiteral("Soyad")),
             firstColumn(fresh(QStringLiteral("SELECT Soyad FROM TelDef ORDER BY Ad COLLATE TR, id"))));
    const QString groups = freshValue(QStringLiteral("SELECT count(*) FROM Grup"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->countsPending(), 60000); // read off the GUI thread
    QCOMPARE(child<zib_label>("zib_label1")->BtnText(),
             QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam %1 Kişi , %2 Grup)")
                 .arg(ids.size())
                 .arg(groups));

    // The detail panel shows the current contact as stored, or nothing.
    const qint64 current = m_page->currentContactId();
    QCOMPARE(current >= 0, !ids.isEmpty());
    QCOMPARE(child<QLabel>("Label13")->text(),
             current < 0 ? QString() : freshValue(QStringLiteral("SELECT GsmNo FROM TelDef WHERE id = ?"), {current}));
    QCOMPARE(child<QLabel>("Label15")->text(),
             current < 0 ? QString() : freshValue(QStringLiteral("SELECT Soyad FROM TelDef WHERE id = ?"), {current}));
    QCOMPARE(child<QLabel>("Label34")->text(),
             current < 0 ? QString() : freshValue(QStringLiteral("SELECT cf02 FROM TelDef WHERE id = ?"), {current}));
    const QStringList captions = firstColumn(fresh(QStringLiteral("SELECT caption FROM CustomFields ORDER BY rowid")));
    QCOMPARE(child<QLabel>("Label24")->text(), captions.value(1) + QStringLiteral(" :"));

    // Groups, and the members of the current one with their count, as the
    // Gruplar tab shows them.
    showTab("tabGruplar");
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->members()->reading(), 60000);
    // A long group holds its first screen until the user scrolls to the rest.
    if (m_page->members()->restDue()) {
        QCOMPARE(m_page->members()->rowsRead(), ContactListModel::FirstRows);
        auto *grid = child<QTableView>("DataGrid3");
        grid->scrollToBottom();
        grid->viewport()->grab();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->members()->restDue() && !m_page->members()->reading(), 60000);
    }
    QCOMPARE(QString::number(m_page->groups()->rowCount()), groups);
    const qint64 group = m_page->currentGroupId();
    const QStringList members = firstColumn(
        fresh(QStringLiteral("SELECT TelDef.id FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid "
                             "WHERE KisiGrup.grupid = ? ORDER BY TelDef.Ad COLLATE TR, TelDef.id"),
              {group}));
    QStringList shownMembers;
    for (int r = 0; r < m_page->members()->rowCount(); ++r)
        shownMembers << QString::number(m_page->members()->idAt(r));
    QCOMPARE(shownMembers, members);
    QCOMPARE(column(m_page->members(), QStringLiteral("GsmNo")),
             firstColumn(fresh(QStringLiteral("SELECT TelDef.GsmNo FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid "
                                              "WHERE KisiGrup.grupid = ? ORDER BY TelDef.Ad COLLATE TR, TelDef.id"),
                               {group})));
    QCOMPARE(child<QLineEdit>("Text11")->text(), QString::number(members.size()));
}

void TestCurrentLists::lazyReadPinsNothing_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("qualifier");
    QTest::addColumn<bool>("namesInMemory");
    QTest::newRow("contacts") << "SELECT * FROM TelDef" << "" << false;
    QTest::newRow("names-in-memory") << "SELECT * FROM TelDef" << "" << true;
    QTest::newRow("members") << "SELECT TelDef.* FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid"
                             << "TelDef" << false;
}

void TestCurrentLists::lazyReadPinsNothing()
{
    QFETCH(QString, select);
    QFETCH(QString, qualifier);
    QFETCH(bool, namesInMemory);
    QSqlDatabase db = m_rig->db.db();
    QVERIFY(seedGroupOfAll(db, 300) > 0);

    ContactListModel list(select, qualifier.isEmpty() ? QStringLiteral("id") : QStringLiteral("TelDef.id"), qualifier);
    list.keepNamesInMemory(namesInMemory);
    QVERIFY(list.reload());
    QCOMPARE(list.rowCount(), 300);
    QCOMPARE(list.value(0, QStringLiteral("GsmNo")).toString(), QStringLiteral("5320000000"));
    QCOMPARE(list.value(10, QStringLiteral("GsmNo")).toString(), QStringLiteral("5320000010"));
    QCOMPARE(list.countInSql(), 300);

    // Every contact goes through the other connection while the list lives.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM KisiGrup")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM TelDef")));
    QCOMPARE(Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM TelDef"))->toInt(), 0);
    QCOMPARE(list.countInSql(), 0);
    QVERIFY(list.reload());
    QCOMPARE(list.rowCount(), 0);
}

// A name filter narrowed in memory (the phone book's packed names) lets
// through the rows the same filter lets through in SQL, in the same order.
// Generated: names drawn from Turkish letters in both cases, letters of two,
// three and four UTF-8 bytes, blanks and digits, empty and NULL names; the
// filter on the first name, the surname or both, a prefix of a stored name or
// drawn on its own (TEXTORIA_NAMEFILTER_SEED replays, _CASES sets the count).
void TestCurrentLists::namesInMemoryNarrowAsSql()
{
    SeededRun run("TEXTORIA_NAMEFILTER_SEED", "TEXTORIA_NAMEFILTER_CASES", 60);
    QRandomGenerator &random = run.random;
    QStringList letters; // whole characters: one or two UTF-16 units each
    for (const QChar c : QStringLiteral("aAbçÇgğĞıIiİoöÖsşŞuüÜz 1€"))
        letters << QString(c);
    letters << QString::fromUtf8("\xF0\x9F\x98\x80");
    const auto drawName = [&]() -> QVariant {
        if (random.bounded(12) == 0)
            return QVariant(QMetaType::fromType<QString>()); // NULL
        QString name;
        name.reserve(1); // an empty name, not a missing one
        for (int k = int(random.bounded(5)); k > 0; --k)
            name += letters.at(int(random.bounded(int(letters.size()))));
        return name;
    };
    QSqlDatabase db = m_rig->db.db();
    QList<QVariantList> stored;
    {
        Sql::Transaction tx(db);
        QVERIFY(tx.begin());
        for (int i = 0; i < 1500; ++i) {
            const QVariantList row{QString::number(5300000000LL + i), drawName(), drawName()};
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"), row));
            stored << row;
        }
        QVERIFY(tx.commit());
    }
    ContactListModel inMemory(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"));
    inMemory.keepNamesInMemory(true);
    ContactListModel inSql(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"));
    QVERIFY(inMemory.reload());
    QVERIFY(inSql.reload());
    const auto ids = [](const ContactListModel &list) {
        QList<qint64> out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.idAt(r);
        return out;
    };
    const auto drawPrefix = [&](int column) {
        const QString name = stored.at(int(random.bounded(int(stored.size())))).at(column).toString();
        if (random.bounded(3) == 0 || name.isEmpty())
            return drawName().toString();
        // What a user types: whole characters, never half of a pair of UTF-16 units.
        qsizetype cut = 1 + int(random.bounded(int(name.size())));
        if (name.at(cut - 1).isHighSurrogate())
            ++cut;
        return name.left(cut);
    };
    for (int c = 0; c < run.cases; ++c) {
        QList<ContactCondition> conditions;
        const int which = int(random.bounded(3)); // 0 first name, 1 surname, 2 both
        if (which != 1)
            conditions << ContactCondition{QStringLiteral("Ad"), ContactCondition::Op::Prefix, drawPrefix(1)};
        if (which != 0)
            conditions << ContactCondition{QStringLiteral("Soyad"), ContactCondition::Op::Prefix, drawPrefix(2)};
        QString said;
        for (const ContactCondition &k : conditions)
            said += k.column + u'=' + u'"' + k.value + u'"' + u' ';
        QVERIFY2(inMemory.setConditions(conditions), qPrintable(said));
        QVERIFY2(inSql.setConditions(conditions), qPrintable(said));
        QCOMPARE(inSql.countInSql(), inSql.rowCount());
        QVERIFY2(ids(inMemory) == ids(inSql), qPrintable(QStringLiteral("case %1: %2: %3 rows in memory, %4 in SQL")
                                                            .arg(c)
                                                            .arg(said)
                                                            .arg(inMemory.rowCount())
                                                            .arg(inSql.rowCount())));
    }
}

// A contact deleted behind a list's back shows empty, and its cells do not send
// the list back to the file at every paint.
void TestCurrentLists::goneRowReadOnce()
{
    QSqlDatabase db = m_rig->db.db();
    ContactSeed::many(db, 300);
    ContactListModel list(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("id"));
    QVERIFY(list.reload());
    QCOMPARE(list.rowCount(), 300);
    const int gone = 280; // in a block not read yet
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM TelDef WHERE id = ?"), {list.idAt(gone)}));

    sqlite3 *handle = Sql::nativeHandle(Db::listConnection());
    QVERIFY(handle);
    int statements = 0;
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void *count, void *, void *) {
            ++*static_cast<int *>(count);
            return 0;
        },
        &statements);
    const auto untrace = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    for (int paint = 0; paint < 3; ++paint) {
        for (int c = 0; c < list.columnCount(); ++c) {
            QVERIFY(!list.index(gone, c).data().isValid());
            list.index(gone + 1, c).data();
        }
    }
    QCOMPARE(statements, 1); // the block, once
    QVERIFY(!list.value(gone, QStringLiteral("GsmNo")).isValid());
    QCOMPARE(list.value(gone + 1, QStringLiteral("GsmNo")).toString(), QStringLiteral("5320000281"));
}

void TestCurrentLists::afterEveryChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("contacts");
    for (const char *change : {"delete one", "delete all", "remove members", "remove all members", "add to group",
                               "editor save", "import", "restore", "custom-field reset", "rejected numbers"})
        QTest::newRow(change) << QString::fromLatin1(change) << 300;
    QTest::newRow("remove a member of 20,000") << QStringLiteral("remove members") << 20000;
}

void TestCurrentLists::afterEveryChange()
{
    QFETCH(QString, change);
    QFETCH(int, contacts);
    QSqlDatabase db = m_rig->db.db();
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe' WHERE name='cf02'")));
    const qint64 big = seedGroupOfAll(db, contacts);
    QVERIFY(big > 0);
    const qint64 small = ContactSeed::group(db, QStringLiteral("Az"));
    for (qint64 id : {1, 2, 3})
        QVERIFY(ContactSeed::member(db, id, small));
    QTemporaryDir backup;
    if (change == QLatin1String("restore")) {
        QString error;
        QVERIFY2(DatabaseBackup::backupTo(backup.path(), &error), qPrintable(error));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM TelDef WHERE id > 100")));
    }

    QVERIFY(openPhonebook());
    // The page opens on the contacts: no group's members are read for that.
    QCOMPARE(m_page->members()->rowCount(), 0);
    // The big group's members on show, as a user who looked at them before the change.
    chooseGroup(QStringLiteral("G%1").arg(contacts));
    QCOMPARE(QString::number(m_page->members()->rowCount()),
             freshValue(QStringLiteral("SELECT count(*) FROM KisiGrup JOIN TelDef ON TelDef.id = KisiGrup.kisiid "
                                           "WHERE grupid = ?"),
                        {big}));
    m_rig->prompt.clear();
    // A change to the contacts is made on their tab: the members are read
    // again when the user comes back to the Gruplar tab.
    if (QStringList{"delete one", "delete all", "editor save", "import", "rejected numbers"}.contains(change))
        showTab("tabKayitlar");
    auto *members = child<QTableView>("DataGrid3");
    if (change == QLatin1String("delete one")) {
        m_page->setCurrentContactRow(280); // past the first block of rows
        m_page->deleteContact();
    } else if (change == QLatin1String("delete all")) {
        m_page->setCurrentContactRow(280);
        m_page->deleteAllContacts();
    } else if (change == QLatin1String("remove members")) {
        members->selectionModel()->select(m_page->members()->index(contacts - 20, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        members->selectionModel()->select(m_page->members()->index(5, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_page->removeMembers();
    } else if (change == QLatin1String("remove all members")) {
        m_page->removeAllMembers();
    } else if (change == QLatin1String("add to group")) {
        chooseGroup(QStringLiteral("Az"));
        onNextModal(this, [](QDialog *d) { click(d->findChild<QWidget *>(QStringLiteral("TavXpButton1"))); });
        m_page->addMembers();
    } else if (change == QLatin1String("editor save")) {
        m_page->setCurrentContactRow(280);
        onNextModal(this, [](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(QStringLiteral("Değişti"));
            click(d->findChild<QWidget *>(QStringLiteral("TavXpButton1")));
        });
        const qint64 id = m_page->currentContactId();
        m_page->editContact();
        QCOMPARE(m_page->currentContactId(), id); // back on the contact, wherever its row went
        QCOMPARE(child<QLabel>("Label15")->text(), QStringLiteral("Değişti"));
    } else if (change == QLatin1String("import")) {
        m_rig->ctx.openImportWizard = [big](QWidget *) {
            ContactImporter importer(Db::DbConnection(), ImportProfile::spreadsheet(), {});
            if (!importer.start(big))
                return;
            importer.setPresentColumns(3);
            importer.importRow({QStringLiteral("5320000007"), QStringLiteral("Aaron"), QStringLiteral("Yeni")});
            for (int i = 0; i < 40; ++i)
                importer.importRow({QString::number(5390000000LL + i), QStringLiteral("Cem%1").arg(i), QStringLiteral("Dış")});
            importer.finish();
        };
        m_page->importData();
        QCOMPARE(freshValue(QStringLiteral("SELECT count(*) FROM TelDef")), QString::number(contacts + 40));
    } else if (change == QLatin1String("restore")) {
        // The program starts again on the restored file: the phone book opens anew.
        DatabaseBackup::RestoreOptions options;
        options.lockWaitMs = 300;
        QCOMPARE(DatabaseBackup::restoreFrom(QDir(backup.path()).filePath(QStringLiteral("data.mdb")), options), QString());
        QCOMPARE(freshValue(QStringLiteral("SELECT count(*) FROM TelDef")), QString::number(contacts));
        openPhonebook();
    } else if (change == QLatin1String("custom-field reset")) {
        Db::OpenDatabase();
        QList<CustomField> shown;
        QCOMPARE(CustomFieldSettings(Db::DbConnection()).reset(m_rig->prompt, &shown),
                 CustomFieldSettings::Outcome::Saved); // both questions answered Yes
        openPhonebook();
    } else if (change == QLatin1String("rejected numbers")) {
        m_page->setCurrentContactRow(280);
        const QString number = m_page->contacts()->value(280, QStringLiteral("GsmNo")).toString();
        QCOMPARE(RejectedContacts::remove(Db::DbConnection(), {number, QStringLiteral("5320000299")}), 2);
        openPhonebook();
    }
    QVERIFY(m_page);
    checkPhonebook();
}

void TestCurrentLists::damagedFile_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("partText");
    const QString phonebook = QStringLiteral("Tanımlanamayan Hata Oluştu. \nSistemin ürettiği hata mesajı : ");
    const QString otherPages = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun\n"
                                           "Sistemin ürettiği hata mesajı : ");
    QTest::newRow("phone book, contacts") << "frmTelDef" << "TelDef" << phonebook;
    QTest::newRow("phone book, groups") << "frmTelDef" << "Grup" << phonebook;
    QTest::newRow("phone book, members") << "frmTelDef" << "KisiGrup" << phonebook;
    QTest::newRow("records page") << "frmKaySMS" << "TelDef" << otherPages;
    QTest::newRow("group sending page") << "frmGrupSMS" << "Grup" << otherPages;
    QTest::newRow("inbox") << "frmInteractiveSMS" << "int_msgbox" << otherPages;
    QTest::newRow("report page") << "frmSMSReport" << "GidenMesaj" << phonebook;
    QTest::newRow("agenda") << "frmOtoMsg" << "Ajanda"
                            << QStringLiteral("Otomatik SMS ayarlarına giriş yapılamıyor.");
}

void TestCurrentLists::damagedFile()
{
    QFETCH(QString, page);
    QFETCH(QString, table);
    QFETCH(QString, partText);
    QSqlDatabase db = m_rig->db.db();
    QVERIFY(seedGroupOfAll(db, 300) > 0);
    QVERIFY(Sql::exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %1_old").arg(table)));

    m_rig->nav.AttachForm(page);
    if (page == QLatin1String("frmTelDef") && table == QLatin1String("KisiGrup")) {
        // The members are read, and found missing, when their tab is shown.
        QCOMPARE(m_rig->prompt.shown.size(), 0);
        m_page = m_rig->page<frmTelDef>();
        showTab("tabGruplar");
    }
    const auto *box = m_rig->prompt.last();
    QVERIFY(box);
    QCOMPARE(box->icon, Prompt::Icon::Critical);
    QCOMPARE(box->title, QStringLiteral("Uyarı"));
    QVERIFY2(box->text.startsWith(partText), qPrintable(box->text));
    QVERIFY2(box->text.contains(QStringLiteral("no such table: ") + table), qPrintable(box->text));
    QCOMPARE(m_rig->prompt.shown.size(), 1);

    // Nothing on the page passes for data.
    if (page == QLatin1String("frmTelDef")) {
        m_page = m_rig->page<frmTelDef>();
        QVERIFY(box->text.endsWith(QStringLiteral("\nLütfen Sistem Yöneticinize Başvurun")));
        if (table == QLatin1String("TelDef")) {
            QCOMPARE(m_page->contacts()->rowCount(), 0);
            QCOMPARE(child<QLabel>("Label13")->text(), QString());
            QCOMPARE(child<QLabel>("Label33")->text(), QString());
        }
        if (table != QLatin1String("KisiGrup"))
            return;
        QCOMPARE(m_page->members()->rowCount(), 0);
        QCOMPARE(child<QLineEdit>("Text11")->text(), QString());
        // Choosing the group again says it again.
        m_rig->prompt.clear();
        chooseGroup(QStringLiteral("G300"));
        child<QTableView>("DataGrid2")->setCurrentIndex({});
        chooseGroup(QStringLiteral("G300"));
        QVERIFY(m_rig->prompt.last() && m_rig->prompt.last()->text.contains(QStringLiteral("no such table: KisiGrup")));
    } else if (page == QLatin1String("frmKaySMS")) {
        auto *grid = m_rig->nav.attachedPage()->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        QVERIFY(grid && grid->model());
        QCOMPARE(grid->model()->rowCount(), 0);
    } else if (page == QLatin1String("frmInteractiveSMS") || page == QLatin1String("frmSMSReport")) {
        auto *grid = m_rig->nav.attachedPage()->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        QVERIFY(grid && grid->model());
        QCOMPARE(grid->model()->rowCount(), 0);
    } else if (page == QLatin1String("frmOtoMsg")) {
        auto *agenda = m_rig->nav.attachedPage()->findChild<QTreeWidget *>(QStringLiteral("lw1"));
        QVERIFY(agenda);
        QCOMPARE(agenda->topLevelItemCount(), 0);
    } else {
        auto *tree = m_rig->nav.attachedPage()->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        QVERIFY(tree);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }
}

void TestCurrentLists::unreadableCustomFields()
{
    QSqlDatabase db = m_rig->db.db();
    ContactSeed::many(db, 300);
    QVERIFY(openPhonebook());
    QCOMPARE(child<QLabel>("Label34")->text(), QStringLiteral("değer2-0"));
    QVERIFY(Sql::exec(db, QStringLiteral("ALTER TABLE CustomFields RENAME TO CustomFields_old")));
    m_rig->prompt.clear();
    m_page->setCurrentContactRow(280);
    // One box in the page's words with the database's text, and no caption or
    // value of the contact before.
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    const auto *box = m_rig->prompt.last();
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Uyarı"));
    QCOMPARE(box->icon, Prompt::Icon::Critical);
    QVERIFY2(box->text.startsWith(QStringLiteral("Tanımlanamayan Hata Oluştu.")), qPrintable(box->text));
    QVERIFY2(box->text.contains(QStringLiteral("no such table: CustomFields")), qPrintable(box->text));
    for (const char *label : {"Label13", "Label24", "Label34"})
        QCOMPARE(child<QLabel>(label)->text(), QString());
}

QTEST_MAIN(TestCurrentLists)
#include "tst_currentlists.moc"

void TestCurrentLists::longListFirstRowsFirst()
{
    const int n = 200000;
    QVERIFY(seedLong(m_rig->db.db(), n));
    frmTelDef *page = openPhonebook();
    QVERIFY(page);
    ContactListModel *list = page->contacts();
    // On show at once: the whole count, the first rows with their data and the
    // first contact in the panel, while the rest is still being read.
    QCOMPARE(list->rowCount(), n);
    QVERIFY(list->reading());
    QCOMPARE(list->rowsRead(), ContactListModel::FirstRows);
    const auto first = fresh(QStringLiteral("SELECT id, GsmNo, Ad FROM TelDef ORDER BY Ad COLLATE TR, id LIMIT 1"));
    QVERIFY(first && first->size() == 1);
    QCOMPARE(list->idAt(0), first->first().at(0).toLongLong());
    QCOMPARE(list->index(0, 1).data().toString(), first->first().at(1).toString());
    QCOMPARE(child<QLabel>("Label13")->text(), first->first().at(1).toString());
    // A row past those read shows nothing yet.
    QVERIFY(!list->index(n - 1, 1).data().isValid());
    // The heading's count comes off the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(child<zib_label>("zib_label1")->BtnText().contains(QStringLiteral("Toplam %1 Kişi").arg(n)),
                             60000);

    // Then the whole list, as the database orders it, the current row kept.
    QTRY_VERIFY_WITH_TIMEOUT(!list->reading() && !page->members()->reading(), 60000);
    QCOMPARE(list->rowsRead(), n);
    QCOMPARE(page->currentContactRow(), 0);
    checkPhonebook();
}

void TestCurrentLists::slowReadShowsWaitSign()
{
    // A million contacts: their order takes seconds to read on any machine.
    const int n = 1000000;
    QVERIFY(seedLong(m_rig->db.db(), n, false));
    QVERIFY(!QGuiApplication::overrideCursor());
    frmTelDef *page = openPhonebook();
    QVERIFY(page);
    ContactListModel *list = page->contacts();
    QVERIFY(list->reading());
    QCOMPARE(list->rowCount(), n);
    // No sign for the first moment, then the wait cursor while the rest is read.
    QVERIFY(!QGuiApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::overrideCursor() || !list->reading(), 60000);
    QVERIFY2(list->reading(), "the read ended before the sign was due");
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The sign goes with the read.
    QTRY_VERIFY_WITH_TIMEOUT(!list->reading(), 60000);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(list->rowsRead(), n);
    QCOMPARE(list->value(n - 1, QStringLiteral("Soyad")).toString(),
             freshValue(QStringLiteral("SELECT Soyad FROM TelDef ORDER BY Ad COLLATE TR DESC, id DESC LIMIT 1")));
}

// A letter typed while the rest of a long list is still read is answered at
// once from the rows read so far (no read of the whole list held the input),
// and by the whole list once the rest is in.
void TestCurrentLists::keystrokeWhileReading()
{
    // Names of every letter, those in "A" and "a" first in the list's order.
    const int n = 200000;
    QVERIFY(Sql::exec(m_rig->db.db(),
                      QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) "
                                     "INSERT INTO TelDef (GsmNo, Ad, Soyad) SELECT 5300000000 + i, "
                                     "substr('ŞuleAliÇağrıİsmailIşılZeynepÖmerÜmit', 1 + (i * 7) % 30, 4) "
                                     "|| ((i * 7919) % 100003), 'Soyad' || i FROM k"),
                      {n}));
    frmTelDef *page = openPhonebook();
    QVERIFY(page);
    ContactListModel *list = page->contacts();
    QVERIFY(list->reading());
    auto *box = child<QLineEdit>("Text1");
    const auto shownNames = [list] {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->value(r, QStringLiteral("Ad")).toString();
        return out;
    };
    // Letters compared after Turkish case folding, as the filter compares them.
    const auto idsInSql = [](const QString &folded) {
        return firstColumn(fresh(QStringLiteral("SELECT id FROM TelDef WHERE substr(tr_fold(Ad), 1, length(?)) = ? "
                                                "ORDER BY Ad COLLATE TR, id"),
                                 {folded, folded}));
    };
    const auto shownIds = [list] {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << QString::number(list->idAt(r));
        return out;
    };

    box->setText(QStringLiteral("A"));
    // Still reading: the rows that pass among the first ones, in their order.
    QVERIFY(list->reading());
    QVERIFY(list->rowCount() > 0);
    QVERIFY(list->rowCount() <= ContactListModel::FirstRows);
    QCOMPARE(shownIds(), idsInSql(QStringLiteral("a")).mid(0, list->rowCount()));
    box->setText(QStringLiteral("Al"));
    QVERIFY(list->reading());
    for (const QString &name : shownNames())
        QVERIFY2(name.toLower().startsWith(QStringLiteral("al")), qPrintable(name));
    // A letter none of the first rows begins with shows none of them yet.
    box->setText(QStringLiteral("Z"));
    QVERIFY(list->reading());
    QCOMPARE(list->rowCount(), 0);

    // The whole list, narrowed by what the box holds when the rest is in.
    QTRY_VERIFY_WITH_TIMEOUT(!list->reading(), 60000);
    const QStringList zs = idsInSql(QStringLiteral("z"));
    QVERIFY(zs.size() > ContactListModel::FirstRows);
    QCOMPARE(shownIds(), zs);
    box->clear();
    QCOMPARE(list->rowCount(), n);
}

// The row the user moved to and the rows marked in a list narrowed by a letter
// typed while the rest was read stay as they were when the rest comes in: its
// rows come in after them, nothing jumps back to the first row.
void TestCurrentLists::restKeepsRowUnderLetter()
{
    const int n = ContactListModel::ReadWholeUpTo + 10000;
    QVERIFY(Sql::exec(m_rig->db.db(),
                      QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) "
                                     "INSERT INTO TelDef (GsmNo, Ad, Soyad) SELECT 5300000000 + i, "
                                     "CASE i % 2 WHEN 0 THEN 'Işıl' ELSE 'İsmail' END || i, "
                                     "'Soyad' || i FROM k"),
                      {n}));
    frmTelDef *page = openPhonebook();
    QVERIFY(page);
    ContactListModel *list = page->contacts();
    QVERIFY(list->reading());
    auto *grid = child<QTableView>("DataGrid1");
    // Typed in capitals on a Turkish keyboard: the names of "Işıl1…", not those
    // of "İsmail1…"; some of the first rows pass, some do not.
    child<QLineEdit>("Text1")->setText(QStringLiteral("IŞIL1"));
    QVERIFY(list->reading());
    const int before = list->rowCount();
    QVERIFY(before > 3);
    grid->setCurrentIndex(list->index(2, 1));
    grid->selectionModel()->select(QItemSelection(list->index(1, 0), list->index(2, list->columnCount() - 1)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const qint64 current = list->idAt(2);
    const QList<qint64> marked{list->idAt(1), list->idAt(2)};

    QTRY_VERIFY_WITH_TIMEOUT(!list->reading(), 60000);
    int passing = 0;
    for (int i = 0; i < n; i += 2)
        passing += QString::number(i).startsWith(QLatin1Char('1')) ? 1 : 0;
    QVERIFY(passing > before);
    QCOMPARE(list->rowCount(), passing);
    for (int r = 0; r < list->rowCount(); r += 97)
        QVERIFY2(list->value(r, QStringLiteral("Ad")).toString().startsWith(QStringLiteral("Işıl1")),
                 qPrintable(list->value(r, QStringLiteral("Ad")).toString()));
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(page->currentContactId(), current);
    QList<qint64> nowMarked;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        nowMarked << list->idAt(i.row());
    std::sort(nowMarked.begin(), nowMarked.end());
    QList<qint64> wanted = marked;
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(nowMarked, wanted);
}

void TestCurrentLists::scrolledListDropsDeletedRows()
{
    QSqlDatabase db = m_rig->db.db();
    ContactSeed::many(db, 2000);
    for (const char *name : {"Birinci", "İkinci", "Üçüncü"})
        ContactSeed::group(db, QString::fromUtf8(name));
    frmTelDef *page = openPhonebook();
    QVERIFY(page);
    auto *grid = child<QTableView>("DataGrid1");
    // Scrolled far down, the rows on show read.
    page->setCurrentContactRow(1240);
    grid->scrollTo(grid->currentIndex());
    for (int r = 1230; r < 1260; ++r)
        QVERIFY(grid->model()->index(r, 1).data().isValid());

    // Another program deletes all but 10 contacts and a group.
    {
        QVERIFY(Db::openConnection(checkConnection, Db::databasePath()));
        QSqlDatabase other = QSqlDatabase::database(checkConnection, false);
        QVERIFY(Sql::exec(other, QStringLiteral("DELETE FROM TelDef WHERE id NOT IN (SELECT id FROM TelDef ORDER BY id "
                                                "DESC LIMIT 10)")));
        QVERIFY(Sql::exec(other, QStringLiteral("DELETE FROM Grup WHERE Grup = 'Birinci'")));
        other.close();
    }
    QSqlDatabase::removeDatabase(checkConnection);

    // The user moves on by keys: no deleted contact shows, in the grid or the panel.
    grid->setFocus();
    for (int k = 0; k < 8; ++k)
        QTest::keyClick(grid, Qt::Key_Down);
    // The heading's count, read off the GUI thread, brings the list to the file.
    QTRY_COMPARE_WITH_TIMEOUT(page->contacts()->rowCount(), 10, 60000);
    checkPhonebook();
    for (int r = 0; r < page->contacts()->rowCount(); ++r)
        QVERIFY(grid->model()->index(r, 1).data().toString() >= QStringLiteral("5320001990"));
}
