#pragma once

#include "core/platform/terminationwatch.h"
#include "shell/mainwindow.h"
#include "shell/signalclose.h"
#include "shell/textoriaapp.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include "core/db/database.h"
#include "standins/standincontext.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QTest>

// The web engine's start page, which needs a display of its own, replaced by a stand-in.
inline void placeholderStartPage(TextoriaApp &app)
{
    app.registry().add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
}

// What textoria's main holds before its window, in a child run on `folder`:
// the data folder's lock, the data file, a login, no provider to ask (so no
// version question) and the stand-in seams.
struct ChildProgram {
    QLockFile lock;
    StandInContext stand;
    explicit ChildProgram(const QString &folder) : lock(QDir(folder).filePath(QStringLiteral("textoria.lock")))
    {
        QApplication::setQuitOnLastWindowClosed(false);
        Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")));
        stand.logIn();
        stand.useProvider(QUrl(QStringLiteral("http://127.0.0.1:1")), 500);
        stand.ctx.dataFolder = folder;
        stand.state.ClientVersion = QStringLiteral("3.6");
    }
};

// A child process's main as textoria's builds it: the program ends when its
// window goes; the main window shown with its load run. Null when it did not
// come up (it closed itself during its load).
inline frmMain *showChildMain(TextoriaApp &app)
{
    placeholderStartPage(app);
    app.quitWhenFinished();
    return app.showMainWindow() ? app.mainWindow() : nullptr;
}

// The program's main window shown and active, every real page in it but the web
// engine's start page (which needs a display of its own): a stand-in takes its
// place. Null when the window did not come up.
inline frmMain *showMainWithPages(TextoriaApp &app)
{
    placeholderStartPage(app);
    if (!app.showMainWindow() || !QTest::qWaitForWindowActive(app.mainWindow()))
        return nullptr;
    return app.mainWindow();
}

// A child's program on `ctx` as textoria's main runs it: closed as its window
// is by the signals `termination` hears, its main window shown (null when it
// did not come up).
struct ChildMain {
    TextoriaApp textoria;
    SignalClose signalClose;
    frmMain *main = nullptr;
    ChildMain(AppContext &ctx, TerminationWatch &termination) : textoria(ctx), signalClose(textoria)
    {
        QObject::connect(&termination, &TerminationWatch::requested, &signalClose, &SignalClose::close);
        main = showChildMain(textoria);
    }
};
