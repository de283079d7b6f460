#pragma once

#include <sys/resource.h>

#include <cstdlib>

// For the small programs tests run under a memory bound: this process's address
// space limited to `mib` MiB (given as a command-line argument); false when the
// limit could not be set.
inline bool limitAddressSpace(const char *mib)
{
    const rlim_t limit = rlim_t(std::strtoul(mib, nullptr, 10)) << 20;
    const rlimit memory{limit, limit};
    return setrlimit(RLIMIT_AS, &memory) == 0;
}

// This process's processor time limited to `seconds`: past it the system ends
// it with SIGXCPU. A hang guard that a busy machine does not trip, as a bound
// on wall-clock time would be.
inline bool limitCpuTime(unsigned long seconds)
{
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 5};
    return setrlimit(RLIMIT_CPU, &cpu) == 0;
}

// The processor time (user and system) that the children of this process
// which ended since it was made took together, as the system counts it.
class ChildCpu
{
public:
    ChildCpu() : m_start(total()) {}
    double seconds() const { return total() - m_start; }

private:
    static double total()
    {
        rusage used{};
        getrusage(RUSAGE_CHILDREN, &used);
        const auto of = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return of(used.ru_utime) + of(used.ru_stime);
    }
    double m_start;
};
