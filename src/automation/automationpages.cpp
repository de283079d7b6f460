#include "automation/automationpages.h"

#include "automation/frmotomsg.h"
#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerAutomationPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmInteractiveSMS"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmInteractiveSMS"), QStringLiteral("İnteraktif SMS"), hostSize);
    });
    registry.add(QStringLiteral("frmOtoMsg"), [](AppContext &ctx) { return new frmOtoMsg(ctx); });
}
