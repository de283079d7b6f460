/*
 * Makes SQLite really fail on a data.mdb in a temporary folder (a file capped at its size, a
 * read-only connection, a write lock held by another connection, a file overwritten with bytes
 * that are no database, and a trigger that aborts) and checks that the error text Sql::exec gives
 * back is the expected sentence with SQLite's own words in brackets. init builds the file once per
 * test with table t and a guarded table; each case opens its own named connection through open.
 * cleanup closes them all before the folder goes. textWithoutCode checks DbError::fromLibraryText,
 * which has only the library's text to go by.
 */
#include "core/db/dberror.h"
#include "core/db/sqlutil.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

// A failed step on data.mdb is told in our words, chosen by SQLite's result code,
// with the library's own words in brackets. Each case makes SQLite fail for real.
class TestDbError : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sentenceByResultCode_data();
    void sentenceByResultCode();
    void textWithoutCode_data();
    void textWithoutCode();

private:
    // Adds a QSQLITE connection under the given name on m_path with the given options. The name is
    // recorded before open is tried, so cleanup removes it whether or not opening worked.
    QSqlDatabase open(const QString &name, const QString &options = {});
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Names of the connections open made in this test; cleanup needs them because connections are
    // closed and removed by name.
    QStringList m_connections;
};

QSqlDatabase TestDbError::open(const QString &name, const QString &options)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_path);
    db.setConnectOptions(options);
    m_connections << name;
    db.open();
    return db;
}

void TestDbError::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("data.mdb"));
    QSqlDatabase db = open(QStringLiteral("setup"));
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TABLE t (x BLOB)")));
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TABLE guarded (name TEXT)")));
    // The trigger aborts every insert into guarded with its own message, so the rule case expects
    // that message as SQLite's words.
    QVERIFY(Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON guarded "
                                         "BEGIN SELECT RAISE(ABORT, 'kural: ad boş olamaz'); END")));
}

void TestDbError::cleanup()
{
    for (const QString &name : std::as_const(m_connections)) {
        // The false keeps database from opening the connection again just to close it.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    m_connections.clear();
    // The folder and data.mdb go only after every connection on them is closed.
    m_dir.reset();
}

void TestDbError::sentenceByResultCode_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("words"); // what SQLite says of it
    QTest::newRow("full") << "full" << "Diskte yer kalmadı." << "database or disk is full";
    QTest::newRow("readonly") << "readonly" << "Veri dosyası salt okunur." << "attempt to write a readonly database";
    QTest::newRow("locked") << "locked" << "Veri dosyası başka bir program tarafından kilitli."
                            << "database is locked";
    QTest::newRow("notadb") << "notadb" << "Dosya bir veri dosyası değil." << "file is not a database";
    QTest::newRow("rule") << "rule" << "Kayıt, veri dosyasının kurallarına uymuyor." << "kural: ad boş olamaz";
}

void TestDbError::sentenceByResultCode()
{
    QFETCH(QString, fault);
    QFETCH(QString, sentence);
    QFETCH(QString, words);
    QString error;
    bool ok = true;
    if (fault == u"full") {
        // The file may grow no further: SQLite answers as it does on a full disk.
        QSqlDatabase db = open(QStringLiteral("full"));
        const auto pages = Sql::scalar(db, QStringLiteral("PRAGMA page_count"));
        QVERIFY(pages);
        // With max_page_count equal to the current page count, any write that needs a new page
        // fails; the 200000-byte blob needs many.
        QVERIFY(Sql::exec(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages->toInt())));
        ok = Sql::exec(db, QStringLiteral("INSERT INTO t VALUES (zeroblob(200000))"), {}, &error);
    } else if (fault == u"readonly") {
        QSqlDatabase db = open(QStringLiteral("readonly"), QStringLiteral("QSQLITE_OPEN_READONLY"));
        ok = Sql::exec(db, QStringLiteral("INSERT INTO t VALUES (1)"), {}, &error);
    } else if (fault == u"locked") {
        QSqlDatabase holder = open(QStringLiteral("holder"));
        // BEGIN IMMEDIATE takes the write lock at once. With a busy timeout of 0, the waiter's
        // insert fails straight away with locked instead of waiting.
        QVERIFY(Sql::exec(holder, QStringLiteral("BEGIN IMMEDIATE")));
        QSqlDatabase db = open(QStringLiteral("waiter"), QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ok = Sql::exec(db, QStringLiteral("INSERT INTO t VALUES (1)"), {}, &error);
        // Releases the lock so cleanup can close both connections.
        Sql::exec(holder, QStringLiteral("ROLLBACK"));
    } else if (fault == u"notadb") {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x' replace the header, so the first read finds no database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        QSqlDatabase db = open(QStringLiteral("notadb"));
        ok = Sql::exec(db, QStringLiteral("SELECT count(*) FROM t"), {}, &error);
    } else if (fault == u"rule") {
        QSqlDatabase db = open(QStringLiteral("rule"));
        ok = Sql::exec(db, QStringLiteral("INSERT INTO guarded VALUES ('x')"), {}, &error);
    }
    // ok starts true, so a fault no branch makes cannot pass.
    QVERIFY(!ok);
    QCOMPARE(error, sentence + QStringLiteral(" (") + words + QLatin1Char(')'));
}

void TestDbError::textWithoutCode_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("told");
    QTest::newRow("library-words") << "database or disk is full" << "Diskte yer kalmadı. (database or disk is full)";
    // A known phrase inside longer text is still recognised, and the whole given text goes in the
    // brackets.
    QTest::newRow("within-more") << "near COMMIT: database is locked"
                                 << "Veri dosyası başka bir program tarafından kilitli. (near COMMIT: database is locked)";
    // Told once already: not wrapped a second time.
    QTest::newRow("ours-already") << "Diskte yer kalmadı. (database or disk is full)"
                                  << "Diskte yer kalmadı. (database or disk is full)";
    // Text with no recognised reason comes back unchanged.
    QTest::newRow("unknown-reason") << "no such table: Ajanda" << "no such table: Ajanda";
}

void TestDbError::textWithoutCode()
{
    QFETCH(QString, given);
    QFETCH(QString, told);
    QCOMPARE(DbError::fromLibraryText(given), told);
}

QTEST_GUILESS_MAIN(TestDbError)
#include "tst_dberror.moc"
