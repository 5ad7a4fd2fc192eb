// Strict reading of the benchmarks' numeric options, so a typo stops with a message instead of
// silently running with 0 or a default.
#ifndef BENCH_BENCHARGUMENTS_H
#define BENCH_BENCHARGUMENTS_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// The whole of pszText as a decimal count in [iLow, iHigh]; otherwise false, with one line on
// standard error naming the program, the option and its range.
inline bool ReadCountOption(const char* pszProgram, const char* pszOption, const char* pszText,
                            unsigned long long iLow, unsigned long long iHigh, unsigned long long& iValue)
{
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long long iRead = std::strtoull(pszText, &pEnd, 10);
    if (pszText[0] >= '0' && pszText[0] <= '9' && *pEnd == '\0' && errno == 0 && iRead >= iLow && iRead <= iHigh) {
        iValue = iRead;
        return true;
    }
    std::fprintf(stderr, "%s: %s takes a whole number from %llu to %llu, not %s\n", pszProgram, pszOption, iLow,
                 iHigh, pszText);
    return false;
}

#endif
