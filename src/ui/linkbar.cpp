#include "ui/linkbar.h"

#include "controls/zib_link_button.h"
#include "ui/appcontext.h"

namespace {
constexpr int TwipsPerPixel = 15;
constexpr int BarHeight = 420 / TwipsPerPixel; // one band
constexpr int LinkTop = 120 / TwipsPerPixel;
} // namespace

LinkBar::LinkBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CoolBar1"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(BarHeight);
}

void LinkBar::setLinks(const QList<PageLink> &links, const QString &currentPage, PageNavigator *navigator)
{
    qDeleteAll(m_links);
    m_links.clear();
    m_currentPage = currentPage;
    m_navigator = navigator;
    for (const PageLink &l : links) {
        auto *link = new zib_link_button(this);
        link->setObjectName(l.objectName);
        link->setBtnText(l.caption);
        link->setAccessKey(l.accessKey);
        // The label keeps the size of its text; the designed width only places it.
        link->move(l.leftTwips / TwipsPerPixel, LinkTop);
        const QString target = l.target;
        connect(link, &zib_link_button::LinkClick, this, [this, target] { follow(target); });
        link->show();
        m_links.append(link);
    }
}

zib_link_button *LinkBar::link(const QString &objectName) const
{
    for (zib_link_button *l : m_links) {
        if (l->objectName() == objectName)
            return l;
    }
    return nullptr;
}

void LinkBar::follow(const QString &target)
{
    if (target == m_currentPage || !m_navigator)
        return;
    // Detaching deletes this page (and the bar) later; nothing here is touched after it.
    PageNavigator *navigator = m_navigator;
    navigator->DetachForm();
    navigator->AttachForm(target);
}
