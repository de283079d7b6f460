/*
 * Ties each MMS page name to a factory that builds that page on the given AppContext, so the
 * registry can build any of them from its name.
 */
#include "mms/mmspages.h"

#include "mms/frmdosyamms.h"
#include "mms/frmgrupmms.h"
#include "mms/frmkaymms.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmsreportpage.h"
#include "ui/appcontext.h"
#include "ui/pageregistry.h"

#include <QString>

void registerMmsPages(PageRegistry &registry)
{
    registry.add(frmKayMMS::Name, [](AppContext &ctx) { return new frmKayMMS(ctx); });
    registry.add(frmGrupMMS::Name, [](AppContext &ctx) { return new frmGrupMMS(ctx); });
    registry.add(frmDosyaMMS::Name, [](AppContext &ctx) { return new frmDosyaMMS(ctx); });
    registry.add(frmMMSFinal::Name, [](AppContext &ctx) { return new frmMMSFinal(ctx); });
    // The report page goes in under a literal that must match the name its constructor passes to
    // Page.
    registry.add(QStringLiteral("frmMMSREport"), [](AppContext &ctx) { return new frmMMSREport(ctx); });
}
