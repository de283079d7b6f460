/*
 * Tests the browser page against a provider simulator on loopback: the address it builds from the
 * saved company and user, loading the web client into its view with a screen-reader name, and the
 * engine's reported version. initTestCase points one AppContext at members that later tests
 * change, so each test sets the state it reads itself.
 */
#include "ui/appcontext.h"
#include "support/signwaits.h"
#include "shell/browserpage.h"
#include "shell/browserversion.h"
#include "ui/pagestates.h"
#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "provider-sim/providersimulator.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

class TestBrowserPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void address_data();
    void address();
    void loadsTheWebClientAndShowsIt();
    void browserVersion();

private:
    ProviderSimulator m_sim;
    ProviderSettings m_settings;
    PageStates m_pages;
    AppState m_state;
    AppContext m_ctx;
};

void TestBrowserPage::initTestCase()
{
    QVERIFY(m_sim.start(0));
    // The settings are derived from the simulator's base URL after it has started, so they point
    // at wherever it listens.
    m_settings = ProviderSettings::forBaseUrl(m_sim.baseUrl());
    m_ctx.state = &m_state;
    m_ctx.pages = &m_pages;
    m_ctx.provider = &m_settings;
}

void TestBrowserPage::address_data()
{
    QTest::addColumn<QString>("strUrl");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expectedQuery");
    QTest::newRow("web-client") << "" << "DEMO01" << "demo" << "company=DEMO01&Username=demo";
    // The ampersand and the space are percent-encoded, so a company named A&B cannot add a
    // parameter of its own.
    QTest::newRow("values-encoded") << "" << "A&B" << "ali veli" << "company=A%26B&Username=ali%20veli";
    // A preset address is used as given, so no query is expected for it.
    QTest::newRow("preset") << "https://help.example/int_geridonus.asp" << "DEMO01" << "demo" << "";
}

void TestBrowserPage::address()
{
    QFETCH(QString, strUrl);
    QFETCH(QString, company);
    QFETCH(QString, user);
    QFETCH(QString, expectedQuery);
    m_state.VantrelCompany = company;
    m_state.VantrelUserName = user;
    // A password is set only so the test can check it never reaches the address.
    m_state.VantrelPassword = QStringLiteral("gizli");
    const QUrl url = frmBrowser::addressFor(strUrl, m_ctx);
    // A preset address comes back unchanged; only an empty one builds the web client's URL.
    if (!strUrl.isEmpty()) {
        QCOMPARE(url.toString(), strUrl);
        return;
    }
    QCOMPARE(url.path(), QStringLiteral("/webtextoria/"));
    QCOMPARE(url.query(QUrl::FullyEncoded), expectedQuery);
    QVERIFY(!url.toString().contains(QStringLiteral("gizli"))); // never the password
}

void TestBrowserPage::loadsTheWebClientAndShowsIt()
{
    m_state.VantrelCompany = QStringLiteral("DEMO01");
    m_state.VantrelUserName = QStringLiteral("demo");
    // An empty StrUrl makes the page load the web client rather than a preset address.
    m_pages.frmBrowser.StrUrl.clear();
    frmBrowser page(m_ctx);
    page.show();
    // The spy is made before load is called, so an early loadFinished is not missed.
    QSignalSpy loaded(page.browser(), &QWebEngineView::loadFinished);
    page.load();
    QVERIFY(!page.browser()->isVisible()); // "Yükleniyor ..." until the page is there
    // Up to 30 seconds for the engine; the signal's argument tells whether the load succeeded.
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    // The view turns visible after the signal, so this is polled rather than checked once.
    QTRY_VERIFY(page.browser()->isVisible());
    QVERIFY(page.browser()->url().toString().contains(QStringLiteral("/webtextoria/")));
    // A Tab stop of the start page: a screen reader names it.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(page.browser());
    QVERIFY(view);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Online Servisler Sayfası"));
    page.unload();
    // After unload the stored address is empty again.
    QCOMPARE(m_pages.frmBrowser.StrUrl, QString());
}

void TestBrowserPage::browserVersion()
{
    // The browser's name, a blank and major.minor.build; the major number is the
    // one the login's check compares with 6.
    const int major = GetIEMajorVersion();
    QVERIFY(major >= 90); // the engine Qt 6 ships is Chromium 90 or later
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Chromium (\\d+)\\.(\\d+)\\.(\\d+)$")).match(GetIEVersionText());
    QVERIFY2(m.hasMatch(), qPrintable(GetIEVersionText()));
    // The major number in the text must agree with the one GetIEMajorVersion returns.
    QCOMPARE(m.captured(1).toInt(), major);
}

QTEST_MAIN(TestBrowserPage)
#include "tst_browserpage.moc"
