// The array forms of the gain, limiter, tanh block and constant source against their one-item
// firings, and the selector's check of a control value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ConstUnTimed.h"
#include "Gain.h"
#include "Limit.h"
#include "Mux.h"
#include "Trig.h"

namespace {

// Runs a block twice over the same awkward doubles, first item by item through one-item ports,
// then as a whole array written in place, and compares the results as bit patterns. s_Inputs
// supplies the stream and s_ExpectSameAsOneItem does the comparing, with the array call passed in
// as a lambda. The constant source has no input, so its test compares firing counts instead, and
// the selector test checks which control values are accepted.
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> s_Inputs()
{
    return {0.0, -0.0, 1e-310, -3.5, 0.2, 0.25, -0.25, 7.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(),
            1e300, -2.0e-5};
}

// Bits tell -0.0 from 0.0 and let a NaN match an identical NaN; == does neither.
uint64_t s_Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Fires the block once per input through its one-item ports, then the array form in place.
template <class Block, class ArrayForm>
void s_ExpectSameAsOneItem(Block& block, ArrayForm runBlock)
{
    // The ports keep pointing at these two locals after the helper returns, so a block must be
    // bound again before any later firing.
    double dIn = 0, dOut = 0;
    block.Input.SetBuffer(&dIn, 1, 1, 0);
    block.Output.SetBuffer(&dOut, 1, 1, 0);
    std::vector<double> v = s_Inputs();
    std::vector<double> vExpected;
    for (double x : v) {
        dIn = x;
        ASSERT_TRUE(block.Run());
        vExpected.push_back(dOut);
    }
    // Source and destination are the same array, so the inputs are gone afterwards; the failure
    // message therefore takes them from s_Inputs again.
    runBlock(v.data(), v.data(), v.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(s_Bits(v[i]), s_Bits(vExpected[i])) << "input " << s_Inputs()[i];
}

TEST(ArrayForms, GainMultipliesLikeItsFiring)
{
    for (double dFactor : {0.43186698, -1.25, 0.0}) {
        Kolvane::Gain<double> gain;
        gain.Factor = dFactor;
        s_ExpectSameAsOneItem(gain, [&](const double* pIn, double* pOut, size_t n) { gain.RunBlock(pIn, pOut, n); });
    }
}

TEST(ArrayForms, LimiterClipsAndBendsLikeItsFiring)
{
    for (int iType : {0, 1}) {
        SCOPED_TRACE(iType);
        Kolvane::Limit limit;
        limit.K = 1.19;
        limit.Bottom = -0.232;
        limit.Top = 0.232;
        limit.LimitType = iType;
        ASSERT_TRUE(limit.Initialize());
        s_ExpectSameAsOneItem(limit,
                              [&](const double* pIn, double* pOut, size_t n) { limit.RunBlock(pIn, pOut, n); });
    }
}

TEST(ArrayForms, TanhLikeItsFiring)
{
    Kolvane::TrigTanh tanh;
    s_ExpectSameAsOneItem(tanh, [&](const double* pIn, double* pOut, size_t n) { tanh.RunBlock(pIn, pOut, n); });
}

// Exposes the count of firings.
class CountedSource : public Kolvane::ConstUnTimed<double> {
public:
    size_t Count() const { return m_iRunCount; }
};

TEST(ArrayForms, ConstantSourceCountsLikeItsFirings)
{
    CountedSource source;
    double dOut = 0;
    source.Output.SetBuffer(&dOut, 1, 1, 0);
    source.Value = 2.0;
    source.InitialDelay = 2;
    ASSERT_TRUE(source.Initialize());
    // With a delay of 2 the answer is false after zero and one firings and true after the second.
    EXPECT_FALSE(source.PastInitialDelay());
    ASSERT_TRUE(source.Run());
    EXPECT_FALSE(source.PastInitialDelay());
    ASSERT_TRUE(source.Run());
    EXPECT_TRUE(source.PastInitialDelay());
    source.RunBlock(1000);
    // Two single firings plus a block of 1000 give 1002: both forms advance the same counter.
    EXPECT_EQ(source.Count(), 1002u);
    ASSERT_TRUE(source.Run());
    EXPECT_EQ(dOut, 2.0);

    // A rejected negative delay keeps the zeros for good.
    CountedSource negative;
    negative.InitialDelay = -1;
    EXPECT_FALSE(negative.PastInitialDelay());
}

TEST(ArrayForms, SelectorAcceptsExactlyTheControlsItsFiringPasses)
{
    Kolvane::Mux<Kolvane::CircularBuffer<double> > mux;
    mux.Inputs.Initialize(4);
    for (int c : {-1, 0, 3, 4, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(mux.Accepts(c), c >= 0 && c < 4);
    }
}

}  // namespace
