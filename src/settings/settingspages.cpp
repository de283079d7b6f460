#include "settings/settingspages.h"

#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerSettingsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmAyarlar"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmAyarlar"), QStringLiteral("Program Ayarları"), hostSize);
    });
}
