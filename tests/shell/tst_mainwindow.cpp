#include "ui/appcontext.h"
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
#include "ui/waitbox.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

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
    void restartBuildsANewMainWindow();
    void updaterStartedDuringRestartEndsTheProgram();
    void newClientCodeOnTheSettingsPageRestartsTheMainWindow();
    void programFillsEverySeam();
    void everyRegisteredPageAttaches();
    void aboutBox();

private:
    static void registerTestPages(PageRegistry &registry);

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

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
