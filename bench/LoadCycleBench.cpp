// Resident-memory growth of a host that loads and releases a model library again and again:
// per cycle dlopen, AMI_Init, one short AMI_GetWave, AMI_Close, dlclose; 1,000 cycles by default.
// The goal is at most 1 MiB over the cycles after the first, which maps the library.
// Usage: LoadCycleBench [--cycles N] LIBRARY PARAMETERS [LIBRARY PARAMETERS]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchArguments.h"
#include "ModelLibrary.h"
#include "ResidentMemory.h"

namespace {

bool Cycle(const char* pszLibrary, const char* pszParameters)
{
    ModelLibrary library;
    if (!OpenModelLibrary(pszLibrary, library))
        return false;
    std::vector<char> vParameters(pszParameters, pszParameters + std::strlen(pszParameters) + 1);
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    bool bOk = library.pfnInit(nullptr, 0, 0, 5e-12, 3.2e-10, vParameters.data(), nullptr, &pHandle, &pszMessage) == 1;
    std::vector<double> vWave(256);
    for (size_t i = 0; i < vWave.size(); ++i)
        vWave[i] = (i / 64) % 2 ? -0.5 : 0.5;
    double dClockTime = 0.0;
    bOk = bOk &&
          library.pfnGetWave(vWave.data(), static_cast<long>(vWave.size()), &dClockTime, nullptr, pHandle) == 1;
    bOk = library.pfnClose(pHandle) == 1 && bOk;
    dlclose(library.pHandle);
    if (!bOk)
        std::fprintf(stderr, "%s: a cycle failed\n", pszLibrary);
    return bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long long iCycles = 1000;
    int iArg = 1;
    if (iArg + 1 < argc && std::strcmp(argv[iArg], "--cycles") == 0) {
        if (!ReadCountOption("LoadCycleBench", "--cycles", argv[iArg + 1], 1, 1000000, iCycles))
            return 1;
        iArg += 2;
    }
    if (argc - iArg < 2 || (argc - iArg) % 2 != 0) {
        std::fprintf(stderr, "usage: LoadCycleBench [--cycles N] LIBRARY PARAMETERS [LIBRARY PARAMETERS]...\n");
        return 1;
    }
    // The reader's own code first: the kernel counts the pages it faults in on the next read.
    ResidentBytes();
    ResidentBytes();
    for (; iArg + 1 < argc; iArg += 2) {
        const long long iBefore = ResidentBytes();
        if (!Cycle(argv[iArg], argv[iArg + 1]))
            return 1;
        const long long iAfterFirst = ResidentBytes();
        for (unsigned long long i = 1; i < iCycles; ++i)
            if (!Cycle(argv[iArg], argv[iArg + 1]))
                return 1;
        const long long iAtEnd = ResidentBytes();
        const long long iGrowth = iAtEnd - iAfterFirst;
        std::printf("%s  %s  %llu cycles: resident before %.0f KiB; first cycle +%.0f KiB; the other %llu cycles "
                    "+%.0f KiB, goal at most 1024 KiB: %s\n",
                    argv[iArg], argv[iArg + 1], iCycles, Kibibytes(iBefore), Kibibytes(iAfterFirst - iBefore),
                    iCycles - 1, Kibibytes(iGrowth), iGrowth <= 1024 * 1024 ? "met" : "NOT MET");
    }
    return 0;
}
