#pragma once

// What page tests share: a small page host that attaches pages from a registry
// the way the main window does (load, show, then activate; detach unloads and
// deletes later), and a rig around it with a fresh data folder, the simulated
// provider, a scripted prompt and shell, and a fake clock.
//
// Header only: a test that uses PageRig links provider_sim.
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "provider-sim/providersimulator.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class RigNavigator : public PageNavigator
{
public:
    RigNavigator(QWidget &host, PageRegistry &registry, AppContext &ctx) : m_host(host), m_registry(registry), m_ctx(ctx) {}
    void AttachForm(const QString &name) override
    {
        DetachForm();
        attached << name;
        Page *page = m_registry.create(name, m_ctx);
        if (!page)
            return;
        m_page = page;
        page->load();
        page->setParent(&m_host);
        page->move(0, 0);
        page->show();
        page->activate();
    }
    void DetachForm() override
    {
        if (!m_page)
            return;
        Page *page = m_page;
        m_page = nullptr;
        page->unload();
        page->hide();
        page->deleteLater();
    }
    Page *attachedPage() const override { return m_page; }

    QStringList attached;

private:
    QWidget &m_host;
    PageRegistry &m_registry;
    AppContext &m_ctx;
    QPointer<Page> m_page;
};

// Pages attached into `host` with the login `user` / `password` at the simulator.
// A test's rig adds its area's pages to `registry`.
struct PageRig : StandInContext {
    TestDatabase db;
    ProviderSimulator sim;
    PageRegistry registry;
    QWidget host; // stands in for the main window
    RigNavigator nav{host, registry, ctx};
    // Where a taken send whose record fails keeps its package id, as the program's.
    HeldPackageIds held{HeldPackageIds::fileIn(db.folder(), SendTrace::TextoriaTable)};

    PageRig(const QString &user, const QString &password) : StandInContext(QDateTime(QDate(2026, 6, 15), QTime(14, 30, 30)))
    {
        sim.start(0);
        useProvider(sim.baseUrl(), 2000);
        logIn(user, password);
        ctx.navigator = &nav;
        ctx.heldIds = &held;
        host.resize(593, 462);
    }
    // Pages that stand in for the ones a test does not build.
    void addStandIns(const QStringList &names)
    {
        for (const QString &name : names)
            registry.add(name, [name](AppContext &) { return makePlaceholderPage(name, name, QSize(593, 462)); });
    }
    void showHost()
    {
        host.show();
        host.activateWindow(); // focus checks need an active window
        QCoreApplication::processEvents();
    }
    template <typename T> T *page() const { return qobject_cast<T *>(nav.attachedPage()); }
    QString shownPage() const { return nav.attachedPage() ? nav.attachedPage()->pageName() : QString(); }
};
