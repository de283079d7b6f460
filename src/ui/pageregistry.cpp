/*
 * Keeps page factories by name and builds placeholder pages for names that have no real page yet.
 */
#include "ui/pageregistry.h"

#include "ui/linkbar.h"
#include "ui/page.h"

#include <QLabel>
#include <QVBoxLayout>

void PageRegistry::add(const QString &name, Factory factory)
{
    // insert replaces an earlier factory of the same name, so the last registration wins.
    m_factories.insert(name, std::move(factory));
}

Page *PageRegistry::create(const QString &name, AppContext &ctx) const
{
    const auto it = m_factories.constFind(name);
    if (it == m_factories.constEnd())
        return nullptr;
    // The factory runs on every call, so each create yields a fresh page.
    return it.value()(ctx);
}

Page *makePlaceholderPage(const QString &name, const QString &caption, QSize designedSize,
                          const QList<PageLink> &links, PageNavigator *navigator)
{
    auto *page = new Page(name, designedSize);
    page->setWindowTitle(caption);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(236, 239, 244));
    page->setPalette(pal);
    auto *title = new QLabel(caption, page);
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    auto *note = new QLabel(QStringLiteral("Bu sayfa henüz kullanılamıyor."), page);
    auto *layout = new QVBoxLayout(page);
    if (!links.isEmpty()) {
        auto *bar = new LinkBar(page);
        bar->setLinks(links, name, navigator);
        // Margins drop to zero only when the link bar is present, so it spans the page's top edge;
        // without links the layout keeps its default margins.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
    }
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
    return page;
}
