#pragma once

#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/sheets/spreadsheetexport.h"
#include "ui/offthread.h"
#include "ui/stoppablewait.h"


#include <functional>

struct AppState;
class QWidget;

// A read before an export that grows with the data (how many rows it will
// write), made on the shared runner through a read-only connection of its own:
// `read(db, why)` gives an optional result, nullopt with the reason in *why.
template<typename Read>
auto ReadForExport(Read read, QString *why) -> decltype(read(QSqlDatabase(), why))
{
    decltype(read(QSqlDatabase(), why)) result;
    OffThread::Runner runner;
    RunOffThread(runner, [&](OffThread::Job &job) {
        const Db::SideConnection side(Db::databasePath(), QStringLiteral("export-count"), job.sideStop());
        if (side.isOpen())
            result = read(side.db(), why);
        else
            *why = side.error();
    });
    return result;
}

// The wait box of a spreadsheet export that reads and writes on a thread of
// its own (a StoppableWait): the box's "Vazgeç", Escape, another page, closing
// the main window and the program's end stop the runner's job; the export's
// file is removed and the old one kept. The box shows the steps and, a few
// times a second, the rows written.
class ExportWait : public StoppableWait
{
    Q_OBJECT
public:
    // Shows the process's wait box over `page`, with percent and speed when `withTimer`.
    ExportWait(AppState &state, QWidget *page, bool withTimer);

    // What the export is given; its `close` closes the box.
    SpreadsheetExport::WaitBox waitBox();
    // `f` as a call from any thread that runs on the GUI thread (queued).
    std::function<void()> onGuiThread(std::function<void()> f);

protected:
    void copyCounters() override;

private:
    qint32 m_done = 0;
    qint32 m_total = 0;
};
