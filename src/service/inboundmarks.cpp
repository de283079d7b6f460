#include "service/inboundmarks.h"

#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMarks, "pellora.inbound.marks")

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

void InboundMarks::look(QSqlDatabase db)
{
    QString error;
    const auto file = DataFileIdentity::ensure(db, &error);
    if (!file) {
        qCWarning(lcMarks) << "data file identity cannot be read:" << error;
        return;
    }
    m_file = *file;
    m_seen = see(*file);
    if (!m_seen.fault.isEmpty() || !m_seen.earlier.isEmpty())
        return;
    if (m_seen.missing)
        settle();
    else if (m_seen.relation == DataFileIdentity::Relation::Same)
        m_mayRise = true;
}

InboundMarks::Verdict InboundMarks::verdictFor(const QString &account, qint64 generation) const
{
    if (!m_seen.earlier.isEmpty())
        return generation < m_seen.earlier.value(account).toInteger() ? Verdict::Older : Verdict::Same;
    switch (m_seen.relation) {
    case DataFileIdentity::Relation::Older:
        return Verdict::Older;
    case DataFileIdentity::Relation::Other:
        return Verdict::Other;
    default:
        return Verdict::Same;
    }
}

void InboundMarks::settle()
{
    m_seen.relation = DataFileIdentity::Relation::Same;
    m_seen.earlier = {};
    QString error;
    if (!m_file || !m_seen.fault.isEmpty())
        return;
    if (name(*m_file, &error))
        m_mayRise = true;
    else
        qCWarning(lcMarks) << "poll marks cannot be written:" << error;
}

void InboundMarks::committed()
{
    if (!m_risen || !m_file || !m_seen.fault.isEmpty())
        return;
    QString error;
    if (!name(*m_file, &error))
        qCWarning(lcMarks) << "poll marks cannot be written:" << error;
}

bool InboundMarks::riseOnce(QSqlDatabase db, QString *error)
{
    if (!m_mayRise || m_risen)
        return true;
    m_risen = true;
    DataFileIdentity::Id after = *m_file;
    ++after.counter;
    after.step = DataFileIdentity::newMark();
    QJsonObject marks = marksOf(after);
    marks.insert(QStringLiteral("before"), stateOf(*m_file));
    QString why;
    if (!write(marks, &why)) {
        qCWarning(lcMarks) << "poll marks cannot be written:" << why;
        return true; // stored all the same; the counter stays
    }
    if (!DataFileIdentity::raise(db, after.step, error))
        return false;
    m_file = after;
    return true;
}
