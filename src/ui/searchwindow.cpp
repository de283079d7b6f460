#include "ui/searchwindow.h"
#include "ui_frmsorgu.h"

#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/gridcolumns.h"
#include "ui/windowprocs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>

namespace {
void setColumns(QTableView *grid, std::initializer_list<std::pair<int, int>> widths, bool hideOthers)
{
    if (!grid || !grid->model())
        return;
    const int count = grid->model()->columnCount();
    for (int c = 0; c < count; ++c) {
        bool listed = false;
        for (const auto &[col, w] : widths) {
            if (col == c) {
                grid->setColumnHidden(c, false);
                grid->setColumnWidth(c, w);
                listed = true;
            }
        }
        if (!listed && hideOthers)
            grid->setColumnHidden(c, true);
    }
}
} // namespace

frmSorgu::frmSorgu(AppContext &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx), m_ui(std::make_unique<Ui::frmSorgu>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("frmSorgu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(459, 314); // 6885 x 4710 twips
    // Above the panel, whose frame box spans the space under "Genel".
    static_cast<QWidget *>(m_ui->TavXpButton_1)->raise();
    static_cast<QWidget *>(m_ui->TavXpButton_2)->raise();
    connect(m_ui->TavXpButton_1, &TavXpButton::Click, this, &frmSorgu::Ara);
    connect(m_ui->TavXpButton_2, &TavXpButton::Click, this, &QWidget::close);
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    load();
}

frmSorgu::~frmSorgu() = default;

void frmSorgu::load()
{
    PinToRightEdge(this);
    Db::OpenDatabase();
    const QDate today = m_ctx.clock ? m_ctx.clock->now().date() : QDate::currentDate();
    m_ui->Criteria->load(*m_ctx.prompt, Db::DbConnection(), today);
}

// In the lists of number, name and surname the names share what the number
// leaves: the row numbers widen past the 10,000th contact, and the number must
// not then be pushed sideways out of sight.
void frmSorgu::grid1ayar(QTableView *grid)
{
    setColumns(grid, {{1, 70}, {2, 87}, {3, 87}}, true); // 1050, 1300, 1300 twips
    GridColumns::setNumberColumnWidth(grid, 1, 70);
    GridColumns::giveSpareWidth(grid, {2, 3});
}

void frmSorgu::Grid2Ayar(QTableView *grid)
{
    setColumns(grid, {{1, 80}, {2, 100}, {3, 100}}, true); // 1200, 1500, 1500 twips
    GridColumns::setNumberColumnWidth(grid, 1, 80);
    GridColumns::giveSpareWidth(grid, {2, 3});
}

void frmSorgu::memberGridLayout(QTableView *grid)
{
    setColumns(grid, {{0, 73}, {1, 113}, {2, 113}}, false); // 1100, 1700, 1700 twips
    GridColumns::setNumberColumnWidth(grid, 0, 73);
}

bool frmSorgu::callerAlive() const
{
    return !m_binding.frmGelen.isNull() && m_binding.rsGelen;
}

void frmSorgu::Ara()
{
    // The page that asked may have been closed or switched away while this
    // window stayed open: its list is gone, and there is nothing to narrow.
    if (!callerAlive()) {
        close();
        return;
    }
    SearchableList *list = m_binding.rsGelen;
    // The list is read again with the search's conditions at once: read first
    // without them, a million contacts would be sorted for nothing. Only a
    // search that will not be applied shows the whole list read anew.
    const bool willSearch = m_ui->Criteria->criteria().build(CustomFieldStore(Db::DbConnection())).kind
                            == ContactCriteria::Result::Kind::Ok;
    if (!willSearch)
        list->clearFilterAndRequery();
    if (m_binding.frmName == QLatin1String("frmTelDef"))
        grid1ayar(m_binding.grdGelen);
    else if (m_binding.frmName == QLatin1String("frmTelDefGrup"))
        memberGridLayout(m_binding.grdGelen);
    else
        Grid2Ayar(m_binding.grdGelen);

    const ContactCriteria::Result r = m_ui->Criteria->FiltreOlustur(*m_ctx.prompt, Db::DbConnection());
    if (r.kind == ContactCriteria::Result::Kind::Refused)
        return;
    QString error;
    bool ok = r.kind == ContactCriteria::Result::Kind::Ok;
    if (ok) {
        if (m_binding.onSearched)
            m_binding.onSearched();
        ok = callerAlive() && list->requeryWithConditions(r.conditions, &error);
    }
    if (!ok) {
        m_ctx.prompt->message(QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz"), QStringLiteral("Uyarı"),
                              Prompt::Icon::Critical);
        return;
    }
    close();
}

bool frmSorgu::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        m_ui->Criteria->gsmBox()->setFocus(Qt::ActiveWindowFocusReason);
    return handled;
}

void frmSorgu::keyPressEvent(QKeyEvent *event)
{
    // Escape that no field took for itself closes the window as "Kapat" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmSorgu::mousePressEvent(QMouseEvent *event)
{
    // Only a press on the margin around Frame1 moves the window; presses on the
    // frame or a control come up here too when the child leaves them.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        DragForm(this);
}

SearchWindowHost::~SearchWindowHost()
{
    delete m_window.data();
}

frmSorgu *SearchWindowHost::show(SearchBinding binding, bool fresh)
{
    if (fresh)
        close();
    if (m_window && !m_window->isVisible())
        m_window = nullptr; // closed by its own buttons: on its way out
    if (!m_window)
        m_window = new frmSorgu(m_ctx);
    m_window->setBinding(std::move(binding));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void SearchWindowHost::close()
{
    // The window deletes itself later; a show() right after must build a new one.
    QPointer<frmSorgu> closing = m_window;
    m_window = nullptr;
    if (closing)
        closing->close();
}
