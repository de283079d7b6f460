#pragma once

// What the reading helpers share. A helper parses one file the user picked
// with a C library, in a process of its own, and answers on standard output
// in lines of tab-separated fields; the program that started it reads the
// answer as it comes and counts any other end as a damaged file.

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>

namespace HelperIo {

// A damaged file may make the library allocate or loop without end; these
// bounds turn that into an end the caller reports, and leave no core file.
inline void limitResources(rlim_t memoryBytes, rlim_t cpuSeconds)
{
#if !defined(__SANITIZE_ADDRESS__)
    // (An address-sanitized build maps terabytes of shadow memory up front:
    // there the address-space bound would stop it before it began.)
    const rlimit memory{memoryBytes, memoryBytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryBytes;
#endif
    const rlimit cpu{cpuSeconds, cpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

// Answers go out in large blocks; the caller reads them as they come.
inline void bufferOutput()
{
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// One field: backslash, tab, line feed and carriage return as \\ \t \n \r.
inline void putEscaped(const char *text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': std::fputs("\\\\", stdout); break;
        case '\t': std::fputs("\\t", stdout); break;
        case '\n': std::fputs("\\n", stdout); break;
        case '\r': std::fputs("\\r", stdout); break;
        default: std::fputc(c, stdout); break;
        }
    }
}

inline void putEscaped(const char *text)
{
    for (const char *p = text; *p; ++p)
        putEscaped(p, 1);
}

} // namespace HelperIo
