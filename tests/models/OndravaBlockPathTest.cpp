// The receiver's block path gives what its per-sample path gives, bit for bit, with every FIR
// kernel the CPU has, and declines exactly the calls it must.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

// The shipped entry unit, so that the streams run the entry code the library runs.
#include "Ondrava_AMI.cpp"

#include "BlockPathComparison.h"

namespace {

class OndravaBlockPath : public ::testing::TestWithParam<SettingAtRate> {};

TEST_P(OndravaBlockPath, GivesThePerSampleOutput) { CompareBlockPathWithPerSample<Ondrava>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(All, OndravaBlockPath, ::testing::ValuesIn(SettingsOfModelAtAllRates("Ondrava")),
                         SettingAtRateName);

const WaveRate& s_Rate() { return kWaveRates[0]; }

TEST(OndravaBlockPathDecision, ServesCleanCallsOfTwoSamplesOrMore)
{
    EntryModel<Ondrava> model("(Ondrava (EQ 2))", s_Rate());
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

const DeclineRow kDeclines[] = {
    {"one sample", "(Ondrava (EQ 2))", 1, false, 0},
    {"NaN in the input", "(Ondrava (EQ 2))", 100, true, 0},
    {"selector above range", "(Ondrava (EQ 4))", 100, false, 0},
    {"selector below range", "(Ondrava (EQ -1))", 100, false, 0},
    {"source inside its initial delay", "(Ondrava (EQ 1))", 100, false, 3},
};

class OndravaBlockPathDeclines : public ::testing::TestWithParam<DeclineRow> {};

TEST_P(OndravaBlockPathDeclines, LeavesTheCallToThePerSamplePath)
{
    const DeclineRow& row = GetParam();
    EntryModel<Ondrava> model(row.pszParameters, s_Rate());
    model.Get().Const1.InitialDelay = row.iInitialDelay;
    std::vector<double> v(row.iCount, 0.5);
    if (row.bNaNInInput)
        v[row.iCount / 2] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> vBefore = v;
    EXPECT_FALSE(model.Get().TryRunBlock(v.data(), v.size()));
    EXPECT_EQ(0, std::memcmp(v.data(), vBefore.data(), v.size() * sizeof(double)));
}

INSTANTIATE_TEST_SUITE_P(All, OndravaBlockPathDeclines, ::testing::ValuesIn(kDeclines));

TEST(OndravaBlockPathDecision, DeclinesWhileANaNIsInADelayLine)
{
    EntryModel<Ondrava> model("(Ondrava (EQ 0))", s_Rate());
    std::vector<double> vNaN(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.GetWave(vNaN), 1);
    // 200 taps: the delay line keeps 202 items, so the NaN leaves it after 202 more samples.
    std::vector<double> v(201, 0.5);
    for (double& d : v) {
        std::vector<double> vOne(1, d);
        EXPECT_EQ(model.GetWave(vOne), 1);
    }
    std::vector<double> vTwo(2, 0.5);
    EXPECT_FALSE(model.Get().TryRunBlock(vTwo.data(), vTwo.size()));
    // Once the NaN has left, the block path serves again, at the latest when the countdown of
    // the samples it may stay has run out.
    for (int i = 0; i < 1000; ++i) {
        std::vector<double> vOne(1, 0.5);
        EXPECT_EQ(model.GetWave(vOne), 1);
    }
    EXPECT_TRUE(model.Get().TryRunBlock(vTwo.data(), vTwo.size()));
}

}  // namespace
