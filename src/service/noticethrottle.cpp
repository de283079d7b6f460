/*
 * Sorts a database or file error by the words in its text. Each kind of trouble then reaches the
 * prompt at most once per QuietSecs. m_said holds, for each key, the moment it was last said.
 * trouble() joins the two and unmarks a notice that notices.log did not keep.
 */
#include "service/noticethrottle.h"

#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "service/notices.h"

NoticeThrottle::Kind NoticeThrottle::kindOf(const QString &error)
{
    const QString e = error.toLower();
    // The checks run in this order: a text with both "locked" and "disk full" counts as Locked.
    // Lower-casing first makes every match blind to case.
    if (e.contains(QLatin1String("locked")) || e.contains(QLatin1String("busy")))
        return Kind::Locked;
    if (e.contains(QLatin1String("readonly")) || e.contains(QLatin1String("read-only"))
        || e.contains(QLatin1String("read only")))
        return Kind::ReadOnly;
    if (e.contains(QLatin1String("full")) || e.contains(QLatin1String("no space")))
        return Kind::DiskFull;
    return Kind::WriteFailed;
}

QString NoticeThrottle::describe(Kind kind)
{
    switch (kind) {
    case Kind::Locked:
        return QStringLiteral("veri dosyası başka bir program tarafından kilitli");
    case Kind::ReadOnly:
        return QStringLiteral("veri dosyası salt okunur");
    case Kind::DiskFull:
        return QStringLiteral("diskte yer kalmadı");
    case Kind::WriteFailed:
        break;
    }
    return QStringLiteral("kayıt yazılamadı");
}

bool NoticeThrottle::due(const QString &key, const QDateTime &now)
{
    const auto it = m_said.constFind(key);
    // A clock put back counts as time gone by: never silent for longer than the hour.
    if (it != m_said.cend() && it.value().isValid() && qAbs(it.value().secsTo(now)) < QuietSecs)
        return false;
    m_said.insert(key, now);
    return true;
}

bool NoticeThrottle::trouble(Prompt &prompt, const Clock &clock, const QString &what, const QString &error)
{
    // The key holds the kind only, so errors of one kind with different texts share one hour.
    const QString key = QStringLiteral("trouble:%1").arg(int(kindOf(error)));
    const Kind kind = kindOf(error);
    if (!due(key, clock.now()))
        return false;
    prompt.message(QStringLiteral("%1: %2 (%3). Bu tür uyarılar en çok saatte bir yazılır.")
                       .arg(what, describe(kind), error),
                   QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    if (!Notices::kept(prompt)) {
        // Not in notices.log (a full disk, say): said again at the next trouble.
        forget(key);
        // Returns false as if it was not said, so the caller treats it the same way as a throttled
        // notice.
        return false;
    }
    return true;
}
