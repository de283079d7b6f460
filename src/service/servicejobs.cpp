#include "service/servicejobs.h"

#include "core/db/database.h"
#include "service/inboundpoll.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcJobs, "pellora.jobs")

// The jobs' own classes take these slots over as they arrive; until then a tick
// reads the configuration and has nothing more to do.
void ServiceJobs::OtoMesaj(const JobContext &)
{
}

void ServiceJobs::InteractiveStart(const JobContext &context)
{
    QString error;
    if (!Db::OpenDatabase(&error)) {
        qCWarning(lcJobs) << "data.mdb cannot be opened:" << error;
        return;
    }
    InboundPoll(context, Db::DbConnection()).run();
}

void ServiceJobs::AjandaStart(const JobContext &)
{
}
