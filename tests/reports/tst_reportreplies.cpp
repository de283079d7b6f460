// The report page's reply readers, its list with status filter and paging, and
// the phone-book name lookup of report numbers.
#include "core/db/sqlutil.h"
#include "reports/contactnames.h"
#include "reports/reportlist.h"
#include "reports/reportreplies.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace ReportReplies;

// Exercises the report-page reply readers with Qt Test data-driven slots: each _data slot builds
// named rows of reply text and expected results, and its paired slot fetches one row at a time and
// checks the parser or helper against it. Status-report and number-history replies are parsed into
// a ReportList, whose status filter, paging, visible-to-source row mapping and closed state are
// also driven directly. Whole-reply code checks and message-body extraction run on literal
// strings. The name lookup runs against a new TestDatabase per row, seeded with TelDef rows. No
// slot shares state with another; each builds its own report, list or database.
class TestReportReplies : public QObject
{
    Q_OBJECT

private slots:
    void statusReport_data();
    void statusReport();
    void failedReadKeepsPreviousList();
    void failureNamesLine();
    void statusText_data();
    void statusText();
    void filterText_data();
    void filterText();
    void filterAndPages();
    void closedListTakesNoFilter();
    void numberHistory_data();
    void numberHistory();
    void messageBodies_data();
    void messageBodies();
    void wholeReplyCodes();
    void nameLookup_data();
    void nameLookup();
};

// Rows cover line endings, status-code mapping, field-count rules and the numeric and length
// limits that decide whether a status reply is accepted.
void TestReportReplies::statusReport_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("counts"); // pending, delivered, timed out, rejected
    QTest::addColumn<QString>("firstNumber");
    QTest::addColumn<QString>("lastDurum");

    using L = QList<int>;
    QTest::newRow("empty") << "" << true << 0 << L{0, 0, 0, 0} << "" << "";
    // A bare code with no line feed is read as a report of zero lines, not as a failure.
    QTest::newRow("zero-lines-bare-code") << "08" << true << 0 << L{0, 0, 0, 0} << "" << "";
    QTest::newRow("one-line") << "1-1 905321234560 3\n" << true << 1 << L{0, 1, 0, 0} << "905321234560" << "İletildi";
    // Only lines ended by a line feed are counted, so a single unterminated line gives an empty
    // report that still parses.
    QTest::newRow("one-line-no-final-lf") << "1-1 905321234560 3" << true << 0 << L{0, 0, 0, 0} << "" << "";
    QTest::newRow("two-lines") << "1-1 5321234560 3\n1-2 5321234565 5\n" << true << 2 << L{0, 1, 1, 0}
                               << "5321234560" << "Zaman Aşımı";
    QTest::newRow("two-lines-no-final-lf") << "1-1 5321234560 3\n1-2 5321234565 5" << true << 1 << L{0, 1, 0, 0}
                                           << "5321234560" << "İletildi";
    // Codes 0 and 1 both map to the pending bucket.
    QTest::newRow("pending-0-and-1") << "a 5321234560 0\nb 5321234561 1\n" << true << 2 << L{2, 0, 0, 0}
                                     << "5321234560" << "Beklemede";
    // The whole value decides, so counts, chart and filter agree on every row.
    QTest::newRow("status-13") << "a 5321234560 13\n" << true << 1 << L{0, 0, 0, 1} << "5321234560" << "Reddedildi";
    // Any code other than 0, 1, 3 and 5 is counted as rejected, including negatives.
    QTest::newRow("status-minus-1") << "a 5321234560 -1\n" << true << 1 << L{0, 0, 0, 1} << "5321234560"
                                    << "Reddedildi";
    QTest::newRow("status-2-4-6") << "a 1 2\nb 2 4\nc 3 6\n" << true << 3 << L{0, 0, 0, 3} << "1" << "Reddedildi";
    QTest::newRow("national-kept") << "a 905551112233 3\n" << true << 1 << L{0, 1, 0, 0} << "905551112233"
                                   << "İletildi";
    QTest::newRow("extra-fields") << "a 5321234560 5 extra more\n" << true << 1 << L{0, 0, 1, 0} << "5321234560"
                                  << "Zaman Aşımı";
    QTest::newRow("two-fields") << "a 5321234560 3\nb 5321234561\n" << false << 0 << L{} << "" << "";
    QTest::newRow("status-x") << "a 5321234560 x\n" << false << 0 << L{} << "" << "";
    // 70000 does not fit in qint16, so the line fails, while 32767 (the qint16 maximum) is read
    // and counted as rejected.
    QTest::newRow("status-70000") << "a 5321234560 70000\n" << false << 0 << L{} << "" << "";
    QTest::newRow("status-32767") << "a 5321234560 32767\n" << true << 1 << L{0, 0, 0, 1} << "5321234560"
                                  << "Reddedildi";
    // Fields must be split by exactly one blank; two blanks leave an empty field and the line
    // fails.
    QTest::newRow("double-blank") << "a  5321234560 3\n" << false << 0 << L{} << "" << "";
    QTest::newRow("empty-line") << "a 5321234560 3\n\n" << false << 0 << L{} << "" << "";
    // A message id of 50 characters is accepted and 51 is refused.
    QTest::newRow("id-51-chars") << QString(51, QLatin1Char('9')) + " 5321234560 3\n" << false << 0 << L{} << ""
                                 << "";
    QTest::newRow("id-50-chars") << QString(50, QLatin1Char('9')) + " 5321234560 3\n" << true << 1
                                 << L{0, 1, 0, 0} << "5321234560" << "İletildi";
}

// On failure only a non-empty error is checked; on success the report's total and its list's row
// count must both match the expected total.
void TestReportReplies::statusReport()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(int, total);
    QFETCH(QList<int>, counts);
    QFETCH(QString, firstNumber);
    QFETCH(QString, lastDurum);

    StatusReport report;
    QString error;
    QCOMPARE(parseStatusReport(reply, report, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(report.total, total);
    QCOMPARE(report.list.totalCount(), total);
    QCOMPARE((QList<int>{report.counts.pending, report.counts.delivered, report.counts.timedOut,
                         report.counts.rejected}),
             counts);
    if (total > 0) {
        QCOMPARE(report.list.gsmNo(0).toString(), firstNumber);
        // The last row's Durum text shows which status the last parsed line received.
        QCOMPARE(report.list.durum(total - 1), lastDurum);
    }
}

// A second reply whose first line is valid but whose second line fails must leave the first report
// whole: two rows, with row 1 still id "b", so nothing from the failed reply is appended.
void TestReportReplies::failedReadKeepsPreviousList()
{
    StatusReport report;
    QVERIFY(parseStatusReport(QStringLiteral("a 5321234560 3\nb 5321234561 5\n"), report));
    QVERIFY(!parseStatusReport(QStringLiteral("c 5321234562 3\nd 5321234563 x\n"), report));
    QCOMPARE(report.total, 2);
    QCOMPARE(report.list.totalCount(), 2);
    QCOMPARE(report.list.mesajId(1).toString(), QStringLiteral("b"));
}

void TestReportReplies::failureNamesLine()
{
    StatusReport report;
    QString error;
    QVERIFY(!parseStatusReport(QStringLiteral("a 1 3\nb 2 3\nc 3\n"), report, &error));
    QCOMPARE(error, QStringLiteral("Raporun 3. satırı okunamadı: üç alan bulunamadı."));
    QVERIFY(!parseStatusReport(QStringLiteral("a 1 x\n"), report, &error));
    QCOMPARE(error, QStringLiteral("Raporun 1. satırı okunamadı: durum kodu \"x\" bir tam sayı değil."));
}

// Maps each qint16 code through MesajDurumu to its shown text; 2, 4, 6, 7 and -1 all fall into the
// rejected text.
void TestReportReplies::statusText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Beklemede";
    QTest::newRow("1") << 1 << "Beklemede";
    QTest::newRow("2") << 2 << "Reddedildi";
    QTest::newRow("3") << 3 << "İletildi";
    QTest::newRow("4") << 4 << "Reddedildi";
    QTest::newRow("5") << 5 << "Zaman Aşımı";
    QTest::newRow("6") << 6 << "Reddedildi";
    QTest::newRow("7") << 7 << "Reddedildi";
    QTest::newRow("minus-1") << -1 << "Reddedildi";
}

void TestReportReplies::statusText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(MesajDurumu(qint16(code)), text);
}

void TestReportReplies::filterText_data()
{
    QTest::addColumn<int>("ticked");
    QTest::addColumn<QString>("text");
    // The statuses are bit flags, so a ticked set is built by or-ing them together.
    const int p = int(ReportStatus::Pending), d = int(ReportStatus::Delivered), t = int(ReportStatus::TimedOut),
              r = int(ReportStatus::Rejected);
    // No ticked status yields an empty filter string rather than a clause.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("timed-out") << t << "Durum = 'Zaman Aşımı'";
    // Clauses are joined with OR in the fixed order pending, delivered, timed out, rejected,
    // whatever order the flags were or-ed in.
    QTest::newRow("pending-rejected") << (p | r) << "Durum = 'Beklemede' OR Durum = 'Reddedildi'";
    QTest::newRow("three") << (d | t | r) << "Durum = 'İletildi' OR Durum = 'Zaman Aşımı' OR Durum = 'Reddedildi'";
    QTest::newRow("all") << (p | d | t | r)
                         << "Durum = 'Beklemede' OR Durum = 'İletildi' OR Durum = 'Zaman Aşımı' OR "
                            "Durum = 'Reddedildi'";
}

void TestReportReplies::filterText()
{
    QFETCH(int, ticked);
    QFETCH(QString, text);
    QCOMPARE(durumFiltresiText(ReportStatusSet(ticked)), text);
}

// Builds 60 rows and checks paging, filtering and appending under a filter.
void TestReportReplies::filterAndPages()
{
    // 60 rows: 50 delivered, 10 timed out.
    ReportList list;
    // Ids are 0..59 and numbers end in the index padded to two digits, so i = 5 gives 5321234505;
    // rows 0..49 get code 3 (delivered) and 50..59 code 5 (timed out).
    for (int i = 0; i < 60; ++i)
        QVERIFY(list.append(QString::number(i), QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')),
                            qint16(i < 50 ? 3 : 5)));
    // Pages hold 28 rows: 60 rows need 3 pages, page 1 covers [0, 28) and page 3 the remaining
    // [56, 60); pages are numbered from 1.
    QCOMPARE(list.pageCount(), 3);
    QCOMPARE(list.pageRange(1), std::make_pair(0, 28));
    QCOMPARE(list.pageRange(3), std::make_pair(56, 60));
    // A page past the last one gives the empty range (0, 0).
    QCOMPARE(list.pageRange(4), std::make_pair(0, 0));

    QVERIFY(list.setFilter(ReportStatusSet(ReportStatus::TimedOut)));
    QCOMPARE(list.count(), 10);
    QCOMPARE(list.pageCount(), 1);
    // count and paging follow the filtered view, so sourceRow maps visible row 0 back to the first
    // timed-out row, whose id is "50".
    QCOMPARE(list.mesajId(list.sourceRow(0)).toString(), QStringLiteral("50"));
    // Every status ticked and none ticked both show the whole report.
    QVERIFY(list.setFilter(AllReportStatuses));
    QCOMPARE(list.count(), 60);
    list.clearFilter();
    QCOMPARE(list.count(), 60);
    // Rows appended under a filter join the view only when they pass.
    list.setFilter(ReportStatusSet(ReportStatus::Rejected));
    // totalCount keeps counting every row while count and hasVisibleRows follow the filter; the
    // code-7 row passes the rejected filter, so count rises to 1 and totalCount to 61.
    QCOMPARE(list.count(), 0);
    QVERIFY(!list.hasVisibleRows());
    QVERIFY(list.append(u"x", u"5321234599", qint16(7)));
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.totalCount(), 61);
}

// Closing drops all rows and makes the list refuse both filters and appends until reset reopens
// it.
void TestReportReplies::closedListTakesNoFilter()
{
    ReportList list;
    QVERIFY(list.append(u"a", u"5321234560", qint16(3)));
    list.close();
    QVERIFY(!list.isOpen());
    QCOMPARE(list.totalCount(), 0);
    QVERIFY(!list.setFilter(ReportStatusSet(ReportStatus::Delivered)));
    QVERIFY(!list.append(u"b", u"5321234561", qint16(3)));
    QVERIFY(!list.hasVisibleRows());
    list.reset();
    QVERIFY(list.isOpen());
}

// Each row holds the expected id and date-time pairs, or an empty list when the reply must be
// refused.
void TestReportReplies::numberHistory_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("rows"); // id|date time
    QTest::newRow("empty") << "" << true << QStringList{};
    QTest::newRow("two-lines") << "100001 01.03.2024 10:15:00\n100002 02.03.2024 09:00:00\n" << true
                               << QStringList{"100001|01.03.2024 10:15:00", "100002|02.03.2024 09:00:00"};
    // As with status reports, an unterminated last line is dropped.
    QTest::newRow("no-final-lf") << "100001 01.03.2024 10:15:00\n100002 02.03.2024 09:00:00" << true
                                 << QStringList{"100001|01.03.2024 10:15:00"};
    QTest::newRow("extra-field") << "100001 01.03.2024 10:15:00 x\n" << true
                                 << QStringList{"100001|01.03.2024 10:15:00"};
    QTest::newRow("two-fields") << "100001 01.03.2024 10:15:00\n100002 02.03.2024\n" << false << QStringList{};
    // Two 30-character fields make the line too long for the reader, so the whole reply is
    // refused.
    QTest::newRow("overlong") << "100001 " + QString(30, QLatin1Char('1')) + " " + QString(30, QLatin1Char('2'))
                                     + "\n"
                              << false << QStringList{};
}

void TestReportReplies::numberHistory()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QStringList, rows);
    ReportList list;
    // A row with no code is seeded first, so a success must replace it and a failure must leave it
    // in place.
    QVERIFY(list.append(u"old", u"01.01.2024 00:00:00", std::nullopt));
    QCOMPARE(parseNumberHistory(reply, list), ok);
    if (!ok) {
        QCOMPARE(list.totalCount(), 1); // untouched
        return;
    }
    QStringList got;
    // On success the list holds exactly the parsed rows; the date and time are stored together in
    // the number column, and history rows carry no code and an empty Durum.
    for (int r = 0; r < list.totalCount(); ++r) {
        got << list.mesajId(r).toString() + QLatin1Char('|') + list.gsmNo(r).toString();
        QVERIFY(!list.code(r).has_value());
        QCOMPARE(list.durum(r), QString());
    }
    QCOMPARE(got, rows);
}

// Rows cover entity decoding, nested markup, missing or malformed bodies and declared or
// undeclared entities.
void TestReportReplies::messageBodies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("bodies");
    QTest::newRow("one") << "<msgbody>Merhaba Ali</msgbody>" << true << QStringList{"Merhaba Ali"};
    QTest::newRow("three") << "<msgbody>a</msgbody><msgbody>b &amp; c</msgbody><msgbody>d</msgbody>" << true
                           << QStringList{"a", "b & c", "d"};
    // Text of child elements inside msgbody is joined into the body, so a<b>b</b> reads "ab".
    QTest::newRow("nested") << "<x><msgbody>a<b>b</b></msgbody></x>" << true << QStringList{"ab"};
    QTest::newRow("none") << "<other>x</other>" << false << QStringList{};
    QTest::newRow("plain-text") << "hello" << false << QStringList{};
    QTest::newRow("malformed") << "<msgbody>Merh" << false << QStringList{};
    // An undeclared entity or any DOCTYPE makes the reply refused instead of expanded.
    QTest::newRow("entity") << "<msgbody>&xxe;</msgbody>" << false << QStringList{};
    QTest::newRow("doctype") << "<!DOCTYPE x [<!ENTITY e \"boom\">]><msgbody>&e;</msgbody>" << false
                             << QStringList{};
}

void TestReportReplies::messageBodies()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QStringList, bodies);
    // nullopt stands for a refused reply; otherwise every msgbody text is returned in document
    // order.
    const auto got = ReportReplies::messageBodies(reply);
    QCOMPARE(got.has_value(), ok);
    if (ok)
        QCOMPARE(*got, bodies);
}

void TestReportReplies::wholeReplyCodes()
{
    // isRefusal needs the whole reply to equal one of the four codes; a longer code, an empty
    // reply or a trailing line feed does not match.
    for (const char16_t *code : {u"01", u"03", u"04", u"05"})
        QVERIFY(isRefusal(code));
    for (const char16_t *code : {u"02", u"08", u"010", u"", u"01\n"})
        QVERIFY(!isRefusal(code));
    QVERIFY(isHtmlPage(u"<HTML><HEAD>"));
    // isHtmlPage only matches the upper-case tag.
    QVERIFY(!isHtmlPage(u"<html><head>"));
    // lineCount counts line feeds, so three lines with no final feed give 2.
    QCOMPARE(lineCount(u"a\nb\nc"), 2);
}

// Each row is a number to look up and the Ad and Soyad expected for it, with empty strings when no
// contact is found.
void TestReportReplies::nameLookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("soyad");
    QTest::newRow("national") << "5321234560" << true << "Ali" << "Veli";
    // lookupKey gives the 90-prefixed and national forms the same key, so both find the contact
    // stored as 5321234560.
    QTest::newRow("with-90") << "905321234560" << true << "Ali" << "Veli";
    QTest::newRow("no-surname") << "5321234561" << true << "Ayşe" << "";
    QTest::newRow("apostrophe") << "53212'4562" << true << "O'Neil" << "D'Arcy";
    // Two contacts share this number; the one inserted first is expected.
    QTest::newRow("shared-number-first-by-id") << "5321234563" << true << "İlk" << "Kişi";
    QTest::newRow("unknown") << "5329999999" << false << "" << "";
    // The quoted text is matched only as a number value, so it finds no contact.
    QTest::newRow("injection") << "' OR '1'='1" << false << "" << "";
}

void TestReportReplies::nameLookup()
{
    QFETCH(QString, number);
    QFETCH(bool, found);
    QFETCH(QString, ad);
    QFETCH(QString, soyad);

    // A fresh database per row keeps the seeded contacts from piling up across rows.
    TestDatabase fixture;
    QVERIFY(fixture.isValid());
    const QString insert = QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)");
    QVERIFY(Sql::exec(fixture.db(), insert, {"5321234560", "Ali", "Veli"}));
    // Names cannot be Null in data.mdb (NOT NULL, default ''); a contact stored without one reads "".
    QVERIFY(Sql::exec(fixture.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                      {"5321234561", "Ayşe"}));
    QVERIFY(Sql::exec(fixture.db(), insert, {"53212'4562", "O'Neil", "D'Arcy"}));
    QVERIFY(Sql::exec(fixture.db(), insert, {"5321234563", "İlk", "Kişi"}));
    QVERIFY(Sql::exec(fixture.db(), insert, {"5321234563", "İkinci", "Kişi"}));

    QString error;
    // The list always carries 5321234560 as well, so each lookup asks for more than one number in
    // one call.
    const auto names = ContactNames::lookup(fixture.db(), {number, QStringLiteral("5321234560")}, &error);
    QVERIFY2(names, qPrintable(error));
    // Results are keyed by lookupKey, not by the raw number, so the test reads them through the
    // same key.
    const QString key = ContactNames::lookupKey(number);
    QCOMPARE(names->contains(key), found);
    QCOMPARE(names->value(key).ad, ad);
    QCOMPARE(names->value(key).soyad, soyad);
}

QTEST_GUILESS_MAIN(TestReportReplies)
#include "tst_reportreplies.moc"
