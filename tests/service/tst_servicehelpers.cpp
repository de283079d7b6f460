/*
 * Checks the service's small text, date and notice helpers, each against fixed inputs and their
 * expected outputs. DoubleApostrophe and LineBreaksToBlanks prepare text for SQL. TarihAyarla99,
 * TarihAyarla80 and IsoDateOf rewrite dd.mm.yyyy strings. Notices appends timestamped lines to a
 * log file, taking the time from a FakeClock. ReportUnsettledSends reads the send table of a test
 * database and reports an interrupted send through Notices.
 */
#include "service/notices.h"
#include "service/servicehelpers.h"
#include "service/servicejournal.h"

#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestServiceHelpers : public QObject
{
    Q_OBJECT

private slots:
    void doubleApostrophe_data();
    void doubleApostrophe();
    void lineBreaksToBlanks();
    void tarihAyarla99_data();
    void tarihAyarla99();
    void tarihAyarla99NotANumber();
    void tarihAyarla80_data();
    void tarihAyarla80();
    void isoDateOf_data();
    void isoDateOf();
    void noticesGoToTheLog();
    void unsettledSendsOfAFileWithoutTheSendTable();
};

void TestServiceHelpers::doubleApostrophe_data()
{
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("one") << QVariant(QStringLiteral("Ali'nin")) << QStringLiteral("Ali''nin");
    QTest::newRow("two") << QVariant(QStringLiteral("''")) << QStringLiteral("''''");
    // Only a CR LF pair becomes a blank, so two pairs give two blanks.
    QTest::newRow("crlf") << QVariant(QStringLiteral("a\r\nb")) << QStringLiteral("a b");
    QTest::newRow("crlfTwice") << QVariant(QStringLiteral("a\r\n\r\nb")) << QStringLiteral("a  b");
    // A lone LF or a lone CR is left as it is.
    QTest::newRow("loneLf") << QVariant(QStringLiteral("a\nb")) << QStringLiteral("a\nb");
    QTest::newRow("loneCr") << QVariant(QStringLiteral("a\rb")) << QStringLiteral("a\rb");
    // In CR CR LF only the last CR pairs with the LF, so one CR survives before the blank.
    QTest::newRow("crCrLf") << QVariant(QStringLiteral("a\r\r\nb")) << QStringLiteral("a\r b");
    QTest::newRow("both") << QVariant(QStringLiteral("O'na\r\nselam")) << QStringLiteral("O''na selam");
    // A null variant and an empty string both give an empty result.
    QTest::newRow("null") << QVariant() << QString();
    QTest::newRow("empty") << QVariant(QString()) << QString();
}

void TestServiceHelpers::doubleApostrophe()
{
    QFETCH(QVariant, in);
    QFETCH(QString, out);
    QCOMPARE(DoubleApostrophe(in), out);
}

void TestServiceHelpers::lineBreaksToBlanks()
{
    // What a bound value must hold: the quoted literal's apostrophes come out single.
    QCOMPARE(LineBreaksToBlanks(QStringLiteral("O'na\r\nselam\n")), QStringLiteral("O'na selam\n"));
    // A null variant gives an empty string here as well.
    QCOMPARE(LineBreaksToBlanks(QVariant()), QString());
}

void TestServiceHelpers::tarihAyarla99_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // When the day is 12 or less, day and month swap into mm/dd/yyyy: 05.03.2024 gives 03/05/2024.
    QTest::newRow("monthFirst") << QStringLiteral("05.03.2024") << QStringLiteral("03/05/2024");
    QTest::newRow("twelveIsNotMore") << QStringLiteral("12.03.2024") << QStringLiteral("03/12/2024");
    // With a day above 12 the order stays dd/mm/yyyy and only the separators change.
    QTest::newRow("dayFirst") << QStringLiteral("13.03.2024") << QStringLiteral("13/03/2024");
    QTest::newRow("thirtyFirst") << QStringLiteral("31.12.2025") << QStringLiteral("31/12/2025");
    QTest::newRow("empty") << QString() << QString();
    // Read by position all the same: meaningless, but no failure.
    QTest::newRow("noLeadingZeros") << QStringLiteral("5.3.2024") << QStringLiteral(".2/5./24");
    QTest::newRow("noLeadingZerosDayFirst") << QStringLiteral("13.3.2024") << QStringLiteral("13/3./024");
}

void TestServiceHelpers::tarihAyarla99()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    const auto result = TarihAyarla99(in);
    QVERIFY(result.has_value());
    QCOMPARE(*result, out);
}

void TestServiceHelpers::tarihAyarla99NotANumber()
{
    // A day field that is not a number gives no value at all, unlike the misplaced-but-numeric
    // rows above.
    QVERIFY(!TarihAyarla99(QStringLiteral("ab.03.2024")).has_value());
}

void TestServiceHelpers::tarihAyarla80_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The dots are simply removed, so a short input gives a short output.
    QTest::newRow("date") << QStringLiteral("05.03.2024") << QStringLiteral("05032024");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("05.03") << QStringLiteral("0503");
}

void TestServiceHelpers::tarihAyarla80()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TarihAyarla80(in), out);
}

void TestServiceHelpers::isoDateOf_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Always reorders to yyyy-mm-dd; unlike TarihAyarla99 there is no swap depending on the day.
    QTest::newRow("date") << QStringLiteral("05.03.2024") << QStringLiteral("2024-03-05");
    QTest::newRow("dayAbove12") << QStringLiteral("13.03.2024") << QStringLiteral("2024-03-13");
    QTest::newRow("empty") << QString() << QString();
}

void TestServiceHelpers::isoDateOf()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(IsoDateOf(in), out);
}

void TestServiceHelpers::noticesGoToTheLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notices.log"));
    FakeClock clock(QDateTime(QDate(2026, 2, 3), QTime(10, 4, 5)));
    Notices notices(clock, path);
    const auto answer = notices.message(QStringLiteral("Dikkat !\r\nVeri Tabanına Yazılamıyor"),
                                        QStringLiteral("Textoria - Uyarı"), Prompt::Icon::Critical,
                                        Prompt::Buttons::Ok);
    // Notices answers Ok on its own and writes the notice to the file instead of asking.
    QCOMPARE(answer, Prompt::Answer::Ok);
    // Each line takes the clock's time at the call, so one second later the stamp moves by one
    // second.
    clock.advanceSecs(1);
    notices.message(QStringLiteral("ikinci"), QStringLiteral("Uyarı"), Prompt::Icon::None, Prompt::Buttons::Ok);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line is "yyyy-MM-dd HH:mm:ss [title] text", and the CR LF in the text becomes a blank.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("2026-02-03 10:04:05 [Textoria - Uyarı] Dikkat ! Veri Tabanına Yazılamıyor\n"
                            "2026-02-03 10:04:06 [Uyarı] ikinci\n"));
}

// A file of a version before sends were traced has the journal but not the send
// table: the start's look at unsettled sends makes it and finds none, and a send
// left in it afterwards is said once.
void TestServiceHelpers::unsettledSendsOfAFileWithoutTheSendTable()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(Sql::exec(data.db(), QStringLiteral("DROP TABLE PelloraSend")));
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("notices.log"));
    FakeClock clock(QDateTime(QDate(2026, 2, 3), QTime(10, 4, 5)));
    Notices notices(clock, log);
    QString error;
    // With the table missing, the first look succeeds and has nothing to say, so no log file is
    // created.
    QVERIFY2(ReportUnsettledSends(data.db(), notices, {}, &error), qPrintable(error));
    QVERIFY(!QFile::exists(log));
    QVERIFY(Sql::exec(data.db(),
                      QStringLiteral("INSERT INTO PelloraSend (logid, msgtype, msgbody, count, moment) "
                                     "VALUES (0, 'Ajanda hatırlatması', '5321234567', 1, '2026-02-03 09:00:00')")));
    QVERIFY2(ReportUnsettledSends(data.db(), notices, {}, &error), qPrintable(error));
    // A second look over the same row must not report it again; the count check below holds it to
    // one notice.
    QVERIFY2(ReportUnsettledSends(data.db(), notices, {}, &error), qPrintable(error));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(file.readAll());
    QCOMPARE(said.count(QStringLiteral("gönderilirken program durdu")), 1);
    // The notice names the message type and the row's moment, reformatted as dd.MM.yyyy HH:mm.
    QVERIFY2(said.contains(QStringLiteral("Ajanda hatırlatması gönderilirken program durdu (03.02.2026 09:00")),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(TestServiceHelpers)
#include "tst_servicehelpers.moc"
