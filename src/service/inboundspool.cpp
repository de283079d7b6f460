/*
 * Keeps received messages that could not yet be stored in a JSON file at one path. write()
 * serializes the entries inside an object that also names the data file's identity and counter,
 * and writes it atomically as owner-only; an empty list removes the file instead. read() loads at
 * most MaxFileBytes and accepts either that object or the bare array an earlier version wrote.
 * belongs() then compares the named identity with the data file in place.
 */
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

bool InboundSpool::read(QList<Entry> *entries, QString *error, bool *later, DataFileIdentity::Id *file) const
{
    // Outputs are reset first, so a missing file reads as an empty spool with a null identity and
    // *later false.
    entries->clear();
    if (later)
        *later = false;
    if (file)
        *file = {};
    // Only a regular file is read: a pipe put in its place would hold the tick
    // (and the program's stop) until a writer came; what is no file is moved aside.
    const ChosenFile::Kept kept = ChosenFile::readKept(m_path, MaxFileBytes);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return true;
    if (!kept.read()) {
        if (error)
            *error = kept.why;
        // Only the Unreadable outcome asks for a later read; any other failed read returns false
        // with *later left false.
        if (later)
            *later = kept.outcome == ChosenFile::Kept::Outcome::Unreadable;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(kept.bytes, &parseError);
    // An earlier version's spool is the bare list.
    const QJsonObject named = doc.object();
    const QJsonValue list = doc.isArray() ? QJsonValue(doc.array()) : named.value(QLatin1String("entries"));
    // A document that parses but holds no list gets a fixed message; a parse failure gets the
    // parser's own text.
    if (!list.isArray()) {
        if (error)
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("liste değil")
                                                                    : parseError.errorString();
        return false;
    }
    // A bare-array spool leaves *file null, which belongs() reports as Unnamed.
    if (file && doc.isObject())
        *file = {named.value(QLatin1String("file")).toString(), named.value(QLatin1String("counter")).toInteger(),
                 QString(), QString()};
    for (const QJsonValue &v : list.toArray()) {
        // An element that is no object becomes an entry of empty fields, and a "received" not in
        // ISO form gives an invalid QDateTime.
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

bool InboundSpool::write(const QList<Entry> &entries, const DataFileIdentity::Id &file, QString *error) const
{
    // No empty spool is ever written: afterwards exists() is false.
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
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("file"), file.ident},
                                                       {QStringLiteral("counter"), file.counter},
                                                       {QStringLiteral("entries"), array}})
                                 .toJson(QJsonDocument::Compact);
    return AtomicFile::write(m_path, bytes, error, AtomicFile::Access::OwnerOnly);
}

QString InboundSpool::moveAside(const QDateTime &now, QString *error) const
{
    // The dated name has one-second resolution.
    return AtomicFile::moveAside(m_path, now.toString(QStringLiteral("yyyyMMdd-HHmmss")), error);
}

InboundSpool::Belongs InboundSpool::belongs(const DataFileIdentity::Id &inPlace, const DataFileIdentity::Id &named)
{
    // Either side null is Unnamed before any ident is compared.
    if (named.isNull() || inPlace.isNull())
        return Belongs::Unnamed;
    // Example: in place {A, 7} against named {A, 9} is Older; {A, 9} or {A, 12} is Same; {B, 9} is
    // Other.
    if (inPlace.ident != named.ident)
        return Belongs::Other;
    // Its counter rises with each tick that stores, the spool's own flushes too.
    return inPlace.counter < named.counter ? Belongs::Older : Belongs::Same;
}
