#pragma once

#include <QList>
#include <QString>
#include <QFrame>

class PageNavigator;
class zib_link_button;

// One link of a link bar: the link label's object name and caption, its place
// in twips, the page it leads to and its access key (a letter of the caption,
// none of the navigation bar's).
struct PageLink
{
    QString objectName;
    QString caption;
    int leftTwips = 0;
    int widthTwips = 0;
    QString target;
    QString accessKey;
};

// The band across the top of a family of sister pages (the SMS sending pages,
// the MMS pages) with one link per page. The link to the page that carries the
// bar looks like the others and does nothing; every other link closes the page
// and shows its target, handing nothing over.
//
// In a form it is a promoted widget (class LinkBar, header ui/linkbar.h) that
// the page fills with setLinks() when it is built.
class LinkBar : public QFrame
{
    Q_OBJECT
public:
    explicit LinkBar(QWidget *parent = nullptr);

    // Builds the links; `currentPage` names the page that carries the bar.
    void setLinks(const QList<PageLink> &links, const QString &currentPage, PageNavigator *navigator);

    zib_link_button *link(const QString &objectName) const;

private:
    void follow(const QString &target);

    QList<zib_link_button *> m_links;
    QString m_currentPage;
    PageNavigator *m_navigator = nullptr;
};
