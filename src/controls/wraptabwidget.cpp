/*
 * Sizes every tab to the host's width divided by the tab count and makes all tabs as tall as the
 * tallest wrapped title. Each tab's shape is painted through the style with its text cleared, and
 * the title is then drawn with word wrap. tabSizeHint and minimumTabSizeHint give the same size,
 * so the bar does not shrink tabs below it. resizeEvent calls updateGeometry so the hints are
 * asked again for the new width.
 */
#include "controls/wraptabwidget.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace {
constexpr int textMargin = 6; // on each side of a title
constexpr int wrappedPadding = 6; // above and below a title of several lines, together
constexpr int textFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
} // namespace

WrapTabBar::WrapTabBar(QWidget *parent) : QTabBar(parent)
{
    setExpanding(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

int WrapTabBar::tabWidth() const
{
    const QWidget *host = parentWidget();
    // Uses the parent's width when there is a parent. Three tabs on 500 px get 166 each, and the 2
    // px left over go unused; with no tabs the result is the whole width.
    const int available = host ? host->width() : width();
    return count() > 0 ? std::max(1, available / count()) : available;
}

int WrapTabBar::titleHeight(int width) const
{
    int height = fontMetrics().height();
    for (int i = 0; i < count(); ++i)
        height = std::max(height, fontMetrics()
                                      .boundingRect(QRect(0, 0, std::max(1, width - 2 * textMargin), 10000),
                                                    textFlags, tabText(i))
                                      .height());
    return height;
}

QSize WrapTabBar::tabSizeHint(int index) const
{
    // A title of one line keeps the style's height; a wrapped one gets a
    // tighter padding, so the pages below lose as little room as can be.
    const QSize plain = QTabBar::tabSizeHint(index);
    // With a style height of 30 and a two-line title of 2 × 15 px, the result is max(30, 30 + 6) =
    // 36.
    return {tabWidth(), std::max(plain.height(), titleHeight(tabWidth()) + wrappedPadding)};
}

QSize WrapTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

void WrapTabBar::resizeEvent(QResizeEvent *event)
{
    QTabBar::resizeEvent(event);
    updateGeometry();
}

QRect WrapTabBar::titleRect(int index) const
{
    return tabRect(index).adjusted(textMargin, 0, -textMargin, 0);
}

void WrapTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // The text is cleared so the style draws only the tab's shape; the wrapped title is drawn
        // below in the active or disabled window-text colour.
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        painter.setPen(palette().color(isTabEnabled(i) ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(titleRect(i), textFlags, tabText(i));
    }
}

WrapTabWidget::WrapTabWidget(QWidget *parent) : QTabWidget(parent)
{
    // QTabWidget takes the bar in place of its default one.
    setTabBar(new WrapTabBar(this));
}

WrapTabBar *WrapTabWidget::wrapTabBar() const
{
    // The cast is valid only while the bar is the one installed by the constructor.
    return static_cast<WrapTabBar *>(tabBar());
}
