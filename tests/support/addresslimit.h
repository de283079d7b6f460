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
