// Resident-memory growth of a long run through each model library as a host loads it: one
// handle, 10^8 samples by default, in calls of 65536 samples. The goal is at most 64 KiB from
// after AMI_Init to the last call.
// Usage: SoakBench [--samples N] [--block N] LIBRARY PARAMETERS [LIBRARY PARAMETERS]...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchArguments.h"
#include "ModelLibrary.h"
#include "ResidentMemory.h"

namespace {

// The models' default rate: 64 samples of 5 ps per 320 ps bit.
const double kBitTime = 3.2e-10, kSampleInterval = 5e-12;

// NRZ PRBS-7 at +-0.5 V, 64 samples per bit, continuing from the given sample index.
void FillPrbs(std::vector<double>& vBlock, unsigned long long iFirst, unsigned& uState, double& dLevel)
{
    for (size_t i = 0; i < vBlock.size(); ++i) {
        if ((iFirst + i) % 64 == 0) {
            const unsigned uNew = ((uState >> 6) ^ (uState >> 5)) & 1u;
            uState = ((uState << 1) | uNew) & 0x7Fu;
            dLevel = uNew ? 0.5 : -0.5;
        }
        vBlock[i] = dLevel;
    }
}

int Soak(const char* pszLibrary, const char* pszParameters, unsigned long long iSamples, size_t iBlock)
{
    ModelLibrary library;
    if (!OpenModelLibrary(pszLibrary, library))
        return 1;
    const auto pfnInit = library.pfnInit;
    const auto pfnGetWave = library.pfnGetWave;
    const auto pfnClose = library.pfnClose;
    std::vector<char> vParameters(pszParameters, pszParameters + std::strlen(pszParameters) + 1);
    std::vector<double> vBlock(iBlock);
    unsigned uState = 0x7F;
    double dLevel = 0.5;
    FillPrbs(vBlock, 0, uState, dLevel);  // the host's own buffer is resident before the baseline

    // A short run on a handle of its own first brings the library's code and data in, so that
    // the figures below count what the soaking handle holds, not pages of the library touched once.
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    {
        std::vector<double> vWarmUp(4096);
        unsigned uWarmUpState = 0x7F;
        double dWarmUpLevel = 0.5;
        FillPrbs(vWarmUp, 0, uWarmUpState, dWarmUpLevel);
        double dClockTime = 0.0;
        pfnInit(nullptr, 0, 0, kSampleInterval, kBitTime, vParameters.data(), nullptr, &pHandle, &pszMessage);
        pfnGetWave(vWarmUp.data(), static_cast<long>(vWarmUp.size()), &dClockTime, nullptr, pHandle);
        pfnClose(pHandle);
        pHandle = nullptr;
        pszMessage = nullptr;
        // The clock's and the reader's own pages too: the kernel counts the pages a read faults
        // in on the next read.
        std::chrono::steady_clock::now();
        ResidentBytes();
        ResidentBytes();
    }

    const long long iBeforeInit = ResidentBytes();
    if (pfnInit(nullptr, 0, 0, kSampleInterval, kBitTime, vParameters.data(), nullptr, &pHandle, &pszMessage) != 1) {
        std::fprintf(stderr, "%s: AMI_Init failed: %s\n", pszLibrary, pszMessage ? pszMessage : "");
        pfnClose(pHandle);
        return 1;
    }
    const long long iAfterInit = ResidentBytes();
    long long iAfterFirstCall = iAfterInit;
    double dClockTime = 0.0;
    unsigned long long iDone = 0;
    const auto start = std::chrono::steady_clock::now();
    while (iDone < iSamples) {
        const size_t iCount = static_cast<size_t>(std::min<unsigned long long>(iBlock, iSamples - iDone));
        vBlock.resize(iCount);
        FillPrbs(vBlock, iDone, uState, dLevel);
        if (pfnGetWave(vBlock.data(), static_cast<long>(iCount), &dClockTime, nullptr, pHandle) != 1) {
            std::fprintf(stderr, "%s: AMI_GetWave failed after %llu samples\n", pszLibrary, iDone);
            pfnClose(pHandle);
            return 1;
        }
        if (iDone == 0)
            iAfterFirstCall = ResidentBytes();
        iDone += iCount;
    }
    const auto stop = std::chrono::steady_clock::now();
    const long long iAtEnd = ResidentBytes();
    const long iClose = pfnClose(pHandle);
    const long long iAfterClose = ResidentBytes();
    const double dNs = std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(iDone);

    std::printf("%s  %s  %llu samples in calls of %zu, %.1f ns/sample, AMI_Close %ld\n", pszLibrary, pszParameters,
                iDone, iBlock, dNs, iClose);
    std::printf("  resident before AMI_Init %.0f KiB; AMI_Init +%.0f KiB; first call +%.0f KiB; "
                "the other calls +%.0f KiB; AMI_Close %+.0f KiB\n",
                Kibibytes(iBeforeInit), Kibibytes(iAfterInit - iBeforeInit), Kibibytes(iAfterFirstCall - iAfterInit),
                Kibibytes(iAtEnd - iAfterFirstCall), Kibibytes(iAfterClose - iAtEnd));
    const long long iGrowth = iAtEnd - iAfterInit;
    std::printf("  growth over the soak (after AMI_Init to the last call): %.0f KiB, goal at most 64 KiB: %s\n",
                Kibibytes(iGrowth), iGrowth <= 64 * 1024 ? "met" : "NOT MET");
    dlclose(library.pHandle);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long long iSamples = 100000000ULL;
    unsigned long long iBlock = 65536;
    int iArg = 1;
    for (; iArg + 1 < argc && std::strncmp(argv[iArg], "--", 2) == 0; iArg += 2) {
        bool bRead = false;
        if (std::strcmp(argv[iArg], "--samples") == 0)
            bRead = ReadCountOption("SoakBench", "--samples", argv[iArg + 1], 1, 1000000000000ULL, iSamples);
        else if (std::strcmp(argv[iArg], "--block") == 0)
            bRead = ReadCountOption("SoakBench", "--block", argv[iArg + 1], 1, 100000000ULL, iBlock);
        else
            break;
        if (!bRead)
            return 1;
    }
    if (argc - iArg < 2 || (argc - iArg) % 2 != 0) {
        std::fprintf(stderr, "usage: SoakBench [--samples N] [--block N] LIBRARY PARAMETERS [LIBRARY PARAMETERS]...\n");
        return 1;
    }
    int iStatus = 0;
    for (; iArg + 1 < argc; iArg += 2)
        iStatus |= Soak(argv[iArg], argv[iArg + 1], iSamples, static_cast<size_t>(iBlock));
    return iStatus;
}
