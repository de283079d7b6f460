#include "mms/mmspages.h"

#include "mms/frmdosyamms.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmslinks.h"
#include "mms/mmsreportpage.h"
#include "ui/appcontext.h"
#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerMmsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    // The recipient pages not built yet carry the link bar meanwhile.
    const QList<QPair<QString, QString>> recipientPages{
        {QStringLiteral("frmKayMMS"), QStringLiteral("Kayıtlara MMS Gönder")},
        {QStringLiteral("frmGrupMMS"), QStringLiteral("Gruplara MMS Gönder")},
    };
    for (const auto &[name, caption] : recipientPages) {
        registry.add(name, [hostSize, name, caption](AppContext &ctx) {
            return makePlaceholderPage(name, caption, hostSize, mmsPageLinks(), ctx.navigator);
        });
    }
    registry.add(frmDosyaMMS::Name, [](AppContext &ctx) { return new frmDosyaMMS(ctx); });
    registry.add(frmMMSFinal::Name, [](AppContext &ctx) { return new frmMMSFinal(ctx); });
    registry.add(QStringLiteral("frmMMSREport"), [](AppContext &ctx) { return new frmMMSREport(ctx); });
}
