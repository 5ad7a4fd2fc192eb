// Host threads, each driving its own handles of both model libraries at the same time, get
// exactly what one thread gets alone: the same results, texts and samples, bit for bit.
// The ThreadSanitizer build runs this test too.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ReferenceSignals.h"

namespace {

struct HandleCase {
    const char* name;
    const char* pszLibrary;
    const char* pszParameters;
    double dBitTime;
    double dSampleInterval;
};

// Settings of both models, a parameter that cannot be read, a failing set-up and a failing run.
const HandleCase kHandles[] = {
    {"OndravaEq0", ONDRAVA_LIBRARY, "(Ondrava (EQ 0))", 3.2e-10, 5e-12},
    {"OndravaEq3", ONDRAVA_LIBRARY, "(Ondrava (EQ 3))", 1e-10, 2.5e-12},
    {"OndravaUnreadableEq", ONDRAVA_LIBRARY, "(Ondrava (EQ fast))", 3.2e-10, 5e-12},
    {"OndravaFailedSetup", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))", 0.4e-12, 1e-12},
    {"SabrekPe0", SABREK_LIBRARY, "(Sabrek (PE 0) (gain_adjust 0.5))", 3.2e-10, 5e-12},
    {"SabrekPe2", SABREK_LIBRARY, "(Sabrek (PE 2) (gain_adjust 2))", 1e-10, 2.5e-12},
    {"SabrekUnreadableGain", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust loud))", 3.2e-10, 5e-12},
    {"SabrekFailedRun", SABREK_LIBRARY, "(Sabrek (PE 9))", 3.2e-10, 5e-12},
};
constexpr size_t kHandleCount = sizeof kHandles / sizeof kHandles[0];

struct Outcome {
    long iInit = -1;
    std::string strInitMessage;
    // Whether every AMI_GetWave call returned 1, or every one returned 0; a mix is neither.
    bool bEveryCallSucceeded = true;
    bool bEveryCallFailed = true;
    std::vector<double> vWave;
    long iClose = -1;
};

const size_t kSamples = 6000;

// Opens one handle per case, streams the same waveform through all of them, interleaved block
// by block, and closes them. Each call loads the libraries itself, as an independent host would.
std::vector<Outcome> DriveAll(size_t iBlock)
{
    AmiLibrary ondrava(ONDRAVA_LIBRARY), sabrek(SABREK_LIBRARY);
    std::vector<Outcome> vOutcomes(kHandleCount);
    if (!ondrava.Loaded() || !sabrek.Loaded())
        return vOutcomes;
    std::vector<AmiLibrary*> vLibraries(kHandleCount);
    std::vector<void*> vHandles(kHandleCount, nullptr);
    const std::vector<double> vInput = Prbs(kSamples, 64);
    for (size_t h = 0; h < kHandleCount; ++h) {
        const HandleCase& c = kHandles[h];
        vLibraries[h] = std::strcmp(c.pszLibrary, ONDRAVA_LIBRARY) == 0 ? &ondrava : &sabrek;
        std::vector<char> vText(c.pszParameters, c.pszParameters + std::strlen(c.pszParameters) + 1);
        char* pszMessage = nullptr;
        vOutcomes[h].iInit = vLibraries[h]->Init(nullptr, 0, 0, c.dSampleInterval, c.dBitTime, vText.data(), nullptr,
                                                 &vHandles[h], &pszMessage);
        vOutcomes[h].strInitMessage = pszMessage ? pszMessage : "(none)";
        vOutcomes[h].vWave = vInput;
    }
    for (size_t iStart = 0; iStart < kSamples; iStart += iBlock) {
        const size_t iCount = std::min(iBlock, kSamples - iStart);
        for (size_t h = 0; h < kHandleCount; ++h) {
            double dClockTime = 0.0;
            const long iResult = vLibraries[h]->GetWave(vOutcomes[h].vWave.data() + iStart, static_cast<long>(iCount),
                                                        &dClockTime, nullptr, vHandles[h]);
            vOutcomes[h].bEveryCallSucceeded = vOutcomes[h].bEveryCallSucceeded && iResult == 1 && dClockTime == -1.0;
            vOutcomes[h].bEveryCallFailed = vOutcomes[h].bEveryCallFailed && iResult == 0 && dClockTime == -1.0;
        }
    }
    for (size_t h = 0; h < kHandleCount; ++h)
        vOutcomes[h].iClose = vLibraries[h]->Close(vHandles[h]);
    return vOutcomes;
}

// Lets the threads start their work together, so that it overlaps as much as it can.
class StartingGate {
public:
    explicit StartingGate(size_t iThreads) : m_iWaiting(iThreads) {}
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_iWaiting == 0)
            m_open.notify_all();
        else
            m_open.wait(lock, [this] { return m_iWaiting == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    size_t m_iWaiting;
};

TEST(ThreadedHosts, EightThreadsGetTheSingleThreadResults)
{
    const std::vector<Outcome> vAlone = DriveAll(kSamples);
    // The cases mean what their names say.
    for (size_t h = 0; h < kHandleCount; ++h) {
        SCOPED_TRACE(kHandles[h].name);
        const bool bFailedSetup = std::strstr(kHandles[h].name, "FailedSetup") != nullptr;
        const bool bFailedRun = std::strstr(kHandles[h].name, "FailedRun") != nullptr;
        EXPECT_EQ(vAlone[h].iInit, bFailedSetup ? 0 : 1);
        EXPECT_EQ(vAlone[h].bEveryCallFailed, bFailedSetup || bFailedRun);
        EXPECT_EQ(vAlone[h].bEveryCallSucceeded, !bFailedSetup && !bFailedRun);
        EXPECT_EQ(vAlone[h].iClose, 1);
    }

    // The process holds both libraries for the whole run, as a simulator does, so that a thread's
    // dlclose only drops its reference: the loader's own clean-up on the last close is outside
    // what is tested here, and ThreadSanitizer cannot see the loader's lock.
    AmiLibrary holdOndrava(ONDRAVA_LIBRARY);
    AmiLibrary holdSabrek(SABREK_LIBRARY);

    // Each thread splits the waveform its own way; the samples do not depend on the split.
    const size_t kBlocksOfThread[] = {3, 7, 64, 100, 333, 1000, 4096, kSamples};
    const size_t kThreads = sizeof kBlocksOfThread / sizeof kBlocksOfThread[0];
    std::vector<std::vector<Outcome>> vTogether(kThreads);
    StartingGate gate(kThreads);
    std::vector<std::thread> vThreads;
    for (size_t t = 0; t < kThreads; ++t)
        vThreads.emplace_back([&, t] {
            gate.ArriveAndWait();
            vTogether[t] = DriveAll(kBlocksOfThread[t]);
        });
    for (std::thread& thread : vThreads)
        thread.join();

    for (size_t t = 0; t < kThreads; ++t) {
        for (size_t h = 0; h < kHandleCount; ++h) {
            SCOPED_TRACE(testing::Message() << "thread " << t << ", " << kHandles[h].name);
            const Outcome& alone = vAlone[h];
            const Outcome& together = vTogether[t][h];
            EXPECT_EQ(together.iInit, alone.iInit);
            EXPECT_EQ(together.strInitMessage, alone.strInitMessage);
            EXPECT_EQ(together.bEveryCallSucceeded, alone.bEveryCallSucceeded);
            EXPECT_EQ(together.bEveryCallFailed, alone.bEveryCallFailed);
            ASSERT_EQ(together.vWave.size(), alone.vWave.size());
            EXPECT_EQ(std::memcmp(together.vWave.data(), alone.vWave.data(), alone.vWave.size() * sizeof(double)), 0);
            EXPECT_EQ(together.iClose, alone.iClose);
        }
    }
}

}  // namespace
