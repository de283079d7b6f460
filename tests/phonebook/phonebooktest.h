#pragma once

#include "core/appstate.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/platform/shell.h"
#include "phonebook/frmteldef.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <memory>

// What every phone-book test program sets up: a fresh data.mdb, scripted
// prompts, a recording shell and navigator, the search window, and the page.
class PhonebookTest : public QObject
{
protected:
    class RecordingNavigator : public PageNavigator
    {
    public:
        void AttachForm(const QString &name) override { attached << name; }
        void DetachForm() override {}
        QStringList attached;
    };

    // For init(): false when the database could not be made.
    bool setUpContext()
    {
        m_db = std::make_unique<TestDatabase>();
        m_prompt.clear();
        m_shell.calls.clear();
        m_nav.attached.clear();
        m_state = {};
        m_states = {};
        m_ctx = {};
        m_ctx.prompt = &m_prompt;
        m_ctx.shell = &m_shell;
        m_ctx.clock = &m_clock;
        m_ctx.state = &m_state;
        m_ctx.pages = &m_states;
        m_ctx.navigator = &m_nav;
        m_ctx.dataFolder = m_db->folder();
        m_search = std::make_unique<SearchWindowHost>(m_ctx);
        m_ctx.search = m_search.get();
        return m_db->isValid();
    }
    // For cleanup(): windows first, then the database they read.
    void tearDownContext()
    {
        m_page.reset();
        m_search.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }
    frmTelDef *makePage()
    {
        m_page = std::make_unique<frmTelDef>(m_ctx);
        m_page->load();
        return m_page.get();
    }

    std::unique_ptr<TestDatabase> m_db;
    ScriptedPrompt m_prompt;
    RecordingShell m_shell;
    FakeClock m_clock;
    AppState m_state;
    PageStates m_states;
    RecordingNavigator m_nav;
    AppContext m_ctx;
    std::unique_ptr<SearchWindowHost> m_search;
    std::unique_ptr<frmTelDef> m_page;
};
