#include "import/importpages.h"

#include "import/frmverial.h"
#include "ui/pageregistry.h"

#include <QtGlobal>

void registerImportPages(PageRegistry &registry)
{
    Q_UNUSED(registry); // the wizard is a dialog reached from the phone book, not a page
}

void showImportWizard(AppContext &ctx, QWidget *parent)
{
    frmVeriAl wizard(ctx, parent);
    wizard.exec();
}
