#include "sms/smslinkbar.h"

#include "controls/zib_link_button.h"
#include "ui/appcontext.h"

const SmsLinkBar::Link SmsLinkBar::Links[5] = {
    {"zib_link_button2", "Hızlı SMS", 240, 615, "frmSMSSend"},
    {"zib_link_button4", "Kayıtlara SMS", 1080, 975, "frmKaySMS"},
    {"zib_link_button5", "Gruplara SMS", 2280, 960, "frmGrupSMS"},
    {"zib_link_button6", "Dosyadan SMS", 3480, 1065, "frmDosyaSMS"},
    {"zib_link_button1", "Dış Kaynaktan SMS", 4800, 1365, "frmExtSMS"},
};

SmsLinkBar::SmsLinkBar(AppContext &ctx, const QString &ownPage, QWidget *parent)
    : QFrame(parent), m_ctx(ctx), m_ownPage(ownPage)
{
    setObjectName(QStringLiteral("CoolBar1"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(0, 0, parent ? parent->width() : 593, 420 / 15);
    for (const Link &l : Links) {
        auto *b = new zib_link_button(this);
        b->setObjectName(QLatin1String(l.control));
        b->setBtnText(QString::fromUtf8(l.caption));
        b->setGeometry(l.left / 15, 120 / 15, l.width / 15, 195 / 15);
        const QString page = QLatin1String(l.page);
        connect(b, &zib_link_button::LinkClick, this, [this, page] { follow(page); });
    }
}

zib_link_button *SmsLinkBar::link(const QString &control) const
{
    return findChild<zib_link_button *>(control);
}

void SmsLinkBar::follow(const QString &page)
{
    if (page == m_ownPage || !m_ctx.navigator)
        return;
    // The page that carries this bar is gone after DetachForm: nothing of it is touched afterwards.
    PageNavigator *nav = m_ctx.navigator;
    nav->DetachForm();
    nav->AttachForm(page);
}
