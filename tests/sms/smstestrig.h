#pragma once

// What the sending pages' tests share: the page rig with the SMS pages.
#include "sms/smspages.h"
#include "support/pagerig.h"

struct SmsRig : PageRig {
    explicit SmsRig(const QString &user = QStringLiteral("demo"), const QString &password = QStringLiteral("demo123"))
        : PageRig(user, password)
    {
        registerSmsPages(registry);
        addStandIns({QStringLiteral("frmBrowser"), QStringLiteral("frmSMSReport")});
        showHost();
    }
    // Gateway requests of one action in the simulator's log.
    int requests(int action) const
    {
        int n = 0;
        for (const auto &e : sim.log())
            n += e.service == QLatin1String("gateway") && e.parsed.value(QStringLiteral("action")).toInt() == action;
        return n;
    }
};
