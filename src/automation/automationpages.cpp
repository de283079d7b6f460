/*
 * Registers two page factories under their form names; each lambda builds a new page from the
 * given AppContext when the registry calls it.
 */
#include "automation/automationpages.h"

#include "automation/frminteractivesms.h"
#include "automation/frmotomsg.h"
#include "ui/pageregistry.h"

#include <QString>

void registerAutomationPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmInteractiveSMS"), [](AppContext &ctx) { return new frmInteractiveSMS(ctx); });
    registry.add(QStringLiteral("frmOtoMsg"), [](AppContext &ctx) { return new frmOtoMsg(ctx); });
}
