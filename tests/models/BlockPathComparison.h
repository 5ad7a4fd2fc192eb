// The block path against the per-sample path of the same model in the same process, through the
// shipped entry code: the per-sample stream is forced with the model's test hook, the block
// streams run once per FIR kernel the CPU has.
#ifndef TESTS_BLOCKPATHCOMPARISON_H
#define TESTS_BLOCKPATHCOMPARISON_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiEntry.h"
#include "FIR.h"
#include "RefusingArrayNew.h"
#include "WaveCases.h"

struct KernelChoice {
    const char* pszName;
    Kolvane::FirKernel eKernel;
};

inline const KernelChoice kKernelChoices[] = {{"generic", Kolvane::FirKernel::Generic},
                                              {"avx2", Kolvane::FirKernel::Avx2}};

inline bool KernelAvailable(Kolvane::FirKernel eKernel) { return Kolvane::FirBlockKernelOf(eKernel) != nullptr; }

// Every sample bit for bit, every call's result and clock time, the message and standard error.
inline void ExpectSameRun(const WaveRun& actual, const WaveRun& expected)
{
    EXPECT_EQ(actual.iInit, expected.iInit);
    EXPECT_EQ(actual.vResults, expected.vResults);
    EXPECT_EQ(actual.iClose, expected.iClose);
    EXPECT_EQ(actual.strMessage, expected.strMessage);
    EXPECT_EQ(actual.strStderr, expected.strStderr);
    ASSERT_EQ(actual.vClockTimes.size(), expected.vClockTimes.size());
    EXPECT_EQ(0, std::memcmp(actual.vClockTimes.data(), expected.vClockTimes.data(),
                             actual.vClockTimes.size() * sizeof(double)));
    ASSERT_EQ(actual.vWave.size(), expected.vWave.size());
    for (size_t i = 0; i < actual.vWave.size(); ++i) {
        uint64_t uActual, uExpected;
        std::memcpy(&uActual, &actual.vWave[i], sizeof uActual);
        std::memcpy(&uExpected, &expected.vWave[i], sizeof uExpected);
        ASSERT_EQ(uActual, uExpected) << "sample " << i << ": " << actual.vWave[i] << " against "
                                      << expected.vWave[i];
    }
}

struct SettingAtRate {
    const WaveSetting* pSetting;
    const WaveRate* pRate;
};

inline void PrintTo(const SettingAtRate& param, std::ostream* pOut)
{
    *pOut << param.pSetting->pszParameters << " at " << param.pRate->pszName;
}

inline std::vector<SettingAtRate> SettingsOfModelAtAllRates(const char* pszModel)
{
    std::vector<SettingAtRate> v;
    for (const WaveSetting& setting : kWaveSettings)
        if (std::strcmp(setting.pszModel, pszModel) == 0)
            for (const WaveRate& rate : kWaveRates)
                v.push_back({&setting, &rate});
    return v;
}

inline std::string SettingAtRateName(const ::testing::TestParamInfo<SettingAtRate>& info)
{
    std::string str = std::string(info.param.pSetting->pszParameters) + "_" + info.param.pRate->pszName;
    for (char& c : str)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    return str;
}

// All streams of one setting at one rate: the per-sample stream, then one block stream per kernel.
template <class Model>
void CompareBlockPathWithPerSample(const SettingAtRate& param)
{
    const WaveEntryPoints entry{&AMI_Init, &AMI_GetWave, &AMI_Close};
    for (const WaveCase& c : WaveCasesOf(*param.pSetting, *param.pRate)) {
        SCOPED_TRACE(c.Name());
        const WaveRun expected = RunWave(entry, param.pSetting->pszParameters, *c.pRate, c.eSignal, c.eSchedule,
                                         [](void* pHandle) {
                                             static_cast<AmiMemory<Model>*>(pHandle)->m_Model.ForcePerSamplePath(true);
                                         });
        for (const KernelChoice& kernel : kKernelChoices) {
            if (!KernelAvailable(kernel.eKernel))
                continue;
            SCOPED_TRACE(kernel.pszName);
            const WaveRun actual = RunWave(entry, param.pSetting->pszParameters, *c.pRate, c.eSignal, c.eSchedule,
                                           [&](void* pHandle) {
                                               ASSERT_TRUE(static_cast<AmiMemory<Model>*>(pHandle)->m_Model.SelectFirKernel(
                                                   kernel.eKernel));
                                           });
            ExpectSameRun(actual, expected);
        }
    }
}

// The block path's arrays, of at least 32 KiB each: one work line longer than a pass, and the
// transmitter's scratch array of exactly one pass.
struct RefusedArrays {
    const char* pszWhich;
    size_t iFromBytes, iToBytes;
};

inline constexpr size_t kPassBytes = Kolvane::TimeResponseFIR::kBlockChunk * sizeof(double);
inline const RefusedArrays kRefusedWorkLine{"work line", kPassBytes + 1, SIZE_MAX};
inline const RefusedArrays kRefusedScratch{"scratch", kPassBytes, kPassBytes};

inline void PrintTo(const RefusedArrays& refused, std::ostream* pOut) { *pOut << refused.pszWhich; }

// Without its arrays the block path stays off: AMI_Init succeeds as before and every call gives
// the per-sample path's bits.
template <class Model>
void ExpectPerSampleWithoutBlockArrays(const char* pszParameters, const RefusedArrays& refused)
{
    static const RefusedArrays* s_pRefused;
    s_pRefused = &refused;
    const WaveEntryPoints refusing{
        [](double* pdImpulse, long iRows, long iAggressors, double dSampleInterval, double dBitTime,
           char* pszParameters, char** ppszParametersOut, void** ppHandle, char** ppszMessage) {
            g_iRefuseFrom = s_pRefused->iFromBytes;
            g_iRefuseTo = s_pRefused->iToBytes;
            const long iResult = AMI_Init(pdImpulse, iRows, iAggressors, dSampleInterval, dBitTime, pszParameters,
                                          ppszParametersOut, ppHandle, ppszMessage);
            g_iRefuseFrom = 1;
            g_iRefuseTo = 0;
            return iResult;
        },
        &AMI_GetWave, &AMI_Close};
    const WaveEntryPoints entry{&AMI_Init, &AMI_GetWave, &AMI_Close};
    const WaveRate& rate = kWaveRates[0];
    const WaveRun expected = RunWave(entry, pszParameters, rate, WaveSignal::Prbs, WaveSchedule::Mixed,
                                     [](void* pHandle) {
                                         static_cast<AmiMemory<Model>*>(pHandle)->m_Model.ForcePerSamplePath(true);
                                     });
    const WaveRun actual = RunWave(refusing, pszParameters, rate, WaveSignal::Prbs, WaveSchedule::Mixed,
                                   [](void* pHandle) {
                                       std::vector<double> v(64, 0.25);
                                       EXPECT_FALSE(static_cast<AmiMemory<Model>*>(pHandle)->m_Model.TryRunBlock(
                                           v.data(), v.size()));
                                   });
    EXPECT_EQ(actual.iInit, 1);
    ExpectSameRun(actual, expected);
}

// One model instance through the shipped entry code, for driving the block path by hand.
template <class Model>
class EntryModel {
public:
    EntryModel(const char* pszParameters, const WaveRate& rate)
        : m_vParameters(pszParameters, pszParameters + std::strlen(pszParameters) + 1)
    {
        char* pszMessage = nullptr;
        EXPECT_EQ(AMI_Init(nullptr, 0, 0, rate.dSampleInterval, rate.dBitTime, m_vParameters.data(), nullptr,
                           &m_pHandle, &pszMessage),
                  1);
    }
    ~EntryModel() { AMI_Close(m_pHandle); }
    EntryModel(const EntryModel&) = delete;
    EntryModel& operator=(const EntryModel&) = delete;

    Model& Get() { return static_cast<AmiMemory<Model>*>(m_pHandle)->m_Model; }
    long GetWave(std::vector<double>& v)
    {
        double dClock = 0.0;
        return AMI_GetWave(v.data(), static_cast<long>(v.size()), &dClock, nullptr, m_pHandle);
    }

private:
    std::vector<char> m_vParameters;
    void* m_pHandle = nullptr;
};

// The decision, for either network: which calls the block path serves and which it leaves to
// the per-sample path, untouched.
template <class Model>
void ExpectServesCleanCallsOfTwoSamplesOrMore(const char* pszParameters, const WaveRate& rate)
{
    EntryModel<Model> model(pszParameters, rate);
    std::vector<double> v(2, 0.25);
    EXPECT_TRUE(model.Get().TryRunBlock(v.data(), v.size()));
    v.assign(5000, -0.125);
    EXPECT_TRUE(model.Get().TryRunBlock(v.data(), v.size()));
}

struct DeclineRow {
    const char* pszWhy;
    const char* pszParameters;
    size_t iCount;
    bool bNaNInInput;
    int iInitialDelay;  // written to the top selector's source after AMI_Init
};

// Test names then say why the call is declined, the same on every run.
inline void PrintTo(const DeclineRow& row, std::ostream* pOut) { *pOut << row.pszWhy; }

template <class Model>
void ExpectDeclined(const DeclineRow& row, const WaveRate& rate)
{
    EntryModel<Model> model(row.pszParameters, rate);
    model.Get().Const1.InitialDelay = row.iInitialDelay;
    std::vector<double> v(row.iCount, 0.5);
    if (row.bNaNInInput)
        v[row.iCount / 2] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> vBefore = v;
    EXPECT_FALSE(model.Get().TryRunBlock(v.data(), v.size()));
    EXPECT_EQ(0, std::memcmp(v.data(), vBefore.data(), v.size() * sizeof(double)));
}

// One NaN sample, then iHeld clean samples one call each, during which a delay line still holds
// it: the block path declines; once it has left, it serves again, at the latest when the
// countdown of the samples it may stay has run out.
template <class Model>
void ExpectDeclinedWhileANaNIsInADelayLine(const char* pszParameters, const WaveRate& rate, size_t iHeld)
{
    EntryModel<Model> model(pszParameters, rate);
    std::vector<double> vOne(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.GetWave(vOne), 1);
    for (size_t i = 0; i < iHeld; ++i) {
        vOne.assign(1, 0.5);
        EXPECT_EQ(model.GetWave(vOne), 1);
    }
    std::vector<double> vTwo(2, 0.5);
    EXPECT_FALSE(model.Get().TryRunBlock(vTwo.data(), vTwo.size()));
    for (int i = 0; i < 1000; ++i) {
        vOne.assign(1, 0.5);
        EXPECT_EQ(model.GetWave(vOne), 1);
    }
    EXPECT_TRUE(model.Get().TryRunBlock(vTwo.data(), vTwo.size()));
}

#endif
