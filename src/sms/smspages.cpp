#include "sms/smspages.h"

#include "sms/frmsmsfinal.h"
#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerSmsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmSMSSend"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmSMSSend"), QStringLiteral("SMS Gönder"), hostSize);
    });
    registry.add(frmSMSfinal::Name, [](AppContext &ctx) { return new frmSMSfinal(ctx); });
}
