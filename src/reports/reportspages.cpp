/*
 * Adds one entry to the registry, keyed "frmSMSReport", whose factory builds a new frmSMSReport
 * from the AppContext it is given.
 */
#include "reports/reportspages.h"

#include "reports/frmsmsreport.h"
#include "ui/pageregistry.h"

void registerReportsPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmSMSReport"), [](AppContext &ctx) { return new frmSMSReport(ctx); });
}
