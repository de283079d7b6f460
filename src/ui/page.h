#pragma once

#include <QSize>
#include <QWidget>

// A working page of the main window: an ordinary window that the page host takes
// in and lets go. The host calls load() once before it shows the page, activate()
// once it has shown and placed it, and unload() when it closes the page for good;
// a page never outlives one attachment, so values that must survive live in
// PageStates.
class Page : public QWidget
{
    Q_OBJECT
public:
    // `name` is the page's registered name (frmTelDef, frmBrowser ...), kept as objectName.
    explicit Page(const QString &name, QSize designedSize, QWidget *parent = nullptr);

    QString pageName() const { return objectName(); }
    QSize designedSize() const { return m_designedSize; }

    // The page's load and unload handlers.
    virtual void load() {}
    virtual void unload() {}
    // The page became the shown page: the host calls it after it has shown and
    // placed the page. A page may switch pages from here.
    virtual void activate() {}

private:
    QSize m_designedSize;
};
