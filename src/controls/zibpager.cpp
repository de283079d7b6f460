/*
 * Builds the pager from a three-position horizontal scroll bar with a disabled, read-only line
 * edit laid over its track. Arrow clicks reach onValueChanged, which turns the new value into a
 * PageChange direction and puts the bar back at rest. The two page properties change only the
 * shown text.
 */
#include "controls/zibpager.h"

#include "controls/pointer.h"

#include <QLineEdit>
#include <QScrollBar>

zibPager::zibPager(QWidget *parent)
    : QWidget(parent), m_bar(new QScrollBar(Qt::Horizontal, this)), m_text(new QLineEdit(this))
{
    setFixedSize(TwipsToPixels(1335), TwipsToPixels(300));

    m_bar->setObjectName(QStringLiteral("FlatScrollBar1"));
    m_bar->setGeometry(0, 0, TwipsToPixels(1330), TwipsToPixels(300));
    // Values 0 to 2 with steps of one, so each arrow click moves the bar exactly one position away
    // from the rest value 1.
    m_bar->setRange(0, 2);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(1);
    m_bar->setValue(1);
    connect(m_bar, &QScrollBar::valueChanged, this, &zibPager::onValueChanged);

    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setGeometry(TwipsToPixels(240), TwipsToPixels(10), TwipsToPixels(850), TwipsToPixels(280));
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    m_text->setFont(font);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setReadOnly(true);
    m_text->setEnabled(false);
    m_text->setFocusPolicy(Qt::NoFocus); // a display of the page, never a stop of its own
    m_text->setTextMargins(0, 0, 0, 0);
    QPalette pal = m_text->palette();
    // The field is disabled, so its disabled base colour is what shows behind the text.
    pal.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    m_text->setPalette(pal);
    refreshText();
}

void zibPager::setCurrentPage(int page)
{
    m_currentPage = page;
    refreshText();
}

void zibPager::setTotalPageSize(int pages)
{
    m_totalPageSize = pages;
    refreshText();
}

void zibPager::refreshText()
{
    m_text->setText(QString::number(m_currentPage) + u'/' + QString::number(m_totalPageSize));
}

void zibPager::onValueChanged(int value)
{
    // The left arrow (value 0) raises PreviousPage, which is 2; the right arrow (value 2) raises
    // NextPage, which is 1.
    if (value == 0)
        emit PageChange(PreviousPage);
    else if (value == 2)
        emit PageChange(NextPage);
    // Back to rest; that change comes here again and raises nothing.
    m_bar->setValue(1);
}
