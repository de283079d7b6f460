#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "shell/mainwindow.h"
#include "shell/navigationbar.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"
#include "support/nextmodal.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cups/cups.h>

// A user without a mouse, in the real main window with every real page: the
// quick SMS goes out, a contact and a group are added in the phone book, and
// the package's report is fetched and printed, by keys alone (Alt keys of the
// navigation bar, Tab, Space, Enter, typing). Boxes are answered by the
// scripted prompt; what happened is read back from data.mdb, the simulated
// provider and the test print server.
class TestKeyboardWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startToPrintedReport();

private:
    ShellFixture f;
};

namespace {
QWidget *focused()
{
    return QApplication::focusWidget();
}

// Presses Tab until `target` has the focus, as a user watching the screen
// would; false when 80 presses never reach it.
bool tabTo(QWidget *target)
{
    for (int i = 0; i < 80 && focused() != target; ++i) {
        if (!focused())
            return false;
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    return focused() == target;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

// Types `text` into the focused control, Turkish letters included.
void type(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(focused(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

template <typename T> T *in(QWidget *page, const char *name)
{
    return page ? page->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// The jobs a queue of the test print server holds or held, by their names.
QStringList jobNames(const char *queue)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(jobs[i].title);
    cupsFreeJobs(count, jobs);
    return names;
}
} // namespace

void TestKeyboardWalk::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("TEXTORIA_CUPS_DIR"))
        QFAIL("no test print server: run under scripts/cups-test-server (as ctest does)");
    QVERIFY(f.start());
    QVERIFY(f.fresh());
    f.logIn();
    f.state.RestartPending = false;
    f.state.ClientName = QStringLiteral("Demo Bayi Ltd.");
    f.state.ClientVersion = QStringLiteral("3.6"); // no update question
    f.state.VantrelCompany = QStringLiteral("DEMO01");
}

void TestKeyboardWalk::cleanupTestCase()
{
    f.finish();
}

void TestKeyboardWalk::startToPrintedReport()
{
    TextoriaApp app(f.ctx);
    // The web engine needs a display of its own: the start page is a stand-in.
    app.registry().add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
    QVERIFY(app.showMainWindow());
    frmMain *main = app.mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    auto page = [main] { return main->attachedPage(); };

    // Quick SMS: Alt+S, the number, Enter adds it, the text, "Gönder".
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(page()->pageName(), QStringLiteral("frmSMSSend"));
    QTRY_VERIFY(!in<QLineEdit>(page(), "Text3")->text().isEmpty()); // the credit came
    QVERIFY(tabTo(in<QLineEdit>(page(), "Text1")));
    type(QStringLiteral("5321234567"));
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton1"))); // "Ekle"
    press(Qt::Key_Space);
    QCOMPARE(in<QListWidget>(page(), "List1")->count(), 1);
    QVERIFY(tabTo(in<QWidget>(page(), "Text2")));
    type(QStringLiteral("Klavyeden merhaba"));
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton3"))); // "Gönder"
    f.prompt.clear();
    press(Qt::Key_Space); // the question is answered Yes
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Mesaj Başarı İle Gönderildi."));
    QJsonObject sent;
    for (const auto &e : f.sim.log()) {
        if (e.service == u"gateway" && e.parsed.value(QStringLiteral("action")).toInt() == 1)
            sent = e.parsed;
    }
    const QJsonArray messages = sent.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Klavyeden merhaba"));
    const auto packageId = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT msgid FROM GidenMesaj"));
    QVERIFY(packageId && !packageId->toString().isEmpty());

    // Phone book: Alt+T, "Kişi Ekle", the editor filled and saved with Enter.
    press(Qt::Key_T, Qt::AltModifier);
    QCOMPARE(page()->pageName(), QStringLiteral("frmTelDef"));
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton1")));
    bool edited = false;
    onNextModal(this, [&edited](QDialog *editor) {
        editor->activateWindow();
        QTRY_VERIFY(focused() == editor->findChild<QWidget *>(QStringLiteral("Text1")));
        type(QStringLiteral("5329998877"));
        QVERIFY(tabTo(editor->findChild<QWidget *>(QStringLiteral("Text2"))));
        type(QStringLiteral("Klavye"));
        QVERIFY(tabTo(editor->findChild<QWidget *>(QStringLiteral("Text3"))));
        type(QStringLiteral("Kullanıcı"));
        press(Qt::Key_Return);
        edited = true;
    });
    press(Qt::Key_Space);
    QVERIFY(edited);
    // The editor hid the main window; shown again, a window manager gives it
    // the focus back (here the test stands in for one).
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    QVERIFY(focused() && page()->isAncestorOf(focused()));
    QCOMPARE(singleRowTexts(Db::DbConnection(), QStringLiteral("SELECT GsmNo, Ad, Soyad FROM TelDef")),
             (QStringList{"5329998877", "Klavye", "Kullanıcı"}));

    // The "Gruplar" tab by its tab bar, then "Ekle" and the group's name.
    auto *tabs = in<QTabWidget>(page(), "SSTab1");
    QVERIFY(tabTo(tabs->tabBar()));
    press(Qt::Key_Right);
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton8")));
    bool named = false;
    onNextModal(this, [&named](QDialog *dialog) {
        dialog->activateWindow();
        QTRY_VERIFY(focused() == dialog->findChild<QWidget *>(QStringLiteral("Text1")));
        type(QStringLiteral("Klavye Grubu"));
        press(Qt::Key_Return);
        named = true;
    });
    press(Qt::Key_Space);
    QVERIFY(named);
    main->activateWindow(); // as the window manager does when a dialog closes
    QVERIFY(QTest::qWaitForWindowActive(main));
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT Grup FROM Grup"))->toString(),
             QStringLiteral("Klavye Grubu"));

    // Reports: Alt+R, the package picked, "Rapor Görüntüle", "Yazıcıya Gönder".
    press(Qt::Key_R, Qt::AltModifier);
    QCOMPARE(page()->pageName(), QStringLiteral("frmSMSReport"));
    auto *packages = in<QTableView>(page(), "DataGrid1");
    QVERIFY(tabTo(packages));
    QCOMPARE(packages->currentIndex().row(), 0);
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton1")));
    QCOMPARE(packages->currentIndex().row(), 0); // Tab went past the grid, the pick stayed
    f.prompt.clear();
    press(Qt::Key_Space);
    auto *report = in<QTreeWidget>(page(), "lw2");
    QTRY_COMPARE(report->topLevelItemCount(), 1);
    QVERIFY2(report->topLevelItem(0)->text(0).endsWith(QStringLiteral("5321234567")),
             qPrintable(report->topLevelItem(0)->text(0)));
    main->activateWindow(); // the wait box had it; the window manager gives it back
    QVERIFY(QTest::qWaitForWindowActive(main));
    // The button that was off while the report came keeps the focus: the next
    // Tabs go on from it, not from somewhere else in the window.
    QCOMPARE(focused(), in<QWidget>(page(), "TavXpButton1"));
    for (const char *next : {"TavXpButton10", "TavXpButton3", "TavXpButton2", "TavXpButton11"}) {
        press(Qt::Key_Tab);
        QCOMPARE(focused(), in<QWidget>(page(), next));
    }
    const QString job = QStringLiteral("Textoria SMS Raporu - ") + in<QTabWidget>(page(), "SSTab1")->tabText(0);
    const int jobsBefore = jobNames("textoria-ok").count(job);
    press(Qt::Key_Space);
    QCOMPARE(jobNames("textoria-ok").count(job), jobsBefore + 1);
    for (const auto &shown : f.prompt.shown)
        QVERIFY2(shown.icon != Prompt::Icon::Critical, qPrintable(shown.text));
}

QTEST_MAIN(TestKeyboardWalk)
#include "tst_keyboardwalk.moc"
