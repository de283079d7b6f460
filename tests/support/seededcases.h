#pragma once

// Seeded generated cases for a test function: the seed is taken from an
// environment variable when it is set (a failing run replayed), else drawn;
// how many cases from another (else the test's own count). When the test
// function fails, the seed is printed with the line that replays it.
#include <QRandomGenerator>
#include <QtTest>

class SeededCases
{
public:
    SeededCases(const char *seedVariable, const char *casesVariable, int defaultCases)
        : seed(qEnvironmentVariableIsSet(seedVariable) ? qgetenv(seedVariable).toUInt()
                                                       : QRandomGenerator::global()->generate()),
          cases(qEnvironmentVariableIsSet(casesVariable) ? qEnvironmentVariableIntValue(casesVariable) : defaultCases),
          random(seed), m_seedVariable(seedVariable)
    {
    }
    ~SeededCases()
    {
        if (QTest::currentTestFailed())
            qWarning("replay with %s=%u", m_seedVariable, seed);
    }
    SeededCases(const SeededCases &) = delete;
    SeededCases &operator=(const SeededCases &) = delete;

    const quint32 seed;
    const int cases;
    QRandomGenerator random;

private:
    const char *m_seedVariable;
};
