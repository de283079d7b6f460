#include "ui/windowprocs.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestWindowProcs : public QObject
{
    Q_OBJECT
private slots:
    void pinToRightEdgeKeepsTopAndHeight();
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

QTEST_MAIN(TestWindowProcs)
#include "tst_windowprocs.moc"
