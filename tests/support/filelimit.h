#pragma once

// Runs a step with the files of this process bounded to a few bytes: past the
// limit a write fails with EFBIG (as a full disk fails one) instead of the signal
// ending the process. The limit is lifted again afterwards.
#include <QTest>

#include <csignal>
#include <sys/resource.h>

template<typename Step> void withFileLimit(rlim_t bytes, Step step)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit bounded = before;
    bounded.rlim_cur = bytes;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &bounded), 0);
    step();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
}
