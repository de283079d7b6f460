#include "mms/mmspages.h"

#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerMmsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmKayMMS"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmKayMMS"), QStringLiteral("Kayıtlara MMS Gönder"), hostSize);
    });
}
