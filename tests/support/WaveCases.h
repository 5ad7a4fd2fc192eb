// Streams that pin down the models' exact output: signals, call schedules and rates, one run of a
// model through entry points of the host's signature, and a fingerprint of everything a host sees.
#ifndef TESTS_WAVECASES_H
#define TESTS_WAVECASES_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StreamCapture.h"

struct WaveRate {
    const char* pszName;
    double dBitTime;
    double dSampleInterval;
};

// 200 and 1000 taps fall on the tables' 1 ps grid; 320 taps need interpolation between points.
inline const WaveRate kWaveRates[] = {
    {"200taps", 3.2e-10, 5e-12},
    {"320taps", 1e-10, 3.125e-12},
    {"1000taps", 1e-10, 1e-12},
};

enum class WaveSignal { Prbs, Step, Random, Infinities, Denormals, NanFirstCall };

inline const char* WaveSignalName(WaveSignal e)
{
    switch (e) {
    case WaveSignal::Prbs: return "prbs";
    case WaveSignal::Step: return "step";
    case WaveSignal::Random: return "random";
    case WaveSignal::Infinities: return "infinities";
    case WaveSignal::Denormals: return "denormals";
    default: return "nanfirstcall";
    }
}

inline const WaveSignal kWaveSignals[] = {WaveSignal::Prbs,       WaveSignal::Step,      WaveSignal::Random,
                                          WaveSignal::Infinities, WaveSignal::Denormals, WaveSignal::NanFirstCall};

enum class WaveSchedule { Mixed, Singles, Long };

inline const char* WaveScheduleName(WaveSchedule e)
{
    switch (e) {
    case WaveSchedule::Mixed: return "mixed";
    case WaveSchedule::Singles: return "singles";
    default: return "long";
    }
}

// Call sizes: every size from one sample up, across the block path's chunk length and beyond.
inline std::vector<size_t> WaveCalls(WaveSchedule e)
{
    switch (e) {
    case WaveSchedule::Mixed:
        return {777, 1, 2, 3, 5, 8, 13, 31, 64, 100, 1000, 4096, 7, 4097, 1, 333, 1500, 0, 2049};
    case WaveSchedule::Singles: return std::vector<size_t>(300, 1);
    default: return {65536, 1, 4099};
    }
}

inline double WaveBits(uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Deterministic uniform values in [-1, 1).
class WaveRandom {
public:
    explicit WaveRandom(uint64_t uSeed) : m_uState(uSeed) {}
    double Next()
    {
        m_uState = m_uState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(m_uState >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    uint64_t m_uState;
};

// iFirstCall is the size of the first call: the NaN signal puts quiet and signalling NaNs with
// distinct payloads into it and nowhere else.
inline std::vector<double> WaveSamples(WaveSignal e, size_t iCount, size_t iFirstCall)
{
    std::vector<double> v(iCount);
    WaveRandom random(0x5eed0000u + static_cast<unsigned>(e));
    unsigned uPrbs = 0x7F;
    double dLevel = 0.5;
    const double dInf = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < iCount; ++i) {
        switch (e) {
        case WaveSignal::Prbs:
            if (i % 32 == 0) {
                const unsigned uNew = ((uPrbs >> 6) ^ (uPrbs >> 5)) & 1u;
                uPrbs = ((uPrbs << 1) | uNew) & 0x7Fu;
                dLevel = uNew ? 0.5 : -0.5;
            }
            v[i] = dLevel;
            break;
        case WaveSignal::Step: v[i] = i < 50 ? -0.5 : 0.5; break;
        case WaveSignal::Random:
        case WaveSignal::NanFirstCall: v[i] = random.Next(); break;
        case WaveSignal::Infinities:
            v[i] = i % 997 == 500 ? dInf : i % 1499 == 700 ? -dInf : random.Next();
            break;
        case WaveSignal::Denormals: v[i] = random.Next() * 1e-308; break;
        }
    }
    if (e == WaveSignal::NanFirstCall && iFirstCall > 0 && iCount >= iFirstCall) {
        v[0] = WaveBits(0x7ff8000000000123ull);
        v[iFirstCall / 2] = WaveBits(0xfff4000000000456ull);
        v[iFirstCall - 1] = WaveBits(0xfff8000000000789ull);
    }
    return v;
}

// Entry points with the host's signatures.
struct WaveEntryPoints {
    long (*Init)(double*, long, long, double, double, char*, char**, void**, char**);
    long (*GetWave)(double*, long, double*, char**, void*);
    long (*Close)(void*);
};

// Everything the host sees of one stream, including the standard-error text.
struct WaveRun {
    long iInit = -1;
    std::vector<long> vResults;
    std::vector<double> vClockTimes;
    std::vector<double> vWave;
    std::string strMessage;
    std::string strStderr;
    long iClose = -1;
};

// fnAfterInit, when set, gets the handle before the first AMI_GetWave (the test hooks use it).
inline WaveRun RunWave(const WaveEntryPoints& entry, const std::string& strParameters, const WaveRate& rate,
                       WaveSignal eSignal, WaveSchedule eSchedule,
                       const std::function<void(void*)>& fnAfterInit = nullptr)
{
    const std::vector<size_t> vCalls = WaveCalls(eSchedule);
    size_t iTotal = 0;
    for (size_t i : vCalls)
        iTotal += i;
    WaveRun run;
    run.vWave = WaveSamples(eSignal, iTotal, vCalls.front());
    std::vector<char> vParameters(strParameters.begin(), strParameters.end());
    vParameters.push_back('\0');
    run.strStderr = CaptureStderrOf([&] {
        void* pHandle = nullptr;
        char* pszMessage = nullptr;
        run.iInit = entry.Init(nullptr, 0, 0, rate.dSampleInterval, rate.dBitTime, vParameters.data(), nullptr,
                               &pHandle, &pszMessage);
        if (fnAfterInit)
            fnAfterInit(pHandle);
        size_t iStart = 0;
        for (size_t iCall : vCalls) {
            double dClock = 0.0;
            run.vResults.push_back(entry.GetWave(run.vWave.data() + iStart, static_cast<long>(iCall), &dClock,
                                                 nullptr, pHandle));
            run.vClockTimes.push_back(dClock);
            iStart += iCall;
        }
        run.strMessage = pszMessage ? pszMessage : "(none)";
        run.iClose = entry.Close(pHandle);
    });
    return run;
}

class Fnv1a {
public:
    void Add(const void* p, size_t iBytes)
    {
        const unsigned char* pc = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < iBytes; ++i) {
            m_uHash ^= pc[i];
            m_uHash *= 1099511628211ull;
        }
    }
    template <class T>
    void AddValue(const T& value)
    {
        Add(&value, sizeof value);
    }
    void AddText(const std::string& str)
    {
        AddValue(str.size());
        Add(str.data(), str.size());
    }
    uint64_t Value() const { return m_uHash; }

private:
    uint64_t m_uHash = 14695981039346656037ull;
};

// The samples' bits, the results and clock times of every call.
inline uint64_t WaveFingerprint(const WaveRun& run)
{
    Fnv1a hash;
    hash.AddValue(run.iInit);
    for (size_t i = 0; i < run.vResults.size(); ++i) {
        hash.AddValue(run.vResults[i]);
        hash.AddValue(run.vClockTimes[i]);
    }
    hash.Add(run.vWave.data(), run.vWave.size() * sizeof(double));
    hash.AddValue(run.iClose);
    return hash.Value();
}

// The message text and standard error, kept apart from the samples so that a change of wording
// alone shows as such.
inline uint64_t TextFingerprint(const WaveRun& run)
{
    Fnv1a hash;
    hash.AddText(run.strMessage);
    hash.AddText(run.strStderr);
    return hash.Value();
}

// A model setting with the parameter text that selects it.
struct WaveSetting {
    const char* pszModel;
    const char* pszParameters;
    bool bSelectsInRange;  // false: every firing fails
};

inline const WaveSetting kWaveSettings[] = {
    {"Ondrava", "(Ondrava (EQ 0))", true},
    {"Ondrava", "(Ondrava (EQ 1))", true},
    {"Ondrava", "(Ondrava (EQ 2))", true},
    {"Ondrava", "(Ondrava (EQ 3))", true},
    {"Ondrava", "(Ondrava (EQ 7))", false},
    {"Ondrava", "(Ondrava (EQ -1))", false},
    {"Sabrek", "(Sabrek (PE 0) (gain_adjust 1))", true},
    {"Sabrek", "(Sabrek (PE 1) (gain_adjust 1))", true},
    {"Sabrek", "(Sabrek (PE 2) (gain_adjust 1))", true},
    {"Sabrek", "(Sabrek (PE 3) (gain_adjust 1))", true},
    {"Sabrek", "(Sabrek (PE 0) (gain_adjust -1.25))", true},
    {"Sabrek", "(Sabrek (PE 1) (gain_adjust -1.25))", true},
    {"Sabrek", "(Sabrek (PE 2) (gain_adjust -1.25))", true},
    {"Sabrek", "(Sabrek (PE 3) (gain_adjust -1.25))", true},
    {"Sabrek", "(Sabrek (PE 1) (gain_adjust nan))", true},
    {"Sabrek", "(Sabrek (PE 4))", false},
    {"Sabrek", "(Sabrek (PE -1))", false},
};

// One stream of the table: a setting at a rate, a signal and a schedule.
struct WaveCase {
    const WaveSetting* pSetting;
    const WaveRate* pRate;
    WaveSignal eSignal;
    WaveSchedule eSchedule;

    std::string Name() const
    {
        return std::string(pSetting->pszParameters) + " " + pRate->pszName + " " + WaveSignalName(eSignal) + " " +
               WaveScheduleName(eSchedule);
    }
};

// In-range settings: every signal on the mixed schedule, random samples also one at a time and in
// long calls, at every rate. Out-of-range settings: one stream each, since every call fails alike.
inline std::vector<WaveCase> WaveCasesOf(const WaveSetting& setting, const WaveRate& rate)
{
    std::vector<WaveCase> v;
    if (!setting.bSelectsInRange) {
        v.push_back({&setting, &rate, WaveSignal::Random, WaveSchedule::Mixed});
        return v;
    }
    for (WaveSignal e : kWaveSignals)
        v.push_back({&setting, &rate, e, WaveSchedule::Mixed});
    v.push_back({&setting, &rate, WaveSignal::Random, WaveSchedule::Singles});
    v.push_back({&setting, &rate, WaveSignal::Random, WaveSchedule::Long});
    return v;
}

#endif
