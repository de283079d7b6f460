// The report page: opening, the delivery-report fetch of tabs 0 and 1 against
// the simulated provider, status filters and paging.
#include "reportpagerig.h"

#include "controls/tavxpbutton.h"
#include "core/net/httptransport.h"
#include "core/text/sharedprocs.h"
#include "provider-sim/simgateway.h"
#include "reports/packagelist.h"
#include "support/gridfit.h"
#include "support/seededrun.h"
#include "ui/contactlistmodel.h"
#include "ui/waitbox.h"

#include <QLabel>
#include <QSqlError>
#include <QTableView>
#include <QTimer>

namespace {
// Tests of the SMS report page, each built on a fresh ReportPageRig that holds the page's
// database, the simulated provider, the captured prompts and the shared page state, and driven
// through widgets found by object name. Tab 0 lists the outgoing-package log table GidenMesaj in a
// grid: fillLog fills it with random numbers and moments, wholeLog gives the order one whole read
// must show, and gridLog reads what the grid really shows. Tab 1 asks for a date range and tab 2
// for one number, and both are checked through the simulator's request log. fetchStates runs one
// good fetch, then a second one under a chosen failure. It then compares the prompt, the list, the
// pager, the summary boxes and the chart counts. The strings below are the endings that prompts
// are compared against.
const QString NoConnection0 =
    QStringLiteral("Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz\r\nİnternet bağlantınızı "
                   "denetleyen bir güvenlik uygulaması Textoria'in internete çıkışını engelliyor olabilir.");
// The tab 1 counterpart of NoConnection0, shown when the date-range request cannot reach the
// provider or gets an HTML 500 back.
const QString NoConnection1 = QStringLiteral("İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz");
// The ending for a reply that cannot be parsed. On tab 0 a line-specific sentence comes before it,
// so the rows compare with endsWith rather than equality.
const QString Failure = QStringLiteral("Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz\r\n"
                                       "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.");
// Shown with the Critical icon for refusal codes 01, 03, 04 and 05 on either tab.
const QString WrongLogin = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
} // namespace

// Test class for frmSMSReport. The private static helpers build the package log, read it back both
// as the database orders it and as the grid shows it, and start fetches and date choices the way
// the page's own controls do.
class TestFrmSmsReport : public QObject
{
    Q_OBJECT

private slots:
    void opening();
    void packageLogAsReadWhole();
    // Each _data function feeds rows to the test of the same name, which reads them with QFETCH.
    void endKeyOnLongLogFetchesLastPackage_data();
    void endKeyOnLongLogFetchesLastPackage();
    void chosenRowKeptWhenTheRestComesIn();
    void presetNumberOpensNumberTab();
    void fetchStates_data();
    void fetchStates();
    void emptyPackageLogAsksNothing();
    void packageWithoutNumberAsksNothing();
    void dateRangeRequestAndSummary();
    void namesOnPage();
    void tabChangeResetsListsKeepsSummary();
    void filterAndPaging();
    void bigReportParsesWithTheWindowPainting();
    void pageBeyondFilteredCount();
    void ticksOnClosedList();
    void numberTabPaging();
    void endToEndOverTls();
    void numberColumnsShowWholeNumbers_data();
    void numberColumnsShowWholeNumbers();

private:
    // The log as one whole read gives it (newest first, a moment shared: the
    // later logged first), each row's id, msgid, type, text and moment as the
    // grid shows them.
    static QList<QStringList> wholeLog(ReportPageRig &rig)
    {
        // The rows come back in no set order, and the sort below imposes one, so the expected list
        // never depends on how the database returns rows.
        const auto rows = Sql::rows(rig.db.db(), QStringLiteral("SELECT id, msgid, msgtype, msgbody, msgdate FROM GidenMesaj"));
        // A failed query gives an empty log, which longLogEndingWithRealPackage treats as a log
        // that could not be made.
        if (!rows)
            return {};
        QList<Sql::Row> sorted = *rows;
        // The sort compares the moment texts as UTF-8 bytes, largest first, and breaks ties by the
        // larger id. Two rows both at "2024-03-01 08:00:00" with ids 5 and 9 come out as 9, then
        // 5. An empty moment is the smallest text, so it sorts after every other row.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Sql::Row &a, const Sql::Row &b) {
            // The raw text is compared, not a parsed date, so moments that do not parse still get
            // a fixed place. A text starting with a letter ranks above every digit-led moment,
            // because letters have higher byte values than digits.
            const QByteArray ta = a.at(4).toString().toUtf8(), tb = b.at(4).toString().toUtf8();
            if (ta != tb)
                return ta > tb;
            return a.at(0).toLongLong() > b.at(0).toLongLong();
        });
        QList<QStringList> out;
        for (const Sql::Row &r : sorted) {
            // A valid moment is shown in its display form, for example "02.03.2024 09:00:00" in
            // opening. Any other moment is shown exactly as stored.
            const QDateTime moment = parseDateTimeText(r.at(4).toString());
            // The five fields follow the grid's column order, id first, even though the grid hides
            // the id column.
            out << QStringList{r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString(),
                               moment.isValid() ? displayDateTime(moment) : r.at(4).toString()};
        }
        return out;
    }
    // Every row the grid shows, read on to its end as a user scrolling would.
    static QList<QStringList> gridLog(QTableView *grid)
    {
        QAbstractItemModel *m = grid->model();
        // On an empty model this is -1, so the scroll and the wait are skipped and an empty list
        // comes back.
        const int last = m->rowCount() - 1;
        if (last >= 0) {
            // Scrolling to the bottom and grabbing the viewport forces a paint, which is what asks
            // the model for its last rows. The direct data() call below asks once more, in case
            // the paint did not reach that row.
            grid->scrollToBottom();
            grid->viewport()->grab();
            m->index(last, 0).data();
            // The rest of a long log comes in off the GUI thread.
            if (!QTest::qWaitFor([&] { return m->index(last, 0).data().isValid(); }, 60000))
                return {{QStringLiteral("the rest never came")}};
        }
        // On a timeout the caller gets a one-row marker instead. It can never equal a real log, so
        // the comparison fails with the marker text shown.
        QList<QStringList> out;
        for (int r = 0; r <= last; ++r) {
            QStringList row;
            // Column 0 is read too, though hidden, so ids and order are compared along with what
            // the user sees.
            for (int c = 0; c < 5; ++c)
                row << m->index(r, c).data().toString();
            out << row;
        }
        return out;
    }
    // A log of `rows` packages over `moments` moments of every form the log may hold.
    static bool fillLog(ReportPageRig &rig, QRandomGenerator &random, int rows, int moments)
    {
        // Moments are drawn into a pool first and rows then pick from it. When moments is smaller
        // than rows, some rows must share a moment, which exercises the id tie-break in wholeLog.
        QStringList pool;
        for (int m = 0; m < moments; ++m) {
            // One draw in ten each gives an empty moment, a text that is not a date, a far-off
            // extreme, or a 29 February moment with a T separator. The other six in ten give an
            // ordinary moment within 2000 days from 2020-01-01.
            switch (random.bounded(10)) {
            case 0:
                pool << QStringLiteral(""); // a moment never written
                break;
            case 1:
                pool << QStringLiteral("tarih yok");
                break;
            case 2:
                pool << (random.bounded(2) ? QStringLiteral("9999-12-31 23:59:59") : QStringLiteral("0001-01-01 00:00:00"));
                break;
            case 3:
                // The hour is padded to two digits, so 7 gives "2024-02-29T07:00:00".
                pool << QStringLiteral("2024-02-29T%1:00:00").arg(random.bounded(24), 2, 10, QLatin1Char('0'));
                break;
            default:
                pool << QDateTime(QDate(2020, 1, 1).addDays(random.bounded(2000)), QTime(0, 0).addSecs(random.bounded(86400)))
                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            }
        }
        const QStringList types{QStringLiteral("Hızlı SMS"), QStringLiteral("Gruplara SMS Gönder"),
                                QStringLiteral("Otomatik Yanıt")};
        QSqlDatabase db = rig.db.db();
        // The delete and every insert are committed together by the final commit, so a failure
        // part way through never leaves a committed half log.
        Sql::Transaction tx(db);
        QString why;
        // Old rows go first, so the log holds only the generated rows and the rig's own two
        // packages are gone.
        if (!tx.begin(&why) || !Sql::exec(db, QStringLiteral("DELETE FROM GidenMesaj"), {}, &why)) {
            qWarning("%s", qPrintable(why));
            return false;
        }
        QSqlQuery q(db);
        // No id is bound. wholeLog and the grid read whatever id the table gives each row.
        q.prepare(QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"));
        for (int r = 0; r < rows; ++r) {
            // One draw in eight leaves the number empty. The others get a number from 200000 to
            // 1099999, since bounded(900000) yields 0 to 899999.
            const int kind = int(random.bounded(8));
            // A send of unknown outcome has no number.
            q.addBindValue(kind == 0 ? QStringLiteral("") : QString::number(200000 + random.bounded(900000)));
            q.addBindValue(types.at(int(random.bounded(types.size()))));
            // The row index makes each body distinct, and the CRLF and non-ASCII letters test how
            // the grid shows line breaks and such text.
            q.addBindValue(QStringLiteral("Sayın İşçi %1,\r\nçağrınız ĞÜŞİÖÇ").arg(r));
            const QString moment = pool.at(int(random.bounded(pool.size())));
            q.addBindValue(moment);
            // The first failed insert stops the fill and returns false without a commit.
            if (!q.exec()) {
                qWarning("%s", qPrintable(q.lastError().text()));
                return false;
            }
        }
        // The commit's result is the fill's result.
        return tx.commit();
    }
    // A log past what is read at once whose oldest package the simulator
    // holds: that package's number (empty when the log cannot be made).
    static QString longLogEndingWithRealPackage(ReportPageRig &rig, quint32 seed)
    {
        // A fixed seed gives the same log on every run, so a failing case can be repeated.
        QRandomGenerator random(seed);
        // ReadWholeUpTo + 50 rows puts the log past what the page reads at once.
        if (!fillLog(rig, random, ContactListModel::ReadWholeUpTo + 50, 3000))
            return {};
        // The simulator now holds a package of 1000 numbers, and the tests that use this log check
        // that total.
        const QString real = rig.sim.service<SimGateway>()->generatePackage(
            QStringLiteral("demo-DEMO01"), QDateTime(QDate(2024, 3, 1), QTime(8, 0)), 1000,
            QStringLiteral("5320000000"), QStringLiteral("Kampanya"));
        // In whole-read order the last row is the oldest. Giving it the real number means the
        // grid's last row asks for a package that exists.
        const QList<QStringList> log = wholeLog(rig);
        if (log.isEmpty()
            || !Sql::exec(rig.db.db(), QStringLiteral("UPDATE GidenMesaj SET msgid = ? WHERE id = ?"),
                          {real, log.last().at(0).toLongLong()}))
            return {};
        return real;
    }
    static void fetch(ReportPageRig &rig, int tab)
    {
        // Same call the page's fetch action makes, with the tab given as an int by the tests.
        rig.page->raporGoruntule(frmSMSReport::Tab(tab));
    }
    static void selectDates(ReportPageRig &rig, QDate first, QDate last)
    {
        // DTPicker1 and DTPicker2 are tab 1's range. dateRangeRequestAndSummary checks that they
        // are sent as fDate and lDate.
        rig.child<QDateEdit>("DTPicker1")->setDate(first);
        rig.child<QDateEdit>("DTPicker2")->setDate(last);
    }
};

// A fresh page before any fetch: tab 0, all four date pickers on the same day, every pager on page
// 1 of 0, all eight ticks checked but disabled, and the rig's two-package log in the grid, newest
// first. The simulator must have received no request.
void TestFrmSmsReport::opening()
{
    ReportPageRig rig;
    QVERIFY(rig.started);
    frmSMSReport &page = rig.open();
    QCOMPARE(page.objectName(), QStringLiteral("frmSMSReport"));
    QCOMPARE(rig.child<QTabWidget>("SSTab1")->currentIndex(), 0);
    for (const char *picker : {"DTPicker1", "DTPicker2", "DTPicker3", "DTPicker4"})
        QCOMPARE(rig.child<QDateEdit>(picker)->date(), QDate(2024, 3, 2));
    for (const char *pager : {"zibPager1", "zibPager2", "zibPager3"})
        QCOMPARE(rig.pagerText(pager), QStringLiteral("1/0"));
    for (const char *box : {"Check1", "Check2", "Check3", "Check4", "Check5", "Check6", "Check7", "Check8"}) {
        QVERIFY(rig.child<QCheckBox>(box)->isChecked());
        // The ticks only become usable after a fetch, as fetchStates checks.
        QVERIFY(!rig.child<QCheckBox>(box)->isEnabled());
    }
    QCOMPARE(rig.text("Text1"), QStringLiteral("0"));
    QCOMPARE(rig.text("Text6"), QString());
    // The log newest first, the moment in its display form, the id hidden.
    auto *grid = rig.child<QTableView>("DataGrid1");
    // The rig's own log holds two packages, and 100002 is the newer one.
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("100002"));
    QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("02.03.2024 09:00:00"));
    QVERIFY(grid->isColumnHidden(0));
    // The message text takes the width the others leave: the send time stays in sight.
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    auto *lw2 = rig.child<QTreeWidget>("lw2");
    QCOMPARE(lw2->headerItem()->text(3), QStringLiteral("Durum"));
    QVERIFY(numberColumnShows(lw2, 0, 80, QStringLiteral("905321234567")));
    QCOMPARE(rig.child<QTreeWidget>("lw4")->headerItem()->text(1), QStringLiteral("Tarih"));
    QVERIFY(rig.sim.log().isEmpty()); // nothing fetched on opening
}

void TestFrmSmsReport::packageLogAsReadWhole()
{
    // The grid's log, read on as the user scrolls, is the log one whole read
    // gives: every row, in its order, each moment in its display form; and
    // "Rapor Görüntüle" on any row asks for that row's package. Logs from a few
    // rows to past what is read at once, moments shared, missing, no moment at
    // all, far off; numbers missing.
    SeededRun run("REPORT_LOG_SEED", "REPORT_LOG_CASES", 6);
    // Each case builds its own rig, so one case's log and fetch never reach the next.
    for (int n = 0; n < run.cases; ++n) {
        ReportPageRig rig;
        QVERIFY(rig.started);
        // The case kind comes from n % 3. Kind 0 gives 0 to 3 rows, so an empty log is possible.
        // Kind 1 gives FirstRows - 2 to FirstRows + 2 rows, around the first read's edge. Kind 2
        // gives ReadWholeUpTo + 1 to ReadWholeUpTo + 800 rows, always past the whole read.
        int rows = int(run.random.bounded(4));
        if (n % 3 == 1)
            rows = ContactListModel::FirstRows - 2 + int(run.random.bounded(5));
        else if (n % 3 == 2)
            rows = ContactListModel::ReadWholeUpTo + 1 + int(run.random.bounded(800));
        // This gives at least one moment even for zero rows and never more moments than rows, so
        // shared moments are common.
        const int moments = 1 + int(run.random.bounded(std::max(1, rows)));
        QVERIFY(fillLog(rig, run.random, rows, moments));
        // A package the simulator holds, somewhere in the log.
        const QString real = rig.sim.service<SimGateway>()->generatePackage(
            QStringLiteral("demo-DEMO01"), QDateTime(QDate(2024, 3, 1), QTime(8, 0)), 1000,
            QStringLiteral("5320000000"), QStringLiteral("Kampanya"));
        QList<QStringList> expected = wholeLog(rig);
        // A random position in whole-read order, or -1 when the log is empty and there is nothing
        // to select.
        const int realAt = expected.isEmpty() ? -1 : int(run.random.bounded(expected.size()));
        if (realAt >= 0) {
            QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("UPDATE GidenMesaj SET msgid = ? WHERE id = ?"),
                              {real, expected.at(realAt).at(0).toLongLong()}));
            // The expected log follows the database change, so the comparison still holds.
            expected[realAt][1] = real;
        }

        frmSMSReport &page = rig.open();
        auto *grid = rig.child<QTableView>("DataGrid1");
        // The grid reports the full row count at once, even when the rest of a long log has not
        // been read yet.
        QCOMPARE(grid->model()->rowCount(), rows);
        // Chosen before the rest is read (the positional read) or after it.
        const bool scrolledFirst = run.random.bounded(2);
        QList<QStringList> shown;
        if (scrolledFirst)
            shown = gridLog(grid);
        if (realAt >= 0) {
            // The fetch must ask for the package on this row: no prompt, its number in Text11,
            // 1000 numbers in all, and a first page of 28 rows.
            grid->selectRow(realAt);
            page.raporGoruntule(frmSMSReport::PackageTab);
            QCOMPARE(rig.prompt.texts(), QStringList());
            QCOMPARE(rig.text("Text11"), real);
            QCOMPARE(page.reportList().totalCount(), 1000);
            QCOMPARE(rig.text("Text1"), QStringLiteral("1000"));
            QCOMPARE(rig.rows("lw2"), 28);
        }
        if (!scrolledFirst)
            shown = gridLog(grid);
        // The first differing row is reported with its case, size and contents. If every shared
        // row matches, only the sizes differ and the QCOMPARE reports that.
        if (shown != expected) {
            for (int r = 0; r < std::min(shown.size(), expected.size()); ++r) {
                if (shown.at(r) != expected.at(r))
                    QFAIL(qPrintable(QStringLiteral("case %1 (%2 rows): row %3 shows %4, the whole read %5")
                                         .arg(n).arg(rows).arg(r)
                                         .arg(shown.at(r).join(QLatin1Char('|')), expected.at(r).join(QLatin1Char('|')))));
            }
            QCOMPARE(shown.size(), expected.size());
        }
    }
}

void TestFrmSmsReport::endKeyOnLongLogFetchesLastPackage_data()
{
    // Packages logged after the page read its log (Pellora's sends, another
    // PC's), before the grid has read its last row: at the top, with a moment
    // shared by many rows, with no moment at all. And sends in flight when the
    // page read the log, refused after it (their rows go).
    QTest::addColumn<int>("loggedAfter");
    // goneAfter rows are logged with no number before the page opens, then deleted after it has
    // read the log.
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<QString>("moment");
    // With both counts at zero the moment is never used.
    QTest::newRow("log as read") << 0 << 0 << QString();
    QTest::newRow("one logged now") << 1 << 0 << QStringLiteral("9999-12-31 23:59:59");
    QTest::newRow("several logged now") << 7 << 0 << QStringLiteral("9999-12-31 23:59:59");
    QTest::newRow("one logged in the middle") << 1 << 0 << QStringLiteral("2022-06-15 12:00:00");
    QTest::newRow("one logged with no moment") << 1 << 0 << QStringLiteral("");
    QTest::newRow("one in flight refused") << 0 << 1 << QStringLiteral("9999-12-31 23:59:59");
    QTest::newRow("some in flight refused, others logged") << 3 << 2 << QStringLiteral("9999-12-31 23:59:59");
}

void TestFrmSmsReport::endKeyOnLongLogFetchesLastPackage()
{
    // A log past what is read at once, End pressed at once: the last row's
    // package is fetched, though the grid has not read that row yet, and
    // though packages were logged after the page read its log.
    QFETCH(int, loggedAfter);
    QFETCH(int, goneAfter);
    QFETCH(QString, moment);
    ReportPageRig rig;
    QVERIFY(rig.started);
    const QString real = longLogEndingWithRealPackage(rig, 82);
    QVERIFY(!real.isEmpty());
    // The size before any extra row, which is where the seeded log ends.
    const int logSize = int(wholeLog(rig).size());
    // These rows are in the log when the page reads it, so they count toward its rows.
    for (int n = 0; n < goneAfter; ++n)
        QVERIFY(rig.logPackage(QStringLiteral(""), QStringLiteral("Gönderiliyor"), moment)); // no number yet
    frmSMSReport &page = rig.open();
    // Deleting them after the open leaves the page's row count as it was read.
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("DELETE FROM GidenMesaj WHERE msgtype = 'Gönderiliyor'")));
    for (int n = 0; n < loggedAfter; ++n)
        QVERIFY(rig.logPackage(QString::number(900000 + n), QStringLiteral("Otomatik Yanıt"), moment));
    auto *grid = rig.child<QTableView>("DataGrid1");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // The current row is the count read at opening minus one. Rows logged after opening are not
    // counted, and rows deleted after opening still are. With goneAfter 2 and loggedAfter 3 the
    // row is logSize + 1. The fetch below must still reach the real package on that row.
    QCOMPARE(grid->currentIndex().row(), logSize + goneAfter - 1);
    page.raporGoruntule(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(rig.text("Text11"), real);
    QCOMPARE(page.reportList().totalCount(), 1000);
}

void TestFrmSmsReport::chosenRowKeptWhenTheRestComesIn()
{
    // End on a long log, a package logged meanwhile, the rest read in: the
    // row chosen is still the one fetched.
    ReportPageRig rig;
    QVERIFY(rig.started);
    const QString real = longLogEndingWithRealPackage(rig, 83);
    QVERIFY(!real.isEmpty());
    frmSMSReport &page = rig.open();
    auto *grid = rig.child<QTableView>("DataGrid1");
    // The PackageList exposes reading(), which lets the wait below tell when the rest of the log
    // has come in.
    auto *packages = page.findChild<PackageList *>();
    QVERIFY(packages);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // The new row's moment sorts above every other, so a fresh read would shift every row down by
    // one.
    QVERIFY(rig.logPackage(QStringLiteral("900000"), QStringLiteral("Otomatik Yanıt"), QStringLiteral("9999-12-31 23:59:59")));
    QAbstractItemModel *m = grid->model();
    // Asking for the last row's data, as a paint would, starts reading the rest of the log.
    m->index(m->rowCount() - 1, 0).data(); // what the grid's paint asks
    // Waits until the read has finished and the last row has data. The fetch must still give the
    // package chosen by Ctrl+End, not the one now in that position.
    QVERIFY(QTest::qWaitFor(
        [&] { return !packages->reading() && m->index(m->rowCount() - 1, 0).data().isValid(); }, 60000));
    page.raporGoruntule(frmSMSReport::PackageTab);
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(rig.text("Text11"), real);
}

void TestFrmSmsReport::presetNumberOpensNumberTab()
{
    ReportPageRig rig;
    // A preset number makes the page open on tab 2 with the number filled in, and no request is
    // sent.
    rig.pages.frmSMSReport.prm1gsmno = QStringLiteral("5321234560");
    rig.open();
    QCOMPARE(rig.child<QTabWidget>("SSTab1")->currentIndex(), 2);
    QCOMPARE(rig.text("Text21"), QStringLiteral("5321234560"));
    QCOMPARE(rig.pages.frmSMSReport.prm1gsmno, QStringLiteral("5321234560"));
    QVERIFY(rig.sim.log().isEmpty());
    // A later opening starts there again: the page never clears the value.
    rig.open();
    QCOMPARE(rig.child<QTabWidget>("SSTab1")->currentIndex(), 2);
}

void TestFrmSmsReport::fetchStates_data()
{
    // Each row gives the second fetch's outcome (kind and param), the prompt it must end with, and
    // the list, view, pager, summary and chart that must follow.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kind"); // refused, reply, empty, html500
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("message"); // empty: none; ends with it otherwise
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("listRows");
    QTest::addColumn<int>("viewRows");
    QTest::addColumn<QString>("pager");
    QTest::addColumn<QStringList>("summary"); // total, pending, delivered, timed out, rejected
    QTest::addColumn<QList<int>>("chart");    // a1..a4

    // The icons are stored as ints to fit a QTest column, and fetchStates casts the prompt's icon
    // the same way.
    const int info = int(Prompt::Icon::Information), error = int(Prompt::Icon::Critical);
    const QString u = QStringLiteral("Uyarı");
    // Before each row, one good fetch: package 100001 (10 numbers) or both
    // packages of 1-2 March (12 numbers).
    const QStringList before0 = {"10", "2", "5", "1", "2"};
    const QStringList before1 = {"12", "2", "7", "1", "2"};
    // The chart order is a1 delivered, a2 timed out, a3 pending, a4 rejected. So summary
    // 10/2/5/1/2 gives {5, 1, 2, 2}, and status 13 below, counted as rejected, gives {0, 0, 0, 1}.
    const QList<int> chart0 = {5, 1, 2, 2}, chart1 = {7, 1, 2, 2};
    using L = QList<int>;

    QTest::newRow("t0-ok") << 0 << "" << "" << "" << "" << 0 << true << 10 << 10 << "1/1" << before0 << chart0;
    QTest::newRow("t0-refused") << 0 << "refused" << "" << NoConnection0 << u << info << true << 10 << 10 << "1/1"
                                << before0 << chart0;
    QTest::newRow("t0-minus1-body") << 0 << "reply" << "-1" << NoConnection0 << u << info << true << 10 << 10
                                    << "1/1" << before0 << chart0;
    QTest::newRow("t0-html500") << 0 << "html500" << "" << NoConnection0 << u << info << true << 10 << 10 << "1/1"
                                << before0 << chart0;
    for (const char *code : {"01", "03", "04", "05"}) {
        QTest::addRow("t0-refusal-%s", code) << 0 << "reply" << code << WrongLogin << u << error << true << 10 << 10
                                             << "1/1" << before0 << chart0;
        QTest::addRow("t1-refusal-%s", code) << 1 << "reply" << code << WrongLogin << u << error << true << 12 << 12
                                             << "1/1" << before1 << chart1;
    }
    // A bare 02 reply or an empty reply shows no prompt and leaves an empty open list: all counts
    // zero and pager 1/0.
    QTest::newRow("t0-bare-02") << 0 << "reply" << "02" << "" << "" << 0 << true << 0 << 0 << "1/0"
                                << QStringList{"0", "0", "0", "0", "0"} << L{0, 0, 0, 0};
    QTest::newRow("t0-empty") << 0 << "empty" << "" << "" << "" << 0 << true << 0 << 0 << "1/0"
                              << QStringList{"0", "0", "0", "0", "0"} << L{0, 0, 0, 0};
    QTest::newRow("t0-status13") << 0 << "reply" << "a 5321234560 13\n" << "" << "" << 0 << true << 1 << 1 << "1/1"
                                 << QStringList{"1", "0", "0", "0", "1"} << L{0, 0, 0, 1};
    // A line with only two fields fails the whole reply, so the first fetch's list and summary
    // stay as they were.
    QTest::newRow("t0-two-fields") << 0 << "reply" << "a 5321234560 3\nb 5321234561\n"
                                   << "Raporun 2. satırı okunamadı: üç alan bulunamadı.\r\n" + Failure << u << error
                                   << true << 10 << 10 << "1/1" << before0 << chart0;
    QTest::newRow("t0-status-x") << 0 << "reply" << "a 5321234560 x\n" << Failure << u << error << true << 10 << 10
                                 << "1/1" << before0 << chart0;

    QTest::newRow("t1-ok") << 1 << "" << "" << "" << "" << 0 << true << 12 << 12 << "1/1" << before1 << chart1;
    QTest::newRow("t1-refused") << 1 << "refused" << "" << NoConnection1 << u << info << true << 12 << 12 << "1/1"
                                << before1 << chart1;
    QTest::newRow("t1-html500") << 1 << "html500" << "" << NoConnection1 << u << info << true << 12 << 12 << "1/1"
                                << before1 << chart1;
    // Codes 100, 17, 18 and 19 close the list, so its total is 0. The view keeps the first fetch's
    // 12 rows and the summary keeps its numbers. Code 18 alone uses the Information icon, and the
    // title is compared exactly.
    QTest::newRow("t1-100") << 1 << "reply" << "100" << "Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz" << "Uyar"
                            << error << false << 0 << 12 << "1/1" << before1 << chart1;
    QTest::newRow("t1-17") << 1 << "reply" << "17" << "Hatalı Tarih Girişi" << "Uyar" << error << false << 0 << 12
                           << "1/1" << before1 << chart1;
    QTest::newRow("t1-18") << 1 << "reply" << "18" << "Bu Tarihler Arasında Gönderilmiş Rapor Yok." << "Uyar" << info
                           << false << 0 << 12 << "1/1" << before1 << chart1;
    QTest::newRow("t1-19") << 1 << "reply" << "19" << "Tanımlanamıyan Hata." << "Uyar" << error << false << 0 << 12
                           << "1/1" << before1 << chart1;
    QTest::newRow("t1-empty") << 1 << "empty" << "" << "" << "" << 0 << true << 0 << 0 << "1/0"
                              << QStringList{"0", "0", "0", "0", "0"} << L{0, 0, 0, 0};
    QTest::newRow("t1-two-fields") << 1 << "reply" << "a 5321234560 3\nb 5321234561\n" << Failure << u << error
                                   << true << 12 << 12 << "1/1" << before1 << chart1;
}

void TestFrmSmsReport::fetchStates()
{
    QFETCH(int, tab);
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(bool, open);
    QFETCH(int, listRows);
    QFETCH(int, viewRows);
    QFETCH(QString, pager);
    QFETCH(QStringList, summary);
    QFETCH(QList<int>, chart);

    ReportPageRig rig;
    QVERIFY(rig.started);
    frmSMSReport &page = rig.open();
    // On tab 1 the range of 1 and 2 March covers both of the rig's packages, 12 numbers. On tab 0,
    // row 1 of the grid is package 100001.
    if (tab == 1) {
        rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
        selectDates(rig, QDate(2024, 3, 1), QDate(2024, 3, 2));
    } else {
        rig.child<QTableView>("DataGrid1")->selectRow(1); // package 100001
    }
    fetch(rig, tab);
    // The first fetch must succeed with no prompt, so every row starts from the same state.
    QCOMPARE(rig.prompt.shown.size(), 0);
    QCOMPARE(page.reportList().totalCount(), tab == 0 ? 10 : 12);
    // A tick taken away before the next fetch: the fetch ticks it again.
    rig.child<QCheckBox>(tab == 0 ? "Check2" : "Check6")->setChecked(false);

    // The simulator action that the tab's request hits: replyNext(11, ...) is used for tab 0
    // fetches and replyNext(17, ...) for tab 1.
    const int action = tab == 0 ? 11 : 17;
    // With the simulator not listening, the fetch cannot connect. Listening comes back right
    // after, whatever the outcome.
    if (kind == u"refused")
        rig.sim.stopListening();
    else if (kind == u"reply")
        rig.replyNext(action, param);
    else if (!kind.isEmpty())
        rig.switchNext(action, kind);
    fetch(rig, tab);
    rig.sim.resumeListening();

    if (message.isEmpty()) {
        QCOMPARE(rig.prompt.texts(), QStringList());
    } else {
        QCOMPARE(rig.prompt.shown.size(), 1);
        QVERIFY2(rig.prompt.last()->text.endsWith(message), qPrintable(rig.prompt.last()->text));
        QCOMPARE(rig.prompt.last()->title, title);
        QCOMPARE(int(rig.prompt.last()->icon), icon);
    }
    QCOMPARE(page.reportList().isOpen(), open);
    QCOMPARE(page.reportList().totalCount(), listRows);
    const char *lw = tab == 0 ? "lw2" : "lw3";
    QCOMPARE(rig.rows(lw), viewRows);
    QCOMPARE(rig.pagerText(tab == 0 ? "zibPager1" : "zibPager2"), pager);
    const QList<const char *> boxes = tab == 0 ? QList<const char *>{"Text1", "Text2", "Text3", "Text4", "Text5"}
                                               : QList<const char *>{"Text6", "Text7", "Text8", "Text9", "Text10"};
    QStringList got;
    for (const char *b : boxes)
        got << rig.text(b);
    QCOMPARE(got, summary);
    // The chart counts are read from the shared frmGrafik state that a fetch writes.
    const ChartPageState &c = rig.pages.frmGrafik;
    QCOMPARE((QList<int>{c.a1, c.a2, c.a3, c.a4}), chart);

    // Whatever the outcome: the buttons and the ticks are usable, the wait box gone.
    const QList<const char *> buttons = tab == 0
        ? QList<const char *>{"TavXpButton1", "TavXpButton10", "TavXpButton13", "TavXpButton3", "TavXpButton2",
                              "TavXpButton15", "TavXpButton11"}
        : QList<const char *>{"TavXpButton4", "TavXpButton14", "TavXpButton6", "TavXpButton5", "TavXpButton16",
                              "TavXpButton12"};
    for (const char *b : buttons)
        QVERIFY2(rig.child<TavXpButton>(b)->isEnabled(), b);
    const QList<const char *> checks = tab == 0 ? QList<const char *>{"Check1", "Check2", "Check3", "Check4"}
                                                : QList<const char *>{"Check5", "Check6", "Check7", "Check8"};
    for (const char *b : checks) {
        QVERIFY2(rig.child<QCheckBox>(b)->isEnabled(), b);
        QVERIFY2(rig.child<QCheckBox>(b)->isChecked(), b);
    }
    // The wait box is either hidden or was never created.
    QVERIFY(!frmBekle::shared() || !frmBekle::shared()->isVisible());
    // The simulator must have seen no malformed request, even in the failure rows.
    QCOMPARE(rig.sim.requestErrorCount(), 0);
}

void TestFrmSmsReport::emptyPackageLogAsksNothing()
{
    ReportPageRig rig;
    // With an empty log, a tab 0 fetch only prompts: nothing is sent, and the ticks stay disabled.
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("DELETE FROM GidenMesaj")));
    rig.open();
    fetch(rig, 0);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Raporlanacak mesaj gönderim kaydı bulunamadı.")});
    QCOMPARE(int(rig.prompt.last()->icon), int(Prompt::Icon::Information));
    QVERIFY(rig.sim.log().isEmpty());
    QVERIFY(!rig.child<QCheckBox>("Check1")->isEnabled());
}

void TestFrmSmsReport::packageWithoutNumberAsksNothing()
{
    // A send whose outcome was never received is listed without package number.
    ReportPageRig rig;
    QVERIFY(Sql::exec(rig.db.db(), QStringLiteral("DELETE FROM GidenMesaj")));
    // A row with a null number. Fetching it prompts and sends nothing to the simulator.
    QVERIFY(rig.logPackage(QString(), QStringLiteral("Dosyadan SMS Gönder"), QStringLiteral("2024-03-03 08:00:00")));
    rig.open();
    rig.child<QTableView>("DataGrid1")->selectRow(0);
    fetch(rig, 0);
    QCOMPARE(rig.prompt.texts().size(), 1);
    QVERIFY2(rig.prompt.texts().first().startsWith(QStringLiteral("Bu gönderimin paket numarası yok")),
             qPrintable(rig.prompt.texts().first()));
    QVERIFY(rig.sim.log().isEmpty());
}

void TestFrmSmsReport::dateRangeRequestAndSummary()
{
    ReportPageRig rig;
    rig.open();
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    selectDates(rig, QDate(2008, 3, 7), QDate(2008, 12, 9));
    // The simulator answers this range with 18, whose prompt is checked. The request carries the
    // dates as yyyy-MM-dd, the rig's user name and the right password.
    fetch(rig, 1);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Bu Tarihler Arasında Gönderilmiş Rapor Yok.")});
    const auto log = rig.sim.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].parsed.value(QStringLiteral("fDate")).toString(), QStringLiteral("2008-03-07"));
    QCOMPARE(log[0].parsed.value(QStringLiteral("lDate")).toString(), QStringLiteral("2008-12-09"));
    QVERIFY(log[0].passwordOk);
    QCOMPARE(log[0].parsed.value(QStringLiteral("userName")).toString(), QStringLiteral("demo-DEMO01"));

    // Only one package falls on 1 March, so Text6 shows 10. Text12 and Text13 echo the range in
    // display form.
    selectDates(rig, QDate(2024, 3, 1), QDate(2024, 3, 1));
    fetch(rig, 1);
    QCOMPARE(rig.text("Text12"), QStringLiteral("01.03.2024"));
    QCOMPARE(rig.text("Text13"), QStringLiteral("01.03.2024"));
    QCOMPARE(rig.text("Text6"), QStringLiteral("10"));
    QCOMPARE(rig.text("Text1"), QStringLiteral("0")); // the other tab's summary untouched
}

void TestFrmSmsReport::namesOnPage()
{
    ReportPageRig rig;
    QVERIFY(rig.addContact(QStringLiteral("5321234560"), QStringLiteral("Ali"), QStringLiteral("Yılmaz")));
    QVERIFY(rig.addContact(QStringLiteral("5321234561"), QStringLiteral("Ayşe"), QString()));
    // A second contact on the same number. Row 1 still shows Ayşe with an empty surname.
    QVERIFY(rig.addContact(QStringLiteral("5321234561"), QStringLiteral("Başka"), QStringLiteral("Kişi")));
    rig.open();
    rig.child<QTableView>("DataGrid1")->selectRow(1);
    fetch(rig, 0);
    QCOMPARE(rig.text("Text11"), QStringLiteral("100001"));
    QCOMPARE(rig.rows("lw2"), 10);
    // Shown as the report gives it, found by its last ten digits.
    QCOMPARE(rig.cell("lw2", 0, 0), QStringLiteral("905321234560"));
    QCOMPARE(rig.cell("lw2", 0, 1), QStringLiteral("Ali"));
    QCOMPARE(rig.cell("lw2", 0, 2), QStringLiteral("Yılmaz"));
    QCOMPARE(rig.cell("lw2", 0, 3), QStringLiteral("İletildi"));
    QCOMPARE(rig.cell("lw2", 1, 1), QStringLiteral("Ayşe"));
    QCOMPARE(rig.cell("lw2", 1, 2), QString());
    QCOMPARE(rig.cell("lw2", 2, 1), QString());
    QCOMPARE(rig.cell("lw2", 5, 3), QStringLiteral("Zaman Aşımı"));
    QCOMPARE(rig.cell("lw2", 9, 3), QStringLiteral("Beklemede"));
    // After a fetch the first row is the current item.
    QCOMPARE(rig.child<QTreeWidget>("lw2")->currentItem(), rig.child<QTreeWidget>("lw2")->topLevelItem(0));
}

void TestFrmSmsReport::tabChangeResetsListsKeepsSummary()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    rig.child<QTableView>("DataGrid1")->selectRow(1);
    fetch(rig, 0);
    rig.child<QCheckBox>("Check3")->setChecked(false);
    // Changing tab empties the list and its filter and resets the pager to 1/0. The tab 0 summary
    // boxes, chart counts and ticks keep their values, and the ticks stay enabled.
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    QCOMPARE(page.reportList().totalCount(), 0);
    QCOMPARE(page.reportList().filter(), ReportStatusSet(0));
    QCOMPARE(rig.rows("lw2"), 0);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/0"));
    QCOMPARE(rig.text("Text1"), QStringLiteral("10"));
    QCOMPARE(rig.text("Text3"), QStringLiteral("5"));
    QVERIFY(!rig.child<QCheckBox>("Check3")->isChecked()); // ticks stay as they were
    QVERIFY(rig.child<QCheckBox>("Check1")->isEnabled());
    QCOMPARE(rig.pages.frmGrafik.a1, 5);
}

// A report of 100,000 numbers: while its lines are parsed under the listing
// step, the event loop keeps turning (the window and the wait box paint); then
// the grid shows its first page and the count is whole.
void TestFrmSmsReport::bigReportParsesWithTheWindowPainting()
{
    // Status 5 for every seventh number and 3 otherwise: 3 counts as delivered and 5 as timed out,
    // as filterAndPaging shows.
    constexpr int Numbers = 100000;
    ReportPageRig rig;
    rig.open();
    rig.replyNext(11, ReportPageRig::report(Numbers, [](int i) { return i % 7 == 0 ? 5 : 3; }));
    const QTreeWidget *grid = rig.child<QTreeWidget>("lw2");
    int turnsWhileListing = 0;
    QTimer tick;
    // A zero-interval timer fires only when the event loop turns. It counts turns while the wait
    // box shows the listing step and the list is still empty, that is, during parsing.
    connect(&tick, &QTimer::timeout, [&] {
        const frmBekle *box = frmBekle::shared();
        if (!box || grid->topLevelItemCount() > 0)
            return;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == ReportFetch::StepListing) {
                ++turnsWhileListing;
                return;
            }
        }
    });
    tick.start(0);
    fetch(rig, 0);
    tick.stop();
    QVERIFY2(turnsWhileListing > 0, "the event loop did not turn while the report was parsed");
    QCOMPARE(rig.rows("lw2"), 28);
    // Numbers are 9053212 followed by the five-digit index, so index 0 gives 905321200000.
    QCOMPARE(rig.cell("lw2", 0, 0), QStringLiteral("905321200000"));
    QCOMPARE(rig.text("Text1"), QString::number(Numbers));
    // Indexes 0, 7, …, 99995 give 14286 numbers with status 5, which is (100000 + 6) / 7.
    QCOMPARE(rig.text("Text4"), QString::number((Numbers + 6) / 7));
    // The progress total covers at least one step per number, and done equals total when the fetch
    // ends.
    QVERIFY(rig.state.ProgressTotal >= Numbers);
    QCOMPARE(rig.state.ProgressDone, rig.state.ProgressTotal);
}

void TestFrmSmsReport::filterAndPaging()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // 60 rows, 50 delivered.
    rig.replyNext(11, ReportPageRig::report(60, [](int i) { return i < 50 ? 3 : 5; }));
    fetch(rig, 0);
    // 60 rows at 28 per page give pages of 28, 28 and 4, so three pages.
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/3"));
    QCOMPARE(rig.rows("lw2"), 28);
    QCOMPARE(page.reportList().filter(), ReportStatusSet(0)); // a fetched list starts unfiltered
    auto *pager = rig.child<zibPager>("zibPager1");
    // Index 1 moves to the next page and 2 to the previous one. Moves past either end and any
    // other index change nothing.
    emit pager->PageChange(2); // previous on page 1: nothing
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/3"));
    emit pager->PageChange(1);
    QCOMPARE(rig.rows("lw2"), 28);
    // Page 2 starts at index 28.
    QCOMPARE(rig.cell("lw2", 0, 0), QStringLiteral("9053212") + QStringLiteral("00028"));
    emit pager->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));
    QCOMPARE(rig.rows("lw2"), 4);
    emit pager->PageChange(1); // past the last page: nothing
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));
    emit pager->PageChange(7); // unknown index
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));
    emit pager->PageChange(2);
    emit pager->PageChange(2);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/3"));

    // Untick delivered on page 1: the ten others on one page.
    rig.child<QCheckBox>("Check2")->setChecked(false);
    QCOMPARE(rig.state.DurumFiltresi,
             QStringLiteral("Durum = 'Beklemede' OR Durum = 'Zaman Aşımı' OR Durum = 'Reddedildi'"));
    QCOMPARE(rig.rows("lw2"), 10);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/1"));
    QCOMPARE(rig.cell("lw2", 0, 3), QStringLiteral("Zaman Aşımı"));
    // No tick at all shows the whole report.
    for (const char *b : {"Check1", "Check3", "Check4"})
        rig.child<QCheckBox>(b)->setChecked(false);
    // With no tick the filter is empty and the whole report shows again, paged as before.
    QCOMPARE(rig.state.DurumFiltresi, QString());
    QCOMPARE(rig.rows("lw2"), 28);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/3"));
    // Setting a tick it already has runs nothing.
    rig.state.DurumFiltresi = QStringLiteral("unchanged");
    rig.child<QCheckBox>("Check1")->setChecked(false);
    QCOMPARE(rig.state.DurumFiltresi, QStringLiteral("unchanged"));
    // Counts and chart keep the whole report.
    QCOMPARE(rig.text("Text3"), QStringLiteral("50"));
    QCOMPARE(rig.pages.frmGrafik.a1, 50);
    QCOMPARE(page.reportList().totalCount(), 60);
}

void TestFrmSmsReport::pageBeyondFilteredCount()
{
    ReportPageRig rig;
    rig.open();
    // 60 rows, all delivered.
    rig.replyNext(11, ReportPageRig::report(60, [](int) { return 3; }));
    fetch(rig, 0);
    auto *pager = rig.child<zibPager>("zibPager1");
    emit pager->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("2/3"));
    // When the filter leaves no rows, the page and the page count stay at 2/3, and moving next
    // still works. Ticking again shows page 3's 4 rows.
    rig.child<QCheckBox>("Check2")->setChecked(false);
    QCOMPARE(rig.rows("lw2"), 0);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("2/3"));
    emit pager->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));
    QCOMPARE(rig.rows("lw2"), 0);
    rig.child<QCheckBox>("Check2")->setChecked(true);
    QCOMPARE(rig.rows("lw2"), 4);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));

    // Page 3 of a filter that fits on one page: the last page that exists.
    rig.replyNext(11, ReportPageRig::report(60, [](int i) { return i < 50 ? 3 : 0; }));
    fetch(rig, 0);
    emit pager->PageChange(1);
    emit pager->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("3/3"));
    rig.child<QCheckBox>("Check2")->setChecked(false);
    QCOMPARE(rig.pagerText("zibPager1"), QStringLiteral("1/1"));
    QCOMPARE(rig.rows("lw2"), 10);
}

void TestFrmSmsReport::ticksOnClosedList()
{
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    selectDates(rig, QDate(2024, 3, 1), QDate(2024, 3, 2));
    fetch(rig, 1);
    QCOMPARE(rig.rows("lw3"), 12);
    // Code 18 closes the list, but lw3 keeps its 12 rows on show.
    rig.replyNext(17, QStringLiteral("18"));
    fetch(rig, 1);
    QVERIFY(!page.reportList().isOpen());
    QCOMPARE(rig.rows("lw3"), 12); // the old rows stay on show
    // A tick still rebuilds the filter on a closed list. The view empties and the pager shows 1/1,
    // with nothing to move to.
    rig.child<QCheckBox>("Check6")->setChecked(false);
    QCOMPARE(rig.state.DurumFiltresi,
             QStringLiteral("Durum = 'Beklemede' OR Durum = 'Zaman Aşımı' OR Durum = 'Reddedildi'"));
    QCOMPARE(rig.rows("lw3"), 0);
    QCOMPARE(rig.pagerText("zibPager2"), QStringLiteral("1/1"));
    emit rig.child<zibPager>("zibPager2")->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager2"), QStringLiteral("1/1"));
}

void TestFrmSmsReport::numberTabPaging()
{
    // Only the pager here: the number history itself is the number tab's own test.
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // With nothing fetched on tab 2, moving next leaves the pager at 1/0.
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(2);
    QCOMPARE(page.reportList().totalCount(), 0);
    emit rig.child<zibPager>("zibPager3")->PageChange(1);
    QCOMPARE(rig.pagerText("zibPager3"), QStringLiteral("1/0"));
}

void TestFrmSmsReport::endToEndOverTls()
{
    // A test CA issues a localhost certificate. The rig serves the simulator with it and trusts
    // the CA, so the gateway URL is https.
    TestCa ca;
    QVERIFY(ca.create());
    const TestCa::Issued server = ca.issueLocalhost();
    QVERIFY(!server.isNull());
    ReportPageRig rig(&server, ca.certificate());
    QVERIFY(rig.started);
    QCOMPARE(rig.settings.gatewayUrl.scheme(), QStringLiteral("https"));
    frmSMSReport &page = rig.open();

    rig.child<QTableView>("DataGrid1")->selectRow(1);
    fetch(rig, 0);
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(page.reportList().totalCount(), 10);
    QCOMPARE(rig.text("Text3"), QStringLiteral("5"));

    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(1);
    selectDates(rig, QDate(2024, 3, 1), QDate(2024, 3, 2));
    fetch(rig, 1);
    QCOMPARE(rig.text("Text6"), QStringLiteral("12"));

    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(2);
    rig.child<QLineEdit>("Text21")->setText(QStringLiteral("5321234560"));
    rig.child<QDateEdit>("DTPicker3")->setDate(QDate(2024, 3, 1));
    rig.child<QDateEdit>("DTPicker4")->setDate(QDate(2024, 3, 5));
    page.NumaraRaporCek();
    QCOMPARE(rig.prompt.texts(), QStringList());
    QCOMPARE(rig.rows("lw4"), 2);

    // All three fetches reached the simulator in tab order, each with the right password: the
    // package number, the date range, and the number with its own range.
    const auto log = rig.sim.log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].parsed.value(QStringLiteral("msgId")).toString(), QStringLiteral("100001"));
    QCOMPARE(log[1].parsed.value(QStringLiteral("fDate")).toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(log[1].parsed.value(QStringLiteral("lDate")).toString(), QStringLiteral("2024-03-02"));
    QCOMPARE(log[2].parsed.value(QStringLiteral("gsmNo")).toString(), QStringLiteral("5321234560"));
    QCOMPARE(log[2].parsed.value(QStringLiteral("fDate")).toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(log[2].parsed.value(QStringLiteral("lDate")).toString(), QStringLiteral("2024-03-05"));
    for (const auto &e : log)
        QVERIFY(e.passwordOk);
    QCOMPARE(rig.sim.requestErrorCount(), 0);

    // Without the test CA the same page reaches nothing, and says that the
    // provider's certificate could not be verified.
    rig.settings.extraCaCertificates.clear();
    rig.child<QTabWidget>("SSTab1")->setCurrentIndex(0);
    fetch(rig, 0);
    QCOMPARE(rig.prompt.last()->text, HttpResult::certificateText(rig.settings.gatewayUrl.host()));
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(rig.sim.log().size(), 3);
}

void TestFrmSmsReport::numberColumnsShowWholeNumbers_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("points");
    // Both status lists at 7, 9 and 14 points, six rows in all.
    for (const char *list : {"lw2", "lw3"}) {
        for (int points : {7, 9, 14})
            QTest::addRow("%s-%dpt", list, points) << list << points;
    }
}

// The status lists show a number as the report gives it, with the country code,
// and every status word whole and in sight: the names have what width is left.
void TestFrmSmsReport::numberColumnsShowWholeNumbers()
{
    QFETCH(QString, list);
    QFETCH(int, points);
    ReportPageRig rig;
    frmSMSReport &page = rig.open();
    // The lists pick up the page's font, and pageReset lays them out again at that size.
    QFont font = page.font();
    font.setPointSize(points);
    page.setFont(font);
    page.pageReset(); // what a change of tab does: the lists are laid out anew
    auto *lw = rig.child<QTreeWidget>(qPrintable(list));
    QCOMPARE(lw->font().pointSize(), points);
    QCOMPARE(lw->headerItem()->text(0), QStringLiteral("GsmNo"));
    // The number must show in full with its country code, and every status word and the Durum
    // header must show whole.
    QVERIFY(numberColumnShows(lw, 0, 80, QStringLiteral("905321234560")));
    for (const QString status : {"Beklemede", "İletildi", "Zaman Aşımı", "Reddedildi"})
        QVERIFY2(cellShows(lw, 3, status), qPrintable(status));
    QVERIFY(headerShows(lw, 3, QStringLiteral("Durum")));
    // The name columns 1 and 2 stretch, so they take the width that is left after the number and
    // the status.
    QCOMPARE(lw->header()->sectionResizeMode(1), QHeaderView::Stretch);
    QCOMPARE(lw->header()->sectionResizeMode(2), QHeaderView::Stretch);
    // After a resize to 400 wide, the status column's right edge must still lie within the
    // viewport.
    lw->resize(400, 200);
    QCoreApplication::processEvents();
    const QHeaderView *header = lw->header();
    QVERIFY2(header->sectionPosition(3) + header->sectionSize(3) <= lw->viewport()->width(),
             "the status column runs past the list's right edge");
}

// QTEST_MAIN builds the application object and runs every private slot in order.
QTEST_MAIN(TestFrmSmsReport)
#include "tst_frmsmsreport.moc"
