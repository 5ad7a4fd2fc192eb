// The transmitter's block path gives what its per-sample path gives, bit for bit, with every FIR
// kernel the CPU has, and declines exactly the calls it must.
#include <vector>

#include <gtest/gtest.h>

// The shipped entry unit, so that the streams run the entry code the library runs.
#include "Sabrek_AMI.cpp"

#include "BlockPathComparison.h"

namespace {

class SabrekBlockPath : public ::testing::TestWithParam<SettingAtRate> {};

TEST_P(SabrekBlockPath, GivesThePerSampleOutput) { CompareBlockPathWithPerSample<Sabrek>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(All, SabrekBlockPath, ::testing::ValuesIn(SettingsOfModelAtAllRates("Sabrek")),
                         SettingAtRateName);

const WaveRate& s_Rate() { return kWaveRates[0]; }

TEST(SabrekBlockPathDecision, ServesCleanCallsOfTwoSamplesOrMore)
{
    ExpectServesCleanCallsOfTwoSamplesOrMore<Sabrek>("(Sabrek (PE 2))", s_Rate());
}

const DeclineRow kDeclines[] = {
    {"one sample", "(Sabrek (PE 2))", 1, false, 0},
    {"NaN in the input", "(Sabrek (PE 2))", 100, true, 0},
    {"selector above range", "(Sabrek (PE 4))", 100, false, 0},
    {"selector below range", "(Sabrek (PE -1))", 100, false, 0},
    {"source inside its initial delay", "(Sabrek (PE 1))", 100, false, 3},
};

class SabrekBlockPathDeclines : public ::testing::TestWithParam<DeclineRow> {};

TEST_P(SabrekBlockPathDeclines, LeavesTheCallToThePerSamplePath) { ExpectDeclined<Sabrek>(GetParam(), s_Rate()); }

INSTANTIATE_TEST_SUITE_P(All, SabrekBlockPathDeclines, ::testing::ValuesIn(kDeclines));

// 200 taps: the common response puts out NaN for 200 samples, and each branch delay line keeps
// 202 items, so the last NaN leaves them 401 samples after the one that brought it.
TEST(SabrekBlockPathDecision, DeclinesWhileANaNIsInADelayLine)
{
    ExpectDeclinedWhileANaNIsInADelayLine<Sabrek>("(Sabrek (PE 0))", s_Rate(), 400);
}

class SabrekBlockPathArrays : public ::testing::TestWithParam<RefusedArrays> {};

TEST_P(SabrekBlockPathArrays, StaysOffWhenOneIsRefused)
{
    ExpectPerSampleWithoutBlockArrays<Sabrek>("(Sabrek (PE 2))", GetParam());
}

INSTANTIATE_TEST_SUITE_P(All, SabrekBlockPathArrays, ::testing::Values(kRefusedWorkLine, kRefusedScratch));

}  // namespace
