// The names the program gives controls for assistive tools, as focus moves:
// a control that hands its focus to a part of its own is heard through that
// part. Focus events reach more than widgets (the focused widget's style, the
// application, windows, plain objects), and those pass untouched, whatever
// stands around them. Generated cases: TEXTORIA_CONTROLNAMES_SEED replays a
// run, TEXTORIA_CONTROLNAMES_CASES sets how many.
#include "ui/qtcontrolnames.h"

#include "support/seededrun.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

class TestControlNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void focusInNamesOnlyWidgets();
    void hostOfTheKeysIsNotToldFocused_data();
    void hostOfTheKeysIsNotToldFocused();
    void calendarHeardInTheOrderSeen();
};

void TestControlNames::initTestCase()
{
    QtControlNames::install(QCoreApplication::instance());
}

namespace {
// What a focus event is sent to in one case.
enum class Receiver {
    ProxiedPart,     // a widget its host hands focus to
    PlainChild,      // a widget of the host's that is not its focus proxy
    Style,           // the style of the focused widget (Qt tells it too)
    OwnStyle,        // a style of the host's own, parented to the host
    Application,     // the application object
    Window,          // the host's window handle
    ObjectOfHost,    // a plain object the host owns
    ObjectOfApp,     // a plain object the application owns
    Count
};

const char *nameOf(Receiver r)
{
    static const char *const names[] = {"proxied part", "plain child", "style",     "own style",
                                        "application",  "window",      "host's object", "app's object"};
    return names[int(r)];
}
} // namespace

void TestControlNames::focusInNamesOnlyWidgets()
{
    SeededRun run("TEXTORIA_CONTROLNAMES_SEED", "TEXTORIA_CONTROLNAMES_CASES", 400);
    for (int i = 0; i < run.cases; ++i) {
        const auto receiver = Receiver(run.random.bounded(int(Receiver::Count)));
        const bool hostNamed = run.random.bounded(2);
        const bool partNamed = run.random.bounded(4) == 0;
        const bool byRealFocus = run.random.bounded(2); // setFocus, or the event sent as Qt sends it
        const QString hostName = hostNamed ? QStringLiteral("Başlangıç sayfası %1").arg(run.random.bounded(1000)) : QString();
        const QString partName = partNamed ? QStringLiteral("Yüzey %1").arg(run.random.bounded(1000)) : QString();

        auto host = std::make_unique<QWidget>();
        host->setAccessibleName(hostName);
        auto *layout = new QVBoxLayout(host.get());
        auto *part = new QLineEdit(host.get());
        part->setAccessibleName(partName);
        auto *other = new QLineEdit(host.get());
        layout->addWidget(part);
        layout->addWidget(other);
        host->setFocusProxy(part);

        QPointer<QObject> target;
        std::unique_ptr<QObject> owned;
        switch (receiver) {
        case Receiver::ProxiedPart: target = part; break;
        case Receiver::PlainChild: target = other; break;
        case Receiver::Style: target = part->style(); break;
        case Receiver::OwnStyle: {
            auto *style = new QProxyStyle();
            style->setParent(host.get());
            part->setStyle(style);
            target = style;
            break;
        }
        case Receiver::Application: target = QCoreApplication::instance(); break;
        case Receiver::Window:
            host->winId();
            target = host->windowHandle();
            break;
        case Receiver::ObjectOfHost: target = new QObject(host.get()); break;
        case Receiver::ObjectOfApp:
            owned = std::make_unique<QObject>(QCoreApplication::instance());
            target = owned.get();
            break;
        case Receiver::Count: break;
        }
        QVERIFY(target);
        const QString what = QStringLiteral("case %1: %2, host %3, part %4, %5")
                                 .arg(i)
                                 .arg(QLatin1String(nameOf(receiver)), hostNamed ? u"named" : u"nameless",
                                      partNamed ? u"named" : u"nameless", byRealFocus ? u"real focus" : u"sent");

        if (byRealFocus) {
            // The window shown and focus given as a user gives it: Qt tells the
            // focused widget and its style (a style of the case's own kind).
            host->show();
            host->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(host.get()), qPrintable(what));
            other->setFocus(Qt::TabFocusReason);
            part->setFocus(Qt::TabFocusReason);
            QVERIFY2(part->hasFocus(), qPrintable(what));
        } else {
            QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(target, &in);
        }

        // The proxied part takes a named host's name when it has none of its
        // own; nothing else is renamed.
        const bool moves = (byRealFocus || receiver == Receiver::ProxiedPart) && hostNamed && !partNamed;
        QVERIFY2(part->accessibleName() == (moves ? hostName : partName), qPrintable(what));
        QVERIFY2(host->accessibleName() == (moves ? QString() : hostName), qPrintable(what));
        QVERIFY2(other->accessibleName().isEmpty(), qPrintable(what));
    }
}

void TestControlNames::hostOfTheKeysIsNotToldFocused_data()
{
    // A widget that hands its focus to a part of its own, and the part.
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("parts"); // the row's buttons; the tab widget's tabs
    QTest::newRow("one-button row") << "row" << 1;
    QTest::newRow("two-button row") << "row" << 2;
    QTest::newRow("three-button row") << "row" << 3;
    QTest::newRow("tab widget") << "tabs" << 3;
    QTest::newRow("calendar") << "calendar" << 1;
}

// Qt tells such a host focused with its part: a screen reader looking for the
// focus finds the nameless host first ("panel" while the keys are on "Tamam").
// Only the part that has the keys is told focused.
void TestControlNames::hostOfTheKeysIsNotToldFocused()
{
    QFETCH(QString, host);
    QFETCH(int, parts);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    layout->addWidget(before);
    QWidget *holder = nullptr;
    QList<QWidget *> keys; // each part the keys go to in turn
    if (host == QLatin1String("row")) {
        auto *row = new QDialogButtonBox(&window);
        const QDialogButtonBox::StandardButton kinds[] = {QDialogButtonBox::Yes, QDialogButtonBox::No,
                                                          QDialogButtonBox::Cancel};
        for (int i = 0; i < parts; ++i)
            keys << row->addButton(kinds[i]);
        holder = row;
    } else if (host == QLatin1String("tabs")) {
        auto *tabs = new QTabWidget(&window);
        for (int i = 0; i < parts; ++i)
            tabs->addTab(new QWidget(tabs), QStringLiteral("Sekme %1").arg(i));
        keys << tabs->tabBar();
        holder = tabs;
    } else {
        auto *calendar = new QCalendarWidget(&window);
        keys << calendar->focusProxy();
        holder = calendar;
    }
    layout->addWidget(holder);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(holder->focusProxy());

    for (QWidget *part : keys) {
        part->setFocus(Qt::TabFocusReason);
        QVERIFY(part->hasFocus());
        QCOMPARE(holder->hasFocus(), part == holder->focusProxy()); // Qt's own word: through its focus proxy
        QVERIFY(QAccessible::queryAccessibleInterface(part)->state().focused);
        QVERIFY2(!QAccessible::queryAccessibleInterface(holder)->state().focused,
                 qPrintable(QStringLiteral("%1 is told focused with the part that has the keys").arg(host)));
    }
    // The role Qt gives the host stays.
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(holder)->role();
    QCOMPARE(role, host == QLatin1String("row")    ? QAccessible::Grouping
                   : host == QLatin1String("tabs") ? QAccessible::Client
                                                    : QAccessible::Table);
    before->setFocus(Qt::TabFocusReason);
    QVERIFY(!QAccessible::queryAccessibleInterface(holder)->state().focused);
}

// The calendar's month bar stands above its day grid: a screen reader that
// reads the calendar through (flat review, a braille line) meets the bar first,
// as Qt's own calendar interface gives them, with or without the bar.
void TestControlNames::calendarHeardInTheOrderSeen()
{
    for (const bool barShown : {true, false}) {
        QCalendarWidget calendar;
        calendar.setNavigationBarVisible(barShown);
        calendar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendar));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&calendar);
        QVERIFY(iface);
        QStringList names;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            QVERIFY(child && child->object());
            QCOMPARE(iface->indexOfChild(child), i);
            names << child->object()->objectName();
        }
        const int bar = names.indexOf(QStringLiteral("qt_calendar_navigationbar"));
        const int grid = names.indexOf(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY2(grid >= 0, qPrintable(names.join(u',')));
        if (barShown)
            QVERIFY2(bar >= 0 && bar < grid, qPrintable(names.join(u',')));
    }
}

QTEST_MAIN(TestControlNames)
#include "tst_controlnames.moc"
