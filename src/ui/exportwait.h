#pragma once

#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/sheets/spreadsheetexport.h"
#include "ui/offthread.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct AppState;
class QWidget;

// A read before an export that grows with the data (how many rows it will
// write), made on the shared runner through a read-only connection of its own:
// `read(db, why)` gives an optional result, nullopt with the reason in *why.
template<typename Read>
auto ReadForExport(Read read, QString *why) -> decltype(read(QSqlDatabase(), why))
{
    decltype(read(QSqlDatabase(), why)) result;
    RunOffThread([&] {
        const Db::SideConnection side(Db::databasePath(), QStringLiteral("export-count"),
                                      std::make_shared<Db::SideStop>());
        if (side.isOpen())
            result = read(side.db(), why);
        else
            *why = side.error();
    });
    return result;
}

// The wait box of a spreadsheet export that reads and writes on a thread of
// its own. The GUI thread turns its event loop meanwhile: the window paints,
// the page's window takes no input (InputGuard) and the box's "Vazgeç" stops
// the export (its file is removed). The box shows the steps and, a few times
// a second, the rows written. Lives on the GUI thread for one export (or one
// run of several); closes the box when it goes.
class ExportWait : public QObject
{
    Q_OBJECT
public:
    // Shows the process's wait box over `page`, with percent and speed when `withTimer`.
    ExportWait(AppState &state, QWidget *page, bool withTimer);
    ~ExportWait() override;

    // What the export is given; its `close` closes the box.
    SpreadsheetExport::WaitBox waitBox();
    // `f` as a call from any thread that runs on the GUI thread (queued).
    std::function<void()> onGuiThread(std::function<void()> f);
    // A stop for a connection the export reads through: "Vazgeç" also ends its
    // statement (a sort before the first row). Any thread may ask for one.
    std::shared_ptr<Db::SideStop> sideStop();

    // What "Vazgeç" does.
    void stop();
    bool stopped() const { return m_stopped.load(); }

private:
    void runOffThread(const std::function<void()> &work);
    void copyCounters();

    AppState &m_state;
    QPointer<QWidget> m_page;
    std::atomic_bool m_stopped = false;
    qint32 m_done = 0;
    qint32 m_total = 0;
    QTimer m_copy;
    QMutex m_lock;
    std::vector<std::shared_ptr<Db::SideStop>> m_sideStops;
};
