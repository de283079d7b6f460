#include "inputhelpers.h"
#include "controls/hoverwatch.h"

#include <QSignalSpy>
#include <QtTest>

// A control that starts its watch on every pointer move, as the painted
// controls do, with a part that takes mouse events and one that does not.
class WatchedControl : public QWidget
{
public:
    explicit WatchedControl(QWidget *parent) : QWidget(parent), watch(new HoverWatch(this))
    {
        setMouseTracking(true);
        setGeometry(10, 10, 200, 100);
        button = new QWidget(this);
        button->setGeometry(150, 10, 40, 40);
        picture = new QWidget(this);
        picture->setGeometry(10, 10, 40, 40);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    HoverWatch *watch;
    QWidget *button;
    QWidget *picture;

protected:
    void mouseMoveEvent(QMouseEvent *) override { watch->start(); }
};

class TestHoverWatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_host;
    WatchedControl *m_control = nullptr;

private slots:
    void init()
    {
        pointTo(kParked);
        m_host = std::make_unique<QWidget>();
        m_host->setGeometry(100, 100, 300, 200);
        m_control = new WatchedControl(m_host.get());
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        pointTo(m_host->mapToGlobal(QPoint(290, 190)));
    }

    void cleanup()
    {
        m_host.reset();
        pointTo(kParked);
    }

    void endsOnlyWhenThePointerIsOffTheControl_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("ends");
        QTest::newRow("out_of_the_control") << "outside" << true;
        QTest::newRow("out_of_the_window") << "screen" << true;
        QTest::newRow("onto_a_part_taking_the_mouse") << "button" << true;
        QTest::newRow("control_hidden") << "hide" << true;
        QTest::newRow("onto_a_transparent_part") << "picture" << false;
        QTest::newRow("within_the_control") << "inside" << false;
    }

    // The watch ends on the event that takes the pointer off the control, at
    // once (no timer tick to wait for), and only then.
    void endsOnlyWhenThePointerIsOffTheControl()
    {
        QFETCH(QString, step);
        QFETCH(bool, ends);
        pointTo(m_control->mapToGlobal(QPoint(100, 70)));
        QVERIFY(m_control->watch->isActive());
        QSignalSpy left(m_control->watch, &HoverWatch::pointerLeft);

        if (step == u"outside")
            pointTo(m_host->mapToGlobal(QPoint(290, 190)));
        else if (step == u"screen")
            pointTo(kParked);
        else if (step == u"button")
            pointTo(m_control->button->mapToGlobal(QPoint(20, 20)));
        else if (step == u"picture")
            pointTo(m_control->picture->mapToGlobal(QPoint(20, 20)));
        else if (step == u"inside")
            pointTo(m_control->mapToGlobal(QPoint(110, 80)));
        else
            m_control->hide();

        QCOMPARE(left.size(), ends ? 1 : 0);
        QCOMPARE(m_control->watch->isActive(), !ends);
        // Nothing more comes while the pointer stays where it is.
        QCoreApplication::processEvents();
        QCOMPARE(left.size(), ends ? 1 : 0);
    }

    // After it ended, the next move over the control starts it again, and it
    // ends again on the next way out.
    void startsAgainOnTheNextVisit()
    {
        QSignalSpy left(m_control->watch, &HoverWatch::pointerLeft);
        for (int visit = 1; visit <= 3; ++visit) {
            pointTo(m_control->mapToGlobal(QPoint(100 + visit, 70)));
            QVERIFY(m_control->watch->isActive());
            pointTo(m_host->mapToGlobal(QPoint(290, 190 - visit)));
            QCOMPARE(left.size(), visit);
            QVERIFY(!m_control->watch->isActive());
        }
    }

    // A watch stopped by its control says nothing when the pointer leaves.
    void stoppedWatchStaysQuiet()
    {
        pointTo(m_control->mapToGlobal(QPoint(100, 70)));
        QSignalSpy left(m_control->watch, &HoverWatch::pointerLeft);
        m_control->watch->stop();
        pointTo(m_host->mapToGlobal(QPoint(290, 190)));
        QCoreApplication::processEvents();
        QCOMPARE(left.size(), 0);
    }
};

QTEST_MAIN(TestHoverWatch)
#include "tst_hoverwatch.moc"
