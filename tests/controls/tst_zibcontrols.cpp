/*
 * Checks the wrapping tab widget, the two label controls and the pager inside a host window that
 * init and cleanup rebuild for each test, with the pointer parked and then rested on a free spot.
 * The tests read state through named children: the QLabel Label1 for text, colour and size, the
 * QLineEdit Text1 for the pager's "current/total" text, and the FlatScrollBar1 scroll bar for its
 * arrows. Pointer tests use pointTo and systemMouse, and QTRY waits where a leave is noticed only
 * later.
 */
#include "inputhelpers.h"
#include "support/signwaits.h"
#include "controls/pointer.h"
#include "controls/wraptabwidget.h"
#include "controls/zib_label.h"
#include "controls/zib_link_button.h"
#include "controls/zibpager.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

QColor textColour(const QWidget *control)
{
    // The controls show their text through a child QLabel named Label1; its WindowText colour is
    // what the colour tests compare.
    return control->findChild<QLabel *>(QStringLiteral("Label1"))->palette().color(QPalette::WindowText);
}

} // namespace

class TestZibControls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_host;

private slots:
    void init()
    {
        pointTo(kParked);
        m_host = std::make_unique<QWidget>();
        m_host->setGeometry(100, 100, 400, 200);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // Rest the pointer on a free spot of the window: a move to where the last
        // mouse event was would not count as a move.
        pointTo(m_host->mapToGlobal(QPoint(395, 195)));
    }

    void cleanup()
    {
        m_host.reset();
        pointTo(kParked);
    }

    // The report page's three titles do not fit one line each at the page's
    // width: each wraps inside its tab, whole, and the tabs share the width.
    void wrapTabsKeepTitlesWhole_data()
    {
        QTest::addColumn<int>("width");
        // At 585 and 380 pixels wide, the three titles must wrap onto more than one line.
        QTest::newRow("report_page") << 585;
        QTest::newRow("narrow") << 380;
    }

    void wrapTabsKeepTitlesWhole()
    {
        QFETCH(int, width);
        const QStringList titles{QStringLiteral("Bir SMS Gönderimine Ait Rapor"),
                                 QStringLiteral("İki Tarih Arasında SMS Gönderim Raporu"),
                                 QStringLiteral("Bir Numaraya Gönderilmiş SMS Raporu")};
        WrapTabWidget tabs(m_host.get());
        tabs.resize(width, 180);
        for (const QString &title : titles)
            tabs.addTab(new QWidget, title);
        tabs.show();
        WrapTabBar *bar = tabs.wrapTabBar();
        QTRY_VERIFY(bar->isVisible());
        const QFontMetrics fm = bar->fontMetrics();
        // Makes sure the case really needs wrapping: the second title is wider than a third of the
        // bar.
        QVERIFY2(fm.horizontalAdvance(titles.at(1)) > width / 3, "the case needs a title longer than its tab");
        for (int i = 0; i < titles.size(); ++i) {
            const QRect room = bar->titleRect(i);
            // The title's word-wrapped, centred bounds at the tab's title width must fit inside
            // the room the bar gives it.
            const QRect needed =
                fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::AlignCenter | Qt::TextWordWrap, titles.at(i));
            QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(), qPrintable(titles.at(i)));
            QVERIFY(bar->tabRect(i).right() < width);
            // Tabs share the width equally within titles.size() pixels, e.g. at 585 each tab is
            // 192 to 198 wide.
            QVERIFY(qAbs(bar->tabRect(i).width() - width / titles.size()) <= titles.size());
        }
        // Wrapped titles make the bar at least two text lines high.
        QVERIFY(bar->height() >= 2 * fm.height());
    }

    // Titles that fit keep the style's own tab height: nothing below moves.
    void wrapTabsKeepOneLineHeight()
    {
        WrapTabWidget wrapping(m_host.get());
        QTabWidget plain(m_host.get());
        for (QTabWidget *tabs : {static_cast<QTabWidget *>(&wrapping), &plain}) {
            tabs->resize(380, 180);
            tabs->addTab(new QWidget, QStringLiteral("Özet"));
            tabs->addTab(new QWidget, QStringLiteral("Liste"));
            tabs->show();
        }
        QTRY_VERIFY(wrapping.wrapTabBar()->isVisible());
        // With short titles, the wrapping bar's height hint equals a plain QTabWidget's, so
        // content below sits at the same place.
        QCOMPARE(wrapping.tabBar()->sizeHint().height(), plain.tabBar()->sizeHint().height());
    }

    void labelsStartWithTheirDefaults()
    {
        zib_link_button link(m_host.get());
        zib_label title(m_host.get());
        QCOMPARE(link.BtnText(), QStringLiteral("Lumaro Link Button"));
        QCOMPARE(title.BtnText(), QStringLiteral("Lumaro Label"));
        // Only the link has the pointing-hand cursor and underlined text; both controls start with
        // blue text.
        QCOMPARE(link.cursor().shape(), PointingHandCursor().shape());
        QCOMPARE(textColour(&link), QColor(0, 0, 255));
        QCOMPARE(textColour(&title), QColor(0, 0, 255));
        QVERIFY(link.findChild<QLabel *>(QStringLiteral("Label1"))->font().underline());
        QVERIFY(!title.findChild<QLabel *>(QStringLiteral("Label1"))->font().underline());
    }

    void labelSizesToItsText_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("link") << true;
        QTest::newRow("title") << false;
    }

    // The same sizing rule is checked for both control kinds through their common LabelControl
    // base.
    void labelSizesToItsText()
    {
        QFETCH(bool, link);
        std::unique_ptr<LabelControl> c;
        if (link)
            c = std::make_unique<zib_link_button>(m_host.get());
        else
            c = std::make_unique<zib_label>(m_host.get());
        c->setBtnText(QStringLiteral("SMS"));
        const QSize shortSize = c->size();
        c->setBtnText(QStringLiteral("Kayıtlı Kişilere SMS Gönder"));
        const QLabel *label = c->findChild<QLabel *>(QStringLiteral("Label1"));
        QCOMPARE(label->text(), QStringLiteral("Kayıtlı Kişilere SMS Gönder"));
        QVERIFY(c->width() > shortSize.width());
        // After the text changes, control, label and the label's size hint all agree, and an
        // explicit resize still leaves control and label the same size.
        QCOMPARE(c->size(), label->size());
        QCOMPARE(label->size(), label->sizeHint());
        c->resize(400, 100);
        QCOMPARE(c->size(), label->size());
    }

    void linkClickAndDoubleClick()
    {
        zib_link_button link(m_host.get());
        link.setBtnText(QStringLiteral("Gruba SMS"));
        link.move(10, 10);
        link.show();
        QSignalSpy clicks(&link, &zib_link_button::LinkClick);
        systemMouse(&link, QTest::MouseClick, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        clicks.clear();
        // A double click raises LinkClick twice: once for the first click and once for the double
        // click.
        systemMouse(&link, QTest::MouseDClick, QPoint(5, 5));
        QCOMPARE(clicks.count(), 2);
    }

    // The text is red while the pointer is over the link and blue after it leaves (retried, since
    // leaving is noticed later). Returning to (6,5) rather than (5,5) makes sure the return counts
    // as a move.
    void linkTurnsRedUnderThePointer()
    {
        zib_link_button link(m_host.get());
        link.setBtnText(QStringLiteral("Dosyadan SMS"));
        link.move(10, 10);
        link.show();
        pointTo(link.mapToGlobal(QPoint(5, 5)));
        QCOMPARE(textColour(&link), QColor(255, 0, 0));
        pointTo(link.mapToGlobal(QPoint(5, link.height() + 5)));
        QTRY_COMPARE(textColour(&link), QColor(0, 0, 255));
        pointTo(link.mapToGlobal(QPoint(6, 5)));
        QCOMPARE(textColour(&link), QColor(255, 0, 0));
    }

    // The read-only, disabled edit shows "current/total", updated by each setter, e.g. total 12
    // then current 3 gives "3/12".
    void pagerText()
    {
        zibPager pager(m_host.get());
        const QLineEdit *text = pager.findChild<QLineEdit *>(QStringLiteral("Text1"));
        QCOMPARE(text->text(), QStringLiteral("0/0"));
        pager.setTotalPageSize(5);
        QCOMPARE(text->text(), QStringLiteral("0/5"));
        pager.setCurrentPage(1);
        QCOMPARE(text->text(), QStringLiteral("1/5"));
        pager.setTotalPageSize(12);
        pager.setCurrentPage(3);
        QCOMPARE(text->text(), QStringLiteral("3/12"));
        QCOMPARE(pager.CurrentPage(), 3);
        QCOMPARE(pager.TotalPageSize(), 12);
        QVERIFY(!text->isEnabled());
        QVERIFY(text->isReadOnly());
    }

    // The pager stays 89x20 whatever size is asked for.
    void pagerKeepsItsSize()
    {
        zibPager pager(m_host.get());
        QCOMPARE(pager.size(), QSize(89, 20));
        pager.resize(300, 60);
        QCOMPARE(pager.size(), QSize(89, 20));
    }

    void pagerArrows_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("direction");
        // x=85 hits the forward arrow and x=3 the back arrow; each click raises one PageChange
        // with the direction, even at the last page, at the first page or with no pages.
        QTest::newRow("forward-middle") << 2 << 5 << 85 << int(zibPager::NextPage);
        QTest::newRow("forward-at-last-page") << 5 << 5 << 85 << int(zibPager::NextPage);
        QTest::newRow("back-middle") << 2 << 5 << 3 << int(zibPager::PreviousPage);
        QTest::newRow("back-at-first-page") << 1 << 5 << 3 << int(zibPager::PreviousPage);
        QTest::newRow("empty-pager-back") << 0 << 0 << 3 << int(zibPager::PreviousPage);
    }

    void pagerArrows()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, x);
        QFETCH(int, direction);
        zibPager pager(m_host.get());
        pager.move(20, 20);
        pager.show();
        pager.setTotalPageSize(total);
        pager.setCurrentPage(current);
        const QString before = pager.findChild<QLineEdit *>(QStringLiteral("Text1"))->text();
        QSignalSpy changes(&pager, &zibPager::PageChange);
        systemMouse(&pager, QTest::MouseClick, QPoint(x, 10));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), direction);
        // The pager does not change pages itself: the scroll bar reads 1 again, and the text and
        // CurrentPage stay as before.
        QCOMPARE(pager.findChild<QScrollBar *>(QStringLiteral("FlatScrollBar1"))->value(), 1);
        QCOMPARE(pager.findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), before);
        QCOMPARE(pager.CurrentPage(), current);
    }

    void pagerTrackIsCovered()
    {
        zibPager pager(m_host.get());
        pager.move(20, 20);
        pager.show();
        QSignalSpy changes(&pager, &zibPager::PageChange);
        // Clicks at 20, 44 and 68, between the arrows, raise no PageChange.
        for (int x : {20, 44, 68})
            systemMouse(&pager, QTest::MouseClick, QPoint(x, 10));
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_MAIN(TestZibControls)
#include "tst_zibcontrols.moc"
