// accountunderlimit LIMIT_MIB BASE_URL: asks the provider at BASE_URL for the
// demo account's information as the sending pages do (the account request, then
// the reply read for its credit and sender names), with this process's address
// space bounded to LIMIT_MIB. Prints one line: whether the reply was usable, the
// number of sender names taken, the milliseconds the request and the reading
// took, and the peak resident memory in KiB.
#include "core/net/accountreply.h"
#include "core/net/gateway.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"

#include "support/addresslimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 64;
    if (!limitAddressSpace(argv[1]))
        return 65;
    QCoreApplication app(argc, argv);
    ProviderSettings settings = ProviderSettings::forBaseUrl(QUrl(QString::fromLocal8Bit(argv[2])));
    settings.timeoutMs = 20000;
    BufferPool pool;
    QElapsedTimer clock;
    clock.start();
    const QString reply = Gateway(settings, pool).getinfo(QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"));
    const bool usable = isUsableAccountReply(reply);
    const qsizetype senders = usable ? AccountInfoReply::parse(reply).originators.size() : 0;
    const qint64 ms = clock.elapsed();
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 peak = -1;
    if (status.open(QIODevice::ReadOnly)) {
        const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+)")).match(QString::fromLatin1(status.readAll()));
        if (m.hasMatch())
            peak = m.captured(1).toLongLong();
    }
    std::printf("%s %lld %lld %lld\n", usable ? "usable" : "refused", qlonglong(senders), ms, peak);
    return 0;
}
