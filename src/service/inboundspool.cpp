#include "service/inboundspool.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

InboundSpool::InboundSpool(QString path) : m_path(std::move(path)) {}

bool InboundSpool::exists() const
{
    return QFile::exists(m_path);
}

bool InboundSpool::read(QList<Entry> *entries, QString *error, bool *later) const
{
    entries->clear();
    if (later)
        *later = false;
    // Only a regular file is read: a pipe put in its place would hold the tick
    // (and the program's stop) until a writer came; what is no file is moved aside.
    const ChosenFile::Kept kept = ChosenFile::readKept(m_path, MaxFileBytes);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return true;
    if (!kept.read()) {
        if (error)
            *error = kept.why;
        if (later)
            *later = kept.outcome == ChosenFile::Kept::Outcome::Unreadable;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(kept.bytes, &parseError);
    if (!doc.isArray()) {
        if (error)
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("liste değil")
                                                                    : parseError.errorString();
        return false;
    }
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        entries->append({o.value(QLatin1String("account")).toString(), o.value(QLatin1String("id")).toString(),
                         o.value(QLatin1String("gsmno")).toString(), o.value(QLatin1String("msgbody")).toString(),
                         QDateTime::fromString(o.value(QLatin1String("received")).toString(), Qt::ISODate),
                         o.value(QLatin1String("date")).toString(),
                         // A spool of the version before holds no decision: it answered them all.
                         o.value(QLatin1String("reply")).toBool(true)});
    }
    return true;
}

bool InboundSpool::write(const QList<Entry> &entries, QString *error) const
{
    if (entries.isEmpty())
        return AtomicFile::remove(m_path, error);
    QJsonArray array;
    for (const Entry &e : entries) {
        array.append(QJsonObject{{QStringLiteral("account"), e.account},
                                 {QStringLiteral("id"), e.id},
                                 {QStringLiteral("gsmno"), e.gsmno},
                                 {QStringLiteral("msgbody"), e.msgbody},
                                 {QStringLiteral("received"), e.received.toString(Qt::ISODate)},
                                 {QStringLiteral("date"), e.date},
                                 {QStringLiteral("reply"), e.replyDue}});
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return AtomicFile::write(m_path, bytes, error, AtomicFile::Access::OwnerOnly);
}

QString InboundSpool::moveAside(const QDateTime &now, QString *error) const
{
    return AtomicFile::moveAside(m_path, now.toString(QStringLiteral("yyyyMMdd-HHmmss")), error);
}
