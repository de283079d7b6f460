#pragma once

#include "reports/reportnotice.h"
#include "reports/reportreplies.h"

#include <QString>

#include <functional>
#include <optional>

// What the report page makes of the gateway's replies: which box a reply that
// is not a report brings up, and the reading of a long reply under the wait box.
namespace ReportFetch {

inline const QString StepFetching = QStringLiteral("Raporunuz Mesaj Merkezinden Çekiliyor...Lütfen Bekleyiniz.");
inline const QString StepCounting = QStringLiteral("Raporunuzdaki Kayıt Sayısı Hesaplanıyor...Lütfen Bekleyiniz.");
inline const QString StepListing = QStringLiteral("Rapor Listesi Oluşturuluyor...Lütfen Bekleyiniz.");

// A reply to a delivery-report request (tab Package or DateRange), before its lines are read.
struct StatusVerdict {
    enum Kind {
        Report,       // lines to read (perhaps none)
        NoConnection, // no answer, or a web server's page instead of the gateway
        Refused,      // the gateway refused the login
        Closed,       // one of the date range's whole-reply codes: the list closes
    };
    Kind kind = Report;
    ReportNotice notice; // empty for Report
};
StatusVerdict statusReply(ReportTab tab, const QString &reply);

// The box when a fetched report cannot be read or its names cannot be looked up.
ReportNotice fetchFailure(ReportTab tab, const QString &description);

// The box for a number-history reply that is no history; nullopt when it is one
// (perhaps empty). `delivered` false: no reply came at all.
std::optional<ReportNotice> historyReply(bool delivered, const QString &reply);
// The box when a history cannot be read whole.
ReportNotice historyUnreadable();

// The box for the reply to "the texts of package msgId to number": the texts,
// or what went wrong; `failure` when the reply holds no text to show.
ReportNotice messageTexts(ReportTab tab, const QString &reply, const QString &msgId, const QString &number,
                          const ReportNotice &failure);

// What the wait box shows while a long reply is read; any may be left empty.
struct WaitSteps {
    std::function<void(const QString &)> setStep;
    // Lets the wait box repaint: at once when forced, otherwise now and then.
    std::function<void(bool force)> yield;
    std::function<void()> startProgressTimer;
    qint32 *progressDone = nullptr; // the counters the wait box reads
    qint32 *progressTotal = nullptr;
};
// A reader of a whole reply (ReportReplies' parsers) reporting its progress.
using Reader = std::function<bool(const ReportReplies::Progress &)>;
// Reads `reply` with `read` under the wait box: the counters start at 0; a
// non-empty reply shows the counting step, its line count as the total, then
// the listing step with percent while the lines are read. An empty reply is an
// empty report and is not read. false when the reader refused the reply.
bool readReply(const QString &reply, const WaitSteps &wait, const Reader &read);

} // namespace ReportFetch
