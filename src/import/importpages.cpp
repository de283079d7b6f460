#include "import/importpages.h"

#include "ui/pageregistry.h"

#include <QtGlobal>

void registerImportPages(PageRegistry &registry)
{
    Q_UNUSED(registry); // the wizard is a dialog reached from the phone book, not a page
}
