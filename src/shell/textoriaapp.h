#pragma once

#include "core/appstate.h"
#include "core/text/bufferpool.h"
#include "ui/appcontext.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"
#include "shell/lostfilenotice.h"

#include "core/db/heldpackageids.h"

#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

class Startup;
#include "shell/mainwindow.h"

// Everything Textoria holds for its whole run: the seams, the page registry and
// states, and the current main window (a new one after an in-process restart).
class TextoriaApp : public QObject
{
    Q_OBJECT
public:
    explicit TextoriaApp(AppContext ctx, QObject *parent = nullptr);
    ~TextoriaApp() override;

    // Registers every page under its name.
    static void registerPages(PageRegistry &registry);

    // Shows a new main window and runs its load. false when the program ends with it.
    bool showMainWindow();
    // What the settings page starts after a change of client code (AppContext::restart):
    // shows the restart window, then closes the shown page and the main window.
    void beginRestart();
    // The restart window's work: reload the configuration record and show a new
    // main window with the web client as its start page.
    void restart();

    // Quits the application once the program is finished (its main window
    // closed). A window still at work then refuses to close (the import wizard
    // while its rows go in, which the end stops): the quit is tried again
    // until every window has gone.
    void quitWhenFinished();
    static constexpr int QuitRetryMs = 100;

    frmMain *mainWindow() const { return m_main; }
    // Writes the package ids held since a send's record failed, where the data
    // file takes them now (a retry every RetrySecs does it while the program runs).
    void writeHeld();
    // Keeps them in their file only, writing nothing into data.mdb and showing
    // no box (an end that cannot run an event loop); the next start writes them.
    void keepHeld();
    AppContext &context() { return m_ctx; }
    PageRegistry &registry() { return m_registry; }

signals:
    void finished();

private:
    AppContext m_ctx;
    std::unique_ptr<LostFileNotice> m_lostFile; // between the pages and the prompt
    AppState m_state;
    BufferPool m_buffers; // the request buffer pool of this run
    PageStates m_pages;
    PageRegistry m_registry;
    std::unique_ptr<SearchWindowHost> m_search;
    QPointer<frmMain> m_main;
    // Package ids held since a send's record failed: written as soon as the file
    // takes them (a retry every RetrySecs while any is held), and at the end.
    std::unique_ptr<HeldPackageIds> m_held;
    QTimer *m_heldRetry = nullptr;
};

// "Tekrar Başlat": shown by the settings page after a change of client code; when
// it becomes active it rebuilds the main window through TextoriaApp::restart.
class frmTekrarBaslat : public QWidget
{
    Q_OBJECT
public:
    explicit frmTekrarBaslat(TextoriaApp &app, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    TextoriaApp &m_app;
    bool m_done = false;
};
