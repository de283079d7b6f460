/*
 * Makes a page's database change on a write connection off the GUI thread and sorts it into
 * written, busy or failed; run shows only the busy box, and runAndSay also shows a failure with
 * the database's reason.
 */
#include "ui/pagewrite.h"

#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "ui/offthread.h"
#include "ui/readfailure.h"

#include <memory>

namespace PageWrite {

namespace {
int g_patienceMs = DefaultPatienceMs;
} // namespace

QString Result::failureText(const QString &message) const
{
    // With no database text the message stands alone; otherwise both go into the box text.
    return error.isEmpty() ? message : withDatabaseText(message, error);
}

void setPatienceMs(int ms)
{
    g_patienceMs = ms < 0 ? DefaultPatienceMs : ms;
}

Result run(Prompt &prompt, const Write &write, const QString &title)
{
    Result result;
    // Checks on the GUI thread that data.mdb is still the file this program
    // opened (a lost file is said once, by its own handler).
    if (!Db::OpenDatabase(&result.error))
        return result;
    const QString path = Db::databasePath();
    // Read once on the GUI thread, so the worker uses one fixed wait even if setPatienceMs is
    // called meanwhile.
    const int patience = g_patienceMs;
    RunOffThread([&] {
        const Db::SideConnection side(path, QStringLiteral("page-write"), std::make_shared<Db::SideStop>(), patience,
                                      Db::SideConnection::Access::Write);
        if (!side.isOpen()) {
            result.error = side.error();
            return;
        }
        // A failed write counts as Busy only when the connection reports it was locked out; any
        // other failure stays Failed with its error.
        if (write(side.db(), &result.error))
            result.outcome = Outcome::Written;
        else if (side.lockedOut())
            result.outcome = Outcome::Busy;
    });
    if (result.outcome == Outcome::Busy)
        prompt.message(busyText, title, Prompt::Icon::Warning);
    return result;
}

bool runAndSay(Prompt &prompt, const Write &write, const QString &failureMessage, const QString &title)
{
    const Result result = run(prompt, write, title);
    if (result.outcome == Outcome::Failed)
        prompt.message(result.failureText(failureMessage), title, Prompt::Icon::Critical);
    return result.written();
}

} // namespace PageWrite
