// The receiver's block path gives what its per-sample path gives, bit for bit, with every FIR
// kernel the CPU has, and declines exactly the calls it must.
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
    ExpectServesCleanCallsOfTwoSamplesOrMore<Ondrava>("(Ondrava (EQ 2))", s_Rate());
}

const DeclineRow kDeclines[] = {
    {"one sample", "(Ondrava (EQ 2))", 1, false, 0},
    {"NaN in the input", "(Ondrava (EQ 2))", 100, true, 0},
    {"selector above range", "(Ondrava (EQ 4))", 100, false, 0},
    {"selector below range", "(Ondrava (EQ -1))", 100, false, 0},
    {"source inside its initial delay", "(Ondrava (EQ 1))", 100, false, 3},
};

class OndravaBlockPathDeclines : public ::testing::TestWithParam<DeclineRow> {};

TEST_P(OndravaBlockPathDeclines, LeavesTheCallToThePerSamplePath) { ExpectDeclined<Ondrava>(GetParam(), s_Rate()); }

INSTANTIATE_TEST_SUITE_P(All, OndravaBlockPathDeclines, ::testing::ValuesIn(kDeclines));

// 200 taps: the delay line keeps 202 items, so the NaN leaves it after 202 more samples.
TEST(OndravaBlockPathDecision, DeclinesWhileANaNIsInADelayLine)
{
    ExpectDeclinedWhileANaNIsInADelayLine<Ondrava>("(Ondrava (EQ 0))", s_Rate(), 201);
}

TEST(OndravaBlockPathDecision, StaysOffWithoutItsWorkLine)
{
    ExpectPerSampleWithoutBlockArrays<Ondrava>("(Ondrava (EQ 2))", kRefusedWorkLine);
}

}  // namespace
