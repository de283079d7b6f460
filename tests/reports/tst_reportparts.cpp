// The report page's parts that need no widget: what a reply means, the rows a
// page shows, why an output does not run and what it gets, and the numbers to
// send again or remove.
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "reports/packagelist.h"
#include "reports/reportfetch.h"
#include "reports/reportnumbers.h"
#include "reports/reportoutputs.h"
#include "reports/reportpaging.h"
#include "support/testdatabase.h"

#include <QtTest>

// QTest::addColumn and QFETCH can only carry types known to the meta-type system, so the three
// custom column types used by the data-driven tests below are declared here.
Q_DECLARE_METATYPE(ReportTab)
Q_DECLARE_METATYPE(ReportFetch::StatusVerdict::Kind)
Q_DECLARE_METATYPE(Prompt::Icon)

namespace {

// A list of "id number code" rows; a code of -100 leaves the row without status.
ReportList listOf(const QList<std::tuple<QString, QString, int>> &rows)
{
    // The list is reset before any append so that rows are added to a fresh, open list;
    // outputRefusals also relies on this when it starts from an empty listOf and appends to it.
    ReportList list;
    list.reset();
    for (const auto &[id, number, code] : rows)
        list.append(id, number, code == -100 ? std::nullopt : std::optional<qint16>(qint16(code)));
    // Every row gets a status except the -100 ones, so a caller can build both status reports and
    // date-only history lists with the same helper.
    return list;
}

// Rows of codes 0..6 to the numbers 53212345600..., every status class twice or more.
ReportList mixedList(int rows)
{
    // Row r gets the code r % 7 and the number "90532" followed by 1000000 + r, so row 0 is
    // 905321000000 and seven consecutive rows cover codes 0 to 6 once each.
    ReportList list;
    list.reset();
    for (int r = 0; r < rows; ++r)
        list.append(QStringLiteral("m%1").arg(r), QStringLiteral("90532%1").arg(1000000 + r), qint16(r % 7));
    return list;
}

} // namespace

// Each slot tests pure helpers on report replies, lists, paging, outputs and number collection;
// only sentPackagesNewestFirst and pageRowsFollowTheFilter need the test database fixture.
class TestReportParts : public QObject
{
    Q_OBJECT

private slots:
    void statusReply_data();
    void statusReply();
    void historyReply_data();
    void historyReply();
    void messageTexts_data();
    void messageTexts();
    void readReplyShowsStepsAndCounts();
    void sentPackagesNewestFirst();

    void tickedBoxes();
    void pageToShow_data();
    void pageToShow();
    void pageRowsFollowTheFilter();

    void outputRefusals_data();
    void outputRefusals();
    void outputRows();

    void collectEachNumberOnce();
    void resendAndRemoval();
};

// Each row pairs a tab and a raw reply with the verdict kind and the notice that statusReply
// should build; rows that end in a report expect an empty text and title with the Information
// icon.
void TestReportParts::statusReply_data()
{
    QTest::addColumn<ReportTab>("tab");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReportFetch::StatusVerdict::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Prompt::Icon>("icon");

    using V = ReportFetch::StatusVerdict;
    const auto P = ReportTab::Package;
    const auto D = ReportTab::DateRange;
    const QString wrong = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
    // "-1" on the package tab gets the long connection text, while a web page on the date-range
    // tab gets a shorter one, so the same NoConnection kind carries different wording per case.
    QTest::newRow("package-no-answer") << P << "-1" << V::NoConnection
                                       << "Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz\r\n"
                                          "İnternet bağlantınızı denetleyen bir güvenlik uygulaması Textoria'in "
                                          "internete çıkışını engelliyor olabilir."
                                       << "Uyarı" << Prompt::Icon::Information;
    QTest::newRow("range-web-page") << D << "<HTML><body>proxy</body>" << V::NoConnection
                                    << "İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz" << "Uyarı"
                                    << Prompt::Icon::Information;
    QTest::newRow("package-refused") << P << "03" << V::Refused << wrong << "Uyarı" << Prompt::Icon::Critical;
    QTest::newRow("range-refused") << D << "05" << V::Refused << wrong << "Uyarı" << Prompt::Icon::Critical;
    QTest::newRow("range-busy") << D << "100" << V::Closed << "Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz"
                                << "Uyar" << Prompt::Icon::Critical;
    QTest::newRow("range-no-report") << D << "18" << V::Closed << "Bu Tarihler Arasında Gönderilmiş Rapor Yok."
                                     << "Uyar" << Prompt::Icon::Information;
    QTest::newRow("range-bad-dates") << D << "17" << V::Closed << "Hatalı Tarih Girişi" << "Uyar"
                                     << Prompt::Icon::Critical;
    // The date range's codes mean nothing to a package's report.
    QTest::newRow("package-18-is-a-report") << P << "18" << V::Report << "" << "" << Prompt::Icon::Information;
    QTest::newRow("range-lines") << D << "1-1 5321234560 3\n" << V::Report << "" << "" << Prompt::Icon::Information;
    // An empty date-range reply counts as a report, not as a missing connection.
    QTest::newRow("range-empty") << D << "" << V::Report << "" << "" << Prompt::Icon::Information;
}

void TestReportParts::statusReply()
{
    QFETCH(ReportTab, tab);
    QFETCH(QString, reply);
    QFETCH(ReportFetch::StatusVerdict::Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(Prompt::Icon, icon);

    // The verdict's notice is compared as a whole ReportNotice, so the text, title and icon must
    // all match.
    const ReportFetch::StatusVerdict verdict = ReportFetch::statusReply(tab, reply);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.notice, (ReportNotice{text, title, icon}));
}

// "delivered" says whether any reply arrived at all; "notice" says whether historyReply should
// return a box rather than nullopt.
void TestReportParts::historyReply_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Prompt::Icon>("icon");

    const QString check = QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz");
    // With no reply delivered, the reply text is ignored and the short connection check text comes
    // back.
    QTest::newRow("no-reply") << false << "" << true << check << Prompt::Icon::Critical;
    QTest::newRow("no-answer") << true << "-1" << true
                               << check + ". Bir Güvenlik Uygulaması Internet Bağlantınızı Denetliyor Olabilir."
                               << Prompt::Icon::Critical;
    QTest::newRow("refused") << true << "01" << true << "Hatalı Kullanıcı Adı veya Parola" << Prompt::Icon::Critical;
    QTest::newRow("nothing-sent") << true << "08" << true << "Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı"
                                  << Prompt::Icon::Information;
    // Both a reply that holds history lines and an empty one return no notice, so the caller goes
    // on to read them.
    QTest::newRow("history") << true << "100001 2024-03-01 10:15:00\n" << false << "" << Prompt::Icon::Information;
    QTest::newRow("empty-history") << true << "" << false << "" << Prompt::Icon::Information;
}

void TestReportParts::historyReply()
{
    QFETCH(bool, delivered);
    QFETCH(QString, reply);
    QFETCH(bool, notice);
    QFETCH(QString, text);
    QFETCH(Prompt::Icon, icon);

    const std::optional<ReportNotice> box = ReportFetch::historyReply(delivered, reply);
    QCOMPARE(box.has_value(), notice);
    if (box)
        QCOMPARE(*box, (ReportNotice{text, QStringLiteral("Uyarı"), icon}));
}

// The expected text is built from the package id and number that messageTexts passes in, so those
// two values must stay in step with the call below.
void TestReportParts::messageTexts_data()
{
    QTest::addColumn<ReportTab>("tab");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");

    const auto P = ReportTab::Package;
    const auto N = ReportTab::Number;
    const QString heading = QStringLiteral("100001 mesaj paketindeki 5321234560 numaralı GSM hattına giden ");
    // The escaped ampersand must come out decoded, and a single msgbody gets the singular heading
    // with no numbering.
    QTest::newRow("one-text") << P << "<msgbody>Merhaba &amp; hoş geldiniz</msgbody>"
                              << heading + "mesaj :\r\n\r\nMerhaba & hoş geldiniz" << "Textoria";
    // Two msgbody elements switch to the plural heading and number each text, with a line break
    // after each one.
    QTest::newRow("two-texts") << N << "<msgbody>Bir</msgbody><msgbody>İki</msgbody>"
                               << heading + "mesajlar :\r\n\r\nMesaj 1 : Bir\r\nMesaj 2 : İki\r\n" << "Textoria";
    QTest::newRow("package-04") << P << "04"
                                << "Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\nProxy ya da "
                                   "güvenlik duvarı ayarlarınız programın çalışmasına izin vermiyor olabilir."
                                << "Uyarı";
    // "04" is a refused login everywhere else.
    QTest::newRow("number-04") << N << "04" << "Hatalı Kullanıcı Adı veya Parola" << "Uyarı";
    QTest::newRow("number-web-page") << N << "<HTML>" << "Lütfen İnternet Bağlantınızı Kontrol Ediniz" << "Uyarı";
    // A reply without msgbody, or one that is not well-formed XML, falls back to the failure
    // notice supplied by the caller, unchanged.
    QTest::newRow("no-text") << P << "<other>x</other>" << "the failure" << "Başlık";
    QTest::newRow("not-xml") << N << "<msgbody>open" << "the failure" << "Başlık";
}

void TestReportParts::messageTexts()
{
    QFETCH(ReportTab, tab);
    QFETCH(QString, reply);
    QFETCH(QString, text);
    QFETCH(QString, title);

    // The failure notice uses its own text and title so that the rows can tell the fallback apart
    // from any built notice.
    const ReportNotice failure{QStringLiteral("the failure"), QStringLiteral("Başlık"), Prompt::Icon::Critical};
    const ReportNotice box = ReportFetch::messageTexts(tab, reply, QStringLiteral("100001"),
                                                       QStringLiteral("5321234560"), failure);
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, title);
}

// WaitSteps is a set of callbacks plus pointers to two counters; each callback below writes a line
// to log, so the test can check the order in which readReply drives them.
void TestReportParts::readReplyShowsStepsAndCounts()
{
    QStringList log;
    // Both counters start at -5 so the test can see that readReply writes them, including back to
    // 0 for an empty reply.
    qint32 done = -5;
    qint32 total = -5;
    ReportFetch::WaitSteps wait;
    wait.setStep = [&](const QString &text) { log << QStringLiteral("step ") + text; };
    wait.yield = [&](bool force) { log << (force ? QStringLiteral("yield now") : QStringLiteral("yield %1/%2").arg(done).arg(total)); };
    wait.startProgressTimer = [&] { log << QStringLiteral("timer"); };
    wait.progressDone = &done;
    wait.progressTotal = &total;

    // A reply of three lines, read in two progress calls.
    const QString reply = QStringLiteral("a 1 3\nb 2 3\nc 3 5\n");
    bool ok = ReportFetch::readReply(reply, wait, [&](const ReportReplies::Progress &progress) {
        progress(2);
        progress(3);
        return true;
    });
    QVERIFY(ok);
    // Expected order: the counting step, a forced yield, then the progress timer, then the listing
    // step and another forced yield, followed by one unforced yield per progress call showing
    // done/total; total is 3 because the reply has three lines.
    QCOMPARE(log, (QStringList{"step " + ReportFetch::StepCounting, "yield now", "timer",
                               "step " + ReportFetch::StepListing, "yield now", "yield 2/3", "yield 3/3"}));
    QCOMPARE(done, 3);
    QCOMPARE(total, 3);

    // A refused reply leaves the count where the reader stopped.
    log.clear();
    ok = ReportFetch::readReply(reply, wait, [&](const ReportReplies::Progress &progress) {
        progress(1);
        return false;
    });
    // When the reader returns false, readReply returns false as well, and done keeps the last
    // progress value, 1.
    QVERIFY(!ok);
    QCOMPARE(done, 1);

    // An empty reply is an empty report: counters at 0, nothing shown, nothing read.
    log.clear();
    bool read = false;
    // The reader lambda sets read only if it is called, so an empty reply must skip the reader,
    // every callback and the counters' step logic.
    ok = ReportFetch::readReply(QString(), wait, [&](const ReportReplies::Progress &) { return read = true; });
    QVERIFY(ok);
    QVERIFY(!read);
    QVERIFY(log.isEmpty());
    QCOMPARE(done, 0);
    QCOMPARE(total, 0);
}

void TestReportParts::sentPackagesNewestFirst()
{
    TestDatabase fixture;
    QVERIFY(fixture.isValid());
    // The rows are inserted out of date order (March 1 10:15, March 2 09:00:05, March 1 23:59:59)
    // so that a list sorted by insertion or by id would fail the order check.
    const QString insert = QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)");
    QVERIFY(Sql::exec(fixture.db(), insert, {"100001", "Hızlı SMS", "a", "2024-03-01 10:15:00"}));
    QVERIFY(Sql::exec(fixture.db(), insert, {"100003", "Hızlı SMS", "c", "2024-03-02 09:00:05"}));
    QVERIFY(Sql::exec(fixture.db(), insert, {"100002", "Hızlı SMS", "b", "2024-03-01 23:59:59"}));

    PackageList packages;
    QVERIFY(packages.reload());
    QCOMPARE(packages.rowCount(), 3);
    const int date = packages.fieldIndex(QStringLiteral("msgdate"));
    QStringList order;
    for (int r = 0; r < 3; ++r)
        order << packages.msgId(r);
    // The newest msgdate comes first: 100003 on March 2, then 100002 late on March 1, then 100001.
    QCOMPARE(order, (QStringList{"100003", "100002", "100001"}));
    // The date cell is compared with displayDateTime's form of the stored value, not with the raw
    // database text.
    QCOMPARE(packages.index(0, date).data().toString(),
             displayDateTime(QDateTime(QDate(2024, 3, 2), QTime(9, 0, 5))));
}

void TestReportParts::tickedBoxes()
{
    // The four boxes map in order to Pending, Delivered, TimedOut and Rejected; with no box ticked
    // the result is an empty set, and with all four it equals AllReportStatuses.
    QCOMPARE(ReportPaging::ticked({false, false, false, false}), ReportStatusSet(0));
    QCOMPARE(ReportPaging::ticked({true, false, false, false}), ReportStatusSet(ReportStatus::Pending));
    QCOMPARE(ReportPaging::ticked({false, true, false, true}),
             ReportStatusSet(ReportStatusSet(ReportStatus::Delivered) | ReportStatusSet(ReportStatus::Rejected)));
    QCOMPARE(ReportPaging::ticked({false, false, true, false}), ReportStatusSet(ReportStatus::TimedOut));
    QCOMPARE(ReportPaging::ticked({true, true, true, true}), AllReportStatuses);
}

void TestReportParts::pageToShow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("page");

    // With no rows the page is 0 whatever the current page is, and a closed list also gives 0.
    QTest::newRow("no-rows") << 0 << true << 1 << 0;
    QTest::newRow("closed") << 0 << false << 3 << 0;
    // With 60 rows there are 3 pages and with 28 rows only 1, so these cases hold only when a page
    // holds 28 or 29 rows; a current page past either end is clamped to 3 or to 1.
    QTest::newRow("first") << 60 << true << 1 << 1;
    QTest::newRow("last") << 60 << true << 3 << 3;
    QTest::newRow("past-the-last") << 60 << true << 7 << 3;
    QTest::newRow("before-the-first") << 60 << true << 0 << 1;
    QTest::newRow("exactly-one-page") << 28 << true << 2 << 1;
}

void TestReportParts::pageToShow()
{
    QFETCH(int, rows);
    QFETCH(bool, open);
    QFETCH(int, current);
    QFETCH(int, page);

    ReportList list = mixedList(rows);
    if (!open)
        list.close();
    QCOMPARE(ReportPaging::pageToShow(list, current), page);
}

void TestReportParts::pageRowsFollowTheFilter()
{
    // Only the two code-3 rows pass the Delivered filter; m2 and m4 are hidden, and their numbers
    // must not appear in any result below.
    ReportList list = listOf({{"m1", "905321234560", 3}, {"m2", "5321234561", 2}, {"m3", "905321234562", 3},
                              {"m4", "5321234563", 0}});
    QVERIFY(list.setFilter(ReportStatusSet(ReportStatus::Delivered)));
    const QHash<QString, ContactNames::Name> names{{"5321234562", {"Ayşe", "Kaya"}}};

    // numbers takes positions among the rows the filter shows, so 0 to count covers m1 and m3
    // only, with their numbers as given in the report.
    QCOMPARE(ReportPaging::numbers(list, 0, list.count()), (QStringList{"905321234560", "905321234562"}));
    // The number as the report gives it; names by its last ten characters.
    QCOMPARE(ReportPaging::statusRows(list, 0, 2, names),
             (QList<QStringList>{{"905321234560", "", "", "İletildi"}, {"905321234562", "Ayşe", "Kaya", "İletildi"}}));
    // The second and third arguments are start and end positions among shown rows, so 1 to 2
    // yields only the second shown row.
    QCOMPARE(ReportPaging::statusRows(list, 1, 2, names),
             (QList<QStringList>{{"905321234562", "Ayşe", "Kaya", "İletildi"}}));

    ReportList history = listOf({{"100001", "2024-03-01 10:15:00", -100}, {"100002", "2024-03-02 09:00:00", -100}});
    // History rows have no status; each row comes back as its id and its date text, here only the
    // second row.
    QCOMPARE(ReportPaging::historyRows(history, 1, 2), (QList<QStringList>{{"100002", "2024-03-02 09:00:00"}}));

    TestDatabase fixture;
    QVERIFY(fixture.isValid());
    QVERIFY(Sql::exec(fixture.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
                      {"5321234562", "Ayşe", "Kaya"}));
    // This contact's number belongs to m2, which the filter hides, so finding it in the result
    // would mean hidden rows were looked up.
    QVERIFY(Sql::exec(fixture.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
                      {"5321234561", "Gizli", "Kişi"}));
    QString error;
    // names returns an optional map and writes a message to error when the lookup fails, which
    // VERIFY2 then prints.
    const auto found = ReportPaging::names(list, 0, list.count(), &error);
    QVERIFY2(found, qPrintable(error));
    // Only the rows the filter shows are looked up.
    QCOMPARE(found->keys(), QList<QString>{"5321234562"});
}

void TestReportParts::outputRefusals_data()
{
    QTest::addColumn<int>("rows");
    // With list 2, every row has code 3 and the Rejected filter is applied, so the report stays
    // open and full while no row is shown.
    QTest::addColumn<int>("list"); // 0 open, 1 closed, 2 every row hidden by the filter
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("print");
    QTest::addColumn<QString>("exportPackage");
    QTest::addColumn<QString>("exportNumber");
    QTest::addColumn<bool>("discard");

    const QString noReport = QStringLiteral("Önce Rapor Çekmelisiniz");
    const QString noPrint = QStringLiteral("Yazıcıya gönderilecek rapor bulunamadı.");
    const QString noExport = QStringLiteral("Excel'e gönderilecek rapor bulunamadı.");
    const QString noExportNumber = QStringLiteral("Excel'e aktarılacak rapor bulunamadı.");
    // A closed list gives the same fetch-first text for printing and for every export tab, and it
    // is not marked to be discarded.
    QTest::newRow("closed") << 0 << 1 << true << noReport << noReport << noReport << false;
    // Only an open list with no rows at all is marked for discard; the number tab uses its own
    // wording for the same case.
    QTest::newRow("no-rows") << 0 << 0 << true << noPrint << noExport << noExportNumber << true;
    // A report the ticks merely hide is kept: it would have to be fetched again.
    QTest::newRow("hidden-by-ticks") << 10 << 2 << true << noPrint << noExport << noExportNumber << false;
    // With rows shown but no box ticked, print and the two ticked tabs ask for a choice, while the
    // number tab, which ignores ticks, has nothing to refuse.
    QTest::newRow("nothing-ticked") << 10 << 0 << false
                                    << "Lütfen yazıcıya göndermek istediğiniz durum bilgilerini seçin"
                                    << "Lütfen Excel dosyası olarak kaydetmek istediğiniz durum bilgilerini seçin"
                                    << "" << false;
    QTest::newRow("runs") << 10 << 0 << true << "" << "" << "" << false;
}

void TestReportParts::outputRefusals()
{
    QFETCH(int, rows);
    QFETCH(int, list);
    QFETCH(bool, ticked);
    QFETCH(QString, print);
    QFETCH(QString, exportPackage);
    QFETCH(QString, exportNumber);
    QFETCH(bool, discard);

    ReportList report = listOf({});
    // The appended numbers run from 5321234560 to 5321234569, and all ten rows get code 3.
    for (int r = 0; r < rows; ++r)
        report.append(QStringLiteral("m%1").arg(r), QStringLiteral("532123456%1").arg(r), 3);
    if (list == 1)
        report.close();
    if (list == 2)
        QVERIFY(report.setFilter(ReportStatusSet(ReportStatus::Rejected)));

    const auto printed = ReportOutputs::printRefusal(report, ticked);
    // A missing refusal is compared as an empty string, so a row with an empty expected text means
    // the output should run.
    QCOMPARE(printed ? printed->notice.text : QString(), print);
    if (printed)
        QCOMPARE(printed->discard, discard);
    // The package and date-range tabs must refuse alike, so both are checked against the same
    // expected text and discard flag.
    for (ReportTab tab : {ReportTab::Package, ReportTab::DateRange}) {
        const auto refused = ReportOutputs::exportRefusal(report, tab, ticked);
        QCOMPARE(refused ? refused->notice.text : QString(), exportPackage);
        if (refused)
            QCOMPARE(refused->discard, discard);
    }
    // The number tab has no tick boxes and never drops its history.
    const auto refused = ReportOutputs::exportRefusal(report, ReportTab::Number, false);
    QCOMPARE(refused ? refused->notice.text : QString(), exportNumber);
    if (refused)
        QVERIFY(!refused->discard);
    // The chart takes no tick argument; it runs only on an open list with at least one row,
    // whether or not the filter hides every row.
    const bool chartRuns = list == 0 && rows > 0;
    QCOMPARE(!ReportOutputs::chartRefusal(report).has_value(), chartRuns);
}

void TestReportParts::outputRows()
{
    // Under the Delivered or Rejected filter only m1 (code 3) and m2 (code 6) show; m3, with code
    // 1, is hidden, so both print and export give two data rows.
    ReportList list = listOf({{"m1", "905321234560", 3}, {"m2", "5321234561", 6}, {"m3", "+905321234562", 1}});
    QVERIFY(list.setFilter(ReportStatusSet(ReportStatus::Delivered) | ReportStatusSet(ReportStatus::Rejected)));
    const QHash<QString, ContactNames::Name> names{{"5321234560", {"Ali", "Veli"}}};

    const QList<ReportPrint::Row> printed = ReportOutputs::printRows(list, names);
    QCOMPARE(printed.size(), 2);
    // The printed number loses its leading 90, becomes 5321234560 and matches the ten-digit name
    // key; msgdate is empty because a status row has no date.
    QCOMPARE((QStringList{printed[0].msgid, printed[0].gsmNo, printed[0].ad, printed[0].soyad, printed[0].msgdate,
                          printed[0].durum}),
             (QStringList{"m1", "5321234560", "Ali", "Veli", "", "İletildi"}));
    QCOMPARE(printed[1].durum, QStringLiteral("Reddedildi"));

    // The lambda flattens a RecordSet into a header row followed by every row's values as text, so
    // whole tables can be compared in one step.
    const auto texts = [](const RecordSet &table) {
        QList<QStringList> out{table.fieldNames()};
        for (int r = 0; r < table.totalCount(); ++r) {
            QStringList row;
            for (int c = 0; c < table.fieldNames().size(); ++c)
                row << table.value(r, c).toString();
            out << row;
        }
        return out;
    };
    // The package export has no message id column, while the date-range export below adds MsgID in
    // front, since that report can span several packages.
    QCOMPARE(texts(ReportOutputs::exportTable(list, ReportTab::Package, names)),
             (QList<QStringList>{{"GsmNo", "Ad", "Soyad", "Durum"},
                                 {"5321234560", "Ali", "Veli", "İletildi"},
                                 {"5321234561", "", "", "Reddedildi"}}));
    QCOMPARE(texts(ReportOutputs::exportTable(list, ReportTab::DateRange, names)),
             (QList<QStringList>{{"MsgID", "GsmNo", "Ad", "Soyad", "Durum"},
                                 {"m1", "5321234560", "Ali", "Veli", "İletildi"},
                                 {"m2", "5321234561", "", "", "Reddedildi"}}));
    ReportList history = listOf({{"100001", "2024-03-01 10:15:00", -100}});
    // The number tab exports history, so the name map is empty and the columns are the id and the
    // date.
    QCOMPARE(texts(ReportOutputs::exportTable(history, ReportTab::Number, {})),
             (QList<QStringList>{{"MSGID", "Tarih"}, {"100001", "2024-03-01 10:15:00"}}));
}

void TestReportParts::collectEachNumberOnce()
{
    // One number in three forms, rejected for a code nobody knows and for a
    // known one; another only for unknown codes.
    const ReportList list = listOf({{"a", "+905321234560", 9},
                                    {"b", "5321234569", 13},
                                    {"c", "905321234560", 4},
                                    {"d", "5321234560", 3},
                                    {"e", "5321234565", 5}});
    const QList<ReportNumbers::Collected> rejected =
        ReportNumbers::collect(list, ReportStatusSet(ReportStatus::Rejected));
    // The three forms collapse into one entry, so two numbers come back; knownRejection is true
    // for 5321234560 because one of its rows (c) has a known code, even though a's code is not
    // known.
    QCOMPARE(rejected.size(), 2);
    // Ordered by the rows' whole number text: "+90..." sorts first.
    QCOMPARE(rejected[0].number, QStringLiteral("5321234560"));
    QVERIFY(rejected[0].knownRejection);
    // This number's only row has an unknown code, so knownRejection stays false.
    QCOMPARE(rejected[1].number, QStringLiteral("5321234569"));
    QVERIFY(!rejected[1].knownRejection);
    const QList<ReportNumbers::Collected> timedOut =
        ReportNumbers::collect(list, ReportStatusSet(ReportStatus::TimedOut));
    // Collecting by another status picks only that status's rows, here row e alone.
    QCOMPARE(timedOut.size(), 1);
    QCOMPARE(timedOut[0].number, QStringLiteral("5321234565"));
}

void TestReportParts::resendAndRemoval()
{
    ReportList list = listOf({{"a", "905321234560", 2},
                              {"b", "5321234565", 5},
                              {"c", "12345", 6}, // no phone number: not sent again
                              {"d", "5321234569", 13},
                              {"e", "5321234561", 3}});
    // Rejected or timed out, each number once, phone numbers only.
    QCOMPARE(ReportNumbers::toResend(list), (QStringList{"5321234565", "5321234569", "5321234560"}));
    // Known rejections are removed (whatever the number); an unknown code is passed over.
    const std::optional<ReportNumbers::Removal> removal = ReportNumbers::toRemove(list);
    QVERIFY(removal);
    QCOMPARE(removal->numbers, (QStringList{"12345", "5321234560"}));
    QCOMPARE(removal->passedOver, 1);

    // The resend works on the whole list but only when some row shows.
    QVERIFY(list.setFilter(ReportStatusSet(ReportStatus::Pending)));
    // A filter that shows no row gives nullopt, even though the full list holds failed numbers.
    QCOMPARE(ReportNumbers::toResend(list), std::nullopt);
    QVERIFY(list.setFilter(ReportStatusSet(ReportStatus::Delivered)));
    // Once any row shows, toResend again looks at the whole list and finds the same three numbers,
    // not only the shown delivered row.
    QCOMPARE(ReportNumbers::toResend(list)->size(), 3);

    const ReportList delivered = listOf({{"a", "5321234560", 3}, {"b", "5321234561", 0}});
    // A list with no failed rows gives nullopt for the resend and no removal.
    QCOMPARE(ReportNumbers::toResend(delivered), std::nullopt);
    QVERIFY(!ReportNumbers::toRemove(delivered));
    // Failed rows none of which is a phone number: something failed, nothing to hand over.
    QCOMPARE(ReportNumbers::toResend(listOf({{"a", "12345", 2}})), QStringList());
}

// The tests run without a GUI application object, since none of them creates a widget.
QTEST_GUILESS_MAIN(TestReportParts)
#include "tst_reportparts.moc"
