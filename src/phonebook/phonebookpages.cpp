#include "phonebook/phonebookpages.h"

#include "ui/pageregistry.h"

#include <QSize>
#include <QString>

void registerPhonebookPages(PageRegistry &registry)
{
    const QSize hostSize(593, 462);
    registry.add(QStringLiteral("frmTelDef"), [hostSize](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmTelDef"), QStringLiteral("Telefon Defteri"), hostSize);
    });
}
