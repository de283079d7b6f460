#pragma once

#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QTest>

// The program's main window shown and active, every real page in it but the web
// engine's start page (which needs a display of its own): a stand-in takes its
// place. Null when the window did not come up.
inline frmMain *showMainWithPages(TextoriaApp &app)
{
    app.registry().add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
    if (!app.showMainWindow() || !QTest::qWaitForWindowActive(app.mainWindow()))
        return nullptr;
    return app.mainWindow();
}
