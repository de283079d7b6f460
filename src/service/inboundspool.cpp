#include "service/inboundspool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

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
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("liste değil")
                                                                    : parseError.errorString();
        return false;
    }
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        entries->append({o.value(QLatin1String("account")).toString(), o.value(QLatin1String("id")).toString(),
                         o.value(QLatin1String("gsmno")).toString(), o.value(QLatin1String("msgbody")).toString(),
                         QDateTime::fromString(o.value(QLatin1String("received")).toString(), Qt::ISODate),
                         o.value(QLatin1String("date")).toString()});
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
                                 {QStringLiteral("received"), e.received.toString(Qt::ISODate)},
                                 {QStringLiteral("date"), e.date}});
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Owner-only before anything is in it; on the disk in full before it takes the name.
    const QString temporary = m_path + QStringLiteral(".new");
    QFile file(temporary);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.close();
        QFile::remove(temporary);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, OwnerOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        return fail(QStringLiteral("diske yazılamadı"));
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(QStringLiteral("%1 yerine konamadı").arg(m_path));
    return true;
}

QString InboundSpool::moveAside(const QDateTime &now, QString *error) const
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".okunamayan-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = m_path + QStringLiteral(".okunamayan-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(m_path, target))
        return target;
    if (error)
        *error = QStringLiteral("%1 taşınamadı").arg(m_path);
    return {};
}
