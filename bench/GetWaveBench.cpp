// AMI_GetWave speed of both model libraries as a host loads them, against the exact-sum floor
// timed in the same run, and against the bench-only per-sample builds of the same libraries.
//
// Usage: GetWaveBench [RECEIVER TRANSMITTER [RECEIVER_PER_SAMPLE TRANSMITTER_PER_SAMPLE]]
// Without arguments it runs the libraries of this build. The floor is one chain of N dependent
// additions per sample for the receiver (its four responses are independent of each other) and
// two chains in series for the transmitter (its common response, then the branch responses):
// the best any implementation firing one sample at a time can do. Each figure is the median of
// several repeats, since the machine may be busy with other work.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModelLibrary.h"

namespace {

constexpr int kRepeats = 5;

struct Library : ModelLibrary {
    std::string strPath;
};

[[noreturn]] void s_Fail(const std::string& strWhat)
{
    std::fprintf(stderr, "GetWaveBench: %s\n", strWhat.c_str());
    std::exit(1);
}

Library s_Load(const std::string& strPath)
{
    Library library;
    library.strPath = strPath;
    if (!OpenModelLibrary(strPath.c_str(), library))
        std::exit(1);
    return library;
}

struct Rate {
    double dBitTime;
    double dSampleInterval;
};

// The response filters' length at this rate, as their Setup derives it.
int s_Taps(const Rate& rate)
{
    const int iSamplesPerBit = static_cast<int>(rate.dBitTime / rate.dSampleInterval + 0.5);
    return static_cast<int>(std::floor(iSamplesPerBit / rate.dBitTime * 999e-12)) + 1;
}

double s_Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Streams iTotal samples of a PRBS-like square wave in calls of iBlock; ns per sample. A model
// call that fails stops the benchmark with the model's message.
double s_GetWaveNs(const Library& library, const std::string& strParameters, const Rate& rate, size_t iBlock,
                   size_t iTotal)
{
    std::vector<char> vParameters(strParameters.begin(), strParameters.end());
    vParameters.push_back('\0');
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    if (library.pfnInit(nullptr, 0, 0, rate.dSampleInterval, rate.dBitTime, vParameters.data(), nullptr, &pHandle,
                        &pszMessage) != 1)
        s_Fail(library.strPath + ": AMI_Init returned 0: " + (pszMessage ? pszMessage : "(no message)"));
    std::vector<double> vBlock(iBlock);
    double dClock = 0.0;
    double dSeconds = 0.0;
    for (size_t iDone = 0; iDone < iTotal; iDone += iBlock) {
        for (size_t i = 0; i < iBlock; ++i)
            vBlock[i] = ((iDone + i) * 2654435761u >> 7) % 2 ? 0.5 : -0.5;
        const auto start = std::chrono::steady_clock::now();
        const long iResult = library.pfnGetWave(vBlock.data(), static_cast<long>(iBlock), &dClock, nullptr, pHandle);
        dSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (iResult != 1)
            s_Fail(library.strPath + ": AMI_GetWave returned 0: " + (pszMessage ? pszMessage : "(no message)"));
    }
    library.pfnClose(pHandle);
    return dSeconds * 1e9 / static_cast<double>(iTotal);
}

// iChains chains of iTaps dependent additions per sample, carried from sample to sample; the
// compiler may neither reassociate nor vectorise them without -ffast-math.
double s_FloorNs(size_t iChains, size_t iTaps, size_t iSamples)
{
    std::vector<double> vTerms(iTaps);
    for (size_t t = 0; t < iTaps; ++t)
        vTerms[t] = 1e-9 * static_cast<double>(t % 7);
    volatile double dSink = 0.0;
    double dSum = dSink;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < iSamples; ++i)
        for (size_t c = 0; c < iChains; ++c)
            for (size_t t = 0; t < iTaps; ++t)
                dSum += vTerms[t];
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dSink = dSum;
    return dSeconds * 1e9 / static_cast<double>(iSamples);
}

struct Model {
    const char* pszName;
    std::string strParameters;
    size_t iChains;
    Library library;
    Library perSample;
    bool bHasPerSample;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string astrPaths[4] = {GETWAVEBENCH_RECEIVER, GETWAVEBENCH_TRANSMITTER, GETWAVEBENCH_RECEIVER_PER_SAMPLE,
                                GETWAVEBENCH_TRANSMITTER_PER_SAMPLE};
    bool bPerSample = true;
    if (argc == 3 || argc == 5) {
        for (int i = 1; i < argc; ++i)
            astrPaths[i - 1] = argv[i];
        bPerSample = argc == 5;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: GetWaveBench [RECEIVER TRANSMITTER [RECEIVER_PER_SAMPLE TRANSMITTER_PER_SAMPLE]]\n");
        return 1;
    }
    Model aModels[2] = {
        {"receiver", "(Ondrava (EQ 3))", 1, s_Load(astrPaths[0]), Library(), bPerSample},
        {"transmitter", "(Sabrek (PE 3) (gain_adjust 1))", 2, s_Load(astrPaths[1]), Library(), bPerSample},
    };
    if (bPerSample) {
        aModels[0].perSample = s_Load(astrPaths[2]);
        aModels[1].perSample = s_Load(astrPaths[3]);
    }

    const Rate aRates[] = {{3.2e-10, 5e-12}, {1e-10, 3.125e-12}, {1e-10, 1e-12}};
    const size_t iBlock = 4096;
    std::printf("Blocks of %zu samples, median of %d repeats; ratios to the floor of the same run.\n", iBlock,
                kRepeats);
    std::printf("%-11s %9s %9s %5s | %9s %9s %6s | %10s %6s %8s\n", "model", "bit time", "interval", "taps",
                "ns/sample", "floor ns", "x floor", "per-sample", "x floor", "speed-up");
    for (Model& model : aModels) {
        for (const Rate& rate : aRates) {
            const size_t iTaps = static_cast<size_t>(s_Taps(rate));
            std::vector<double> vBlockNs, vFloorNs, vPerSampleNs;
            for (int r = 0; r < kRepeats; ++r) {
                vBlockNs.push_back(s_GetWaveNs(model.library, model.strParameters, rate, iBlock, 64 * iBlock));
                vFloorNs.push_back(s_FloorNs(model.iChains, iTaps, 16384));
                if (model.bHasPerSample)
                    vPerSampleNs.push_back(
                        s_GetWaveNs(model.perSample, model.strParameters, rate, iBlock, 8 * iBlock));
            }
            const double dBlock = s_Median(vBlockNs), dFloor = s_Median(vFloorNs);
            std::printf("%-11s %9.4g %9.4g %5zu | %9.1f %9.1f %6.3f |", model.pszName, rate.dBitTime,
                        rate.dSampleInterval, iTaps, dBlock, dFloor, dBlock / dFloor);
            if (model.bHasPerSample) {
                const double dPerSample = s_Median(vPerSampleNs);
                std::printf(" %10.1f %6.3f %8.1f\n", dPerSample, dPerSample / dFloor, dPerSample / dBlock);
            } else {
                std::printf(" %10s\n", "-");
            }
        }
    }

    // What a finer sample interval costs: the taps grow with the model's rate.
    std::printf("\nSample-interval sweep at bit time 1e-10, blocks of %zu, ns per sample:\n", iBlock);
    std::printf("%-11s %9s %5s %5s | %9s\n", "model", "interval", "spb", "taps", "ns/sample");
    for (Model& model : aModels) {
        for (double dInterval : {1e-11, 5e-12, 3.125e-12, 2e-12, 1e-12, 5e-13}) {
            const Rate rate = {1e-10, dInterval};
            std::vector<double> vBlockNs;
            for (int r = 0; r < kRepeats; ++r)
                vBlockNs.push_back(s_GetWaveNs(model.library, model.strParameters, rate, iBlock, 32 * iBlock));
            std::printf("%-11s %9.4g %5d %5d | %9.1f\n", model.pszName, dInterval,
                        static_cast<int>(rate.dBitTime / rate.dSampleInterval + 0.5), s_Taps(rate), s_Median(vBlockNs));
        }
    }

    // Every call size against the per-sample path: short calls must not lose.
    if (bPerSample) {
        std::printf("\nCall-size sweep, ns per sample:\n");
        std::printf("%-11s %5s %6s | %9s %10s %6s\n", "model", "taps", "call", "ns/sample", "per-sample", "ratio");
        for (Model& model : aModels)
        for (const Rate& rate : {aRates[0], aRates[2]}) {
            for (size_t iSize : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(6), size_t(8), size_t(16),
                                 size_t(64), size_t(1024), size_t(65536)}) {
                const size_t iTotal = std::max<size_t>(iSize, 16384);
                std::vector<double> vBlockNs, vPerSampleNs;
                for (int r = 0; r < kRepeats; ++r) {
                    vBlockNs.push_back(s_GetWaveNs(model.library, model.strParameters, rate, iSize, iTotal));
                    vPerSampleNs.push_back(s_GetWaveNs(model.perSample, model.strParameters, rate, iSize, iTotal));
                }
                const double dBlock = s_Median(vBlockNs), dPerSample = s_Median(vPerSampleNs);
                std::printf("%-11s %5d %6zu | %9.1f %10.1f %6.3f\n", model.pszName, s_Taps(rate), iSize, dBlock,
                            dPerSample, dBlock / dPerSample);
            }
        }
    }
    for (Model& model : aModels) {
        dlclose(model.library.pHandle);
        if (model.bHasPerSample)
            dlclose(model.perSample.pHandle);
    }
    return 0;
}
