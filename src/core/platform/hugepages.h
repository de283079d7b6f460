#pragma once

#include <cstddef>

// Large memory filled once and kept (a list of a million rows): asked to be
// backed by 2 MiB pages where the system lets a program ask, so that filling
// it takes one page fault where it took 512. On a virtual machine a fault on
// fresh memory costs microseconds, and 100 MB of 4 KiB pages took longer than
// reading the file they came from. Only the 2 MiB-aligned part inside the
// range is asked for; nothing changes where the system does not offer it.
namespace HugePages {

constexpr std::size_t PageBytes = std::size_t(2) << 20;

void advise(void *data, std::size_t bytes);

} // namespace HugePages
