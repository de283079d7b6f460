#pragma once

#include "core/db/contactfilter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct AppContext;
class QTableView;
namespace Ui {
class frmSorgu;
}

// A contact list that the advanced search narrows in place: the page's own
// list (its "recordset"), implemented by the page's model.
class SearchableList
{
public:
    virtual ~SearchableList() = default;
    // Drops any filter and reads the list again from the database.
    virtual void clearFilterAndRequery() = 0;
    // Keeps only the rows meeting every condition (none: every row). False,
    // with a reason, when the list refuses them.
    virtual bool applyConditions(const QList<ContactCondition> &conditions, QString *error) = 0;
    // The list read again from the database with only the rows meeting the
    // conditions: what clearFilterAndRequery and applyConditions do in turn,
    // without reading the unfiltered list in between.
    virtual bool requeryWithConditions(const QList<ContactCondition> &conditions, QString *error)
    {
        clearFilterAndRequery();
        return applyConditions(conditions, error);
    }
};

// What a calling page hands the search window before showing it.
//
//   SearchBinding b;
//   b.frmGelen = this;                 // the page; the search does nothing once it is gone
//   b.frmName = "frmKaySMS";           // picks the grid layout (below)
//   b.rsGelen = m_contacts;            // the page's SearchableList
//   b.grdGelen = ui.DataGrid1;         // the grid showing it
//   ctx.search->show(b, /*fresh=*/false);
//
// Layouts by frmName: "frmTelDef" the phone book's (grid1ayar), "frmTelDefGrup"
// the group members' widths, anything else the sending pages' (Grid2Ayar).
// Columns count from 0 in the list's field order (TelDef's for the first and last).
struct SearchBinding {
    QPointer<QWidget> frmGelen;
    QString frmName;
    SearchableList *rsGelen = nullptr; // used only while frmGelen lives
    QPointer<QTableView> grdGelen;
    // Run after a search was applied, before the filter is set: the phone
    // book turns its button's caption to "Tüm Kayıtlar". Optional.
    std::function<void()> onSearched;
};

// frmSorgu, "Sorgulama Ekranı": the advanced-search window. Modeless and
// top-most at the right edge of the screen; "Ara" narrows the caller's list and
// closes, "Kapat" (or Escape) only closes. It closes itself for good (each showing loads
// afresh).
class frmSorgu : public QWidget
{
    Q_OBJECT
public:
    explicit frmSorgu(AppContext &ctx, QWidget *parent = nullptr);
    ~frmSorgu() override;

    void setBinding(SearchBinding binding) { m_binding = std::move(binding); }
    const SearchBinding &binding() const { return m_binding; }

    // Layouts of the caller's grid.
    static void grid1ayar(QTableView *grid);
    static void Grid2Ayar(QTableView *grid);
    static void memberGridLayout(QTableView *grid);

    void Ara();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void load();
    bool callerAlive() const;

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmSorgu> m_ui;
    SearchBinding m_binding;
};

// The one search window of the program run. Pages open it through
// AppContext::search; the navigation bar closes it at every page switch.
class SearchWindowHost
{
public:
    explicit SearchWindowHost(AppContext &ctx) : m_ctx(ctx) {}
    ~SearchWindowHost();

    // Shows the window bound to `binding` without waiting. `fresh` first
    // closes a window still open, so it loads anew (the phone book); without
    // it an open window only takes the new binding (the sending pages).
    frmSorgu *show(SearchBinding binding, bool fresh = true);
    void close();
    frmSorgu *window() const { return m_window; }

private:
    AppContext &m_ctx;
    QPointer<frmSorgu> m_window;
};
