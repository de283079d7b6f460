#pragma once

#include <QFrame>
#include <QString>

struct AppContext;
class zib_link_button;

// The link bar across the top of the five SMS sending pages (CoolBar1): one link
// per sending page. The link of the page that carries the bar does nothing; the
// others close the page and show their own, handing nothing over.
class SmsLinkBar : public QFrame
{
    Q_OBJECT
public:
    struct Link
    {
        const char *control;
        const char *caption;
        int left;  // twips
        int width; // twips
        const char *page;
    };
    static const Link Links[5];

    SmsLinkBar(AppContext &ctx, const QString &ownPage, QWidget *parent);

    zib_link_button *link(const QString &control) const;

private:
    void follow(const QString &page);

    AppContext &m_ctx;
    QString m_ownPage;
};
