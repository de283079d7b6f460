#include "service/inboundspool.h"

#include "core/platform/atomicfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    if (entries.isEmpty())
        return AtomicFile::remove(m_path, error);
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
    return AtomicFile::write(m_path, bytes, error);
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
