#include "core/db/datafileidentity.h"

#include "core/db/schema.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QUuid>

namespace DataFileIdentity {

QString newMark()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool make(QSqlDatabase db, const QString &made, QString *error)
{
    return Sql::exec(db, QStringLiteral("INSERT INTO DataFile (ident, counter, step, made) VALUES (?, 0, ?, ?)"),
                     {newMark(), newMark(), made}, error);
}

std::optional<Id> read(QSqlDatabase db, QString *error)
{
    const auto rows = Sql::rows(
        db, QStringLiteral("SELECT ident, counter, step, made FROM DataFile WHERE ident <> '' ORDER BY rowid LIMIT 1"), {},
        error);
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return Id{};
    const Sql::Row &r = rows->first();
    return Id{NullToEmpty(r.at(0)), r.at(1).toLongLong(), NullToEmpty(r.at(2)), NullToEmpty(r.at(3))};
}

std::optional<Id> ensure(QSqlDatabase db, QString *error)
{
    const auto table = Sql::scalar(
        db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'DataFile'"), {}, error);
    if (!table || (table->toInt() == 0 && !Schema::createMissingTables(db, error)))
        return std::nullopt;
    auto id = read(db, error);
    if (!id || !id->isNull())
        return id;
    // Made in one transaction that looks again: the other program may make it first.
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return std::nullopt;
    const auto present = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM DataFile WHERE ident <> ''"), {}, error);
    if (!present || (present->toInt() == 0 && !make(db, MadeLater, error)) || !tx.commit(error))
        return std::nullopt;
    return read(db, error);
}

bool raise(QSqlDatabase db, const QString &step, QString *error)
{
    return Sql::exec(db,
                     QStringLiteral("UPDATE DataFile SET counter = counter + 1, step = ? WHERE rowid = "
                                    "(SELECT rowid FROM DataFile WHERE ident <> '' ORDER BY rowid LIMIT 1)"),
                     {step}, error);
}

Relation relation(const Id &file, const Id &recorded, const Id &before)
{
    if (recorded.isNull())
        return Relation::Unnamed;
    if (file.ident != recorded.ident)
        return Relation::Other;
    if (file.sameState(recorded) || (!before.isNull() && file.sameState(before)))
        return Relation::Same;
    // Behind what was recorded (and behind the state before a rise on its way):
    // a copy from before. Level with it or past it under another step: the file
    // went on somewhere the record never saw.
    const qint64 floor = before.isNull() ? recorded.counter : std::min(recorded.counter, before.counter);
    return file.counter < floor ? Relation::Older : Relation::Other;
}

} // namespace DataFileIdentity
