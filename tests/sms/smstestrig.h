#pragma once

// What the sending pages' tests share: a fresh data folder, the simulated
// provider, a scripted prompt, a fake clock and a small page host that attaches
// pages from the program's registry the way the main window does.
#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "provider-sim/providersimulator.h"
#include "sms/smspages.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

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

struct SmsRig {
    TestDatabase db;
    ProviderSimulator sim;
    ProviderSettings settings;
    BufferPool buffers;
    AppState state;
    PageStates pages;
    ScriptedPrompt prompt;
    FakeClock clock{QDateTime(QDate(2026, 6, 15), QTime(14, 30, 30))};
    PageRegistry registry;
    QWidget host; // stands in for the main window
    AppContext ctx;
    RigNavigator nav{host, registry, ctx};

    explicit SmsRig(const QString &user = QStringLiteral("demo"), const QString &password = QStringLiteral("demo123"))
    {
        sim.start(0);
        settings = ProviderSettings::forBaseUrl(sim.baseUrl());
        settings.timeoutMs = 2000;
        state.VantrelUserName = user;
        state.VantrelCompany = QStringLiteral("DEMO01");
        state.VantrelPassword = password;
        ctx.state = &state;
        ctx.prompt = &prompt;
        ctx.pages = &pages;
        ctx.provider = &settings;
        ctx.buffers = &buffers;
        ctx.clock = &clock;
        ctx.navigator = &nav;
        registerSmsPages(registry);
        for (const char *other : {"frmBrowser", "frmSMSReport"}) {
            const QString name = QLatin1String(other);
            registry.add(name, [name](AppContext &) { return makePlaceholderPage(name, name, QSize(593, 462)); });
        }
        host.resize(593, 462);
        host.show();
        host.activateWindow(); // focus checks need an active window
        QCoreApplication::processEvents();
    }
    template <typename T> T *page() const { return qobject_cast<T *>(nav.attachedPage()); }
    QString shownPage() const { return nav.attachedPage() ? nav.attachedPage()->pageName() : QString(); }
    // Gateway requests of one action in the simulator's log.
    int requests(int action) const
    {
        int n = 0;
        for (const auto &e : sim.log())
            n += e.service == QLatin1String("gateway") && e.parsed.value(QStringLiteral("action")).toInt() == action;
        return n;
    }
};
