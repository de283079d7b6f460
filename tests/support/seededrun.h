#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

// The seed of a generated test: taken from `seedVariable` when it is set (a
// replay), else drawn; printed at once, and again with the way to replay it when
// the test fails. `casesVariable`, when set, says how many cases to draw.
struct SeededRun
{
    SeededRun(const char *seedVariable, const char *casesVariable, int defaultCases)
        : name(seedVariable)
    {
        const QByteArray given = qgetenv(seedVariable);
        seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        random.seed(seed);
        cases = casesVariable && qEnvironmentVariableIsSet(casesVariable) ? qEnvironmentVariableIntValue(casesVariable)
                                                                         : defaultCases;
        qInfo("%s=%u", name, seed);
    }
    ~SeededRun()
    {
        if (QTest::currentTestFailed())
            qWarning("replay with %s=%u", name, seed);
    }
    SeededRun(const SeededRun &) = delete;
    SeededRun &operator=(const SeededRun &) = delete;

    const char *name;
    quint32 seed = 0;
    QRandomGenerator random;
    int cases = 0;
};
