#include "service/inboundmarks.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QJsonDocument>

namespace {
QJsonObject stateOf(const DataFileIdentity::Id &id)
{
    return QJsonObject{{QStringLiteral("counter"), id.counter}, {QStringLiteral("step"), id.step}};
}

DataFileIdentity::Id idOf(const QString &ident, const QJsonObject &state)
{
    return {ident, state.value(QLatin1String("counter")).toInteger(), state.value(QLatin1String("step")).toString(), {}};
}

QJsonObject marksOf(const DataFileIdentity::Id &file)
{
    return QJsonObject{{QStringLiteral("file"), file.ident}, {QStringLiteral("now"), stateOf(file)}};
}
} // namespace

InboundMarks::InboundMarks(QString path) : m_path(std::move(path)) {}

InboundMarks::Seen InboundMarks::see(const DataFileIdentity::Id &file)
{
    Seen seen;
    const ChosenFile::Kept kept = ChosenFile::readKept(m_path, MaxFileBytes);
    m_readable = kept.read() || kept.outcome == ChosenFile::Kept::Outcome::Missing;
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing) {
        seen.missing = true;
        m_last = {};
        return seen;
    }
    if (!kept.read()) {
        seen.fault = kept.why;
        return seen;
    }
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(kept.bytes, &parsed);
    if (!doc.isObject()) {
        // Damaged (a kill cannot leave it so: it is written whole): taken as none,
        // and written anew.
        seen.missing = true;
        m_last = {};
        return seen;
    }
    m_last = doc.object();
    const QString ident = m_last.value(QLatin1String("file")).toString();
    if (ident.isEmpty()) {
        seen.earlier = m_last; // an earlier version's: a number per account
        return seen;
    }
    seen.relation = DataFileIdentity::relation(file, idOf(ident, m_last.value(QLatin1String("now")).toObject()),
                                               m_last.contains(QLatin1String("before"))
                                                   ? idOf(ident, m_last.value(QLatin1String("before")).toObject())
                                                   : DataFileIdentity::Id{});
    return seen;
}

bool InboundMarks::write(const QJsonObject &marks, QString *error)
{
    if (marks == m_last && m_readable)
        return true;
    if (!AtomicFile::write(m_path, QJsonDocument(marks).toJson(QJsonDocument::Compact), error,
                           AtomicFile::Access::OwnerOnly))
        return false;
    m_last = marks;
    m_readable = true;
    return true;
}

bool InboundMarks::name(const DataFileIdentity::Id &file, QString *error)
{
    return write(marksOf(file), error);
}

bool InboundMarks::beforeRise(const DataFileIdentity::Id &file, const QString &step, QString *error)
{
    DataFileIdentity::Id after = file;
    ++after.counter;
    after.step = step;
    QJsonObject marks = marksOf(after);
    marks.insert(QStringLiteral("before"), stateOf(file));
    return write(marks, error);
}
