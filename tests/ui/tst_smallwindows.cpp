/*
 * Exercises the program's small windows through their public entry points: the wait box's progress
 * and speed text, its ticking, Escape handling and shared single instance, placeholder insertion
 * and the placeholder menu, the menu captions read from the database, and the folder picker. Each
 * data-driven test pairs a _data table with a function that fetches one row and compares the
 * result. The wait box is held as one shared instance, so each test that shows it closes it
 * through closeShared and waits until the box is deleted, leaving the next test to start from a
 * new box.
 */
#include "ui/folderpicker.h"
#include "support/signwaits.h"
#include "core/text/placeholderfields.h"
#include "ui/placeholdermenu.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"

#include <QRandomGenerator>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <QPointer>

class TestSmallWindows : public QObject
{
    Q_OBJECT
private slots:
    void waitBoxReading_data();
    void waitBoxReading();
    void waitBoxReadingInUnits_data();
    void waitBoxReadingInUnits();
    void waitBoxTicks();
    void waitBoxShownAgainStays();
    void waitBoxEscape();
    void insertPlaceholder_data();
    void insertPlaceholder();
    void menuInsertsIntoBoxes();
    void menuCaptionsFromPhoneBook();
    void folderPicker();
};

void TestSmallWindows::waitBoxReading_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("speed");
    // Percent is done over total, and speed is done over ticks: 150/600 gives 25 and 150/3 gives
    // 50.
    QTest::newRow("quarter") << 150 << 600 << 3 << "150/600 (%25)" << "50 kayıt/saniye";
    // Halves round to even: 1/8 is 12.5 and shows 12, while 3/8 below is 37.5 and shows 38.
    QTest::newRow("half-down-to-even") << 1 << 8 << 1 << "1/8 (%12)" << "1 kayıt/saniye";
    QTest::newRow("half-up-to-even") << 3 << 8 << 2 << "3/8 (%38)" << "2 kayıt/saniye";
    // Speed rounds the same way: 5 over 2 ticks is 2.5 and shows 2.
    QTest::newRow("speed-half-even") << 5 << 100 << 2 << "5/100 (%5)" << "2 kayıt/saniye";
    // A zero total must not divide by zero; it shows 0 percent.
    QTest::newRow("total-zero") << 0 << 0 << 1 << "0/0 (%0)" << "0 kayıt/saniye";
    // The percent is capped at 100 even though 700/600 is more, while the speed still uses the
    // full count: 700/7 gives 100.
    QTest::newRow("done-past-total") << 700 << 600 << 7 << "700/600 (%100)" << "100 kayıt/saniye";
    QTest::newRow("all-done") << 600 << 600 << 4 << "600/600 (%100)" << "150 kayıt/saniye";
}

void TestSmallWindows::waitBoxReading()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, ticks);
    QFETCH(QString, caption);
    QFETCH(QString, speed);
    const auto r = frmBekle::reading(done, total, ticks);
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.speed, speed);
}

// A wait that counts no records (a restore counts KiB) shows its figures in
// its own unit, never as records.
void TestSmallWindows::waitBoxReadingInUnits_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("perUnit");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("speed");
    // 30720 KiB over 1024 is 30 MB and 358400 is 350 MB; 30720/358400 is about 8.6, so it shows 9;
    // 30 MB over 3 ticks gives 10.
    QTest::newRow("KiB as MB") << 30720 << 358400 << 3 << "MB" << 1024 << "30/350 MB (%9)" << "10 MB/saniye";
    // 512 and 1536 KiB are 0.5 and 1.5 MB, which round to even as 0 and 2; the percent 33.3 comes
    // from the raw KiB, not from the rounded MB.
    QTest::newRow("half a MB to even") << 512 << 1536 << 1 << "MB" << 1024 << "0/2 MB (%33)" << "0 MB/saniye";
    // With zero ticks the speed is 0 rather than a division by zero.
    QTest::newRow("no tick yet") << 2048 << 4096 << 0 << "MB" << 1024 << "2/4 MB (%50)" << "0 MB/saniye";
    // 2147483647 KiB over 1024 is just under 2097152 and rounds up to it, so the sum must not
    // overflow the int it starts from.
    QTest::newRow("past the int's MB") << 2147483647 << 2147483647 << 1 << "MB" << 1024 << "2097152/2097152 MB (%100)"
                                       << "2097152 MB/saniye";
    // An empty unit falls back to record counts and ignores perUnit.
    QTest::newRow("no unit: records") << 150 << 600 << 3 << "" << 1024 << "150/600 (%25)" << "50 kayıt/saniye";
}

void TestSmallWindows::waitBoxReadingInUnits()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, ticks);
    QFETCH(QString, unit);
    QFETCH(int, perUnit);
    QFETCH(QString, caption);
    QFETCH(QString, speed);
    const auto r = frmBekle::reading(done, total, ticks, {unit, perUnit});
    QCOMPARE(r.caption, caption);
    QCOMPARE(r.speed, speed);
}

void TestSmallWindows::waitBoxTicks()
{
    AppState state;
    state.ProgressTotal = 600;
    state.ProgressDone = 0;
    frmBekle *box = frmBekle::showShared(state, true);
    QVERIFY(box->isVisible());
    QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
    // The box is placed so that its frame's right edge lines up with the right edge of its screen.
    QCOMPARE(box->frameGeometry().right(), box->screen()->geometry().right());
    auto *speedLabel = box->findChild<QLabel *>(QStringLiteral("lblIslemHiz"));
    QVERIFY(speedLabel && speedLabel->isVisible());
    // Each tick counts one second, so three ticks of 50 records each leave 150 done at 50 records
    // per second.
    for (int i = 0; i < 3; ++i) {
        state.ProgressDone += 50;
        box->tick();
    }
    QCOMPARE(box->windowTitle(), QStringLiteral("150/600 (%25)"));
    QCOMPARE(box->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->value(), 25);
    QCOMPARE(speedLabel->text(), QStringLiteral("50 kayıt/saniye"));

    QPointer<frmBekle> guard(box);
    frmBekle::closeShared();
    QTRY_VERIFY(guard.isNull()); // closed boxes go away; the next show starts again at tick 0
    // This is a new box, because the closed one was deleted, so its tick count starts again at
    // zero.
    frmBekle *again = frmBekle::showShared(state, false);
    QCOMPARE(again->ticks(), 0);
    QVERIFY(!again->findChild<QLabel *>(QStringLiteral("lblIslemHiz"))->isVisible());
    frmBekle::closeShared();
}

void TestSmallWindows::waitBoxShownAgainStays()
{
    // One wait ends and the next begins in the same handler (a read, then the
    // request it leads to): the box shown for the second stays up until that
    // wait closes it, however the event loop turns meanwhile.
    AppState state;
    QPointer<frmBekle> second;
    QEventLoop loop;
    // The show, close and show run in one handler so that the close's deferred clean-up runs later
    // in the same loop; the 200 ms of looping give that clean-up time to act, and it must not take
    // down the second box.
    QTimer::singleShot(0, &loop, [&] {
        frmBekle::showShared(state, true);
        frmBekle::closeShared();
        second = frmBekle::showShared(state, false);
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
    });
    loop.exec();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(frmBekle::shared(), second.data());
    frmBekle::closeShared();
    QTRY_VERIFY(second.isNull());
}

void TestSmallWindows::waitBoxEscape()
{
    // Escape in the box, any number of times, on a box with a "Vazgeç" and on
    // one without, with and without the timer: the first stops the work once
    // (its button then waits for the work to end); on a box nobody may stop,
    // each press is refused with the sign any held-back key gets. The box stays
    // up until its wait closes it either way.
    const QByteArray given = qgetenv("TEXTORIA_WAITBOXESC_SEED");
    // An empty variable draws a fresh seed; the seed is printed so that a failing run can be
    // replayed by setting it.
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
    qInfo("TEXTORIA_WAITBOXESC_SEED=%u", seed);
    QRandomGenerator random(seed);
    for (int c = 0; c < 12; ++c) {
        const bool stoppable = random.bounded(2) == 1;
        const bool withTimer = random.bounded(2) == 1;
        // bounded(1, 5) excludes its upper bound, so each case presses Escape one to four times.
        const int presses = int(random.bounded(1, 5));
        const QByteArray where = QByteArray("seed ") + QByteArray::number(seed) + " case " + QByteArray::number(c);
        AppState state;
        state.ProgressTotal = 100;
        frmBekle *box = frmBekle::showShared(state, withTimer);
        int stops = 0;
        // Without a stop handler the box is one nobody may stop.
        if (stoppable)
            box->setStopHandler([&stops] { ++stops; });
        box->setStepText(QStringLiteral("Bekleyiniz"));
        const int refusedBefore = InputGuard::refusedCount();
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY2(box->isVisible(), where.constData());
        QVERIFY2(frmBekle::shared() == box, where.constData());
        QCOMPARE(stops, stoppable ? 1 : 0);
        // A stoppable box counts no refusals, since its first press stops the work and later
        // presses are taken by the waiting button; an unstoppable box counts one refusal for each
        // press.
        QCOMPARE(InputGuard::refusedCount() - refusedBefore, stoppable ? 0 : presses);
        QCOMPARE(box->stepText(),
                 stoppable ? QStringLiteral("Bekleyiniz") : InputGuard::refusalText(false));
        QPointer<frmBekle> gone(box);
        frmBekle::closeShared();
        QTRY_VERIFY(gone.isNull());
    }
}

void TestSmallWindows::insertPlaceholder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start") << "Merhaba" << 0 << "Ad" << "[##Ad##]Merhaba";
    QTest::newRow("end") << "Merhaba " << 8 << "Ad" << "Merhaba [##Ad##]";
    // Caret 6 falls just after the space in "Sayın ", which is six characters long.
    QTest::newRow("middle") << "Sayın ,hoş geldiniz" << 6 << "Soyad" << "Sayın [##Soyad##],hoş geldiniz";
    QTest::newRow("custom-caption") << "" << 0 << "Müşteri No" << "[##Müşteri No##]";
    // An empty caption inserts nothing and leaves the text as it was.
    QTest::newRow("empty-caption") << "Merhaba" << 3 << "" << "Merhaba";
}

void TestSmallWindows::insertPlaceholder()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    QCOMPARE(frmPop::insertPlaceholder(text, caret, caption), expected);
}

void TestSmallWindows::menuInsertsIntoBoxes()
{
    QWidget page;
    QLineEdit line(&page);
    QPlainTextEdit plain(&page);
    page.show();
    // frmPop is a single instance, so the items and targets set here carry over between popups
    // until closeMenu clears them.
    frmPop &pop = frmPop::instance();
    pop.setItems({QStringLiteral("Ad"), QStringLiteral("Soyad")});

    // A selection stays: the placeholder goes in front of it.
    line.setText(QStringLiteral("Merhaba dünya"));
    // This selects "dünya"; the insert goes in front of the selection without replacing it.
    line.setSelection(8, 5);
    pop.popup(&page, &line, QPoint(10, 10));
    QCOMPARE(pop.txtGelen(), &line);
    // Action 0 is the first item set above, "Ad".
    pop.menu()->actions().at(0)->trigger();
    QCOMPARE(line.text(), QStringLiteral("Merhaba [##Ad##]dünya"));
    // After the insert the caret sits at the end of the text.
    QCOMPARE(line.cursorPosition(), int(line.text().size()));

    plain.setPlainText(QStringLiteral("Sayın "));
    QTextCursor c = plain.textCursor();
    c.setPosition(6);
    plain.setTextCursor(c);
    pop.popup(&page, &plain, QPoint(10, 10));
    pop.menu()->actions().at(1)->trigger();
    QCOMPARE(plain.toPlainText(), QStringLiteral("Sayın [##Soyad##]"));
    QCOMPARE(plain.textCursor().position(), int(plain.toPlainText().size()));

    frmPop::closeMenu();
    // closeMenu drops both the owning form and the target box.
    QVERIFY(!pop.frmGelen() && !pop.txtGelen());
    pop.choose(QStringLiteral("Ad")); // nothing to insert into: nothing happens
    QCOMPARE(plain.toPlainText(), QStringLiteral("Sayın [##Soyad##]"));
}

void TestSmallWindows::menuCaptionsFromPhoneBook()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    QVERIFY(Sql::exec(db.db(), QStringLiteral("UPDATE CustomFields SET caption = ? WHERE name = 'cf02'"),
                      {QStringLiteral("Müşteri No")}));
    const QStringList captions = PlaceholderFields::menuCaptions(db.db());
    // Ten fixed field names come first, then ten custom captions that default to a numbered name;
    // only cf02, the second one, takes the caption set above.
    QStringList expected{"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil"};
    for (int i = 1; i <= 10; ++i)
        expected << (i == 2 ? QStringLiteral("Müşteri No") : QStringLiteral("Özel Tanım%1").arg(i));
    QCOMPARE(captions, expected);
}

void TestSmallWindows::folderPicker()
{
    ScriptedPrompt prompt;
    // strKlasorYolu is static and keeps the last chosen folder between calls, so the test clears
    // it first.
    frmKlasorSec::strKlasorYolu.clear();
    prompt.queuePath(QStringLiteral("/tmp/yedek"));
    QCOMPARE(frmKlasorSec::pick(prompt, QStringLiteral("/tmp")), QStringLiteral("/tmp/yedek"));
    QCOMPARE(prompt.last()->title, QStringLiteral("Klasör Seç"));
    // The start folder reaches the prompt as its text.
    QCOMPARE(prompt.last()->text, QStringLiteral("/tmp"));
    // Cancelling keeps the earlier choice; a caller that must tell clears it first.
    QCOMPARE(frmKlasorSec::pick(prompt), QStringLiteral("/tmp/yedek"));
    frmKlasorSec::strKlasorYolu.clear();
    QCOMPARE(frmKlasorSec::pick(prompt), QString());
}

QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
