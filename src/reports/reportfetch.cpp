/*
 * Turns gateway replies that are not report lines into the notice a box shows, and reads a long
 * reply while keeping the wait box's step text and counters current. statusReply, historyReply and
 * messageTexts test a reply in the same order: no gateway first (a reply of "-1" or a web page),
 * then the gateway's refusal, then codes that belong to the one request. A reply that passes every
 * test is left for the caller to read. readReply drives a caller-given reader and does not look at
 * the reply's content beyond its line count.
 */
#include "reports/reportfetch.h"

#include "core/text/sharedprocs.h"

namespace ReportFetch {

using namespace ReportTexts;

namespace {

const QString WrongLogin = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
const QString CheckConnection = QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz");
const QString NothingSent = QStringLiteral("Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı");

// The reply must equal "-1" whole; anything else counts as no gateway only when ReportReplies
// takes it for an HTML page.
bool noGateway(const QString &reply)
{
    return reply == u"-1" || ReportReplies::isHtmlPage(reply);
}

} // namespace

StatusVerdict statusReply(ReportTab tab, const QString &reply)
{
    // The Package tab gets a two-line text, the other tabs one line.
    if (noGateway(reply)) {
        const QString text = tab == ReportTab::Package
            ? QStringLiteral("Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz") + CrLf
                + QStringLiteral("İnternet bağlantınızı denetleyen bir güvenlik uygulaması Textoria'in internete "
                                 "çıkışını engelliyor olabilir.")
            : QStringLiteral("İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz");
        return {StatusVerdict::NoConnection, {text, Uyari, Prompt::Icon::Information}};
    }
    // Tested only after noGateway, so a web page is never reported as a wrong login.
    if (ReportReplies::isRefusal(reply))
        return {StatusVerdict::Refused, {WrongLogin, Uyari, Prompt::Icon::Critical}};
    // These whole-reply codes are checked only on DateRange. On Package a reply of "17" falls
    // through as a Report and is read as lines.
    if (tab == ReportTab::DateRange) {
        struct Code {
            const char16_t *reply;
            QString text;
            Prompt::Icon icon;
        };
        static const Code codes[] = {
            {u"100", QStringLiteral("Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz"), Prompt::Icon::Critical},
            {u"17", QStringLiteral("Hatalı Tarih Girişi"), Prompt::Icon::Critical},
            {u"18", QStringLiteral("Bu Tarihler Arasında Gönderilmiş Rapor Yok."), Prompt::Icon::Information},
            {u"19", QStringLiteral("Tanımlanamıyan Hata."), Prompt::Icon::Critical},
        };
        for (const Code &c : codes) {
            // The reply must equal the code whole: "017" or "17" with trailing text matches none
            // of them.
            if (reply == c.reply)
                return {StatusVerdict::Closed, {c.text, QStringLiteral("Uyar"), c.icon}};
        }
    }
    // A default verdict: kind Report with an empty notice.
    return {};
}

ReportNotice fetchFailure(ReportTab tab, const QString &description)
{
    const QString failure = QStringLiteral("Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz") + CrLf
                            + QStringLiteral("İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.");
    // On Package the caller's description comes first, followed by a line break and the common
    // failure text.
    return {tab == ReportTab::Package ? description + CrLf + failure : failure, Uyari, Prompt::Icon::Critical};
}

std::optional<ReportNotice> historyReply(bool delivered, const QString &reply)
{
    // When nothing was delivered, the reply is not looked at.
    if (!delivered)
        return ReportNotice{CheckConnection, Uyari, Prompt::Icon::Critical};
    if (noGateway(reply))
        return ReportNotice{CheckConnection + QStringLiteral(". Bir Güvenlik Uygulaması Internet Bağlantınızı "
                                                             "Denetliyor Olabilir."),
                            Uyari, Prompt::Icon::Critical};
    if (ReportReplies::isRefusal(reply))
        return ReportNotice{WrongLogin, Uyari, Prompt::Icon::Critical};
    // "08" is the one case shown with an Information icon rather than Critical.
    if (reply == u"08")
        return ReportNotice{NothingSent, Uyari, Prompt::Icon::Information};
    return std::nullopt;
}

ReportNotice historyUnreadable()
{
    return {CheckConnection, Uyari, Prompt::Icon::Critical};
}

ReportNotice messageTexts(ReportTab tab, const QString &reply, const QString &msgId, const QString &number,
                          const ReportNotice &failure)
{
    const bool package = tab == ReportTab::Package;
    const QString connection = QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.") + CrLf;
    if (noGateway(reply))
        return {package ? connection
                        + QStringLiteral("İnternet Bağlantınız kapalı ya da bir güvenlik uygulaması internet "
                                         "bağlantınızı kontrol ediyor olabilir.")
                        : CheckConnection,
                Uyari, Prompt::Icon::Critical};
    // "04" has its own text only on Package. On other tabs it goes on to the refusal test and then
    // to the body parse.
    if (reply == u"04" && package)
        return {connection + QStringLiteral("Proxy ya da güvenlik duvarı ayarlarınız programın çalışmasına izin "
                                            "vermiyor olabilir."),
                Uyari, Prompt::Icon::Critical};
    if (ReportReplies::isRefusal(reply))
        return {WrongLogin, Uyari, Prompt::Icon::Critical};
    if (reply == u"08")
        return {NothingSent, Uyari, Prompt::Icon::Information};
    const std::optional<QStringList> bodies = ReportReplies::messageBodies(reply);
    // An unparsable reply gets the caller's own failure notice unchanged.
    if (!bodies)
        return failure;
    QString heading;
    QString body;
    // With two bodies "a" and "b", the body reads "Mesaj 1 : a", CrLf, "Mesaj 2 : b", CrLf. A
    // single body is shown bare under the singular heading.
    if (bodies->size() < 2) {
        heading = QStringLiteral(" numaralı GSM hattına giden mesaj :");
        body = bodies->first();
    } else {
        heading = QStringLiteral(" numaralı GSM hattına giden mesajlar :");
        for (int n = 0; n < bodies->size(); ++n)
            body += QStringLiteral("Mesaj %1 : ").arg(n + 1) + bodies->at(n) + CrLf;
    }
    return {msgId + QStringLiteral(" mesaj paketindeki ") + number + heading + CrLf + CrLf + body, Textoria,
            Prompt::Icon::Information};
}

bool readReply(const QString &reply, const WaitSteps &wait, const Reader &read)
{
    qint32 done = 0;
    qint32 total = 0;
    // Local fallbacks let the counters be written the same way whether or not the wait box
    // supplies them.
    qint32 &progressDone = wait.progressDone ? *wait.progressDone : done;
    qint32 &progressTotal = wait.progressTotal ? *wait.progressTotal : total;
    // A step change forces a repaint so the new text shows at once. Line progress yields unforced.
    const auto step = [&wait](const QString &text) {
        if (wait.setStep)
            wait.setStep(text);
        if (wait.yield)
            wait.yield(true);
    };
    // Both counters are reset before the empty check, so an empty reply leaves the box at 0 of 0.
    progressDone = 0;
    progressTotal = 0;
    if (reply.isEmpty())
        return true; // nothing sent: an empty report
    step(StepCounting);
    // The total comes from a counting pass over the reply, made before the reader runs.
    progressTotal = ReportReplies::lineCount(reply);
    if (wait.startProgressTimer)
        wait.startProgressTimer();
    step(StepListing);
    const bool ok = read([&wait, &progressDone](qint32 lines) {
        progressDone = lines;
        if (wait.yield)
            wait.yield(false);
    });
    // On success the count is set to the total, so the bar ends full even when the reader's last
    // report fell short. On failure it keeps the last reported count.
    if (ok)
        progressDone = progressTotal;
    return ok;
}

} // namespace ReportFetch
