/*
 * Registers the six SMS pages with the page registry, each under its class's Name. Each
 * registration stores a factory that builds a fresh page from the AppContext whenever the registry
 * asks for that name; no page is created at registration time.
 */
#include "sms/smspages.h"

#include "sms/frmdosyasms.h"
#include "sms/frmextsms.h"
#include "sms/frmgrupsms.h"
#include "sms/frmkaysms.h"
#include "sms/frmsmsfinal.h"
#include "sms/frmsmssend.h"
#include "ui/pageregistry.h"

void registerSmsPages(PageRegistry &registry)
{
    registry.add(frmSMSSend::Name, [](AppContext &ctx) { return new frmSMSSend(ctx); });
    registry.add(frmDosyaSMS::Name, [](AppContext &ctx) { return new frmDosyaSMS(ctx); });
    registry.add(frmSMSfinal::Name, [](AppContext &ctx) { return new frmSMSfinal(ctx); });
    registry.add(frmKaySMS::Name, [](AppContext &ctx) { return new frmKaySMS(ctx); });
    registry.add(frmGrupSMS::Name, [](AppContext &ctx) { return new frmGrupSMS(ctx); });
    registry.add(frmExtSMS::Name, [](AppContext &ctx) { return new frmExtSMS(ctx); });
}
