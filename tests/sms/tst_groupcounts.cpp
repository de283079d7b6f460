// The groups' member counts: read at once in a small phone book, off the GUI
// thread in a big one, shown as they come; "İleri" takes the wait box's total
// from the counts on show and sends the members it reads.
#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "sms/frmgrupsms.h"
#include "sms/frmsmsfinal.h"
#include "sms/membercounts.h"
#include "sms/recipientlists.h"
#include "ui/busysign.h"
#include "grouprig.h"
#include "smstestrig.h"
#include "support/contactseed.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// A minute: the counts of a few hundred thousand memberships on a busy machine.
constexpr int Generous = 60000;

// Groups "Satış" (12 members and one contact that is gone), "Boş" (none) and
// "Büyük" (`big` members), in this order.
QList<qint64> seedThree(QSqlDatabase db, int big)
{
    const qint64 satis = groupOfNew(db, QStringLiteral("Satış"), 12);
    ContactSeed::member(db, 999999, satis);
    const qint64 bos = ContactSeed::group(db, QStringLiteral("Boş"));
    return {satis, bos, groupOfNew(db, QStringLiteral("Büyük"), big)};
}

QList<qint64> countedGroups(const QSignalSpy &spy)
{
    QList<qint64> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toLongLong();
    return out;
}

QStringList treeTexts(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// A group of more members than are counted at once, the file held
// elsewhere, and the groups page opened: its count waits for the file.
struct HeldBook {
    SmsRig rig;
    FileHeld held{rig.db.db()};
    frmGrupSMS *page = nullptr;
    QElapsedTimer sinceShown; // from the moment the page was asked for
    bool open()
    {
        if (groupOfNew(rig.db.db(), QStringLiteral("Herkes"), MemberCounts::CountAtOnceUpTo + 1) < 0 || !held.take())
            return false;
        sinceShown.start();
        rig.nav.AttachForm(frmGrupSMS::Name);
        page = rig.page<frmGrupSMS>();
        return page && treeTexts(page->form().TreeView1) == QStringList{QStringLiteral("Herkes (sayılıyor…)")};
    }
};

bool waitCursor()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}
} // namespace

class TestGroupCounts : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void newerStartAndStop();
    void lockedFile();
    void bigPhoneBook();
    void waitCursorWhileCounting();
    void failedCountSendsNothing();
};

void TestGroupCounts::counts_data()
{
    QTest::addColumn<int>("big");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("everyday") << 5 << true;
    QTest::newRow("past-at-once") << MemberCounts::CountAtOnceUpTo << false; // with Satış's, over the limit
}

void TestGroupCounts::counts()
{
    QFETCH(int, big);
    QFETCH(bool, atOnce);
    TestDatabase folder;
    QSqlDatabase db = folder.db();
    const QList<qint64> groups = seedThree(db, big);
    MemberCounts counts;
    QSignalSpy counted(&counts, &MemberCounts::counted);
    QSignalSpy finished(&counts, &MemberCounts::finished);
    counts.start(db, folder.path(), groups);
    // A small phone book has its counts before start() returns, a big one after.
    QCOMPARE(counts.running(), !atOnce);
    QCOMPARE(counts.hasAll(groups), atOnce);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Generous);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!counts.running());
    // Each group once, in the order given, counted as the page's send reads them.
    QCOMPARE(countedGroups(counted), groups);
    const QList<int> expected{12, 0, big};
    for (int i = 0; i < groups.size(); ++i) {
        QCOMPARE(counts.counts().value(groups.at(i), -1), expected.at(i));
        QCOMPARE(counted.at(i).at(1).toInt(), expected.at(i));
        QCOMPARE(Recipients::memberCount(db, groups.at(i)).value_or(-1), expected.at(i));
    }
}

void TestGroupCounts::newerStartAndStop()
{
    TestDatabase folder;
    QSqlDatabase db = folder.db();
    const QList<qint64> groups = seedThree(db, MemberCounts::CountAtOnceUpTo);
    MemberCounts counts;
    QSignalSpy counted(&counts, &MemberCounts::counted);
    QSignalSpy finished(&counts, &MemberCounts::finished);
    // A newer count takes the place of the older: only its counts come.
    counts.start(db, folder.path(), groups);
    const QList<qint64> reversed{groups.at(2), groups.at(1), groups.at(0)};
    counts.start(db, folder.path(), reversed);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Generous);
    QCOMPARE(countedGroups(counted), reversed);

    // Stopped: nothing more comes, even what the thread handed over before.
    counted.clear();
    finished.clear();
    counts.start(db, folder.path(), groups);
    QThread::msleep(200);
    counts.stop();
    QVERIFY(!counts.running());
    QTest::qWait(300);
    QVERIFY(counts.counts().isEmpty());
    QCOMPARE(counted.size(), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!counts.waitFor(groups)); // a count that is over is not waited for

    // Ended while it counts: the object goes, the thread with it.
    auto *gone = new MemberCounts;
    gone->start(db, folder.path(), groups);
    delete gone;
    QTest::qWait(100);
}

void TestGroupCounts::lockedFile()
{
    // Another program holds the file: the count waits for it, a stop does not.
    TestDatabase folder;
    QSqlDatabase db = folder.db();
    const QList<qint64> groups = seedThree(db, MemberCounts::CountAtOnceUpTo);
    FileHeld held{db};
    QVERIFY(held.take());
    MemberCounts counts;
    QSignalSpy finished(&counts, &MemberCounts::finished);
    counts.start(db, folder.path(), groups);
    QTest::qWait(500);
    QVERIFY(counts.running());
    QVERIFY(counts.counts().isEmpty());
    // A stop ends the count's wait for the lock (tested on the connection
    // itself in tst_database) and nothing comes from it afterwards.
    counts.stop();
    QVERIFY(!counts.running());
    QTest::qWait(100);
    QCOMPARE(finished.size(), 0);
    QVERIFY(counts.counts().isEmpty());

    counts.start(db, folder.path(), groups);
    QTest::qWait(300);
    QVERIFY(counts.running());
    held.release();
    QVERIFY(counts.waitFor(groups));
    QCOMPARE(counts.counts().value(groups.at(2)), MemberCounts::CountAtOnceUpTo);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Generous);
    QVERIFY(finished.first().at(0).toBool());
}

void TestGroupCounts::bigPhoneBook()
{
    SmsRig rig;
    QSqlDatabase db = rig.db.db();
    QVERIFY(groupOfNew(db, QStringLiteral("Herkes"), 200000) > 0);
    const qint64 small = groupOfNew(db, QStringLiteral("Küçük"), 30);
    QVERIFY(small > 0);

    // The groups show at once, their counts not yet in; "İleri" before they are
    // in waits for them, and the wait box's total is the count.
    rig.nav.AttachForm(frmGrupSMS::Name);
    auto *page = rig.page<frmGrupSMS>();
    QVERIFY(page);
    QCOMPARE(treeTexts(page->form().TreeView1),
             (QStringList{QStringLiteral("Herkes (sayılıyor…)"), QStringLiteral("Küçük (sayılıyor…)")}));
    choose(page, QStringLiteral("Küçük"));
    QCOMPARE(treeTexts(page->form().TreeView3), QStringList{QStringLiteral("Küçük (sayılıyor…)")});
    page->form().Text1->setText(QStringLiteral("Merhaba [##Ad##]"));
    emit page->form().TavXpButton3->Click();
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    QCOMPARE(rig.state.ProgressTotal, 30);
    QCOMPARE(rig.page<frmSMSfinal>()->messageList().size(), 30);

    // The counts arrive; the chosen node shows its count too.
    rig.nav.AttachForm(frmGrupSMS::Name);
    page = rig.page<frmGrupSMS>();
    choose(page, QStringLiteral("Küçük"));
    QTRY_COMPARE_WITH_TIMEOUT(treeTexts(page->form().TreeView1),
                              (QStringList{QStringLiteral("Herkes (200000)"), QStringLiteral("Küçük (30)")}), Generous);
    QCOMPARE(treeTexts(page->form().TreeView3), QStringList{QStringLiteral("Küçük (30)")});
    QCOMPARE(rig.prompt.shown.size(), 0);

    // Members added since: "İleri" counts nothing again (the total is the count
    // on show), and every member read goes.
    for (int i = 0; i < 3; ++i)
        QVERIFY(ContactSeed::member(db, ContactSeed::contact(db, {{"GsmNo", QStringLiteral("544000000%1").arg(i)}}),
                                    small));
    page->form().Text1->setText(QStringLiteral("Merhaba"));
    emit page->form().TavXpButton3->Click();
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    QCOMPARE(rig.state.ProgressTotal, 30);
    QCOMPARE(rig.page<frmSMSfinal>()->messageList().size(), 33);
    QCOMPARE(rig.state.ProgressDone, 33);

    // Left while it counts: the count ends with the page, nothing is said.
    rig.nav.AttachForm(frmGrupSMS::Name);
    rig.nav.AttachForm(QStringLiteral("frmBrowser"));
    QTest::qWait(300);
    QCOMPARE(rig.prompt.shown.size(), 0);
    QVERIFY(!waitCursor());
}

void TestGroupCounts::waitCursorWhileCounting()
{
    // The file is held elsewhere: the groups show, the wait cursor comes after
    // a moment, and goes with the counts once the file is free. The sign is
    // waited for; that it was not up before its moment is checked only when
    // the look came before that moment (a busy machine may open the page slower).
    HeldBook book;
    QVERIFY(book.open());
    const qint64 lookedAt = book.sinceShown.elapsed();
    const bool signEarly = waitCursor();
    if (lookedAt < BusySign::DelayMs)
        QVERIFY2(!signEarly, qPrintable(QStringLiteral("the wait cursor came %1 ms after the page opened").arg(lookedAt)));
    FileHeld &held = book.held;
    const frmGrupSMS *page = book.page;
    QTRY_VERIFY_WITH_TIMEOUT(waitCursor(), Generous);
    QCOMPARE(treeTexts(page->form().TreeView1), QStringList{QStringLiteral("Herkes (sayılıyor…)")});
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(treeTexts(page->form().TreeView1), QStringList{QStringLiteral("Herkes (20001)")},
                              Generous);
    QVERIFY(!waitCursor());
}

void TestGroupCounts::failedCountSendsNothing()
{
    // "İleri" waits for a count that then fails: the page says so in its words,
    // lists nothing, and nothing is sent.
    HeldBook book;
    QVERIFY(book.open());
    SmsRig &rig = book.rig;
    QSqlDatabase db = rig.db.db();
    FileHeld &held = book.held;
    frmGrupSMS *page = book.page;
    choose(page, QStringLiteral("Herkes"));
    page->form().Text1->setText(QStringLiteral("Merhaba"));
    // While it waits, the memberships go (a damaged file) and the file is let go.
    QTimer::singleShot(300, [&] {
        Sql::exec(db, QStringLiteral("ALTER TABLE KisiGrup RENAME TO KisiGrup_old"));
        held.release();
    });
    emit page->form().TavXpButton3->Click();
    QCOMPARE(rig.shownPage(), frmGrupSMS::Name);
    QCOMPARE(rig.prompt.shown.size(), 1);
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY2(rig.prompt.last()->text.startsWith(QStringLiteral("Tanımlanamıyan Hata Oluştu.")),
             qPrintable(rig.prompt.last()->text));
    QVERIFY2(rig.prompt.last()->text.contains(QStringLiteral("no such table: KisiGrup")),
             qPrintable(rig.prompt.last()->text));
    QCOMPARE(page->form().TreeView1->topLevelItemCount(), 0);
    QCOMPARE(page->form().TreeView3->topLevelItemCount(), 0);
    QCOMPARE(rig.state.ProgressDone, 0);
    QVERIFY(!waitCursor());
}

QTEST_MAIN(TestGroupCounts)
#include "tst_groupcounts.moc"
