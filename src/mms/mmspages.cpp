#include "mms/mmspages.h"

#include "mms/mmslinks.h"
#include "mms/mmsreportpage.h"
#include "ui/appcontext.h"
#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerMmsPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    // The recipient pages are not built yet; they carry the link bar meanwhile.
    const QList<QPair<QString, QString>> recipientPages{
        {QStringLiteral("frmKayMMS"), QStringLiteral("Kayıtlara MMS Gönder")},
        {QStringLiteral("frmGrupMMS"), QStringLiteral("Gruplara MMS Gönder")},
        {QStringLiteral("frmDosyaMMS"), QStringLiteral("Dosyadan MMS Gönder")},
    };
    for (const auto &[name, caption] : recipientPages) {
        registry.add(name, [hostSize, name, caption](AppContext &ctx) {
            return makePlaceholderPage(name, caption, hostSize, mmsPageLinks(), ctx.navigator);
        });
    }
    registry.add(QStringLiteral("frmMMSREport"), [](AppContext &ctx) { return new frmMMSREport(ctx); });
}
