// Caps the process's address space at what it already uses plus a little, so that a call which
// asks for more memory than that fails instead of growing the process. For forked children.
#ifndef TESTS_ADDRESSSPACELIMIT_H
#define TESTS_ADDRESSSPACELIMIT_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

inline bool CapAddressSpace(size_t iSpareBytes)
{
    long lPages = 0;
    if (FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pStatm, "%ld", &lPages) != 1)
            lPages = 0;
        std::fclose(pStatm);
    }
    const rlim_t limit = static_cast<rlim_t>(lPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + iSpareBytes;
    const struct rlimit rl = {limit, limit};
    return lPages > 0 && setrlimit(RLIMIT_AS, &rl) == 0;
}

#endif
