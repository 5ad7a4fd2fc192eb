// The process's resident memory, as the kernel counts it, for the memory benchmarks.
#ifndef BENCH_RESIDENTMEMORY_H
#define BENCH_RESIDENTMEMORY_H

#include <unistd.h>

#include <cstdio>

// Resident bytes; -1 when they cannot be read. /proc/self/smaps_rollup walks the page tables
// and is exact; the counters behind /proc/self/statm are per-CPU estimates on recent kernels,
// off by tens of pages, so they are only the fallback.
inline long long ResidentBytes()
{
    long long iResident = -1;
    if (std::FILE* pFile = std::fopen("/proc/self/smaps_rollup", "r")) {
        char acLine[256];
        long long iKib = 0;
        while (std::fgets(acLine, sizeof acLine, pFile))
            if (std::sscanf(acLine, "Rss: %lld kB", &iKib) == 1) {
                iResident = iKib * 1024;
                break;
            }
        std::fclose(pFile);
    }
    if (iResident >= 0)
        return iResident;
    if (std::FILE* pFile = std::fopen("/proc/self/statm", "r")) {
        long long iSize = 0, iPages = -1;
        if (std::fscanf(pFile, "%lld %lld", &iSize, &iPages) == 2 && iPages >= 0)
            iResident = iPages * static_cast<long long>(sysconf(_SC_PAGESIZE));
        std::fclose(pFile);
    }
    return iResident;
}

inline double Kibibytes(long long iBytes) { return static_cast<double>(iBytes) / 1024.0; }

#endif
