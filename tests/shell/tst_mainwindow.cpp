#include "ui/appcontext.h"
#include "support/signwaits.h"
#include "shell/aboutbox.h"
#include "core/db/database.h"
#include "shell/mainwindow.h"
#include "shell/navigationbar.h"
#include "settings/frmayarlar.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "provider-sim/providersimulator.h"
#include "core/platform/secretstore.h"
#include "core/platform/shell.h"
#include "core/db/sqlutil.h"
#include "shell/subform.h"
#include "shellfixture.h"
#include "support/testdatabase.h"
#include "shell/textoriaapp.h"
#include "shell/titlestrip.h"
#include "core/platform/clock.h"
#include "ui/exportwait.h"
#include "ui/waitbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTableView>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shape_data();
    void shape();
    void loadShowsStartPageTitleAndVersionQuestion();
    void updaterStartedClosesTheWindow();
    void closeEndsProgramOrKeepsItForRestart();
    void closeStopsTheWorkUnderTheWaitBoxFirst();
    void restartBuildsANewMainWindow();
    void updaterStartedDuringRestartEndsTheProgram();
    void newClientCodeOnTheSettingsPageRestartsTheMainWindow();
    void programFillsEverySeam();
    void everyRegisteredPageAttaches();
    void aboutBox();
    void navigationBarAltKeys_data();
    void navigationBarAltKeys();
    void tabGoesThroughTheBarIntoThePage();
    void tabLeavesEveryGrid();
    void lostFileIsOneBox_data();
    void lostFileIsOneBox();

private:
    static void registerTestPages(PageRegistry &registry);
    // The program's main window shown and active; null when it is not.
    static frmMain *showActive(TextoriaApp &app);

    ShellFixture f;
    PageRegistry m_registry;
};

void TestMainWindow::registerTestPages(PageRegistry &registry)
{
    // The web engine needs a display of its own; its page is tested apart.
    TextoriaApp::registerPages(registry);
    registry.add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
}

frmMain *TestMainWindow::showActive(TextoriaApp &app)
{
    registerTestPages(app.registry());
    if (!app.showMainWindow() || !QTest::qWaitForWindowActive(app.mainWindow()))
        return nullptr;
    return app.mainWindow();
}

void TestMainWindow::initTestCase()
{
    QVERIFY(f.start());
    registerTestPages(m_registry);
}

void TestMainWindow::init()
{
    QVERIFY(f.fresh());
    f.state.RestartPending = false;
    f.state.ClientName = QStringLiteral("Demo Bayi Ltd.");
    f.state.ClientVersion = QStringLiteral("3.5");
    f.state.VantrelCompany = QStringLiteral("DEMO01");
}

void TestMainWindow::cleanup()
{
    f.finish();
}

void TestMainWindow::shape_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("top-left-corner") << QPoint(0, 0) << false;
    QTest::newRow("above-body") << QPoint(100, 10) << false;
    QTest::newRow("body") << QPoint(75, 25) << true;
    QTest::newRow("raised-tab") << QPoint(440, 5) << true;
    QTest::newRow("raised-tab-rounded-corner") << QPoint(430, 0) << false;
    QTest::newRow("left-tab") << QPoint(40, 100) << true;
    QTest::newRow("above-left-tab") << QPoint(5, 10) << false;
    QTest::newRow("below-left-tab") << QPoint(40, 425) << false;
    QTest::newRow("bottom-right") << QPoint(678, 496) << true;
    QTest::newRow("outside-right") << QPoint(679, 200) << false;
}

void TestMainWindow::shape()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(frmMain::shapeFor(679, 497).contains(point), inside);
}

void TestMainWindow::loadShowsStartPageTitleAndVersionQuestion()
{
    f.prompt.queueAnswer(Prompt::Answer::No);
    frmMain main(f.ctx, m_registry);
    main.show();
    QVERIFY(main.load());
    QCOMPARE(main.Label1()->text(), QStringLiteral("Demo Bayi Ltd. 3.5"));
    QVERIFY(!main.mask().isEmpty());
    QCOMPARE(main.SubForm1()->attachedPage()->pageName(), QStringLiteral("frmBrowser"));
    QVERIFY(main.navigationBar()->button(zib_left_btn_palet::StartIndex)->Selected());
    QVERIFY(Db::DbConnection().isOpen());
    // The simulator offers 3.6 for DEMO01: the question comes, No leaves everything.
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Yeni Versiyon Tespit Edildi. Otomatik Olarak Yüklemek İstiyor musunuz?"));
    QVERIFY(main.isVisible());

    // A page switch from the bar goes through the window's host.
    main.navigationBar()->OnNavButtonClick(0);
    QCOMPARE(main.SubForm1()->attachedPage()->pageName(), QStringLiteral("frmTelDef"));
    QCOMPARE(main.SubForm1()->attachedPage()->windowTitle(), QStringLiteral("Telefon Defteri"));
    QCOMPARE(main.navigationBar()->selectedIndex(), 0);

    // The phone book's own "SMS Gönder" moves to the quick SMS page: the bar follows.
    QWidget *sendButton = main.SubForm1()->attachedPage()->findChild<QWidget *>(QStringLiteral("TavXpButton16"));
    QVERIFY(sendButton);
    QVERIFY(QMetaObject::invokeMethod(sendButton, "Click"));
    QCOMPARE(main.SubForm1()->attachedPage()->pageName(), QStringLiteral("frmSMSSend"));
    QCOMPARE(main.navigationBar()->selectedIndex(), 1);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(main.navigationBar()->button(i)->Selected(), i == 1);
}

void TestMainWindow::updaterStartedClosesTheWindow()
{
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    frmMain main(f.ctx, m_registry);
    QSignalSpy ends(&main, &frmMain::programEnds);
    main.show();
    QVERIFY(!main.load());
    QCOMPARE(f.shell.calls.size(), 1);
    QCOMPARE(f.shell.calls.first().target, frmMain::updaterProgram());
    QVERIFY(!main.isVisible());
    QCOMPARE(ends.size(), 1);
}

void TestMainWindow::closeEndsProgramOrKeepsItForRestart()
{
    f.state.ClientVersion = QStringLiteral("3.6"); // no question
    {
        frmMain main(f.ctx, m_registry);
        QSignalSpy ends(&main, &frmMain::programEnds);
        main.show();
        main.load();
        QPointer<Page> page = main.SubForm1()->attachedPage();
        main.titleStrip()->activate(ust_main_menu::Close);
        QCOMPARE(ends.size(), 1);
        QVERIFY(main.SubForm1()->isEmpty());
        QTRY_VERIFY(page.isNull());
        QVERIFY(Db::DbConnection().isOpen());
    }
    {
        f.state.RestartPending = true;
        frmMain main(f.ctx, m_registry);
        QSignalSpy ends(&main, &frmMain::programEnds);
        main.show();
        main.load();
        main.close();
        QCOMPARE(ends.size(), 0);
        QVERIFY(!Db::DbConnection().isOpen()); // the restart reopens it
    }
}

// The window closed (by the window manager: the title strip takes no input
// then) while a page's work runs under the wait box, as a printout does: the
// work is stopped as "Vazgeç" stops it, the page stays until it has ended, and
// then the window closes and the program ends.
void TestMainWindow::closeStopsTheWorkUnderTheWaitBoxFirst()
{
    f.state.ClientVersion = QStringLiteral("3.6"); // no question
    frmMain main(f.ctx, m_registry);
    QSignalSpy ends(&main, &frmMain::programEnds);
    main.show();
    main.load();
    QPointer<Page> page = main.SubForm1()->attachedPage();
    QVERIFY(page);
    std::atomic_bool stopped = false;
    qsizetype endsDuringWork = -1;
    bool pageStayed = false;
    {
        ExportWait box(f.state, page, true);
        const SpreadsheetExport::WaitBox wait = box.waitBox();
        wait.run([&](OffThread::Job &job) {
            QMetaObject::invokeMethod(&main, [&main] { main.close(); }, Qt::QueuedConnection);
            // Works until stopped (a minute at most, so that a fault ends).
            for (int i = 0; i < 12000 && !job.stopped(); ++i)
                QThread::msleep(5);
            stopped = job.stopped();
        });
        endsDuringWork = ends.size();
        pageStayed = !page.isNull();
    }
    QVERIFY(stopped);
    QCOMPARE(endsDuringWork, 0);
    QVERIFY(pageStayed);
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 60000);
    QVERIFY(!main.isVisible());
    QVERIFY(main.SubForm1()->isEmpty());
}

void TestMainWindow::restartBuildsANewMainWindow()
{
    f.state.ClientVersion = QStringLiteral("3.6");
    TextoriaApp app(f.ctx);
    registerTestPages(app.registry());
    QVERIFY(app.showMainWindow());
    QPointer<frmMain> first = app.mainWindow();
    app.context().pages->frmBrowser.StrUrl = QStringLiteral("https://help.example/");

    // What the settings page does after a change of client code.
    f.state.RestartPending = true;
    auto *restart = new frmTekrarBaslat(app);
    first->close();
    restart->show();
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(app.mainWindow() && app.mainWindow() != first);
    QVERIFY(!f.state.RestartPending);
    QCOMPARE(app.context().pages->frmBrowser.StrUrl, QString());
    QVERIFY(Db::DbConnection().isOpen());

    QSignalSpy finished(&app, &TextoriaApp::finished);
    app.mainWindow()->close(); // after the restart, closing ends the program
    QCOMPARE(finished.size(), 1);
}

void TestMainWindow::updaterStartedDuringRestartEndsTheProgram()
{
    f.state.ClientVersion = QStringLiteral("3.6");
    TextoriaApp app(f.ctx);
    registerTestPages(app.registry());
    QVERIFY(app.showMainWindow());
    QPointer<frmMain> first = app.mainWindow();

    // The restart reloads an older version than the one the simulator offers,
    // and the user lets the updater start: the new window closes during its load.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO clientconfig VALUES ('Demo','3.5','demo','','DEMO01','1','','','')")));
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    QSignalSpy finished(&app, &TextoriaApp::finished);
    f.state.RestartPending = true;
    auto *restart = new frmTekrarBaslat(app);
    first->close();
    restart->show();
    // No window is left, so the program must end rather than linger unseen.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(f.shell.calls.size(), 1);
    QCOMPARE(f.shell.calls.first().target, frmMain::updaterProgram());
    QVERIFY(!f.state.RestartPending);
    QTRY_VERIFY(!app.mainWindow());
}

void TestMainWindow::newClientCodeOnTheSettingsPageRestartsTheMainWindow()
{
    f.state.ClientVersion = QStringLiteral("3.6"); // no update question at the first load
    TextoriaApp app(f.ctx);
    registerTestPages(app.registry());
    QVERIFY(app.showMainWindow());
    QPointer<frmMain> first = app.mainWindow();
    first->AttachForm(QStringLiteral("frmAyarlar"));
    QPointer<frmAyarlar> page = qobject_cast<frmAyarlar *>(first->SubForm1()->attachedPage());
    QVERIFY(page);

    ProviderSimulator::Switch credit;
    credit.service = QStringLiteral("gateway");
    credit.kind = QStringLiteral("reply");
    credit.param = QStringLiteral("1500\nDEMO\n");
    f.sim.addSwitch(credit);
    page->form().Text1->setText(QStringLiteral("demo"));
    page->form().Text2->setText(QStringLiteral("demo123"));
    page->form().Text3->setText(QStringLiteral("İZMİR"));
    emit page->form().TavXpButton1->Click();

    QTRY_VERIFY(page.isNull());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(app.mainWindow());
    QVERIFY(!f.state.RestartPending);
    QCOMPARE(f.state.ClientName, QStringLiteral("İzmir İletişim"));
    QCOMPARE(app.mainWindow()->Label1()->text().contains(QStringLiteral("İzmir İletişim")), true);
    QVERIFY(Db::DbConnection().isOpen());
    // Pellora keeps running: nothing is started.
    QVERIFY(f.shell.calls.isEmpty());
}

void TestMainWindow::programFillsEverySeam()
{
    // What main() hands in; the rest is the program's own to fill.
    SystemClock clock;
    AppContext given;
    given.prompt = &f.prompt;
    given.shell = &f.shell;
    given.secrets = f.secrets.get();
    given.provider = &f.settings;
    given.clock = &clock;
    given.pelloraProgram = QStringLiteral("/opt/textoria/pellora");
    TextoriaApp app(given);
    const AppContext &ctx = app.context();
    QVERIFY(ctx.state);
    QVERIFY(ctx.prompt);
    QVERIFY(ctx.shell);
    QVERIFY(ctx.secrets);
    QVERIFY(ctx.pages);
    QVERIFY(ctx.provider);
    QVERIFY(ctx.buffers);
    QVERIFY(ctx.clock);
    QVERIFY(ctx.search);
    QVERIFY(ctx.restart);
    QVERIFY(ctx.endProgram);
    QVERIFY(ctx.openImportWizard);
    QVERIFY(ctx.openNewGroup);
    QCOMPARE(ctx.pelloraProgram, QStringLiteral("/opt/textoria/pellora"));
    for (const QString &name : {QStringLiteral("frmBrowser"), QStringLiteral("frmTelDef"), QStringLiteral("frmSMSSend"),
                                QStringLiteral("frmSMSReport"), QStringLiteral("frmInteractiveSMS"),
                                QStringLiteral("frmOtoMsg"), QStringLiteral("frmKayMMS"), QStringLiteral("frmAyarlar")})
        QVERIFY2(app.registry().contains(name), qPrintable(name));
}

void TestMainWindow::everyRegisteredPageAttaches()
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    f.ctx.clock = &clock;
    frmMain main(f.ctx, m_registry);
    main.show();
    Db::OpenDatabase();
    for (const QString &name : m_registry.names()) {
        main.DetachForm();
        main.AttachForm(name);
        Page *page = main.attachedPage();
        QVERIFY2(page, qPrintable(name));
        QVERIFY2(page->isVisible(), qPrintable(name));
        // Every page belongs to a button, and the bar lights the shown page's
        // however it came (a page may move on at once, as an empty result screen does).
        QVERIFY2(zib_left_btn_palet::buttonForPage(name) >= 0, qPrintable(name));
        QVERIFY2(main.navigationBar()->selectedIndex() == zib_left_btn_palet::buttonForPage(page->pageName()),
                 qPrintable(name));
    }
    main.DetachForm();
    QCOMPARE(main.navigationBar()->selectedIndex(), -1);
}

void TestMainWindow::aboutBox()
{
    frmAbout about(f.ctx);
    QCOMPARE(about.windowTitle(), QStringLiteral("Hakkında"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("Demo Bayi Ltd. 3.5"));
    // The box's own fixed notice, two lines joined by CR LF, replaces the stored
    // about text and is what Label3 shows.
    const QString notice = QStringLiteral("Bu program, bayinizin toplu mesaj hizmeti için lisanslanmıştır.\r\n"
                                          "Tüm hakları saklıdır.");
    QCOMPARE(f.state.AboutText, notice);
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Label3"))->text(), notice);
}

void TestMainWindow::navigationBarAltKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("page");
    QTest::newRow("T") << int(Qt::Key_T) << "frmTelDef";
    QTest::newRow("S") << int(Qt::Key_S) << "frmSMSSend";
    QTest::newRow("N") << int(Qt::Key_N) << "frmInteractiveSMS";
    QTest::newRow("R") << int(Qt::Key_R) << "frmSMSReport";
    QTest::newRow("O") << int(Qt::Key_O) << "frmOtoMsg";
    QTest::newRow("L") << int(Qt::Key_L) << "frmBrowser";
    QTest::newRow("M") << int(Qt::Key_M) << "frmKayMMS";
    QTest::newRow("P") << int(Qt::Key_P) << "frmAyarlar";
}

// Each navigation button's underlined letter with Alt shows its page, from
// wherever the focus is, and puts the focus into that page.
void TestMainWindow::navigationBarAltKeys()
{
    QFETCH(int, key);
    QFETCH(QString, page);
    f.state.ClientVersion = QStringLiteral("3.6"); // no update question
    TextoriaApp app(f.ctx);
    frmMain *main = showActive(app);
    QVERIFY(main);
    const int index = zib_left_btn_palet::buttonForPage(page);
    QVERIFY(main->navigationBar()->button(index)->BtnText().contains(QLatin1Char('&')));
    // From the other end of the window: a page's control, or the last button.
    main->navigationBar()->button(7 - index)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QVERIFY(main->attachedPage());
    QCOMPARE(main->attachedPage()->pageName(), page);
    QCOMPARE(main->navigationBar()->selectedIndex(), index);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QVERIFY2(main->attachedPage()->isAncestorOf(focused) || page == u"frmBrowser", // the stand-in has no control
             qPrintable(focused->objectName()));
}

// Tab goes through the eight buttons, then into the page, never onto the page
// host itself; Space on a button shows its page; Shift+Tab comes back.
void TestMainWindow::tabGoesThroughTheBarIntoThePage()
{
    f.state.ClientVersion = QStringLiteral("3.6");
    TextoriaApp app(f.ctx);
    frmMain *main = showActive(app);
    QVERIFY(main);
    zib_left_btn_palet *bar = main->navigationBar();
    bar->button(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->button(1), Qt::Key_Space);
    QCOMPARE(main->attachedPage()->pageName(), QStringLiteral("frmSMSSend"));
    bar->button(0)->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->button(i));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *inPage = QApplication::focusWidget();
    QVERIFY(inPage && main->attachedPage()->isAncestorOf(inPage));
    // Round the page and the rest of the window: the host never takes the focus.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != main->SubForm1());
        QVERIFY(QApplication::focusWidget() != main->attachedPage());
    }
    inPage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inPage, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), bar->button(7));
    QTest::keyClick(bar->button(7), Qt::Key_Return);
    QCOMPARE(main->attachedPage()->pageName(), QStringLiteral("frmAyarlar"));
}

// In every page's grids Tab leaves the grid and the picked row stays picked;
// the arrows still move it.
void TestMainWindow::tabLeavesEveryGrid()
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    f.ctx.clock = &clock;
    f.state.ClientVersion = QStringLiteral("3.6");
    TextoriaApp app(f.ctx);
    frmMain *main = showActive(app);
    QVERIFY(main);
    for (int i = 0; i < 5; ++i)
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                          {QStringLiteral("532000000%1").arg(i), QStringLiteral("Kişi %1").arg(i)}));
    int grids = 0;
    for (const QString &name : app.registry().names()) {
        main->DetachForm();
        main->AttachForm(name);
        Page *page = main->attachedPage();
        QVERIFY2(page, qPrintable(name));
        for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>()) {
            if (!view->isVisibleTo(page))
                continue;
            ++grids;
            QVERIFY2(!view->tabKeyNavigation(), qPrintable(name + QLatin1Char('.') + view->objectName()));
        }
    }
    QVERIFY(grids >= 10);

    main->DetachForm();
    main->AttachForm(QStringLiteral("frmTelDef"));
    auto *grid = main->attachedPage()->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QVERIFY(grid && grid->model()->rowCount() == 5);
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        QCOMPARE(grid->currentIndex().row(), 1);
        grid->setFocus(Qt::TabFocusReason);
    }
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != grid);
    QCOMPARE(grid->currentIndex().row(), 1);
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 2);
}

void TestMainWindow::lostFileIsOneBox_data()
{
    QTest::addColumn<bool>("stepSaysIt");
    QTest::newRow("the phone book says it") << true;
    QTest::newRow("nothing else says it") << false;
}

// data.mdb moved away under the running program: the step that finds it says
// so once. Where the step's own box gives the reason, no second box follows.
void TestMainWindow::lostFileIsOneBox()
{
    QFETCH(bool, stepSaysIt);
    f.state.ClientVersion = QStringLiteral("3.6");
    TextoriaApp app(f.ctx);
    frmMain *main = showActive(app);
    QVERIFY(main);
    const QString path = Db::databasePath();
    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    auto back = qScopeGuard([&] { QFile::rename(path + QStringLiteral(".away"), path); });
    f.prompt.clear();
    if (stepSaysIt)
        QTest::keyClick(main, Qt::Key_T, Qt::AltModifier);
    else
        QVERIFY(!Db::OpenDatabase());
    // The notice comes after the step, once.
    QTRY_VERIFY(!f.prompt.shown.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(f.prompt.shown.size(), 1);
    const auto *box = f.prompt.last();
    QCOMPARE(box->icon, Prompt::Icon::Critical);
    QVERIFY2(box->text.contains(QStringLiteral("Veri dosyası yerinde yok: ")), qPrintable(box->text));
    QVERIFY2(!box->text.contains(QStringLiteral("Driver")), qPrintable(box->text));
    QCOMPARE(box->text.startsWith(QStringLiteral("Textoria veritabanına ulaşılamıyor.")), !stepSaysIt);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
