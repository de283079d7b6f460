// replyunderlimit LIMIT_MIB READER FILE: reads the reply in FILE with the reader
// the program uses for it, with this process's address space bounded to
// LIMIT_MIB. READER: branding (the configuration service's action 0, as the
// login and the account settings store it), texts (the report page's message
// texts, action 15), inbound (the settings page's check of an inbound account),
// mms (the MMS service's account call). Prints one line: what the program makes
// of the reply (the box's text where the reader gives one), then the peak
// resident memory in KiB after a tab.
#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "mms/mmsclient.h"
#include "reports/reportfetch.h"
#include "settings/inboundaccountcheck.h"

#include "support/addresslimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QString branding(const QString &reply)
{
    QTemporaryDir dir;
    Db::setDatabasePath(dir.filePath(QStringLiteral("data.mdb")));
    QString error;
    if (!Db::OpenDatabase(&error))
        return QStringLiteral("database: ") + error;
    switch (ClientConfig::applyBranding(Db::DbConnection(), reply, &error)) {
    case ClientConfig::BrandingResult::Unreadable:
        return QStringLiteral("unreadable");
    case ClientConfig::BrandingResult::Failed:
        return QStringLiteral("failed");
    case ClientConfig::BrandingResult::Stored:
        return QStringLiteral("stored");
    }
    return {};
}

QString texts(const QString &reply)
{
    const ReportNotice failure{QStringLiteral("failure"), QString(), Prompt::Icon::Critical};
    return ReportFetch::messageTexts(ReportTab::Package, reply, QStringLiteral("12345"), QStringLiteral("5321234567"),
                                     failure)
        .text;
}

QString inbound(const QString &reply)
{
    InboundService::Reply answer;
    answer.delivered = true;
    answer.status = 200;
    answer.text = reply;
    switch (InboundAccountCheck::judge(answer)) {
    case InboundAccountCheck::Verdict::Accepted:
        return QStringLiteral("accepted");
    case InboundAccountCheck::Verdict::Refused:
        return QStringLiteral("refused");
    case InboundAccountCheck::Verdict::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString mms(const QByteArray &reply)
{
    const MmsOutcome o = MmsClient::readReply(MmsClient::Operation::GetUserInfo, reply);
    switch (o.kind) {
    case MmsOutcome::Kind::Unreadable:
        return QStringLiteral("unreadable");
    case MmsOutcome::Kind::Failed:
        return QStringLiteral("failed");
    case MmsOutcome::Kind::Status:
        return QStringLiteral("status ") + o.status;
    default:
        return QStringLiteral("other");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 64;
    if (!limitAddressSpace(argv[1]))
        return 65;
    QCoreApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly))
        return 66;
    const QByteArray body = file.readAll();
    file.close();
    const QString reader = QString::fromLatin1(argv[2]);
    QString outcome;
    if (reader == u"branding")
        outcome = branding(QString::fromUtf8(body));
    else if (reader == u"texts")
        outcome = texts(QString::fromUtf8(body));
    else if (reader == u"inbound")
        outcome = inbound(QString::fromUtf8(body));
    else if (reader == u"mms")
        outcome = mms(body);
    else
        return 64;
    std::printf("%s\t%lld\n", qPrintable(outcome), peakKiB());
    return 0;
}
