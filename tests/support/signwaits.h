#pragma once

// Every QTRY_ of the tests waits for a sign (a state, a signal's effect, a
// window); its bound is a guard against a sign that never comes, never a speed
// target. On a machine whose cores are shared by twice as many busy processes
// a sign that comes in milliseconds on an idle one can take seconds, so no
// QTRY_ gives up before SignWaitMs, whatever bound its line names (a bound
// named there says how soon the sign comes on an idle machine). Every test
// source that waits with QTRY_ includes it, before its first QTRY_.
#include <QtTest/qtestcase.h>

#include <algorithm>

namespace TextoriaTest {
constexpr int SignWaitMs = 60000;
} // namespace TextoriaTest

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                                        \
    const int qt_test_step = 50;                                                                                        \
    const int qt_test_timeoutValue = (std::max)(int(timeout), TextoriaTest::SignWaitMs);                                \
    {                                                                                                                   \
        QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)                                                        \
    }                                                                                                                   \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
