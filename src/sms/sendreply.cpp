#include "sms/sendreply.h"

namespace SendReply {

Kind classify(const QString &reply)
{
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

Outcome resultScreenOutcome(const QString &reply)
{
    Outcome o;
    o.kind = classify(reply);
    o.caption = QStringLiteral("Mesajınız gönderilemedi.");
    const QString notSent = QStringLiteral("Mesaj gönderimi gerçekleştirilemedi.");
    switch (o.kind) {
    case Kind::Accepted:
        o.caption = QStringLiteral("Mesajınız başarıyla gönderildi.");
        o.lines = {QStringLiteral("Mesaj Başarı İle Gönderildi.")};
        o.icon = Prompt::Icon::Information;
        break;
    case Kind::NoConnection:
        o.lines = {notSent,
                   QStringLiteral("Bilgisayarınızdaki bir güvenlik uygulaması programın internete çıkmasına izin "
                                  "vermiyor olabilir."),
                   QStringLiteral("Lütfen sistem yöneticinize başvurunuz.")};
        break;
    case Kind::Proxy:
        o.lines = {QStringLiteral("SMS Merkezine İlgili Bilgiler Gönderilemiyor"),
                   QStringLiteral("Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız")};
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
    }
    return o;
}

QStringList notLoggedLines()
{
    return {QStringLiteral("Mesaj Başarı İle Gönderildi."),
            QStringLiteral("Ancak Bilgisayarınız Üzerindeki Bir Program Veri Tabanına Veri Girişine İzin Vermiyor"),
            QStringLiteral("Bu Sebeple Gönderim Raporu Veri Tabanına Yazılamadı")};
}

QString boxText(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace SendReply
