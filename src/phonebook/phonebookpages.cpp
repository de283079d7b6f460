#include "phonebook/phonebookpages.h"

#include "phonebook/frmteldef.h"
#include "ui/pageregistry.h"

void registerPhonebookPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmTelDef"), [](AppContext &ctx) { return new frmTelDef(ctx); });
}
