#include "import/importpages.h"

#include "ui/pageregistry.h"

#include <QDialog>
#include <QtGlobal>

void registerImportPages(PageRegistry &registry)
{
    Q_UNUSED(registry); // the wizard is a dialog reached from the phone book, not a page
}

void showImportWizard(AppContext &ctx, QWidget *parent)
{
    Q_UNUSED(ctx);
    // The wizard's steps are not built yet: an empty window, so the phone book's
    // command already waits for it and reloads afterwards.
    QDialog wizard(parent);
    wizard.setObjectName(QStringLiteral("frmVeriAl"));
    wizard.setWindowTitle(QStringLiteral("Dış Veri Al"));
    wizard.exec();
}
