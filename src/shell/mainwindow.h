#pragma once

#include "ui/appcontext.h"

#include <QLabel>
#include <QRegion>
#include <QWidget>

class PageRegistry;
class SubForm;
class ust_main_menu;
class zib_left_btn_palet;

// The main window: borderless and cut into its shape, with the title label, the
// logo, the navigation bar, the caption strip and the page host. It is the
// program's page navigator: every page switch goes through its SubForm1.
class frmMain : public QWidget, public PageNavigator
{
    Q_OBJECT
public:
    frmMain(AppContext &ctx, const PageRegistry &registry, QWidget *parent = nullptr);

    // The window's outline for an inner size of `w` x `h` pixels.
    static QRegion shapeFor(int w, int h);

    // The load steps: start page, title, shape, database and version check.
    // Returns false when the window closed itself during its load (updater started).
    bool load();

    void AttachForm(const QString &pageName) override;
    void DetachForm() override;
    Page *attachedPage() const override;

    SubForm *SubForm1() const { return m_host; }
    zib_left_btn_palet *navigationBar() const { return m_nav; }
    ust_main_menu *titleStrip() const { return m_strip; }
    QLabel *Label1() const { return m_title; }

    // Where the updater sits; the version check starts it for a newer version.
    static QString updaterProgram();

signals:
    // The window went away with RestartPending false: the program ends.
    void programEnds();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    AppContext m_ownCtx; // the program's context with this window as the navigator
    const PageRegistry &m_registry;
    SubForm *m_host = nullptr;
    zib_left_btn_palet *m_nav = nullptr;
    ust_main_menu *m_strip = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
};
