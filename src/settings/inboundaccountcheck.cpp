/*
 * Checks an inbound-message account against the service and stores it only when the reply accepts
 * it. judge sorts a reply into Accepted, Refused or Failed. save works in this order: it fills in
 * the stored password when none is typed, runs the list request (directly, or under a stoppable
 * wait over the page), turns the verdict into a box and an Outcome, and only after Accepted opens
 * the database and writes the switch, the user and the password.
 */
#include "settings/inboundaccountcheck.h"

#include "core/db/database.h"
#include "core/db/inboundsettings.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/text/outsidexml.h"
#include "ui/appcontext.h"
#include "ui/stoppablewait.h"

#include <QXmlStreamReader>

namespace InboundAccountCheck {

namespace {
const QString warning = QStringLiteral("Uyarı");
const QString unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");

// A well-formed document that is not a web page.
bool isMessageList(const QString &text)
{
    // OutsideXml wraps the reader, and each token is read through it, so its own end and error
    // checks govern the loop.
    QXmlStreamReader reader(text);
    OutsideXml xml(reader);
    bool rootSeen = false;
    while (!xml.atEnd()) {
        // Only the first start element is compared with "html", in any letter case; later elements
        // are read just to reach the end.
        if (xml.readNext() == QXmlStreamReader::StartElement && !rootSeen) {
            rootSeen = true;
            if (reader.name().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
                return false;
        }
    }
    // The whole text is read before the error check, so a fault after a valid root still fails.
    // Empty text never sees a root and gives false.
    return rootSeen && !xml.hasError();
}
} // namespace

Verdict judge(const InboundService::Reply &reply)
{
    if (!reply.delivered)
        return Verdict::Failed;
    const QString text = reply.text.trimmed();
    // "err" is tested before "ok", so any text starting with "err" is Refused whatever follows.
    if (text.startsWith(QLatin1String("err"), Qt::CaseInsensitive))
        return Verdict::Refused;
    // "ok" alone, or followed by whitespace, accepts: "OK 12" passes, while "okay" falls through
    // to the document check. text.at(2) is reached only when the text starts with "ok" and is not
    // exactly "ok", so it has at least three characters.
    if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0
        || (text.startsWith(QLatin1String("ok"), Qt::CaseInsensitive) && text.at(2).isSpace()))
        return Verdict::Accepted;
    // Any other reply accepts only as a well-formed document whose root is not html.
    return isMessageList(text) ? Verdict::Accepted : Verdict::Failed;
}

Outcome save(AppContext &ctx, const QString &user, const QString &typedPassword, bool serviceOn, QWidget *page)
{
    Prompt &prompt = *ctx.prompt;
    // An empty typed password takes the stored secret; if that is empty too, the Empty box
    // follows.
    const QString password = typedPassword.isEmpty() ? ctx.secrets->read(SecretStore::inboundKey()) : typedPassword;
    if (user.isEmpty() || password.isEmpty()) {
        prompt.message(QStringLiteral("Lütfen İnteraktif Kullanıcı Bilgilerinizi Giriniz"), warning,
                       Prompt::Icon::Information);
        return Outcome::Empty;
    }

    InboundService::Reply reply;
    const auto check = [&] { reply = InboundService(*ctx.provider).requestList(user, password, InboundService::ReadList); };
    // Without a page, the request runs on the caller's thread and cannot be stopped.
    if (!page) {
        check();
    } else if (!StoppableWait::exchangeStep(*ctx.state, page, QStringLiteral("Kullanıcı bilgileri kontrol ediliyor..."),
                                            check)) {
        prompt.message(StoppableWait::stoppedText(QStringLiteral("Ayarlar kaydedilmedi.")), warning,
                       Prompt::Icon::Information);
        return Outcome::Failed;
    }
    // The reply is judged only after the request finished; a stop has already returned above.
    switch (judge(reply)) {
    case Verdict::Refused:
        prompt.message(QStringLiteral("Hatalı Interaktif Kullanıcı Adı veya Parola"), warning, Prompt::Icon::Critical);
        return Outcome::Refused;
    case Verdict::Failed:
        prompt.message(unexpected, warning, Prompt::Icon::Critical);
        return Outcome::Failed;
    case Verdict::Accepted:
        break;
    }

    QString error;
    // The password stored is the one just checked, which may be the one read from the secret
    // store.
    if (!Db::OpenDatabase(&error)
        || !InboundSettings::save(Db::DbConnection(), *ctx.secrets, {serviceOn, user, password}, &error)) {
        prompt.message(unexpected, warning, Prompt::Icon::Critical);
        return Outcome::Failed;
    }
    prompt.message(QStringLiteral("İşlem Başarı İle Kaydedildi"), warning, Prompt::Icon::Information);
    return Outcome::Saved;
}

} // namespace InboundAccountCheck
