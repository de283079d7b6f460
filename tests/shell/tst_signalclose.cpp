// Textoria ended by a signal (log-out, shutdown, kill, Ctrl+C) while a package id
// waits in memory only (the data file and the disk refused it): the signal is a
// close, so the id is in its send's row before the program ends, even with the
// send's box still open, and nothing is left for the next start to call unknown.
#include "core/db/database.h"
#include "support/signwaits.h"
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/platform/terminationwatch.h"
#include "shell/signalclose.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"
#include "support/filelimit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <csignal>

class TestSignalClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { QVERIFY(f.fresh()); }
    void cleanup() { f.finish(); }
    void heldIdWrittenAndBoxClosed_data();
    void heldIdWrittenAndBoxClosed();

private:
    ShellFixture f;
};

void TestSignalClose::heldIdWrittenAndBoxClosed_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignalClose::heldIdWrittenAndBoxClosed()
{
    QFETCH(int, signalNumber);
    TerminationWatch watch;
    QVERIFY(watch.isActive());
    f.ctx.heldIds = nullptr; // the program's own, retried every 15 s
    TextoriaApp app(f.ctx);
    SignalClose close(app);
    connect(&watch, &TerminationWatch::requested, &close, &SignalClose::close);

    // A quick SMS the gateway took while neither the data file nor its folder
    // took anything: its id is held in memory only.
    const QSqlDatabase db = Db::DbConnection();
    SendTrace trace(db, SendTrace::TextoriaTable, app.context().heldIds);
    const auto send = trace.begin(QStringLiteral("Hızlı SMS"), QStringLiteral("Merhaba"), 1,
                                  QDateTime::currentDateTime(), SendTrace::LogRow{QStringLiteral("Hızlı SMS"), {}}, {});
    QVERIFY(send && send->logId > 0);
    QVERIFY(Sql::exec(db, QStringLiteral("PRAGMA query_only = 1")));
    withFileLimit(0, [&] { QVERIFY(!trace.settle(*send, SendOutcome::Taken, QStringLiteral("100101"))); });
    QVERIFY(trace.held());
    QVERIFY(!QFile::exists(app.context().heldIds->filePath()));
    // The space comes back; the next retry is 15 s away.
    QVERIFY(Sql::exec(db, QStringLiteral("PRAGMA query_only = 0")));

    // The send's box is open when the signal comes.
    QPointer<QMessageBox> box;
    QTimer::singleShot(0, [&] {
        box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Uyarı"),
                              QStringLiteral("Mesaj Başarı İle Gönderildi. Paket numarası: 100101"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        box->exec();
    });
    // Only a guard: the close ends the loop long before.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(close.requested());
    QCOMPARE(close.signalNumber(), signalNumber);
    QTRY_VERIFY(box.isNull() || !box->isVisible());

    const auto msgid = Sql::scalar(db, QStringLiteral("SELECT msgid FROM GidenMesaj WHERE id = ?"), {send->logId});
    QVERIFY(msgid);
    QCOMPARE(msgid->toString(), QStringLiteral("100101"));
    QVERIFY(app.context().heldIds->isEmpty());
    QVERIFY(!QFile::exists(app.context().heldIds->filePath()));
    // Nothing for the next start to call a send of unknown outcome.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM SendTrace"))->toInt(), 0);
}

QTEST_MAIN(TestSignalClose)
#include "tst_signalclose.moc"
