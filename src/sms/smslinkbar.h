#pragma once

#include "ui/linkbar.h"

#include <QString>

struct AppContext;

// The link bar across the top of the five SMS sending pages (CoolBar1): one link
// per sending page. The link of the page that carries the bar does nothing; the
// others close the page and show their own, handing nothing over. The MMS pages
// carry the same bar with their own links.
class SmsLinkBar : public LinkBar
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
        const char *accessKey; // Alt+key opens it
    };
    static const Link Links[5];

    SmsLinkBar(AppContext &ctx, const QString &ownPage, QWidget *parent);
};
