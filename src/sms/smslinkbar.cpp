/*
 * Builds the SMS link bar from the static five-entry table, turning each entry's C strings into a
 * PageLink and handing the list, the page carrying the bar and the navigator to setLinks.
 */
#include "sms/smslinkbar.h"

#include "ui/appcontext.h"

const SmsLinkBar::Link SmsLinkBar::Links[5] = {
    {"zib_link_button2", "Hızlı SMS", 240, 615, "frmSMSSend", "H"},
    {"zib_link_button4", "Kayıtlara SMS", 1080, 975, "frmKaySMS", "K"},
    {"zib_link_button5", "Gruplara SMS", 2280, 960, "frmGrupSMS", "G"},
    {"zib_link_button6", "Dosyadan SMS", 3480, 1065, "frmDosyaSMS", "D"},
    {"zib_link_button1", "Dış Kaynaktan SMS", 4800, 1365, "frmExtSMS", "Y"},
};

SmsLinkBar::SmsLinkBar(AppContext &ctx, const QString &ownPage, QWidget *parent) : LinkBar(parent)
{
    // The height is 420 twips at 15 twips per pixel, i.e. 28 pixels; with no parent, the width
    // falls back to 593 pixels.
    setGeometry(0, 0, parent ? parent->width() : 593, 420 / 15);
    QList<PageLink> links;
    for (const Link &l : Links)
        links.append({QLatin1String(l.control), QString::fromUtf8(l.caption), l.left, l.width, QLatin1String(l.page),
                      QLatin1String(l.accessKey)});
    setLinks(links, ownPage, ctx.navigator);
}
