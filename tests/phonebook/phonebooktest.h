#pragma once

#include "phonebook/frmteldef.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/searchwindow.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTabWidget>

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
        m_app.reset();
        m_nav.attached.clear();
        m_app.ctx.navigator = &m_nav;
        m_app.ctx.dataFolder = m_db->folder();
        m_search = std::make_unique<SearchWindowHost>(m_app.ctx);
        m_app.ctx.search = m_search.get();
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
        m_page = std::make_unique<frmTelDef>(m_app.ctx);
        m_page->load();
        return m_page.get();
    }
    // The user turns to the Gruplar tab, where the current group's members are read.
    static frmTelDef *showGroupsTab(frmTelDef *page)
    {
        auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        tabs->setCurrentWidget(tabs->findChild<QWidget *>(QStringLiteral("tabGruplar")));
        return page;
    }

    std::unique_ptr<TestDatabase> m_db;
    StandInContext m_app{FakeClock().now()}; // state, prompt, shell, clock, pages and ctx over them
    RecordingNavigator m_nav;
    std::unique_ptr<SearchWindowHost> m_search;
    std::unique_ptr<frmTelDef> m_page;
};
