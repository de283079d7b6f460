#include "ui/windowprocs.h"
#include "support/signwaits.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestWindowProcs : public QObject
{
    Q_OBJECT
private slots:
    void pinToRightEdgeKeepsTopAndHeight();
    void moveOnlyOnADrag_data();
    void moveOnlyOnADrag();
};

void TestWindowProcs::pinToRightEdgeKeepsTopAndHeight()
{
    QWidget w;
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.setGeometry(40, 120, 300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PinToRightEdge(&w);
    const QRect screen = w.screen()->geometry();
    QTRY_COMPARE(w.frameGeometry().right(), screen.right());
    QCOMPARE(w.y(), 120);
    QCOMPARE(w.height(), 200);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w.isVisible());
}

void TestWindowProcs::moveOnlyOnADrag_data()
{
    // Steps: p press, r release, m<dx> move by dx pixels with the button held,
    // f<dx> the same move after the button came up elsewhere (no button held),
    // w wait 150 ms.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("moves");
    QTest::newRow("quick click") << QStringList{"p", "r"} << 0;
    QTest::newRow("150 ms press") << QStringList{"p", "w", "r"} << 0;
    QTest::newRow("a tremble is no drag") << QStringList{"p", "m1", "r"} << 0;
    QTest::newRow("drag") << QStringList{"p", "m3", "m30", "m60", "r"} << 1;
    QTest::newRow("release ends it") << QStringList{"p", "r", "f30", "f60"} << 0;
    QTest::newRow("button up elsewhere") << QStringList{"p", "f30", "m60"} << 0;
    QTest::newRow("two drags") << QStringList{"p", "m30", "r", "p", "m30", "r"} << 2;
}

// The window follows the pointer only when it is dragged with the left button
// held past the drag distance; a click, however quick or long, moves nothing.
void TestWindowProcs::moveOnlyOnADrag()
{
    QFETCH(QStringList, steps);
    QFETCH(int, moves);
    QWidget w;
    w.resize(200, 100);
    w.setMouseTracking(true); // as the navigation buttons: moves come without a button too
    int started = 0;
    WindowDragger dragger(nullptr, [&started, &w](QWidget *watched) {
        QCOMPARE(watched, &w);
        ++started;
    });
    dragger.watch(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint at(50, 50);
    auto send = [&w](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    };
    for (const QString &step : steps) {
        const int dx = step.mid(1).toInt();
        if (step == u"p")
            send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        else if (step == u"r")
            send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        else if (step == u"w")
            QTest::qWait(150);
        else if (step.startsWith(u'm'))
            send(QEvent::MouseMove, at + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        else
            send(QEvent::MouseMove, at + QPoint(dx, 0), Qt::NoButton, Qt::NoButton);
    }
    QCOMPARE(started, moves);
}

QTEST_MAIN(TestWindowProcs)
#include "tst_windowprocs.moc"
