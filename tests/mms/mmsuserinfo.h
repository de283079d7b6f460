#pragma once

// The getUserInfo cases the MMS client is tested with, both against the simulated
// provider and against a SOAP stack not ours: the login sent and the answer
// expected, the rows being each test's own.
#include "core/net/providersettings.h"
#include "mms/mmsclient.h"

#include <QtTest>

namespace MmsUserInfo {

inline void addColumns()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QStringList>("originators");
}

// Asks the service of `settings` with the current row's login and checks the
// answer against the row. A failed check ends only this function: the caller
// looks at QTest::currentTestFailed().
inline void check(const ProviderSettings &settings)
{
    QFETCH(QString, user);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, status);
    QFETCH(QString, credit);
    QFETCH(QStringList, originators);
    const MmsOutcome o = MmsClient(settings, {user, code, password}).getUserInfo();
    QCOMPARE(o.kind, MmsOutcome::Kind::Status);
    QCOMPARE(o.status, status);
    QCOMPARE(o.credit, credit);
    QCOMPARE(o.originators, originators);
}

} // namespace MmsUserInfo
