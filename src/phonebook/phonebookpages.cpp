#include "phonebook/phonebookpages.h"

#include "phonebook/frmteldef.h"
#include "phonebook/frmyenigrup.h"
#include "ui/pageregistry.h"

void registerPhonebookPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmTelDef"), [](AppContext &ctx) { return new frmTelDef(ctx); });
}

void showGroupNameDialog(AppContext &ctx, QWidget *parent, const QString &state, const QString &name, qint64 id)
{
    frmYeniGrup dialog(ctx, parent);
    dialog.SetGrupUpdInsState(state, name, id);
    dialog.exec();
}
