/*
 * Registers the frmTelDef page under its name with a factory, and opens the group dialog modally
 * in its insert state.
 */
#include "phonebook/phonebookpages.h"

#include "phonebook/frmteldef.h"
#include "phonebook/frmyenigrup.h"
#include "ui/pageregistry.h"

void registerPhonebookPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmTelDef"), [](AppContext &ctx) { return new frmTelDef(ctx); });
}

void showNewGroupDialog(AppContext &ctx, QWidget *parent)
{
    frmYeniGrup dialog(ctx, parent);
    dialog.SetGrupUpdInsState(QStringLiteral("ins"), QString(), -1);
    dialog.exec();
}
