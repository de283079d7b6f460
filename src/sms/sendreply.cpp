/*
 * Turns a gateway reply or a whole SendResult into a Kind, and a Kind into the result screen's
 * Outcome: caption, box lines, icon and whether the report page follows. The classify overloads
 * are layered: the SendResult form checks stop and HTTP refusal, then defers to the
 * reply-and-outcome form, which defers to the plain reply form unless the outcome is unknown. The
 * two resultScreenOutcome overloads follow the same layering. The remaining functions only build
 * the Turkish lines of other boxes; boxText joins any of them for display.
 */
#include "sms/sendreply.h"

#include "core/text/sharedprocs.h"

namespace SendReply {

Kind classify(const QString &reply)
{
    // "ID" is matched as a prefix, so "ID12345" is Accepted, while every other code must match
    // whole; "-1 " with a trailing space falls to Other.
    if (reply.startsWith(QLatin1String("ID")))
        return Kind::Accepted;
    if (reply == QLatin1String("-1"))
        return Kind::NoConnection;
    if (reply == QLatin1String("04") || reply == QLatin1String("05"))
        return Kind::Proxy;
    if (reply == QLatin1String("01"))
        return Kind::LoginRefused;
    if (reply == QLatin1String("02"))
        return Kind::NoCredit;
    return Kind::Other;
}

Kind classify(const QString &reply, SendOutcome outcome)
{
    // An unknown outcome wins over the reply text, even a reply that begins with "ID".
    return outcome == SendOutcome::Unknown ? Kind::Unknown : classify(reply);
}

Kind classify(const GatewayProtocol::SendResult &sent)
{
    // A stop after the request left is not Stopped: it falls through and is classified by its
    // reply and outcome, since the send may have gone.
    if (sent.stopped && !sent.requestSent)
        return Kind::Stopped;
    // The HTTP refusal check comes before the reply is read.
    return GatewayProtocol::isHttpRefusal(sent) ? Kind::HttpRefused : classify(sent.reply, sent.outcome);
}

QStringList unknownLines()
{
    return {QStringLiteral("Mesaj gönderiminin sonucu alınamadı."),
            QStringLiteral("Mesajlar gönderilmiş olabilir; gönderim, SMS Raporları sayfasında paket numarası "
                           "olmadan listelenir."),
            QStringLiteral("Tekrar göndermeden önce SMS Raporları sayfasından kontrol ediniz.")};
}

QStringList stoppedLines(bool mayHaveGone)
{
    const QString stopped = QStringLiteral("İşlem durduruldu.");
    // When the request may have left, the stop line is followed by the full unknown-outcome
    // warning.
    if (mayHaveGone)
        return QStringList{stopped} + unknownLines();
    return {stopped, QStringLiteral("Mesajlar gönderilmedi.")};
}

QStringList unsettledLines(const QString &msgtype, const QDateTime &moment, qint64 count, bool mms)
{
    // The first arg fills %1 with the formatted moment and %2 with msgtype; the second fills %3
    // with the count, so 250 recipients gives "250 alıcı".
    return {QStringLiteral("Program, %1 tarihinde başlayan bir gönderim (%2, %3 alıcı) sırasında kapandı.")
                .arg(displayDateTime(moment), msgtype)
                .arg(count),
            mms ? QStringLiteral("MMS gönderiminin sonucu alınamadı.")
                : QStringLiteral("Mesaj gönderiminin sonucu alınamadı."),
            mms ? QStringLiteral("Tekrar göndermeden önce MMS Raporları sayfasından kontrol ediniz.")
                : QStringLiteral("Tekrar göndermeden önce SMS Raporları sayfasından kontrol ediniz.")};
}

Outcome resultScreenOutcome(const QString &reply, SendOutcome outcome, const QString &certificateFailure)
{
    Outcome o;
    o.kind = classify(reply, outcome);
    // This caption stays for every failure kind; only Accepted and Unknown replace it.
    o.caption = QStringLiteral("Mesajınız gönderilemedi.");
    const QString notSent = QStringLiteral("Mesaj gönderimi gerçekleştirilemedi.");
    switch (o.kind) {
    case Kind::Accepted:
        o.caption = QStringLiteral("Mesajınız başarıyla gönderildi.");
        o.lines = {QStringLiteral("Mesaj Başarı İle Gönderildi.")};
        o.icon = Prompt::Icon::Information;
        break;
    case Kind::NoConnection:
        // A known certificate failure replaces the generic advice about a security program
        // blocking the connection.
        if (!certificateFailure.isEmpty()) {
            o.lines = {notSent, certificateFailure};
            break;
        }
        o.lines = {notSent,
                   QStringLiteral("Bilgisayarınızdaki bir güvenlik uygulaması programın internete çıkmasına izin "
                                  "vermiyor olabilir."),
                   QStringLiteral("Lütfen sistem yöneticinize başvurunuz.")};
        break;
    case Kind::Proxy:
        o.lines = {QStringLiteral("SMS Merkezine İlgili Bilgiler Gönderilemiyor"),
                   QStringLiteral("Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız")};
        // Proxy errors keep the user on the result screen instead of moving to the report page.
        o.toReportPage = false;
        break;
    case Kind::LoginRefused:
        o.lines = {notSent, QStringLiteral("Lütfen kullanıcı adı ve parolanızı kontrol ediniz.")};
        break;
    case Kind::NoCredit:
        o.lines = {notSent,
                   QStringLiteral("Kullanıcı hesabınızdaki kontör miktarı mesaj gönderimi yapmak için yetersiz."),
                   QStringLiteral("Lütfen müşteri temsilcinizle temasa geçiniz.")};
        break;
    case Kind::Other:
        o.lines = {notSent, QStringLiteral("Mesaj merkeziyle bağlantı kurulamıyor."),
                   QStringLiteral("Lütfen daha sonra tekrar deneyiniz.")};
        break;
    case Kind::Unknown:
        o.caption = QStringLiteral("Mesaj gönderiminin sonucu alınamadı.");
        o.lines = unknownLines();
        o.icon = Prompt::Icon::Warning;
        break;
    // This overload never classifies as HttpRefused or Stopped; both are handled by the SendResult
    // overload, which fills the lines itself.
    case Kind::HttpRefused: // only from a SendResult, below
    case Kind::Stopped:
        break;
    }
    return o;
}

Outcome resultScreenOutcome(const GatewayProtocol::SendResult &sent)
{
    if (sent.stopped) {
        // A stopped send starts from the reply's classification, then has its lines replaced. If
        // the request left, the reply's kind, caption and icon stay; with an unknown outcome, for
        // example, the box shows the stop line plus the unknown warning.
        Outcome o = resultScreenOutcome(sent.reply, sent.outcome);
        o.lines = stoppedLines(sent.requestSent);
        // Nothing left: reported as Stopped with an information icon, and the screen and its list
        // are kept.
        if (!sent.requestSent) {
            o.kind = Kind::Stopped;
            o.caption = QStringLiteral("Mesaj gönderimi durduruldu.");
            o.icon = Prompt::Icon::Information;
            o.toReportPage = false;
        }
        return o;
    }
    if (!GatewayProtocol::isHttpRefusal(sent))
        return resultScreenOutcome(sent.reply, sent.outcome, sent.certificateFailure);
    Outcome o;
    o.kind = Kind::HttpRefused;
    o.caption = QStringLiteral("Mesajınız gönderilemedi.");
    o.lines = {SendOutcomes::httpRefusalText(sent.httpStatus, sent.httpReason)};
    o.toReportPage = false;
    return o;
}

QStringList notLoggedLines()
{
    return {QStringLiteral("Mesaj Başarı İle Gönderildi."),
            QStringLiteral("Ancak Bilgisayarınız Üzerindeki Bir Program Veri Tabanına Veri Girişine İzin Vermiyor"),
            QStringLiteral("Bu Sebeple Gönderim Raporu Veri Tabanına Yazılamadı")};
}

QStringList heldLines(const QString &packageId)
{
    // An empty package id is shown as "yok" so the line never ends in a blank.
    return {QStringLiteral("Mesaj Başarı İle Gönderildi. Paket numarası: %1")
                .arg(packageId.isEmpty() ? QStringLiteral("yok") : packageId),
            QStringLiteral("Gönderim raporu şu an veri tabanına yazılamıyor (disk dolu, dosya kilitli ya da salt okunur olabilir)."),
            QStringLiteral("Paket numarası saklanıyor; yazılabildiği anda program yazacak. Mesajı tekrar göndermeyiniz.")};
}

QStringList notTracedLines(const QString &reason)
{
    QStringList lines{QStringLiteral("Mesaj gönderilmedi."),
                      QStringLiteral("Gönderim kaydı veri tabanına yazılamadı; kaydı olmayan bir gönderim yapılmıyor.")};
    // Without a reason, the box has just its two fixed lines.
    if (!reason.isEmpty())
        lines << reason;
    return lines;
}

QString boxText(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace SendReply
