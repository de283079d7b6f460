/*
 * Passes page attachment through to a SubForm host, creating each named page from the registry
 * over the shared context, and records every call in log ("attach:<name>" or "detach") so a test
 * can check the order of navigation.
 */
#pragma once

#include "shell/subform.h"
#include "ui/appcontext.h"
#include "ui/pageregistry.h"

#include <QStringList>

// The main window's navigator, reduced to a host and a registry.
class HostNavigator : public PageNavigator
{
public:
    HostNavigator(SubForm &host, PageRegistry &registry, AppContext &ctx) : m_host(host), m_registry(registry), m_ctx(ctx) {}
    void AttachForm(const QString &name) override
    {
        log << QStringLiteral("attach:") + name;
        m_host.AttachForm(m_registry.create(name, m_ctx));
    }
    Page *attachedPage() const override { return m_host.attachedPage(); }
    void DetachForm() override
    {
        log << QStringLiteral("detach");
        m_host.DetachForm();
    }
    QStringList log;

private:
    SubForm &m_host;
    PageRegistry &m_registry;
    AppContext &m_ctx;
};

