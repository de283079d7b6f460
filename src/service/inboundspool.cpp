#include "service/inboundspool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

InboundSpool::InboundSpool(QString path) : m_path(std::move(path)) {}

bool InboundSpool::exists() const
{
    return QFile::exists(m_path);
}

bool InboundSpool::read(QList<Entry> *entries, QString *error) const
{
    entries->clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isArray()) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        entries->append({o.value(QLatin1String("account")).toString(), o.value(QLatin1String("id")).toString(),
                         o.value(QLatin1String("gsmno")).toString(), o.value(QLatin1String("msgbody")).toString(),
                         QDateTime::fromString(o.value(QLatin1String("received")).toString(), Qt::ISODate)});
    }
    return true;
}

bool InboundSpool::write(const QList<Entry> &entries, QString *error) const
{
    if (entries.isEmpty()) {
        if (!QFile::exists(m_path) || QFile::remove(m_path))
            return true;
        if (error)
            *error = QStringLiteral("%1 silinemedi").arg(m_path);
        return false;
    }
    QJsonArray array;
    for (const Entry &e : entries) {
        array.append(QJsonObject{{QStringLiteral("account"), e.account},
                                 {QStringLiteral("id"), e.id},
                                 {QStringLiteral("gsmno"), e.gsmno},
                                 {QStringLiteral("msgbody"), e.msgbody},
                                 {QStringLiteral("received"), e.received.toString(Qt::ISODate)}});
    }
    // The file is made owner-only before anything is in it; the save keeps that mode.
    if (!QFile::exists(m_path)) {
        QFile create(m_path);
        if (!create.open(QIODevice::WriteOnly, OwnerOnly)) {
            if (error)
                *error = create.errorString();
            return false;
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) < 0
        || !file.setPermissions(OwnerOnly) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
