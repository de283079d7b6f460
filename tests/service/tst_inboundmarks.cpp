// The marks beside data.mdb and a backup taken before a tick that stored
// messages: restored after that tick (Pellora stopped before its next one, the
// PC shut down), the file in place is an older copy, never the same file, so
// what came after it is not stored and answered again.
#include "core/db/datafileidentity.h"
#include "core/db/sqlutil.h"
#include "service/inboundmarks.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInboundMarks : public QObject
{
    Q_OBJECT

private slots:
    void backupBeforeAStoringTickIsOlder_data()
    {
        QTest::addColumn<int>("idleTicks"); // ticks between the store and the restore
        QTest::newRow("restored right after the storing tick") << 0;
        QTest::newRow("restored after an idle tick") << 1;
        QTest::newRow("restored after two idle ticks") << 2;
    }

    void backupBeforeAStoringTickIsOlder()
    {
        QFETCH(int, idleTicks);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString live = dir.filePath(QStringLiteral("data.mdb"));
        const QString backup = dir.filePath(QStringLiteral("yedek.mdb"));
        const QString marks = dir.filePath(QStringLiteral("pellora-inbound.marks"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live"));
            db.setDatabaseName(live);
            QVERIFY(db.open());
            QVERIFY(Sql::exec(db, QStringLiteral("CREATE TABLE DataFile (ident TEXT NOT NULL DEFAULT '', counter "
                                                 "INTEGER, step TEXT NOT NULL DEFAULT '', made TEXT NOT NULL DEFAULT '')")));
            QVERIFY(DataFileIdentity::make(db, DataFileIdentity::MadeWithFile));
            QVERIFY(Sql::exec(db, QStringLiteral("CREATE TABLE stored (text TEXT)")));
            {
                InboundMarks first(marks); // a tick that stores nothing names the file
                first.look(db);
                first.settle();
            }
            QVERIFY(QFile::copy(live, backup)); // this morning's backup
            {
                InboundMarks storing(marks);
                storing.look(db);
                QCOMPARE(storing.verdictFor(QStringLiteral("hesap"), 1), InboundMarks::Verdict::Same);
                storing.settle();
                Sql::Transaction tx(db);
                QVERIFY(tx.begin());
                QString error;
                QVERIFY2(storing.riseOnce(db, &error), qPrintable(error));
                QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO stored VALUES ('cevaplanan mesaj')")));
                QVERIFY(tx.commit());
                storing.committed();
            }
            for (int i = 0; i < idleTicks; ++i) {
                InboundMarks idle(marks);
                idle.look(db);
                QCOMPARE(idle.verdictFor(QStringLiteral("hesap"), 1), InboundMarks::Verdict::Same);
                idle.settle();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live"));
        QVERIFY(QFile::remove(live));
        QVERIFY(QFile::copy(backup, live)); // Geri Yükle
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restored"));
            db.setDatabaseName(live);
            QVERIFY(db.open());
            QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM stored"))->toInt(), 0);
            InboundMarks next(marks);
            next.look(db);
            QCOMPARE(next.verdictFor(QStringLiteral("hesap"), 1), InboundMarks::Verdict::Older);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("restored"));
    }
};

QTEST_GUILESS_MAIN(TestInboundMarks)
#include "tst_inboundmarks.moc"
