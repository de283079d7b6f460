#include "core/appstate.h"
#include "support/signwaits.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "shell/mainwindow.h"
#include "shell/navigationbar.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"
#include "shownmain.h"
#include "support/contactseed.h"
#include "support/keyboard.h"
#include "support/nextmodal.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cups/cups.h>

// A user without a mouse, in the real main window with every real page: the
// quick SMS goes out, a contact and a group are added in the phone book, and
// the package's report is fetched and printed, by keys alone (Alt keys of the
// navigation bar, Tab, Space, Enter, typing). Boxes are answered by the
// scripted prompt; what happened is read back from data.mdb, the simulated
// provider and the test print server. Every Tab stop passed on the way is one the
// user sees and a screen reader names.
class TestKeyboardWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startToPrintedReport();
    void groupSendAndMmsReportsByKeys();
    void fileSendByKeys();

private:
    ShellFixture f;
};

namespace {
using Keyboard::focused;

bool tabTo(QWidget *target)
{
    return Keyboard::tabTo(target, 80);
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

// The last send of this action that the simulated provider took, as it read it
// (action 1: "messages", each number with its text; action 0: one "text" to "numbers").
QJsonObject lastSend(ShellFixture &f, int action)
{
    QJsonObject sent;
    for (const auto &e : f.sim.log()) {
        if (e.service == u"gateway" && e.parsed.value(QStringLiteral("action")).toInt() == action)
            sent = e.parsed;
    }
    return sent;
}

// "İleri" of a sending page, then the result screen's "Gönder" (the question
// answered Yes), by keys, to the report page.
void nextThenSend(frmMain *main)
{
    auto page = [main] { return main->attachedPage(); };
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton3")));
    press(Qt::Key_Space);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmSMSfinal"));
    // The wait box of the fill had the window; with no control focused the
    // first Tab goes into the window.
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    if (!focused())
        QTest::keyClick(main, Qt::Key_Tab);
    QVERIFY2(tabTo(in<QWidget>(page(), "TavXpButton2")),
             qPrintable(focused() ? focused()->objectName() + QLatin1Char(' ') + focused()->metaObject()->className()
                                  : QStringLiteral("no focus")));
    press(Qt::Key_Space);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmSMSReport"));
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

void TestKeyboardWalk::init()
{
    Keyboard::unnamedStops().clear();
}

void TestKeyboardWalk::cleanup()
{
    QVERIFY2(Keyboard::unnamedStops().isEmpty(), qPrintable(Keyboard::unnamedStops().join(QStringLiteral("; "))));
}

void TestKeyboardWalk::startToPrintedReport()
{
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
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
    const QJsonArray messages = lastSend(f, 1).value(QStringLiteral("messages")).toArray();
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

void TestKeyboardWalk::groupSendAndMmsReportsByKeys()
{
    // A group of two, to be reached through "Gruplara SMS" by its access key.
    QVERIFY(Db::OpenDatabase());
    const qint64 group = ContactSeed::group(Db::DbConnection(), QStringLiteral("Bayiler"));
    for (const char *number : {"5321110001", "5321110002"}) {
        QVERIFY(ContactSeed::member(Db::DbConnection(),
                                    ContactSeed::contact(Db::DbConnection(), {{"GsmNo", number}, {"Ad", "Bayi"}}), group));
    }
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    auto page = [main] { return main->attachedPage(); };

    // Alt+S, then the link "Gruplara SMS" by its key.
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(page()->pageName(), QStringLiteral("frmSMSSend"));
    press(Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmGrupSMS"));
    // The group ticked with Space, "Ekle->", the text, "İleri".
    auto *groups = in<QTreeWidget>(page(), "TreeView1");
    QVERIFY(tabTo(groups));
    if (!groups->currentItem())
        press(Qt::Key_Down);
    QVERIFY(groups->currentItem());
    QVERIFY(groups->currentItem()->text(0).startsWith(QStringLiteral("Bayiler")));
    press(Qt::Key_Space);
    QCOMPARE(groups->currentItem()->checkState(0), Qt::Checked);
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton1")));
    press(Qt::Key_Space);
    QCOMPARE(in<QTreeWidget>(page(), "TreeView3")->topLevelItemCount(), 1);
    QVERIFY(tabTo(in<QWidget>(page(), "Text1")));
    type(QStringLiteral("Gruba klavyeden"));
    f.prompt.clear();
    nextThenSend(main);
    if (QTest::currentTestFailed())
        return;
    // One text to the group's numbers.
    const QJsonObject sent = lastSend(f, 0);
    QCOMPARE(sent.value(QStringLiteral("text")).toString(), QStringLiteral("Gruba klavyeden"));
    QStringList numbers = sent.value(QStringLiteral("numbers")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    numbers.sort();
    QVERIFY2(numbers.size() == 2, qPrintable(numbers.join(QLatin1Char(','))));
    QVERIFY2(numbers.at(0).endsWith(QStringLiteral("5321110001")) && numbers.at(1).endsWith(QStringLiteral("5321110002")),
             qPrintable(numbers.join(QLatin1Char(','))));
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));

    // MMS: Alt+M, then "MMS Raporları" reached by Tab and opened with Enter.
    press(Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmKayMMS"));
    if (!focused())
        main->navigationBar()->button(0)->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(in<QWidget>(page(), "zib_link_button1")));
    press(Qt::Key_Return);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmMMSREport"));
    for (const auto &shown : f.prompt.shown)
        QVERIFY2(shown.icon != Prompt::Icon::Critical, qPrintable(shown.text));
}

void TestKeyboardWalk::fileSendByKeys()
{
    // A text file of two lines, each a number and its own text.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mesajlar.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("5321110011;Dosyadan birinci\r\n5321110012;Dosyadan ikinci\r\n").toUtf8());
    file.close();
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    auto page = [main] { return main->attachedPage(); };

    // Alt+S, then "Dosyadan SMS" by its key.
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(page()->pageName(), QStringLiteral("frmSMSSend"));
    press(Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(page()->pageName(), QStringLiteral("frmDosyaSMS"));
    // "Text Dosyası", its separator, the file through "Gözat", then "İleri ->".
    // Tab lands on the kind ticked now; an arrow key moves the tick.
    QVERIFY(tabTo(in<QRadioButton>(page(), "Option1")));
    press(Qt::Key_Right);
    QVERIFY(in<QRadioButton>(page(), "Option2")->isChecked());
    auto *separator = in<QComboBox>(page(), "Combo3");
    QVERIFY(tabTo(separator));
    press(Qt::Key_Down);
    QCOMPARE(separator->currentText(), QStringLiteral(";"));
    f.prompt.clear();
    f.prompt.queuePath(path);
    QVERIFY(tabTo(in<QWidget>(page(), "TavXpButton1")));
    press(Qt::Key_Space);
    QCOMPARE(in<QLineEdit>(page(), "Text1")->text(), path);
    nextThenSend(main);
    if (QTest::currentTestFailed())
        return;
    // Each number with its own text, as the file gave them.
    QStringList sent;
    for (const auto &m : lastSend(f, 1).value(QStringLiteral("messages")).toArray()) {
        const QJsonObject o = m.toObject();
        sent << o.value(QStringLiteral("number")).toString().right(10) + QLatin1Char('=') + o.value(QStringLiteral("text")).toString();
    }
    sent.sort();
    QCOMPARE(sent, (QStringList{QStringLiteral("5321110011=Dosyadan birinci"), QStringLiteral("5321110012=Dosyadan ikinci")}));
    for (const auto &shown : f.prompt.shown)
        QVERIFY2(shown.icon != Prompt::Icon::Critical, qPrintable(shown.text));
}

QTEST_MAIN(TestKeyboardWalk)
#include "tst_keyboardwalk.moc"
