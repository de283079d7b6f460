#include "service/servicejobs.h"

// The jobs' own classes take these slots over as they arrive; until then a tick
// reads the configuration and has nothing more to do.

void ServiceJobs::OtoMesaj(const JobContext &)
{
}

void ServiceJobs::InteractiveStart(const JobContext &)
{
}

void ServiceJobs::AjandaStart(const JobContext &)
{
}
