/*
 * Asks Linux to back the 2 MiB-aligned middle of a range with huge pages; elsewhere it does
 * nothing.
 */
#include "core/platform/hugepages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace HugePages {

void advise(void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Example: begin 0x300000, 5 MiB: first rounds up to 0x400000, last rounds down to 0x800000,
    // so 4 MiB are advised.
    const std::uintptr_t first = (begin + PageBytes - 1) & ~std::uintptr_t(PageBytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~std::uintptr_t(PageBytes - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace HugePages
