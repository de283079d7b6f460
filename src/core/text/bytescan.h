#pragma once

#include <cstdint>
#include <cstring>

// Scans over bytes eight at a time, for the loops that go over every byte of
// a file of a million lines (its line ends, its ASCII runs).
namespace ByteScan {

namespace Detail {
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;
inline std::uint64_t load(const char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Nonzero when a byte of v is zero (may also flag a byte after the first zero).
inline std::uint64_t hasZero(std::uint64_t v)
{
    return (v - ones) & ~v & highs;
}
} // namespace Detail

// The first CR or LF in [p, end), or end.
inline const char *firstBreak(const char *p, const char *end)
{
    using namespace Detail;
    while (end - p >= 8) {
        const std::uint64_t v = load(p);
        if (hasZero(v ^ (ones * '\n')) | hasZero(v ^ (ones * '\r')))
            break;
        p += 8;
    }
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// The first byte of [p, end) past 0x7F, or end.
inline const char *firstNonAscii(const char *p, const char *end)
{
    using namespace Detail;
    while (end - p >= 8 && (load(p) & highs) == 0)
        p += 8;
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

} // namespace ByteScan
