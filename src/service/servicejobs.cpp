#include "service/servicejobs.h"

#include "core/db/database.h"
#include "service/agendareminders.h"
#include "service/automaticmessages.h"
#include "service/inboundpoll.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcJobs, "pellora.jobs")

namespace {
bool databaseOpen()
{
    QString error;
    if (Db::OpenDatabase(&error))
        return true;
    qCWarning(lcJobs) << "data.mdb cannot be opened:" << error;
    return false;
}
} // namespace

void ServiceJobs::OtoMesaj(const JobContext &context)
{
    if (databaseOpen())
        AutomaticMessages(context, Db::DbConnection()).run();
}

void ServiceJobs::InteractiveStart(const JobContext &context)
{
    if (databaseOpen())
        InboundPoll(context, Db::DbConnection()).run();
}

void ServiceJobs::AjandaStart(const JobContext &context)
{
    if (databaseOpen())
        AgendaReminders(context, Db::DbConnection()).run();
}
