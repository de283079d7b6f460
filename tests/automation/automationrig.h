#pragma once

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"

#include <QStringList>

#include <memory>

// What the automation page tests share: a fresh data.mdb, scripted prompts, a
// recording navigator and shell, a fake clock, and a context over them.
struct AutomationRig : StandInContext {
    struct Navigator : PageNavigator {
        QStringList calls;
        void AttachForm(const QString &name) override { calls << QStringLiteral("attach ") + name; }
        void DetachForm() override { calls << QStringLiteral("detach"); }
    };

    std::unique_ptr<TestDatabase> db;
    Navigator navigator;

    AutomationRig() : StandInContext(FakeClock().now()) {}

    bool fresh()
    {
        db = std::make_unique<TestDatabase>();
        reset();
        navigator.calls.clear();
        ctx.navigator = &navigator;
        return db->isValid();
    }
    void finish() { db.reset(); }

    QSqlDatabase sql() const { return Db::DbConnection(); }
    int count(const QString &table) const
    {
        return Sql::scalar(sql(), QStringLiteral("SELECT count(*) FROM ") + table)->toInt();
    }
    // What a refused write says in makeReadOnly's file.
    static QString refusal() { return QStringLiteral("data.mdb kilitli değil, salt okunur"); }
    // Every later write to the file's tables fails, on every connection (pages
    // write on one of their own), as on a read-only file.
    bool makeReadOnly() const
    {
        const auto tables =
            Sql::rows(sql(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        if (!tables)
            return false;
        for (const Sql::Row &row : *tables) {
            const QString table = row.at(0).toString();
            for (const QString op : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
                if (!Sql::exec(sql(), QStringLiteral("CREATE TRIGGER \"ro_%1_%2\" BEFORE %2 ON \"%1\" BEGIN SELECT RAISE(ABORT, '%3'); END")
                                          .arg(table, op, refusal())))
                    return false;
            }
        }
        return true;
    }
};
