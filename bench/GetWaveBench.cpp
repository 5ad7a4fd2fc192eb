// AMI_GetWave throughput of each model library as a host loads it, over block sizes, in
// nanoseconds per sample. Usage: GetWaveBench [LIBRARY PARAMETERS]...
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using InitFn = long (*)(double*, long, long, double, double, char*, char**, void**, char**);
using GetWaveFn = long (*)(double*, long, double*, char**, void*);
using CloseFn = long (*)(void*);

// Streams about a million samples in blocks of the given size and returns ns per sample.
double NanosecondsPerSample(InitFn pfnInit, GetWaveFn pfnGetWave, CloseFn pfnClose, const std::string& strParameters,
                            double dBitTime, double dSampleInterval, size_t iBlock)
{
    std::vector<char> vParameters(strParameters.begin(), strParameters.end());
    vParameters.push_back('\0');
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    if (pfnInit(nullptr, 0, 0, dSampleInterval, dBitTime, vParameters.data(), nullptr, &pHandle, &pszMessage) != 1) {
        pfnClose(pHandle);
        return -1.0;
    }
    const size_t iTotal = 1 << 20;
    std::vector<double> vBlock(iBlock);
    double dClock = 0.0;
    size_t iDone = 0;
    const auto start = std::chrono::steady_clock::now();
    while (iDone < iTotal) {
        for (size_t i = 0; i < iBlock; ++i)
            vBlock[i] = ((iDone + i) / 64) % 2 ? 0.5 : -0.5;
        pfnGetWave(vBlock.data(), static_cast<long>(iBlock), &dClock, nullptr, pHandle);
        iDone += iBlock;
    }
    const auto stop = std::chrono::steady_clock::now();
    pfnClose(pHandle);
    return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(iDone);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: GetWaveBench LIBRARY PARAMETERS [LIBRARY PARAMETERS]...\n");
        return 1;
    }
    // The models' default rate: 64 samples of 5 ps per 320 ps bit, 200 taps per response.
    const double dBitTime = 3.2e-10, dSampleInterval = 5e-12;
    for (int iArg = 1; iArg + 1 < argc; iArg += 2) {
        void* pLibrary = dlopen(argv[iArg], RTLD_NOW | RTLD_LOCAL);
        if (!pLibrary) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        auto pfnInit = reinterpret_cast<InitFn>(dlsym(pLibrary, "AMI_Init"));
        auto pfnGetWave = reinterpret_cast<GetWaveFn>(dlsym(pLibrary, "AMI_GetWave"));
        auto pfnClose = reinterpret_cast<CloseFn>(dlsym(pLibrary, "AMI_Close"));
        if (!pfnInit || !pfnGetWave || !pfnClose) {
            std::fprintf(stderr, "%s lacks an entry point\n", argv[iArg]);
            return 1;
        }
        for (size_t iBlock : {size_t(1), size_t(64), size_t(1024), size_t(65536)}) {
            const double dNs = NanosecondsPerSample(pfnInit, pfnGetWave, pfnClose, argv[iArg + 1], dBitTime,
                                                    dSampleInterval, iBlock);
            std::printf("%s  %s  block %6zu  %8.1f ns/sample\n", argv[iArg], argv[iArg + 1], iBlock, dNs);
        }
        dlclose(pLibrary);
    }
    return 0;
}
