/*
 * Adds the settings page to the page registry under "frmAyarlar", built from the shared context.
 */
#include "settings/settingspages.h"

#include "settings/frmayarlar.h"
#include "ui/pageregistry.h"

void registerSettingsPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmAyarlar"), [](AppContext &ctx) { return new frmAyarlar(ctx); });
}
