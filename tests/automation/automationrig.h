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
    // Every later write on the program's connection fails, as on a read-only file.
    bool makeReadOnly() const { return Sql::exec(sql(), QStringLiteral("PRAGMA query_only = 1")); }
};
