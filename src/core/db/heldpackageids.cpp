#include "core/db/heldpackageids.h"

#include "core/db/sendtrace.h"
#include "core/text/sharedprocs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

QString HeldPackageIds::fileIn(const QString &dataFolder, const QString &table)
{
    return QDir(dataFolder).filePath(table == SendTrace::ServiceTable ? QStringLiteral("pellora-held-package-ids.json")
                                                                      : QStringLiteral("held-package-ids.json"));
}

HeldPackageIds::HeldPackageIds(QString filePath) : m_path(std::move(filePath)) {}

void HeldPackageIds::hold(Held held)
{
    m_held.append(std::move(held));
    save();
}

namespace {
bool settleTaken(QSqlDatabase db, const HeldPackageIds::Held &h, QString *error)
{
    SendTrace::Send send;
    send.id = h.traceId;
    send.logId = h.logId;
    send.msgtype = h.msgtype;
    send.count = h.count;
    send.moment = h.moment;
    return SendTrace(db, h.table).settle(send, SendOutcome::Taken, h.msgid, h.alsoWrite, error);
}
} // namespace

QList<HeldPackageIds::Held> HeldPackageIds::writeHeld(QSqlDatabase db, QString *error)
{
    QList<Held> written;
    for (qsizetype i = 0; i < m_held.size();) {
        if (settleTaken(db, m_held.at(i), error)) {
            written.append(m_held.takeAt(i));
            continue;
        }
        ++i;
    }
    if (!written.isEmpty())
        save();
    return written;
}

std::optional<QList<HeldPackageIds::Held>> HeldPackageIds::writeLeftOver(QSqlDatabase db, const QString &filePath,
                                                                         QString *error)
{
    auto held = load(filePath, error);
    if (!held)
        return std::nullopt;
    QList<Held> written, left;
    for (const Held &h : std::as_const(*held)) {
        if (settleTaken(db, h, error))
            written.append(h);
        else
            left.append(h);
    }
    if (!written.isEmpty() && !save(filePath, left, error))
        return std::nullopt;
    return written;
}

QString HeldPackageIds::writtenText(const Held &held)
{
    return QStringLiteral("%1 tarihinde başlayan gönderimin (%2, %3 alıcı) sonucu alınmıştı (paket numarası %4), ancak o "
                          "sırada veri dosyasına yazılamamıştı; şimdi yazıldı. Gönderim tekrarlanmadı.")
        .arg(displayDateTime(held.moment), held.msgtype)
        .arg(held.count)
        .arg(held.msgid.isEmpty() ? QStringLiteral("yok") : held.msgid);
}

bool HeldPackageIds::save(QString *error) const
{
    return save(m_path, m_held, error);
}

bool HeldPackageIds::save(const QString &path, const QList<Held> &held, QString *error)
{
    if (held.isEmpty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("%1 silinemedi").arg(path);
        return false;
    }
    QJsonArray array;
    for (const Held &h : held)
        array.append(QJsonObject{{QStringLiteral("table"), h.table},
                                 {QStringLiteral("trace"), h.traceId},
                                 {QStringLiteral("log"), h.logId},
                                 {QStringLiteral("msgid"), h.msgid},
                                 {QStringLiteral("msgtype"), h.msgtype},
                                 {QStringLiteral("count"), h.count},
                                 {QStringLiteral("moment"), DateTimeText(h.moment)}});
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Whole or not at all: a temporary file, on the disk, then renamed over the old one.
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
              && file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    const QString why = file.errorString();
    file.close();
    ok = ok && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        QFile::remove(temporary);
        if (error)
            *error = why;
    }
    return ok;
}

std::optional<QList<HeldPackageIds::Held>> HeldPackageIds::load(const QString &path, QString *error)
{
    QList<Held> held;
    QFile file(path);
    if (!file.exists())
        return held;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isArray()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QString table = o.value(QLatin1String("table")).toString();
        held.append({table == SendTrace::ServiceTable ? SendTrace::ServiceTable : SendTrace::TextoriaTable,
                     o.value(QLatin1String("trace")).toInteger(), o.value(QLatin1String("log")).toInteger(),
                     o.value(QLatin1String("msgid")).toString(), o.value(QLatin1String("msgtype")).toString(),
                     o.value(QLatin1String("count")).toInteger(),
                     parseDateTimeText(o.value(QLatin1String("moment")).toString()), {}});
    }
    return held;
}
