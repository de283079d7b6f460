#include "ui/appcontext.h"
#include "support/signwaits.h"
#include "shell/navigationbar.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "ui/placeholdermenu.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "core/platform/shell.h"
#include "controls/hoverwatch.h"
#include "controls/subclass.h"
#include "shell/subform.h"
#include "support/testdatabase.h"
#include "shell/titlestrip.h"
#include "controls/zib_link_button.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "hostnavigator.h"

namespace {
// A page that counts its load and unload handlers and remembers what it saw.
struct Counters {
    int loads = 0;
    int unloads = 0;
    int activations = 0;
    bool shownWhenActivated = false; // visible and at the host's corner
    QString seenStrUrl;
};

class CountingPage : public Page
{
public:
    CountingPage(const QString &name, Counters &c, PageStates *states = nullptr)
        : Page(name, QSize(300, 200)), m_c(c), m_states(states)
    {
        new QLabel(name, this); // real pages have children: the host must not mistake one for its own
        new QLineEdit(this);
    }
    void load() override
    {
        ++m_c.loads;
        if (m_states)
            m_c.seenStrUrl = m_states->frmBrowser.StrUrl;
    }
    void unload() override { ++m_c.unloads; }
    void activate() override
    {
        ++m_c.activations;
        m_c.shownWhenActivated = isVisible() && pos() == QPoint(0, 0) && m_c.loads > m_c.unloads;
    }

private:
    Counters &m_c;
    PageStates *m_states;
};

// A host, a navigator over it and a navigation bar on one set of page states.
struct NavRig {
    PageStates states;
    PageRegistry registry;
    SubForm host;
    AppContext ctx;
    HostNavigator nav{host, registry, ctx};
    std::unique_ptr<zib_left_btn_palet> bar;

    NavRig()
    {
        ctx.pages = &states;
        ctx.navigator = &nav;
    }
    // Every button's page counted in `counters[i]` (or all in counters[0] when one is given).
    void countPages(QList<Counters> &counters)
    {
        for (int i = 0; i < 8; ++i) {
            const QString name = zib_left_btn_palet::pageName(i);
            Counters &c = counters[counters.size() == 1 ? 0 : i];
            registry.add(name, [&c, name](AppContext &) { return new CountingPage(name, c); });
        }
    }
    zib_left_btn_palet &makeBar()
    {
        bar = std::make_unique<zib_left_btn_palet>(ctx);
        bar->followHost(&host);
        return *bar;
    }
};
} // namespace

class TestPageHost : public QObject
{
    Q_OBJECT
private slots:
    void hostTransitions();
    void shownPageAttachedAgainReloads();
    void pageCannotCloseItself();
    void activationMaySwitchPages();
    void pageStaysPinned();
    void pageKeepsItsOwnFaceOnTheBlackHost();
    void pageAttachedAsItIsKeepsTitleBarAndFrame();
    void moveableAndSizeableHost();
    void navigation_data();
    void navigation();
    void browserAddressResetByItsButton();
    void barFollowsTheShownPage_data();
    void barFollowsTheShownPage();
    void barFollowsAPageThatMovesOn();
    void doubleClickSwitchesTwice();
    void help_data();
    void help();
    void titleStripHighlight();
    void titleStripByKeys_data();
    void titleStripByKeys();
    void navigationButtonHover();
    void navigationButtonPressStaysHome();
    void onePointingHand();
};

namespace {
void pointTo(const QPoint &globalPos)
{
    QCursor::setPos(globalPos);
    QCoreApplication::processEvents();
}
// A window holding the caption strip, its about box counting its openings.
struct StripWindow
{
    StripWindow()
    {
        window.setGeometry(200, 200, 120, 60);
        strip.move(10, 10);
        strip.setAboutBox([this] { ++abouts; });
    }
    AppContext ctx;
    QWidget window;
    ust_main_menu strip{ctx, &window};
    int abouts = 0;
};
} // namespace

void TestPageHost::hostTransitions()
{
    SubForm host;
    host.resize(400, 300);
    host.show();
    QVERIFY(host.isEmpty());
    host.DetachForm(); // empty: nothing happens
    QVERIFY(host.isEmpty());

    Counters c;
    QSignalSpy after(&host, &SubForm::AfterAttach);
    QPointer<Page> first = new CountingPage(QStringLiteral("frmTest"), c);
    first->setWindowTitle(QStringLiteral("Başlık"));
    QVERIFY(!host.AttachForm(first));
    QVERIFY(!host.isEmpty());
    QCOMPARE(c.loads, 1);
    QCOMPARE(first->parentWidget(), &host);
    QVERIFY(!first->isWindow()); // no title bar or frame of its own
    QCOMPARE(first->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first(), (QVariantList{QStringLiteral("frmTest"), 4500, 3000}));
    QVERIFY(MSubclass::IsSubclassed(first));
    QCOMPARE(c.activations, 1);
    QVERIFY(c.shownWhenActivated);

    // Attaching the page again unloads it and loads a new one.
    QPointer<Page> second = new CountingPage(QStringLiteral("frmTest"), c);
    host.AttachForm(second);
    QCOMPARE(c.unloads, 1);
    QCOMPARE(c.loads, 2);
    QCOMPARE(c.activations, 2);
    QTRY_VERIFY(first.isNull());

    host.DetachForm();
    QVERIFY(host.isEmpty());
    QCOMPARE(c.unloads, 2);
    QVERIFY(!MSubclass::IsSubclassed(second));
    QTRY_VERIFY(second.isNull());
}

namespace {
// Shows `host` at 400 x 300 with a counting page of 300 x 200 attached.
QPointer<Page> showWithCountingPage(SubForm &host, Counters &c)
{
    host.resize(400, 300);
    host.show();
    QPointer<Page> page = new CountingPage(QStringLiteral("frmTest"), c);
    host.AttachForm(page);
    return page;
}
} // namespace

void TestPageHost::shownPageAttachedAgainReloads()
{
    SubForm host;
    Counters c;
    QPointer<Page> page = showWithCountingPage(host, c);
    QVERIFY(!host.AttachForm(page));
    QCOMPARE(c.unloads, 1);
    QCOMPARE(c.loads, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page.isNull());
    QCOMPARE(host.attachedPage(), page.data());
    QVERIFY(!host.isEmpty());
    QVERIFY(page->isVisible());
    QCOMPARE(page->geometry(), QRect(0, 0, 300, 200));
    QVERIFY(!page->close()); // still refused: the host holds it again
    host.DetachForm();
    QCOMPARE(c.unloads, 2);
    QVERIFY(!MSubclass::IsSubclassed(page));
}

namespace {
// A page whose activation leaves for another page at once.
class LeavingPage : public Page
{
public:
    LeavingPage(SubForm &host, Counters &target) : Page(QStringLiteral("frmLeaving"), QSize(100, 100)), m_host(host), m_target(target) {}
    void activate() override { m_host.AttachForm(new CountingPage(QStringLiteral("frmTarget"), m_target)); }

private:
    SubForm &m_host;
    Counters &m_target;
};
} // namespace

void TestPageHost::activationMaySwitchPages()
{
    SubForm host;
    host.resize(400, 300);
    host.show();
    Counters target;
    QPointer<Page> leaving = new LeavingPage(host, target);
    QVERIFY(!host.AttachForm(leaving));
    QCOMPARE(host.attachedPage()->pageName(), QStringLiteral("frmTarget"));
    QCOMPARE(target.activations, 1);
    QVERIFY(target.shownWhenActivated);
    QTRY_VERIFY(leaving.isNull());
}

void TestPageHost::pageCannotCloseItself()
{
    SubForm host;
    Counters c;
    QPointer<Page> page = showWithCountingPage(host, c);
    QVERIFY(!page->close());
    QVERIFY(page->isVisible());
    QCOMPARE(c.unloads, 0);
    QCOMPARE(host.attachedPage(), page.data());
    host.DetachForm();
    QCOMPARE(c.unloads, 1);
}

void TestPageHost::pageStaysPinned()
{
    SubForm host;
    host.resize(200, 150);
    host.show();
    Counters c;
    Page *page = new CountingPage(QStringLiteral("frmTest"), c);
    host.AttachForm(page);
    page->move(40, 25);
    QCOMPARE(page->pos(), QPoint(0, 0));
    page->resize(250, 180); // larger than the host: only its top-left part shows
    QCOMPARE(page->geometry(), QRect(0, 0, 250, 180));
    host.resize(220, 160);
    QCOMPARE(page->geometry(), QRect(0, 0, 250, 180));
}

void TestPageHost::pageKeepsItsOwnFaceOnTheBlackHost()
{
    // The main window's host is black; a page's labels are drawn on the page's
    // own face, not on the host's colour.
    SubForm host;
    host.setBackColor(Qt::black);
    host.resize(200, 150);
    host.show();
    Counters c;
    Page *page = new CountingPage(QStringLiteral("frmTest"), c);
    host.AttachForm(page);
    QVERIFY(page->autoFillBackground());
    const QColor face = QApplication::palette().color(QPalette::Window);
    QCOMPARE(page->palette().color(QPalette::Window), face);
    QCOMPARE(page->grab().toImage().pixelColor(page->width() - 2, page->height() - 2), face);
    QCOMPARE(host.BackColor(), QColor(Qt::black));

    // A page that chooses a face of its own keeps it.
    Page *dark = new CountingPage(QStringLiteral("frmDark"), c);
    QPalette pal = dark->palette();
    pal.setColor(QPalette::Window, Qt::darkBlue);
    dark->setPalette(pal);
    host.AttachForm(dark);
    QCOMPARE(dark->palette().color(QPalette::Window), QColor(Qt::darkBlue));
}

namespace {
// A left-button press, move and release on `w`, from `from` by `by` (widget
// positions at the press; the drag is measured on the screen).
void drag(QWidget *w, const QPoint &from, const QPoint &by)
{
    const QPointF global = w->mapToGlobal(QPointF(from));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), global + QPointF(by), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), global + QPointF(by), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}
} // namespace

void TestPageHost::pageAttachedAsItIsKeepsTitleBarAndFrame()
{
    SubForm host;
    host.setBackColor(Qt::black);
    host.resize(400, 300);
    host.show();
    Counters c;
    QSignalSpy after(&host, &SubForm::AfterAttach);
    Page *page = new CountingPage(QStringLiteral("frmTest"), c);
    page->setWindowTitle(QStringLiteral("Başlık"));
    QVERIFY(!host.AttachForm(page, 0));
    const QMargins m = SubForm::decorationMargins(&host, true, true);
    QVERIFY(m.left() > 0 && m.top() > m.left());
    // The page sits inside its title bar and frame, at the client area's corner,
    // and its outer size counts them.
    QCOMPARE(page->geometry(), QRect(QPoint(m.left(), m.top()), QSize(300, 200)));
    QCOMPARE(after.first(), (QVariantList{QStringLiteral("frmTest"), (300 + m.left() + m.right()) * 15,
                                          (200 + m.top() + m.bottom()) * 15}));
    // The title bar is drawn where the host's black would show.
    const QImage face = host.grab().toImage();
    QVERIFY(face.pixelColor(m.left() + 150, m.top() / 2 + m.bottom() / 2) != QColor(Qt::black));
    QCOMPARE(face.pixelColor(380, 280), QColor(Qt::black));
    page->move(60, 40);
    QCOMPARE(page->pos(), QPoint(m.left(), m.top()));

    // Attached again with the default style, the same kind of page has neither.
    Page *plain = new CountingPage(QStringLiteral("frmPlain"), c);
    host.AttachForm(plain);
    QCOMPARE(plain->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(host.grab().toImage().pixelColor(m.left() + 150, m.top() / 2), plain->palette().color(QPalette::Window));
}

void TestPageHost::moveableAndSizeableHost()
{
    QWidget window;
    window.resize(800, 600);
    SubForm *host = new SubForm(&window);
    host->setGeometry(100, 80, 400, 300);
    host->setCaption(QStringLiteral("Sayfa"));
    window.show();
    Counters c;
    Page *page = new CountingPage(QStringLiteral("frmTest"), c);
    host->AttachForm(page);
    QCOMPARE(page->pos(), QPoint(0, 0));

    QSignalSpy changes(host, &SubForm::PropertyChange);
    host->setMoveable(true);
    const QMargins title = SubForm::decorationMargins(host, true, false);
    QCOMPARE(page->geometry(), QRect(0, title.top(), 300, 200));
    // Dragged by its title bar, the host moves within its parent; a press on
    // its client area moves nothing.
    drag(host, QPoint(200, title.top() / 2), QPoint(30, 20));
    QCOMPARE(host->geometry(), QRect(130, 100, 400, 300));
    drag(host, QPoint(350, 280), QPoint(30, 20));
    QCOMPARE(host->geometry(), QRect(130, 100, 400, 300));

    host->setSizeable(true);
    const QMargins both = SubForm::decorationMargins(host, true, true);
    QCOMPARE(page->pos(), QPoint(both.left(), both.top()));
    // Its frame resizes it; the page keeps its size at the client area's corner.
    drag(host, QPoint(399, 299), QPoint(25, 15));
    QCOMPARE(host->geometry(), QRect(130, 100, 425, 315));
    drag(host, QPoint(0, 150), QPoint(-10, 0));
    QCOMPARE(host->geometry(), QRect(120, 100, 435, 315));
    QCOMPARE(page->geometry(), QRect(both.left(), both.top(), 300, 200));

    host->setMoveable(false);
    host->setSizeable(false);
    QCOMPARE(page->pos(), QPoint(0, 0));
    drag(host, QPoint(200, 5), QPoint(30, 20));
    QCOMPARE(host->pos(), QPoint(120, 100));
    QCOMPARE(changes.size(), 4);
    QCOMPARE(changes.at(1), (QVariantList{QStringLiteral("Sizeable"), true}));
}

void TestPageHost::navigation_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    const QStringList pages{"frmTelDef", "frmSMSSend", "frmInteractiveSMS", "frmSMSReport",
                            "frmOtoMsg", "frmBrowser", "frmKayMMS", "frmAyarlar"};
    for (int i = 0; i < pages.size(); ++i)
        QTest::addRow("button%d", i) << i << pages.at(i);
}

void TestPageHost::navigation()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    NavRig rig;
    QList<Counters> counters(8);
    rig.countPages(counters);
    SubForm &host = rig.host;
    HostNavigator &nav = rig.nav;
    host.resize(600, 460);
    host.show();
    zib_left_btn_palet &bar = rig.makeBar();
    bool searchClosed = false;
    bar.setSearchWindowCloser([&] { searchClosed = true; });
    bar.attachStartPage();
    QCOMPARE(host.attachedPage()->pageName(), QStringLiteral("frmBrowser"));
    QVERIFY(bar.button(5)->Selected());

    QWidget other;
    QLineEdit box(&other);
    frmPop::instance().popup(&other, &box, QPoint(0, 0));
    nav.log.clear();
    bar.OnNavButtonClick(index);
    QCOMPARE(nav.log, (QStringList{QStringLiteral("detach"), QStringLiteral("attach:") + page}));
    QCOMPARE(host.attachedPage()->pageName(), page);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(bar.button(i)->Selected(), i == index);
    QCOMPARE(bar.button(index)->look(), zib_mp_button::Look::Selected);
    QVERIFY(searchClosed);
    QVERIFY(!frmPop::instance().txtGelen());
    QVERIFY(!frmPop::instance().menu()->isVisible());
}

void TestPageHost::browserAddressResetByItsButton()
{
    NavRig rig;
    PageStates &states = rig.states;
    HostNavigator &nav = rig.nav;
    Counters browser, other;
    rig.registry.add(QStringLiteral("frmBrowser"),
                     [&](AppContext &) { return new CountingPage(QStringLiteral("frmBrowser"), browser, &states); });
    rig.registry.add(QStringLiteral("frmOtoMsg"),
                     [&](AppContext &) { return new CountingPage(QStringLiteral("frmOtoMsg"), other); });
    zib_left_btn_palet &bar = rig.makeBar();

    // A page sets the address and shows the browser page itself: it sees the value ...
    bar.OnNavButtonClick(4);
    states.frmBrowser.StrUrl = QStringLiteral("https://help.example/int_geridonus.asp");
    nav.DetachForm();
    nav.AttachForm(QStringLiteral("frmBrowser"));
    QCOMPARE(browser.seenStrUrl, QStringLiteral("https://help.example/int_geridonus.asp"));
    QVERIFY(bar.button(5)->Selected()); // the bar follows the page shown, whoever switched
    QVERIFY(!bar.button(4)->Selected());
    // ... and the value outlives the page widget; the bar's own button clears it.
    nav.DetachForm();
    QCOMPARE(states.frmBrowser.StrUrl, QStringLiteral("https://help.example/int_geridonus.asp"));
    bar.OnNavButtonClick(5);
    QCOMPARE(browser.seenStrUrl, QString());
}

namespace {
// The index of the one lit button, -1 when none is lit, -2 when several are.
int litButton(const zib_left_btn_palet &bar)
{
    int lit = -1;
    for (int i = 0; i < 8; ++i) {
        if (!bar.button(i)->Selected()) {
            if (bar.button(i)->look() == zib_mp_button::Look::Selected)
                return -2;
            continue;
        }
        if (lit != -1 || bar.button(i)->look() != zib_mp_button::Look::Selected)
            return -2;
        lit = i;
    }
    return lit;
}
} // namespace

void TestPageHost::barFollowsTheShownPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("lit");
    QTest::newRow("own-page") << "frmSMSReport" << 3;
    QTest::newRow("start-page") << "frmBrowser" << 5;
    QTest::newRow("sms-records") << "frmKaySMS" << 1;
    QTest::newRow("sms-outside-db") << "frmExtSMS" << 1;
    QTest::newRow("sms-result") << "frmSMSfinal" << 1;
    QTest::newRow("mms-group") << "frmGrupMMS" << 6;
    QTest::newRow("mms-report") << "frmMMSREport" << 6;
    QTest::newRow("no-button") << "frmUnknown" << -1;
}

void TestPageHost::barFollowsTheShownPage()
{
    QFETCH(QString, page);
    QFETCH(int, lit);
    NavRig rig;
    QList<Counters> counters(8);
    rig.countPages(counters);
    Counters extra;
    for (const QString &name : {QStringLiteral("frmKaySMS"), QStringLiteral("frmExtSMS"), QStringLiteral("frmSMSfinal"),
                                QStringLiteral("frmGrupMMS"), QStringLiteral("frmMMSREport"), QStringLiteral("frmUnknown")})
        rig.registry.add(name, [&extra, name](AppContext &) { return new CountingPage(name, extra); });
    zib_left_btn_palet &bar = rig.makeBar();
    QCOMPARE(litButton(bar), -1); // nothing shown yet
    bar.attachStartPage();
    QCOMPARE(litButton(bar), 5);
    bar.OnNavButtonClick(0);
    QCOMPARE(litButton(bar), 0);

    // A page moves on by itself through the navigator.
    rig.nav.DetachForm();
    QCOMPARE(litButton(bar), -1);
    rig.nav.AttachForm(page);
    QCOMPARE(rig.host.attachedPage()->pageName(), page);
    QCOMPARE(litButton(bar), lit);
    QCOMPARE(zib_left_btn_palet::buttonForPage(page), lit);

    // The host's own switch is followed too; a click still works afterwards.
    rig.host.AttachForm(rig.registry.create(QStringLiteral("frmAyarlar"), rig.ctx));
    QCOMPARE(litButton(bar), 7);
    bar.OnNavButtonClick(2);
    QCOMPARE(rig.host.attachedPage()->pageName(), QStringLiteral("frmInteractiveSMS"));
    QCOMPARE(litButton(bar), 2);
}

namespace {
// A page that goes on to another page as soon as it is shown, as the report
// page's resend goes to the records page.
class ForwardingPage : public Page
{
public:
    ForwardingPage(const QString &name, AppContext &ctx, QString next)
        : Page(name, QSize(300, 200)), m_ctx(ctx), m_next(std::move(next))
    {
    }
    void activate() override
    {
        PageNavigator *nav = m_ctx.navigator;
        nav->DetachForm();
        nav->AttachForm(m_next);
    }

private:
    AppContext &m_ctx;
    QString m_next;
};
} // namespace

void TestPageHost::barFollowsAPageThatMovesOn()
{
    NavRig rig;
    QList<Counters> counters(8);
    rig.countPages(counters);
    Counters records;
    rig.registry.add(QStringLiteral("frmSMSReport"), [](AppContext &ctx) {
        return new ForwardingPage(QStringLiteral("frmSMSReport"), ctx, QStringLiteral("frmKaySMS"));
    });
    rig.registry.add(QStringLiteral("frmKaySMS"),
                     [&records](AppContext &) { return new CountingPage(QStringLiteral("frmKaySMS"), records); });
    zib_left_btn_palet &bar = rig.makeBar();
    bar.attachStartPage();
    bar.OnNavButtonClick(3);
    QCOMPARE(rig.host.attachedPage()->pageName(), QStringLiteral("frmKaySMS"));
    QCOMPARE(records.activations, 1);
    QCOMPARE(litButton(bar), 1);

    // A bar made while a page is already shown lights that page's button at once.
    zib_left_btn_palet late(rig.ctx);
    late.followHost(&rig.host);
    QCOMPARE(litButton(late), 1);
}

void TestPageHost::doubleClickSwitchesTwice()
{
    NavRig rig;
    QList<Counters> counters(1);
    rig.countPages(counters);
    const Counters &c = counters.first();
    HostNavigator &nav = rig.nav;
    zib_left_btn_palet &bar = rig.makeBar();
    bar.show();
    // A double click as the window system delivers it: press, release, double click, release.
    QTest::mouseClick(bar.button(3), Qt::LeftButton);
    QTest::mouseDClick(bar.button(3), Qt::LeftButton);
    QTest::mouseRelease(bar.button(3), Qt::LeftButton);
    QCOMPARE(nav.log.count(QStringLiteral("attach:frmSMSReport")), 2);
    QCOMPARE(c.loads, 2);
}

void TestPageHost::help_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expectedCall");
    QTest::addColumn<int>("questions");
    QTest::newRow("file") << true << int(Prompt::Answer::No) << "file" << 0;
    QTest::newRow("no-file-yes") << false << int(Prompt::Answer::Yes) << "url:https://help.textoria.net/textoria_help.zip" << 1;
    QTest::newRow("no-file-no") << false << int(Prompt::Answer::No) << "" << 1;
}

void TestPageHost::help()
{
    QFETCH(bool, fileThere);
    QFETCH(int, answer);
    QFETCH(QString, expectedCall);
    QFETCH(int, questions);
    TestDatabase db; // a data folder of its own
    QVERIFY(db.isValid());
    const QString chm = QDir(db.folder()).filePath(QStringLiteral("textoria.chm"));
    if (fileThere) {
        QFile f(chm);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    ScriptedPrompt prompt;
    prompt.queueAnswer(Prompt::Answer(answer));
    RecordingShell shell;
    ProviderSettings settings = ProviderSettings::defaults();
    AppContext ctx;
    ctx.prompt = &prompt;
    ctx.shell = &shell;
    ctx.provider = &settings;
    ctx.dataFolder = db.folder();
    ust_main_menu strip(ctx);
    strip.activate(ust_main_menu::Help);

    QCOMPARE(prompt.shown.size(), questions);
    if (questions) {
        QCOMPARE(prompt.last()->text,
                 QStringLiteral("Yardım dosyası bilgisayarınıza kurulu değil. İnternetten yüklemek için onaylayınız"));
        QCOMPARE(prompt.last()->title, QStringLiteral("Uyarı"));
        QCOMPARE(prompt.last()->buttons, Prompt::Buttons::YesNo);
        QCOMPARE(prompt.last()->icon, Prompt::Icon::Question);
    }
    if (expectedCall.isEmpty()) {
        QVERIFY(shell.calls.isEmpty());
    } else if (expectedCall == QLatin1String("file")) {
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.first().kind, QStringLiteral("file"));
        QCOMPARE(shell.calls.first().target, chm);
    } else {
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.first().kind + QLatin1Char(':') + shell.calls.first().target, expectedCall);
    }
}

void TestPageHost::titleStripHighlight()
{
    StripWindow w;
    QWidget &window = w.window;
    ust_main_menu &strip = w.strip;
    const int &abouts = w.abouts;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pointTo(QPoint(1, 1));
    QCOMPARE(strip.highlighted(), -1);
    // A normal picture takes no click: the pointer has to reach it first.
    const QPoint onAbout = strip.normalPicture(ust_main_menu::About)->geometry().center();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, onAbout);
    QCOMPARE(abouts, 0);

    // Over the close picture: it alone shows its highlight, and the timer runs.
    pointTo(strip.normalPicture(ust_main_menu::Close)->mapToGlobal(QPoint(7, 7)));
    QCOMPARE(strip.highlighted(), int(ust_main_menu::Close));
    QVERIFY(strip.highlightedPicture(ust_main_menu::Close)->isVisible());
    QVERIFY(!strip.normalPicture(ust_main_menu::Close)->isVisible());
    QCOMPARE(strip.highlightedPicture(ust_main_menu::Close)->toolTip(), QStringLiteral("Programı Kapat"));
    QVERIFY(strip.timerRunning());
    QCOMPARE(strip.cursor().hotSpot(), QPoint(4, 0)); // the pointing hand over the highlighted picture
    // Staying on the highlighted picture keeps it; reaching minimise moves it.
    QSignalSpy left(strip.findChild<HoverWatch *>(), &HoverWatch::pointerLeft);
    pointTo(strip.highlightedPicture(ust_main_menu::Close)->mapToGlobal(QPoint(3, 3)));
    QVERIFY(!left.wait(20)); // the watch keeps looking and finds the pointer still there
    QCOMPARE(strip.highlighted(), int(ust_main_menu::Close));
    pointTo(strip.normalPicture(ust_main_menu::Minimise)->mapToGlobal(QPoint(7, 7)));
    QCOMPARE(strip.highlighted(), int(ust_main_menu::Minimise));
    QVERIFY(!strip.highlightedPicture(ust_main_menu::Close)->isVisible());
    // Leaving the strip brings the four normal pictures back.
    pointTo(window.mapToGlobal(QPoint(100, 50)));
    QTRY_COMPARE(strip.highlighted(), -1);
    QVERIFY(!strip.timerRunning());
    for (int i = 0; i < 4; ++i)
        QVERIFY(strip.normalPicture(i)->isVisible() && !strip.highlightedPicture(i)->isVisible());
    // Reached, it shows its highlighted picture, which takes the click.
    pointTo(strip.mapToGlobal(onAbout));
    QCOMPARE(strip.highlighted(), int(ust_main_menu::About));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, onAbout);
    QCOMPARE(abouts, 1);
}

void TestPageHost::titleStripByKeys_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("about-space") << int(ust_main_menu::About) << int(Qt::Key_Space);
    QTest::newRow("about-enter") << int(ust_main_menu::About) << int(Qt::Key_Return);
    QTest::newRow("minimise-space") << int(ust_main_menu::Minimise) << int(Qt::Key_Space);
    QTest::newRow("close-enter") << int(ust_main_menu::Close) << int(Qt::Key_Enter);
}

// The four caption buttons without a mouse: Tab goes through them in their
// order, Space or Enter presses the focused one, and the pointer's highlight
// over the focused one leaves the focus where it is.
void TestPageHost::titleStripByKeys()
{
    QFETCH(int, button);
    QFETCH(int, key);
    StripWindow w;
    QWidget &window = w.window;
    ust_main_menu &strip = w.strip;
    const int &abouts = w.abouts;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pointTo(QPoint(1, 1));
    strip.normalPicture(ust_main_menu::About)->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), strip.normalPicture(ust_main_menu::About));
    for (int i = ust_main_menu::About; i < button; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *focused = strip.normalPicture(button);
    QCOMPARE(QApplication::focusWidget(), focused);

    pointTo(focused->mapToGlobal(QPoint(7, 7)));
    QCOMPARE(strip.highlighted(), button);
    QCOMPARE(QApplication::focusWidget(), focused);
    pointTo(QPoint(1, 1));
    QTRY_COMPARE(strip.highlighted(), -1);

    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(abouts, button == ust_main_menu::About ? 1 : 0);
    QCOMPARE(window.isMinimized(), button == ust_main_menu::Minimise);
    QCOMPARE(window.isVisible(), button != ust_main_menu::Close);
}

void TestPageHost::navigationButtonHover()
{
    PageStates states;
    AppContext ctx;
    ctx.pages = &states;
    QWidget window;
    window.setGeometry(200, 200, 200, 320);
    zib_left_btn_palet bar(ctx, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pointTo(QPoint(1, 1));

    pointTo(bar.button(1)->mapToGlobal(QPoint(35, 10)));
    QCOMPARE(bar.button(1)->look(), zib_mp_button::Look::Hover);
    pointTo(window.mapToGlobal(QPoint(150, 300)));
    QTRY_COMPARE(bar.button(1)->look(), zib_mp_button::Look::Normal);

    // The selected button keeps its look under the pointer and after it.
    pointTo(bar.button(5)->mapToGlobal(QPoint(35, 20)));
    QCOMPARE(bar.button(5)->look(), zib_mp_button::Look::Selected);
    pointTo(window.mapToGlobal(QPoint(150, 300)));
    QCOMPARE(bar.button(5)->look(), zib_mp_button::Look::Selected);
}

// A press on a navigation button is the button's: it goes no further (the main
// window would start moving on it), and the click still comes.
void TestPageHost::navigationButtonPressStaysHome()
{
    struct Recorder : PageNavigator {
        QStringList attached;
        void AttachForm(const QString &name) override { attached << name; }
        void DetachForm() override {}
        Page *attachedPage() const override { return nullptr; }
    } nav;
    PageStates states;
    AppContext ctx;
    ctx.pages = &states;
    ctx.navigator = &nav;
    QWidget window;
    window.setGeometry(200, 200, 200, 320);
    zib_left_btn_palet bar(ctx, &window);
    int pressesAbove = 0;
    struct PressCounter : QObject {
        int *count;
        explicit PressCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            *count += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } counter(&pressesAbove);
    window.installEventFilter(&counter);
    bar.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(bar.button(2), &zib_mp_button::ButtonClick);
    QTest::mouseClick(bar.button(2), Qt::LeftButton, {}, QPoint(35, 20));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(nav.attached, QStringList{QStringLiteral("frmInteractiveSMS")});
    QCOMPARE(pressesAbove, 0);
}

void TestPageHost::onePointingHand()
{
    // The navigation buttons, the title-bar strip and the link label share one
    // 32 x 32 pointer whose hot spot is the finger tip.
    PageStates states;
    AppContext ctx;
    ctx.pages = &states;
    zib_left_btn_palet bar(ctx);
    zib_link_button link;
    for (const QCursor &cursor : {bar.button(0)->cursor(), bar.button(7)->cursor(), link.cursor()}) {
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
        QCOMPARE(cursor.hotSpot(), QPoint(4, 0));
        QCOMPARE(cursor.pixmap().toImage(), bar.button(0)->cursor().pixmap().toImage());
    }
    // The finger tip is drawn at the hot spot, not transparent.
    QVERIFY(qAlpha(link.cursor().pixmap().toImage().pixel(4, 0)) > 0);
}

QTEST_MAIN(TestPageHost)
#include "tst_pagehost.moc"
