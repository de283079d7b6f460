#include "reports/reportspages.h"

#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerReportsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmSMSReport"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmSMSReport"), QStringLiteral("SMS Raporları"), hostSize);
    });
}
