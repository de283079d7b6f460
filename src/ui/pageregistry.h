#pragma once

#include "ui/linkbar.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class Page;
class PageNavigator;
struct AppContext;

// Every working page by its name, with the factory that builds it. A page is
// built each time it is reached and deleted when it is left; what it must hand
// on lives in PageStates.
class PageRegistry
{
public:
    using Factory = std::function<Page *(AppContext &)>;

    void add(const QString &name, Factory factory);
    bool contains(const QString &name) const { return m_factories.contains(name); }
    // A new page, or null for an unknown name.
    Page *create(const QString &name, AppContext &ctx) const;
    QStringList names() const { return m_factories.keys(); }

private:
    QHash<QString, Factory> m_factories;
};

// A page not built yet: its caption and designed size, nothing that pretends to
// work; with `links`, the link bar of its sister pages across its top.
Page *makePlaceholderPage(const QString &name, const QString &caption, QSize designedSize,
                          const QList<PageLink> &links = {}, PageNavigator *navigator = nullptr);
