// The transmitter's built-in impulse responses as compiled: telling values, shape, time grid,
// and the settled level that each branch reaches through the blocks that sample and clip it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "BoundModel.h"
#include "Limit.h"
#include "ResponseTableChecks.h"
#include "TimeResponseFIR.h"

namespace {

#include "SabrekResponseTables.inc"

using namespace ResponseTableChecks;

// A stated extremum: its value to four significant digits and its index (ps).
struct Extremum {
    const char* value;  // nullptr: none
    int iIndex;
};

struct TableCase {
    const char* name;
    const double* pdResponse;
    const double* pdTimeStamps;
    // Four significant digits, as "%.3e" prints them; the area to six.
    const char* first;
    Extremum dip;
    Extremum peak;
    Extremum lobe;
    std::vector<int> vSignChanges;  // index of the first value of each new sign
    const char* area;
    const char* last;
    // Directions of the monotone runs ('+' rising, '-' falling): the lobes and nothing else.
    const char* runs;
};

const TableCase kTables[] = {
    {"T1", T1_m_pdResponse, T1_m_pdTimeStamps, "-1.927e+09", {"-1.310e+10", 9}, {"2.286e+11", 92},
     {"-1.042e+10", 298}, {21, 246}, "2.41762e+01", "-5.373e+08", "-+-+"},
    {"T2", T2_m_pdResponse, T2_m_pdTimeStamps, "-2.807e+09", {"-1.619e+10", 8}, {"3.300e+11", 91},
     {"-6.699e+10", 275}, {19, 206}, "2.29976e+01", "-1.251e+09", "-+-+"},
    {"T3", T3_m_pdResponse, T3_m_pdTimeStamps, "-3.136e+09", {"-1.666e+10", 8}, {"3.539e+11", 90},
     {"-7.736e+10", 269}, {18, 200}, "2.41069e+01", "-1.165e+09", "-+-+"},
    // The lobe rings back above zero once before the tail.
    {"T4", T4_m_pdResponse, T4_m_pdTimeStamps, "-3.306e+09", {"-1.683e+10", 8}, {"3.628e+11", 88},
     {"-8.597e+10", 262}, {18, 194, 464, 509}, "2.37412e+01", "-1.021e+09", "-+-+-+"},
    {"T5", T5_m_pdResponse, T5_m_pdTimeStamps, "7.062e+09", {nullptr, 0}, {"9.849e+10", 50},
     {"-2.879e+09", 367}, {287}, "1.19920e+01", "-2.403e+08", "+-+"},
};

void PrintTo(const TableCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

std::string Four(double d)
{
    return Printed(d, 4);
}

class SabrekTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(SabrekTables, TellingValuesToThePrintedDigits)
{
    const TableCase& c = GetParam();
    const double* h = c.pdResponse;
    EXPECT_EQ(Four(h[0]), c.first);
    if (c.dip.value != nullptr) {
        EXPECT_EQ(Four(h[c.dip.iIndex]), c.dip.value);
    }
    EXPECT_EQ(IndexOfLargest(h), c.peak.iIndex);
    EXPECT_EQ(Four(h[c.peak.iIndex]), c.peak.value);
    EXPECT_EQ(Four(h[c.lobe.iIndex]), c.lobe.value);
    EXPECT_EQ(Printed(Area(h), 6), c.area);
    EXPECT_EQ(Four(h[kPoints - 1]), c.last);
}

TEST_P(SabrekTables, SignChangesExactlyAtTheStatedIndices)
{
    const TableCase& c = GetParam();
    EXPECT_EQ(SignChanges(c.pdResponse, kPoints), c.vSignChanges);
    for (int i = 0; i < kPoints; ++i)
        EXPECT_NE(c.pdResponse[i], 0.0) << "index " << i;
}

TEST_P(SabrekTables, OnlyTheImpliedLobes)
{
    const TableCase& c = GetParam();
    const Runs runs = MonotoneRuns(c.pdResponse, kPoints);
    EXPECT_EQ(runs.strDirections, c.runs);
    // The stated extremes are the turns, in time order; a ring turns inside its excursion.
    std::vector<int> vStated;
    if (c.dip.value != nullptr)
        vStated.push_back(c.dip.iIndex);
    vStated.push_back(c.peak.iIndex);
    vStated.push_back(c.lobe.iIndex);
    ASSERT_EQ(runs.vTurns.size(), vStated.size() + (c.vSignChanges.size() == 4 ? 2 : 0));
    const auto stated = static_cast<std::vector<int>::difference_type>(vStated.size());
    EXPECT_EQ(std::vector<int>(runs.vTurns.begin(), runs.vTurns.begin() + stated), vStated);
    if (c.vSignChanges.size() == 4) {
        EXPECT_GE(runs.vTurns[3], c.vSignChanges[2]);
        EXPECT_LT(runs.vTurns[3], c.vSignChanges[3]);
        EXPECT_GE(runs.vTurns[4], c.vSignChanges[3]);
    }
}

TEST_P(SabrekTables, NeighbourStepsStayWithinFifteenPercentOfPeak)
{
    const TableCase& c = GetParam();
    EXPECT_LE(LargestStep(c.pdResponse), 0.15 * c.pdResponse[c.peak.iIndex]);
}

TEST_P(SabrekTables, TimeStampsArePicosecondsAsNearestDoubles)
{
    ExpectPicosecondGrid(GetParam().pdTimeStamps, T1_m_pdTimeStamps);
}

TEST_P(SabrekTables, TapSumKeepsTheAreaAtTheModelsRates)
{
    ExpectTapsKeepTheArea(GetParam().pdResponse, GetParam().pdTimeStamps);
}

TEST_P(SabrekTables, AtOneTerahertzEveryTapIsTheTableValueOverTheRate)
{
    ExpectOneTapPerStampAtOneTerahertz(GetParam().pdResponse, GetParam().pdTimeStamps);
}

INSTANTIATE_TEST_SUITE_P(All, SabrekTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the branches --------------------------------------------------------------------------

constexpr double kDefaultRate = 64.0 / 3.2e-10;  // samples per bit over bit time: 200 taps
constexpr double kCommonClip = 0.397;            // after T5, gain 1
constexpr double kOutputGain = 0.35;

// One shaping branch: the clip before its table, the gain after it and its amplitude gain.
struct BranchCase {
    const char* name;
    const double* pdResponse;
    const double* pdTimeStamps;
    double dLimitGain;
    double dUpperLimit;
    double dGainAfter;
    double dAmplitudeGain;
};

const BranchCase kBranches[] = {
    {"PE0", T1_m_pdResponse, T1_m_pdTimeStamps, 12.3, 0.356, 0.040401734, 2.873563218},
    {"PE1", T2_m_pdResponse, T2_m_pdTimeStamps, 11.8, 0.332, 0.041913121, 3.125},
    {"PE2", T3_m_pdResponse, T3_m_pdTimeStamps, 12.4, 0.397, 0.039971459, 2.610966057},
    {"PE3", T4_m_pdResponse, T4_m_pdTimeStamps, 12.3, 0.429, 0.040550854, 2.421307506},
};

void PrintTo(const BranchCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

// A time-response FIR with copies of the tables, set up as the model's Setup does it.
struct BoundResponse : BoundModel<Kolvane::TimeResponseFIR> {
    std::vector<double> vResponse, vStamps;

    BoundResponse(const double* pdResponse, const double* pdTimeStamps)
        : vResponse(pdResponse, pdResponse + kPoints), vStamps(pdTimeStamps, pdTimeStamps + kPoints)
    {
        model.ResponseType = 0;
        model.m_pdResponse = vResponse.data();
        model.m_iResponseSize = kPoints;
        model.m_pdTimeStamps = vStamps.data();
        model.m_iTimeStampsSize = kPoints;
        model.SampleRate = kDefaultRate;
    }
};

// A linear clip of a gain, as the model's limit stages set it.
bool InitializeClip(BoundModel<Kolvane::Limit>& clip, double dGain, double dTop)
{
    clip.model.K = dGain;
    clip.model.Top = dTop;
    clip.model.Bottom = -dTop;
    clip.model.LimitType = 0;
    return clip.model.Initialize();
}

class SabrekBranches : public ::testing::TestWithParam<BranchCase> {};

TEST_P(SabrekBranches, ClipTimesAreaTimesGainsIsTheSettledLevel)
{
    const BranchCase& c = GetParam();
    const double dProduct = c.dUpperLimit * Area(c.pdResponse) * c.dGainAfter * c.dAmplitudeGain;
    EXPECT_GE(dProduct, 0.9988);
    EXPECT_LE(dProduct, 1.0001);
}

TEST_P(SabrekBranches, TwoHundredTapsKeepTheOutputInsideItsWindowWithMargin)
{
    const BranchCase& c = GetParam();
    const Sampled s = SampleAsTheModelDoes(c.pdResponse, c.pdTimeStamps, kDefaultRate);
    ASSERT_TRUE(s.bOk);
    ASSERT_EQ(s.iTaps, 200);
    const double dLevel = c.dUpperLimit * s.dTapSum * c.dGainAfter * c.dAmplitudeGain * kOutputGain;
    EXPECT_GE(dLevel, 0.3495 + 5e-5);
    EXPECT_LE(dLevel, 0.3501 - 5e-5);
}

// The transmitter's path through real blocks: T5, the common clip, the branch clip, the
// branch's FIR, then the gains after it. A held +-0.5 settles within 400 samples.
TEST_P(SabrekBranches, HeldInputSettlesInsideTheWindowWithinFourHundredSamples)
{
    const BranchCase& c = GetParam();
    for (const double dInput : {0.5, -0.5}) {
        SCOPED_TRACE(dInput);
        BoundResponse common(T5_m_pdResponse, T5_m_pdTimeStamps);
        BoundResponse branch(c.pdResponse, c.pdTimeStamps);
        BoundModel<Kolvane::Limit> commonClip, branchClip;
        ASSERT_TRUE(common.model.Setup() && common.model.Initialize());
        ASSERT_TRUE(branch.model.Setup() && branch.model.Initialize());
        ASSERT_TRUE(InitializeClip(commonClip, 1.0, kCommonClip));
        ASSERT_TRUE(InitializeClip(branchClip, c.dLimitGain, c.dUpperLimit));
        const double dSign = dInput > 0.0 ? 1.0 : -1.0;
        for (int n = 0; n < 1000; ++n) {
            const double dShaped = branchClip.Fire(commonClip.Fire(common.Fire(dInput)));
            const double dOut =
                branch.Fire(dShaped) * c.dGainAfter * c.dAmplitudeGain * kOutputGain;
            if (n >= 399) {
                EXPECT_GE(dSign * dOut, 0.3495) << "sample " << n;
                EXPECT_LE(dSign * dOut, 0.3501) << "sample " << n;
            }
        }
        common.model.Finalize();
        branch.model.Finalize();
    }
}

INSTANTIATE_TEST_SUITE_P(All, SabrekBranches, ::testing::ValuesIn(kBranches),
                         [](const auto& info) { return std::string(info.param.name); });

// T5's DC gain of about 12 drives the common clip for any held input above about 0.033, and
// once its partial tap sums pass the clip they stay past it.
TEST(SabrekInputResponse, HeldHalfSaturatesTheCommonClipEarlyAndForGood)
{
    const Sampled s = SampleAsTheModelDoes(T5_m_pdResponse, T5_m_pdTimeStamps, kDefaultRate);
    ASSERT_TRUE(s.bOk);
    ASSERT_EQ(s.iTaps, 200);
    EXPECT_GT(0.5 * s.dTapSum, 10.0 * kCommonClip);
    EXPECT_GT(0.034 * s.dTapSum, kCommonClip);
    double dPartial = 0.0;
    int iSaturatedFrom = -1;
    for (int j = 0; j < s.iTaps; ++j) {
        dPartial += 0.5 * s.vTaps[static_cast<size_t>(j)];
        if (dPartial <= kCommonClip)
            iSaturatedFrom = -1;
        else if (iSaturatedFrom < 0)
            iSaturatedFrom = j;
    }
    ASSERT_GE(iSaturatedFrom, 0);
    // The branch FIR then sees 200 clipped samples by sample 400.
    EXPECT_LT(iSaturatedFrom + 200, 400);
}

}  // namespace
