#include "sms/smspages.h"

#include "sms/frmdosyasms.h"
#include "sms/frmsmsfinal.h"
#include "sms/frmsmssend.h"
#include "sms/smslinkbar.h"
#include "ui/pageregistry.h"

#include <QLabel>
#include <QSize>
#include <QString>

namespace {
// A sending page not built yet: its title under the link bar, so the links between
// the sending pages all lead somewhere.
Page *makeLinkedPlaceholder(AppContext &ctx, const QString &name, const QString &caption)
{
    Page *page = makePlaceholderPage(name, caption, QSize(593, 462));
    page->setContentsMargins(0, 32, 0, 0);
    new SmsLinkBar(ctx, name, page);
    return page;
}
} // namespace

void registerSmsPages(PageRegistry &registry)
{
    registry.add(frmSMSSend::Name, [](AppContext &ctx) { return new frmSMSSend(ctx); });
    registry.add(frmDosyaSMS::Name, [](AppContext &ctx) { return new frmDosyaSMS(ctx); });
    registry.add(frmSMSfinal::Name, [](AppContext &ctx) { return new frmSMSfinal(ctx); });
    registry.add(QStringLiteral("frmKaySMS"), [](AppContext &ctx) {
        return makeLinkedPlaceholder(ctx, QStringLiteral("frmKaySMS"), QStringLiteral("Kayıtlara SMS Gönder"));
    });
    registry.add(QStringLiteral("frmGrupSMS"), [](AppContext &ctx) {
        return makeLinkedPlaceholder(ctx, QStringLiteral("frmGrupSMS"), QStringLiteral("Gruplara SMS Gönder"));
    });
    registry.add(QStringLiteral("frmExtSMS"), [](AppContext &ctx) {
        return makeLinkedPlaceholder(ctx, QStringLiteral("frmExtSMS"), QStringLiteral("Dış Kaynaktan SMS Gönder"));
    });
}
