// The process's resident memory, as the kernel counts it, for the memory benchmarks.
#ifndef BENCH_RESIDENTMEMORY_H
#define BENCH_RESIDENTMEMORY_H

#include <unistd.h>

#include <cstdio>

// Resident bytes from /proc/self/statm (its second field, in pages); -1 when it cannot be read.
inline long long ResidentBytes()
{
    std::FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (!pFile)
        return -1;
    long long iSize = 0, iResident = -1;
    if (std::fscanf(pFile, "%lld %lld", &iSize, &iResident) != 2)
        iResident = -1;
    std::fclose(pFile);
    return iResident < 0 ? -1 : iResident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

inline double Kibibytes(long long iBytes) { return static_cast<double>(iBytes) / 1024.0; }

#endif
