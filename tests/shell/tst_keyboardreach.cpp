#include "automation/frmajandagir.h"
#include "support/signwaits.h"
#include "automation/frmgsmekle.h"
#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/frmotomsgcustf.h"
#include "controls/accessiblebutton.h"
#include "controls/tavxpbutton.h"
#include "controls/zib_link_button.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/platform/clock.h"
#include "import/frmverial.h"
#include "import/verial2.h"
#include "mms/mmslinks.h"
#include "phonebook/frmcustomfieldchange.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "reports/frmgrafik.h"
#include "shell/aboutbox.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/navigationbar.h"
#include "shell/textoriaapp.h"
#include "shell/titlestrip.h"
#include "shellfixture.h"
#include "shownmain.h"
#include "sms/smslinkbar.h"
#include "support/contactseed.h"
#include "support/keyboard.h"
#include "ui/outsideconnectiondialog.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"
#include "ui/windowprocs.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QHash>
#include <QScreen>
#include <QTabWidget>
#include <QSet>
#include <QStackedWidget>
#include <QComboBox>
#include <QTest>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QTimeEdit>
#include <QTimer>

// What a keyboard user and an assistive tool meet in the real main window: every
// link of the link bars is reached by Tab with its focus shown, opens on Space and
// Enter and by an access key that no other control of its window has; every
// painted button reads out its caption as a button; Shift+F10 opens a context
// menu; the advanced search closes on Escape and stays on the screen; a click
// into the hour of a time field lets digits change the hour. On every page and
// every dialog (the login window too), on every tab of it, each Tab stop is a
// control the user sees and a screen reader names.
class TestKeyboardReach : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linksByKeyboard_data();
    void linksByKeyboard();
    void everyButtonNamed_data();
    void everyButtonNamed();
    void everyTabStopNamed_data();
    void everyTabStopNamed();
    void everyListBoxHeardByItsName();
    void everyDialogTabStopNamed_data();
    void everyDialogTabStopNamed();
    void shiftF10OpensTheContextMenu();
    void searchWindowClosesOnEscapeAndStaysOnScreen();
    void windowPastTheEdgeIsPulledBack_data();
    void windowPastTheEdgeIsPulledBack();
    void timeFieldTakesDigitsWhereClicked_data();
    void timeFieldTakesDigitsWhereClicked();
    void tabLeavesDateFieldsAtOnce_data();
    void tabLeavesDateFieldsAtOnce();
    void dateTypedByKeysAlone_data();
    void dateTypedByKeysAlone();

private:
    Page *open(frmMain *main, const QString &page);

    ShellFixture f;
    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(14, 30, 15))};
};

namespace {
using Keyboard::focused;
using Keyboard::tabTo;

QAccessibleInterface *accessible(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// The painted controls that work as buttons in `root`, with the caption each shows.
QList<std::pair<QWidget *, QString>> paintedButtons(QWidget *root)
{
    QList<std::pair<QWidget *, QString>> out;
    for (TavXpButton *b : root->findChildren<TavXpButton *>())
        out.append({b, b->Caption()});
    for (zib_link_button *l : root->findChildren<zib_link_button *>())
        out.append({l, l->BtnText()});
    for (zib_mp_button *b : root->findChildren<zib_mp_button *>())
        out.append({b, b->BtnText()});
    for (CaptionButtonPicture *p : root->findChildren<CaptionButtonPicture *>())
        out.append({p, QString()}); // a picture: named by its tool tip's text (below)
    return out;
}

// Every interface below `iface` in the accessibility tree.
void collect(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out, int depth = 0)
{
    if (!iface || depth > 40)
        return;
    out.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, depth + 1);
}

// The first control of `window` a Tab reaches now.
QWidget *firstStop(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && window->isAncestorOf(w))
            return w;
    }
    return nullptr;
}

// Every Tab stop of `content` (a page in its window, or a dialog) that a user
// cannot see or a screen reader cannot name or tell from a field of its kind, each tab of a tab widget and each
// page of a stacked widget shown in turn and walked once round the window from
// `start` (or from the window's first stop); and every focusable control the
// accessibility tree offers on what is shown last. *stops: how many were met.
QStringList unnamedStopsIn(QWidget *content, const std::function<QWidget *()> &start, int *stops)
{
    QList<std::function<void()>> views{[] {}};
    for (QTabWidget *tabs : content->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabEnabled(i) && tabs->isVisibleTo(content))
                views.append([tabs, i] { tabs->setCurrentIndex(i); });
        }
    }
    for (QStackedWidget *stack : content->findChildren<QStackedWidget *>()) {
        if (qobject_cast<QTabWidget *>(stack->parentWidget()) || !stack->isVisibleTo(content))
            continue;
        for (int i = 0; i < stack->count(); ++i)
            views.append([stack, i] { stack->setCurrentIndex(i); });
    }
    QStringList unnamed;
    *stops = 0;
    for (const auto &show : views) {
        show();
        QApplication::processEvents();
        QWidget *from = start ? start() : firstStop(content->window());
        if (!from)
            continue;
        from->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([from] { return focused() == from; }, 60000))
            return {QStringLiteral("the focus never came to ") + Keyboard::describe(from)};
        // A field (not a button: a page's "SMS Gönder" may stand beside the bar's)
        // named as another of its kind in the same view is told apart by no one.
        QHash<std::pair<QString, int>, QWidget *> fields;
        for (QWidget *w : Keyboard::tabRound()) {
            ++*stops;
            const QString name = Keyboard::readerName(w);
            if (!w->isVisible() || name.isEmpty())
                unnamed << Keyboard::describe(w);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (name.isEmpty() || !iface || iface->role() == QAccessible::Button)
                continue;
            const std::pair<QString, int> key{name, int(iface->role())};
            if (QWidget *other = fields.value(key); other && other != w)
                unnamed << QStringLiteral("\"%1\" twice: %2 and %3").arg(name, Keyboard::describe(other), Keyboard::describe(w));
            fields.insert(key, w);
        }
    }
    QList<QAccessibleInterface *> all;
    collect(accessible(content), all);
    for (QAccessibleInterface *iface : all) {
        auto *w = qobject_cast<QWidget *>(iface->object());
        if (w && iface->state().focusable && !iface->state().invisible && Keyboard::readerName(w).isEmpty())
            unnamed << QStringLiteral("focusable: ") + Keyboard::describe(w);
    }
    unnamed.removeDuplicates();
    return unnamed;
}
} // namespace

void TestKeyboardReach::initTestCase()
{
    QVERIFY(f.start());
}

void TestKeyboardReach::init()
{
    QVERIFY(f.fresh());
    f.logIn();
    f.ctx.clock = &m_clock;
    f.state.RestartPending = false;
    f.state.ClientName = QStringLiteral("Demo Bayi Ltd.");
    f.state.ClientVersion = QStringLiteral("3.6"); // no update question
    f.state.VantrelCompany = QStringLiteral("DEMO01");
}

void TestKeyboardReach::cleanup()
{
    QVERIFY2(Keyboard::unnamedStops().isEmpty(), qPrintable(Keyboard::unnamedStops().join(QStringLiteral("; "))));
    Keyboard::unnamedStops().clear();
    f.finish();
}

Page *TestKeyboardReach::open(frmMain *main, const QString &page)
{
    main->AttachForm(page);
    QApplication::processEvents();
    Page *p = main->attachedPage();
    return p && p->pageName() == page ? p : nullptr;
}

void TestKeyboardReach::linksByKeyboard_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("links"); // object name = target page
    QStringList sms;
    for (const SmsLinkBar::Link &l : SmsLinkBar::Links)
        sms << QLatin1String(l.control) + QLatin1Char('=') + QLatin1String(l.page);
    QStringList mms;
    for (const PageLink &l : mmsPageLinks())
        mms << l.objectName + QLatin1Char('=') + l.target;
    for (const SmsLinkBar::Link &l : SmsLinkBar::Links)
        QTest::newRow(l.page) << QString::fromLatin1(l.page) << sms;
    for (const PageLink &l : mmsPageLinks())
        QTest::newRow(qPrintable(l.target)) << l.target << mms;
    // Its settings are on the settings page.
    QTest::newRow("frmInteractiveSMS") << "frmInteractiveSMS" << QStringList{"zib_link_button1=frmAyarlar"};
}

void TestKeyboardReach::linksByKeyboard()
{
    QFETCH(QString, page);
    QFETCH(QStringList, links);
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    for (const QString &entry : links) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString target = entry.section(QLatin1Char('='), 1);
        Page *p = open(main, page);
        QVERIFY(p);

        // No two controls of the window answer to the same Alt key.
        QHash<QString, QString> keys;
        for (QWidget *w : main->findChildren<QWidget *>()) {
            QAccessibleInterface *iface = accessible(w);
            if (!w->isVisibleTo(main) || !iface || iface->role() != QAccessible::Button)
                continue;
            const QString key = iface->text(QAccessible::Accelerator);
            if (key.isEmpty())
                continue;
            QVERIFY2(!keys.contains(key), qPrintable(key + QStringLiteral(": ") + keys.value(key) + QStringLiteral(", ")
                                                     + iface->text(QAccessible::Name)));
            keys.insert(key, iface->text(QAccessible::Name));
        }

        auto *link = p->findChild<zib_link_button *>(name);
        QVERIFY2(link, qPrintable(name));
        const QString key = accessible(link)->text(QAccessible::Accelerator);
        QVERIFY2(key.startsWith(QStringLiteral("Alt+")) && key.size() == 5, qPrintable(link->BtnText()));
        QVERIFY2(link->BtnText().contains(key.right(1), Qt::CaseInsensitive), qPrintable(key));

        // Tab reaches it, and the focus shows.
        const QImage without = link->grab().toImage();
        if (!focused())
            main->navigationBar()->button(0)->setFocus(Qt::TabFocusReason);
        QVERIFY2(tabTo(link), qPrintable(name));
        QVERIFY(link->grab().toImage() != without);

        // Space (and Enter) opens it; Alt+key from elsewhere in the window too.
        for (const QString &how : {QStringLiteral("space"), QStringLiteral("enter"), QStringLiteral("alt")}) {
            p = open(main, page);
            QVERIFY(p);
            link = p->findChild<zib_link_button *>(name);
            if (how == u"alt") {
                p->setFocus();
                QTest::keyClick(main, Qt::Key(key.at(4).unicode()), Qt::AltModifier);
            } else {
                link->setFocus(Qt::TabFocusReason);
                QTest::keyClick(link, how == u"space" ? Qt::Key_Space : Qt::Key_Return);
            }
            QTRY_COMPARE(main->attachedPage()->pageName(), target);
        }
    }
}

void TestKeyboardReach::everyButtonNamed_data()
{
    QTest::addColumn<QString>("page");
    for (const char *page : {"frmTelDef", "frmSMSSend", "frmKaySMS", "frmGrupSMS", "frmDosyaSMS", "frmExtSMS",
                             "frmInteractiveSMS", "frmSMSReport", "frmOtoMsg", "frmKayMMS", "frmMMSREport",
                             "frmAyarlar"})
        QTest::newRow(page) << QString::fromLatin1(page);
}

void TestKeyboardReach::everyButtonNamed()
{
    QFETCH(QString, page);
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    QVERIFY(open(main, page));

    // Each painted button reads as a button named by its caption; where one
    // window has several of one caption, by the caption and what it works on.
    const auto painted = paintedButtons(main);
    QVERIFY(!painted.isEmpty());
    for (const auto &[widget, caption] : painted) {
        QAccessibleInterface *iface = accessible(widget);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        const QString name = iface->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
        const QString captionName = AccessibleButton::withoutMarks(caption).simplified();
        if (!caption.isEmpty() && widget->accessibleName().isEmpty())
            QCOMPARE(name, captionName);
        else if (!caption.isEmpty())
            QVERIFY2(name.startsWith(captionName + QStringLiteral(": ")), qPrintable(name));
    }
    // The caption buttons of the window, named by what their tool tips say.
    QStringList captionButtons;
    for (CaptionButtonPicture *p : main->findChildren<CaptionButtonPicture *>())
        captionButtons << accessible(p)->text(QAccessible::Name);
    QCOMPARE(captionButtons, (QStringList{"Program Hakkında", "Online Yardım", "Simge Durumuna Küçült", "Programı Kapat"}));

    // Walking the tree from the window, as a screen reader does: no nameless button.
    QList<QAccessibleInterface *> all;
    collect(accessible(main), all);
    QSet<QObject *> reached;
    for (QAccessibleInterface *iface : all) {
        reached.insert(iface->object());
        if (iface->role() != QAccessible::Button && iface->role() != QAccessible::PushButton)
            continue;
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(),
                 qPrintable(iface->object() ? iface->object()->objectName() : QString()));
    }
    for (const auto &[widget, caption] : painted) {
        if (widget->isVisibleTo(main))
            QVERIFY2(reached.contains(widget), qPrintable(widget->objectName()));
    }

    // Pressed through the tool: the navigation bar's button opens its page.
    zib_mp_button *reports = main->navigationBar()->button(3);
    QVERIFY(accessible(reports)->actionInterface());
    accessible(reports)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(main->attachedPage()->pageName(), QStringLiteral("frmSMSReport"));
}

void TestKeyboardReach::everyTabStopNamed_data()
{
    QTest::addColumn<QString>("page");
    TextoriaApp app(f.ctx);
    QStringList pages = app.registry().names();
    pages.removeOne(QStringLiteral("frmBrowser")); // the web engine's page: a stand-in here
    pages.sort();
    for (const QString &page : std::as_const(pages))
        QTest::newRow(qPrintable(page)) << page;
}

void TestKeyboardReach::everyTabStopNamed()
{
    QFETCH(QString, page);
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    main->AttachForm(page);
    QApplication::processEvents();
    Page *p = main->attachedPage();
    QVERIFY(p);
    QCOMPARE(p->pageName(), page);

    // Each tab of each tab widget in turn, walked once round the window.
    int stops = 0;
    const QStringList unnamed =
        unnamedStopsIn(p, [main] { return static_cast<QWidget *>(main->navigationBar()->button(0)); }, &stops);
    QVERIFY(stops > 1);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

// Every named drop-down list box of every page is told to assistive tools by
// its name, its chosen item as its value (Qt on this platform gives the chosen
// item as the name: the custom fields' type boxes were all "Text").
void TestKeyboardReach::everyListBoxHeardByItsName()
{
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    QStringList pages = app.registry().names();
    pages.removeOne(QStringLiteral("frmBrowser"));
    int named = 0;
    for (const QString &name : std::as_const(pages)) {
        Page *p = open(main, name);
        QVERIFY2(p, qPrintable(name));
        for (QComboBox *combo : p->findChildren<QComboBox *>()) {
            if (combo->isEditable() || combo->accessibleName().isEmpty())
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
            QVERIFY(iface);
            const QString where = name + u'/' + combo->objectName();
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QVERIFY2(iface->text(QAccessible::Name) == combo->accessibleName(),
                     qPrintable(where + u' ' + iface->text(QAccessible::Name) + u'/' + combo->metaObject()->className()));
            QVERIFY2(iface->text(QAccessible::Value) == combo->currentText(), qPrintable(where));
            ++named;
        }
    }
    QVERIFY(named >= 11); // the ten type boxes of the custom fields and the city filter among them
}

void TestKeyboardReach::everyDialogTabStopNamed_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *dialog : {"frmFirstSettings", "frmAbout", "frmAjandaGir", "frmGsmEkle", "frmInteractiveGraf",
                               "frmInteractiveSMSprm", "frmOtoMsgCustF", "frmVeriAl", "VeriAl2", "OutsideConnectionDialog",
                               "frmCustomFieldChange", "frmTelDefKisi", "frmGrupKisiEkle", "frmYeniGrup", "frmGrafik",
                               "frmSorgu", "QFileDialog"})
        QTest::newRow(dialog) << QString::fromLatin1(dialog);
}

// Each dialog and window of its own as the program opens it (the login window
// first of all); the MMS preview, a web view named as its window, is the web
// engine's and is named in its own test.
void TestKeyboardReach::everyDialogTabStopNamed()
{
    QFETCH(QString, dialog);
    TextoriaApp app(f.ctx); // what the program sets up for every control
    AppContext &ctx = app.context();
    QVERIFY(Db::OpenDatabase());
    QString text; // what a parameter dialog edits
    QLineEdit numbers;
    const ChartPageState counts{5, 1, 2, 3};
    std::unique_ptr<QWidget> window;
    if (dialog == u"frmFirstSettings")
        window = std::make_unique<frmFirstSettings>(ctx);
    else if (dialog == u"frmAbout")
        window = std::make_unique<frmAbout>(ctx);
    else if (dialog == u"frmAjandaGir")
        window = std::make_unique<frmAjandaGir>(ctx, ModalRunner{});
    else if (dialog == u"frmGsmEkle")
        window = std::make_unique<frmGsmEkle>(*ctx.prompt, &numbers);
    else if (dialog == u"frmInteractiveGraf")
        window = std::make_unique<frmInteractiveGraf>(ctx);
    else if (dialog == u"frmInteractiveSMSprm")
        window = std::make_unique<frmInteractiveSMSprm>(*ctx.prompt, text);
    else if (dialog == u"frmOtoMsgCustF")
        window = std::make_unique<frmOtoMsgCustF>(*ctx.prompt, text);
    else if (dialog == u"frmVeriAl")
        window = std::make_unique<frmVeriAl>(ctx);
    else if (dialog == u"VeriAl2")
        window = std::make_unique<VeriAl2>(ctx);
    else if (dialog == u"OutsideConnectionDialog")
        window = std::make_unique<OutsideConnectionDialog>(*ctx.prompt);
    else if (dialog == u"frmCustomFieldChange")
        window = std::make_unique<frmCustomFieldChange>(ctx);
    else if (dialog == u"frmTelDefKisi")
        window = std::make_unique<frmTelDefKisi>(ctx, 0);
    else if (dialog == u"frmGrupKisiEkle")
        window = std::make_unique<frmGrupKisiEkle>(ctx, ContactSeed::group(Db::DbConnection(), QStringLiteral("Bayiler")));
    else if (dialog == u"frmYeniGrup")
        window = std::make_unique<frmYeniGrup>(ctx);
    else if (dialog == u"frmGrafik")
        window = std::make_unique<frmGrafik>(counts);
    else if (dialog == u"frmSorgu")
        window = std::make_unique<frmSorgu>(ctx);
    else if (dialog == u"QFileDialog") {
        // Qt's own, as the program's file choices show it: a box of folders, one of types.
        auto files = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Aç"), QDir::tempPath(),
                                                   QStringLiteral("Gif Resim Dosyaları (*.gif);;Tüm Dosyalar (*)"));
        files->setOption(QFileDialog::DontUseNativeDialog);
        window = std::move(files);
    }
    QVERIFY2(window, qPrintable(dialog));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    int stops = 0;
    const QStringList unnamed = unnamedStopsIn(window.get(), {}, &stops);
    QVERIFY(stops > 1);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    window->hide();
}

void TestKeyboardReach::shiftF10OpensTheContextMenu()
{
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    Page *p = open(main, QStringLiteral("frmTelDef"));
    QVERIFY(p);
    auto *field = p->findChild<QLineEdit *>(QStringLiteral("Text2"));
    QVERIFY(field);
    field->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focused(), field);
    QString seen;
    QTimer::singleShot(50, this, [&seen] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                seen += a->text();
            menu->close();
        }
    });
    QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY2(!seen.isEmpty(), "no context menu");
    // F10 alone and Shift with another key open nothing.
    seen.clear();
    QTimer::singleShot(50, this, [&seen] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen = QStringLiteral("menu");
            menu->close();
        }
    });
    QTest::keyClick(field, Qt::Key_F10);
    QTest::keyClick(field, Qt::Key_F9, Qt::ShiftModifier);
    QTest::qWait(100);
    QCOMPARE(seen, QString());
}

void TestKeyboardReach::searchWindowClosesOnEscapeAndStaysOnScreen()
{
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    Page *p = open(main, QStringLiteral("frmTelDef"));
    QVERIFY(p);
    auto *search = p->findChild<TavXpButton *>(QStringLiteral("TavXpButton5"));
    QVERIFY(search);
    QCOMPARE(search->Caption(), QStringLiteral("Gelişmiş Arama"));
    emit search->Click();
    QPointer<frmSorgu> window = app.context().search->window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(window->frameGeometry().x())
                                                                    .arg(window->frameGeometry().y())
                                                                    .arg(window->frameGeometry().width())
                                                                    .arg(window->frameGeometry().height())));
    QCOMPARE(window->frameGeometry().right(), area.right()); // at the right edge
    QVERIFY(focused() && window->isAncestorOf(focused()));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!window || !window->isVisible());
}

void TestKeyboardReach::windowPastTheEdgeIsPulledBack_data()
{
    QTest::addColumn<QPoint>("offset"); // from the area's bottom right corner
    QTest::newRow("past-right") << QPoint(-100, -400);
    QTest::newRow("past-bottom") << QPoint(-400, -50);
    QTest::newRow("past-both") << QPoint(-10, -10);
    QTest::newRow("past-left-top") << QPoint(-5000, -5000);
}

void TestKeyboardReach::windowPastTheEdgeIsPulledBack()
{
    QFETCH(QPoint, offset);
    QWidget window;
    window.resize(459, 314);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(area.bottomRight() + offset);
    KeepOnScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(window.frameGeometry().x()).arg(window.frameGeometry().y())));
    // Moved by its user afterwards, the window goes where it is put.
    window.move(area.topLeft() + QPoint(30, 40));
    QTRY_COMPARE(window.frameGeometry().topLeft(), area.topLeft() + QPoint(30, 40));
}

void TestKeyboardReach::timeFieldTakesDigitsWhereClicked_data()
{
    QTest::addColumn<int>("position"); // where in "14:30:15" the click lands
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("hour-start") << 0 << "09" << QTime(9, 30, 15);
    QTest::newRow("hour-middle") << 1 << "08" << QTime(8, 30, 15);
    QTest::newRow("minutes") << 4 << "45" << QTime(14, 45, 15);
}

void TestKeyboardReach::timeFieldTakesDigitsWhereClicked()
{
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QTime, expected);
    TextoriaApp app(f.ctx); // what the program sets up for every field
    frmAjandaGir dialog(app.context(), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *field = dialog.findChild<QTimeEdit *>(QStringLiteral("DTPicker2"));
    QVERIFY(field);
    QCOMPARE(field->time(), QTime(14, 30, 15));
    auto *line = field->findChild<QLineEdit *>();
    QVERIFY(line);
    // The pointer where a click puts the cursor at `position`.
    QPoint at;
    for (int px = 0; px < line->width(); ++px) {
        if (line->cursorPositionAt(QPoint(px, line->height() / 2)) == position) {
            at = QPoint(px, line->height() / 2);
            break;
        }
    }
    QVERIFY(at.y() > 0);
    QTest::mouseClick(line, Qt::LeftButton, {}, at);
    QCOMPARE(focused(), field);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->time(), expected);
}

void TestKeyboardReach::tabLeavesDateFieldsAtOnce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("part"); // the part current when the key comes
    QTest::addColumn<bool>("back");
    for (const char *field : {"DTPicker1", "DTPicker2"}) {
        for (int part = 0; part < 3; ++part) {
            for (bool back : {false, true})
                QTest::addRow("%s-part%d-%s", field, part, back ? "backtab" : "tab") << field << part << back;
        }
    }
}

// Whichever part of a date or time field is current, one Tab (or Shift+Tab)
// goes on to the next (or the previous) control: each Tab is a new stop a
// screen reader announces. Ctrl with an arrow key still moves between the parts.
void TestKeyboardReach::tabLeavesDateFieldsAtOnce()
{
    QFETCH(QString, field);
    QFETCH(int, part);
    QFETCH(bool, back);
    TextoriaApp app(f.ctx); // what the program sets up for every field
    frmAjandaGir dialog(app.context(), {});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *edit = dialog.findChild<QDateTimeEdit *>(field);
    QVERIFY(edit && edit->sectionCount() == 3);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focused(), edit);
    edit->setCurrentSectionIndex(0);
    for (int i = 0; i < part; ++i)
        QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(edit->currentSectionIndex(), part);

    QTest::keyClick(edit, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget *next = focused();
    QVERIFY2(next && next != edit && !edit->isAncestorOf(next) && dialog.isAncestorOf(next),
             qPrintable(Keyboard::describe(edit)));
    // The other way round comes back to the field.
    QTest::keyClick(next, back ? Qt::Key_Tab : Qt::Key_Backtab, back ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(focused(), edit);
}

void TestKeyboardReach::dateTypedByKeysAlone_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // the field's text after the keys
    QTest::newRow("date") << "DTPicker1" << "15042027" << "15.04.2027";
    QTest::newRow("date-last-day") << "DTPicker1" << "31122030" << "31.12.2030";
    QTest::newRow("time") << "DTPicker2" << "093007" << "09:30:07";
    QTest::newRow("time-midnight") << "DTPicker2" << "000000" << "00:00:00";
}

// Tab no longer walks the parts of a date or time field, so a whole date is
// typed from the first part on with digits alone: a full part hands on to the
// next, and the focus stays in the field.
void TestKeyboardReach::dateTypedByKeysAlone()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TextoriaApp app(f.ctx);
    frmAjandaGir dialog(app.context(), {});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *edit = dialog.findChild<QDateTimeEdit *>(field);
    QVERIFY(edit);
    QTRY_VERIFY(focused());
    QVERIFY(tabTo(edit)); // as a keyboard user comes in: by Tab, onto its first part
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(focused(), edit);
}

QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboardreach.moc"
