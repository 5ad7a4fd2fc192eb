// Limiter: both characteristics, first-initialisation errors and later corrections.
#include "Limit.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "StreamCapture.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A limiter with both ports bound to one item of local memory.
struct BoundLimit {
    // The ports keep the addresses of the two members below, so a BoundLimit must stay where it
    // was constructed; a copy would still read and write the original's memory.
    Kolvane::Limit block;
    double in = 0.0;
    double out = 0.0;

    BoundLimit()
    {
        block.Input.SetBuffer(&in, 1, 1, 0);
        block.Output.SetBuffer(&out, 1, 1, 0);
    }
    // Binds the ports through the default constructor and then sets the parameters. It does not
    // call Initialize, so each test decides when the first check happens, and that check behaves
    // differently from later ones.
    BoundLimit(double k, double bottom, double top, int type) : BoundLimit()
    {
        block.K = k;
        block.Bottom = bottom;
        block.Top = top;
        block.LimitType = type;
    }
    double Fire(double x)
    {
        in = x;
        // A recognisable value, so that a Run that writes nothing is not mistaken for one that
        // repeats the previous result.
        out = 12345.0;
        EXPECT_TRUE(block.Run());
        return out;
    }
};

// Initializes once and discards the report, so that later checks correct instead of reject.
void s_InitializeQuietly(Kolvane::Limit& block)
{
    CaptureStderrOf([&] { block.Initialize(); });
}

struct CharacteristicCase {
    const char* name;
    double k, bottom, top;
    int type;
    double x, expected;
    double tolerance;  // absolute; 0 for an exact result
};

}  // namespace

TEST(Limit, ConstructionGivesTheDefaults)
{
    Kolvane::Limit block;
    EXPECT_EQ(block.K, 1.0);
    EXPECT_EQ(block.Bottom, 0.0);
    EXPECT_EQ(block.Top, 1.0);
    EXPECT_EQ(block.LimitType, 0);
    EXPECT_EQ(Kolvane::Limit::maxAbsAtanArg, 1978937966095219.0);
    // Both calls succeed on a block with unbound ports that was never initialised.
    EXPECT_TRUE(block.Setup());
    EXPECT_TRUE(block.Finalize());
}

TEST(Limit, LinearClippingAndAtanCharacteristic)
{
    // For the band -1 to 1 the expected curve is (2/pi) atan(pi/2 * K * x). K = 1 with x = 1 and K
    // = 2 with x = 0.5 therefore share this value, and x = -1 gives its negative.
    const double k2OverPiAtanHalfPi = 0.6390929267718917;  // (2/pi) atan(pi/2)
    // In linear mode the gain comes first and the clip second: 1.19 * 0.1 = 0.119 stays inside
    // 0.232, while 1.19 * 0.5 = 0.595 is cut to it. Only type 0 is linear; 1, 2 and -1 all give
    // the atan curve, which maps the middle of the band to itself.
    const CharacteristicCase kCases[] = {
        {"DefaultsInsideBand", 1.0, 0.0, 1.0, 0, 0.5, 0.5, 0},
        {"DefaultsAboveTop", 1.0, 0.0, 1.0, 0, 2.0, 1.0, 0},
        {"DefaultsBelowBottom", 1.0, 0.0, 1.0, 0, -3.0, 0.0, 0},
        {"DefaultsAtTop", 1.0, 0.0, 1.0, 0, 1.0, 1.0, 0},
        {"ReceiverBranchScales", 1.19, -0.232, 0.232, 0, 0.1, 1.19 * 0.1, 0},
        {"ReceiverBranchClipsHigh", 1.19, -0.232, 0.232, 0, 0.5, 0.232, 0},
        {"ReceiverBranchClipsLow", 1.19, -0.232, 0.232, 0, -0.5, -0.232, 0},
        {"GainAppliesBeforeClip", 4.0, 0.0, 1.0, 0, 0.3, 1.0, 0},
        {"AtanMidpointExact", 1.0, -1.0, 1.0, 1, 0.0, 0.0, 0},
        {"AtanUnitInput", 1.0, -1.0, 1.0, 1, 1.0, k2OverPiAtanHalfPi, 1e-15},
        {"AtanNegativeInputIsOdd", 1.0, -1.0, 1.0, 1, -1.0, -k2OverPiAtanHalfPi, 1e-15},
        {"AtanGainScalesInput", 2.0, -1.0, 1.0, 1, 0.5, k2OverPiAtanHalfPi, 1e-15},
        {"AtanSaturatesHigh", 1.0, -1.0, 1.0, 1, 1e300, 1.0, 4e-16},
        {"AtanSaturatesLow", 1.0, -1.0, 1.0, 1, -1e300, -1.0, 4e-16},
        {"AtanDefaultBandMidpoint", 1.0, 0.0, 1.0, 1, 0.5, 0.5, 0},
        {"AtanShiftedBandMidpoint", 1.0, 2.0, 4.0, 1, 3.0, 3.0, 0},
        {"TypeTwoMeansAtan", 1.0, -1.0, 1.0, 2, 1.0, k2OverPiAtanHalfPi, 1e-15},
        {"NegativeTypeMeansAtan", 1.0, -1.0, 1.0, -1, 1.0, k2OverPiAtanHalfPi, 1e-15},
    };
    for (const CharacteristicCase& c : kCases) {
        SCOPED_TRACE(c.name);
        BoundLimit limit(c.k, c.bottom, c.top, c.type);
        std::string line = CaptureStderrOf([&] { EXPECT_TRUE(limit.block.Initialize()); });
        // Valid parameters produce no report, and neither do the types 2 and -1: Initialize
        // accepts them silently, and only UpdateDynamicParameters comments on them.
        EXPECT_EQ(line, "");
        const double y = limit.Fire(c.x);
        if (c.tolerance == 0)
            EXPECT_EQ(y, c.expected);
        else
            EXPECT_NEAR(y, c.expected, c.tolerance);
    }
}

TEST(Limit, AtanCharacteristicStaysInsideBandAndRises)
{
    BoundLimit limit(1.0, -0.25, 0.75, 1);
    ASSERT_TRUE(limit.block.Initialize());
    // Starting at Bottom makes the first comparison also prove that the curve stays strictly above
    // the lower bound.
    double previous = -0.25;
    // The step 0.5 is exact in binary, so x collects no rounding error and the loop really ends at
    // 50.0.
    for (double x = -50.0; x <= 50.0; x += 0.5) {
        const double y = limit.Fire(x);
        EXPECT_GT(y, previous);
        EXPECT_LT(y, 0.75);
        previous = y;
    }
}

TEST(Limit, NaNPassesLinearClippingAndNaNGainPassesTheCheck)
{
    BoundLimit linear;
    ASSERT_TRUE(linear.block.Initialize());
    // NaN is neither above Top nor below Bottom, so no bound replaces it.
    EXPECT_TRUE(std::isnan(linear.Fire(kNaN)));

    // A NaN gain is accepted without a message, in contrast to NaN bounds, which the check
    // reports. It then turns every output checked here into NaN.
    BoundLimit nanGain(kNaN, 0.0, 1.0, 0);
    std::string line = CaptureStderrOf([&] { EXPECT_TRUE(nanGain.block.Initialize()); });
    EXPECT_EQ(line, "");
    EXPECT_TRUE(std::isnan(nanGain.Fire(0.5)));
    EXPECT_TRUE(std::isnan(nanGain.Fire(-7.0)));
}

TEST(Limit, FirstInitializeRejectsBadParameters)
{
    struct Row {
        const char* name;
        double k, bottom, top;
        const char* line;
    };
    // The gain is checked first and a failure ends the check, so the row with both errors reports
    // only K. Magnitudes below DBL_MIN, about 2.2e-308, count as zero, which covers -1e-310. NaN
    // bounds fail because a comparison with NaN is false.
    const Row kRows[] = {
        {"ZeroGain", 0.0, 0.0, 1.0, "K != 0.0\n"},
        {"NegativeZeroGain", -0.0, 0.0, 1.0, "K != 0.0\n"},
        {"SubnormalGain", -1e-310, 0.0, 1.0, "K != 0.0\n"},
        {"ZeroGainHidesEmptyBand", 0.0, 1.0, 1.0, "K != 0.0\n"},
        {"EqualBounds", 1.0, 1.0, 1.0, "Top must be > Bottom\n"},
        {"InvertedBounds", 1.0, 2.0, -2.0, "Top must be > Bottom\n"},
        {"NaNTop", 1.0, 0.0, kNaN, "Top must be > Bottom\n"},
        {"NaNBottom", 1.0, kNaN, 1.0, "Top must be > Bottom\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        BoundLimit limit(row.k, row.bottom, row.top, 0);
        bool ok = true;
        EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), row.line);
        EXPECT_FALSE(ok);
        // Rejected, not corrected.
        EXPECT_EQ(limit.block.K, row.k);
        // A NaN Top would compare unequal to itself even if the block had left it alone.
        if (!std::isnan(row.top)) {
            EXPECT_EQ(limit.block.Top, row.top);
        }
    }
}

TEST(Limit, SmallestNormalGainIsAccepted)
{
    // This is the boundary of the gain check: a magnitude of exactly DBL_MIN passes, and the sign
    // does not matter.
    BoundLimit limit(-DBL_MIN, 0.0, 1.0, 0);
    EXPECT_EQ(CaptureStderrOf([&] { EXPECT_TRUE(limit.block.Initialize()); }), "");
}

TEST(Limit, LaterChecksCorrectTheGainWithAWarning)
{
    // The first Initialize fails but switches the block to correcting mode.
    BoundLimit limit(0.0, 0.0, 1.0, 0);
    s_InitializeQuietly(limit.block);
    for (const double k : {0.0, -0.0, -1e-310, 1e-310}) {
        SCOPED_TRACE(k);
        limit.block.K = k;
        bool ok = false;
        EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), "K != 0.0\n");
        EXPECT_TRUE(ok);
        // The replacement is positive for every row, so the negative sign of -1e-310 is not
        // carried over.
        EXPECT_EQ(limit.block.K, DBL_MIN);
    }
    // 1.0 * DBL_MIN lies inside the band 0 to 1, so the result shows the corrected gain at work in
    // Run.
    EXPECT_EQ(limit.Fire(1.0), DBL_MIN);
}

TEST(Limit, LaterChecksLiftTopJustAboveBottom)
{
    struct Row {
        const char* name;
        double bottom, top, corrected;
    };
    // The expected Top is Bottom plus the larger of |Bottom| * 2^-52 and DBL_MIN; the old Top
    // plays no part. For 5 the increment is 1.25 times the spacing of doubles there and rounds to
    // one step. For 1e-300 the scaled term is below DBL_MIN, so the floor applies.
    const Row kRows[] = {
        {"EqualAtOne", 1.0, 1.0, 1.0000000000000002},        // 1 + 2^-52
        {"EqualAtZero", 0.0, 0.0, DBL_MIN},                   // the DBL_MIN floor
        {"EqualAtMinusOne", -1.0, -1.0, -0.9999999999999998}, // -1 + 2^-52
        {"InvertedAtFive", 5.0, 3.0, 5.000000000000001},      // 5 + 5 * 2^-52, rounded
        {"TinyBottom", 1e-300, 1e-300, 1e-300 + DBL_MIN},
        {"NaNTop", 0.0, kNaN, DBL_MIN},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The empty band 0 to 0 makes the first Initialize fail, which uses up the rejecting check
        // before the row's own bounds are set.
        BoundLimit limit(1.0, 0.0, 0.0, 0);
        s_InitializeQuietly(limit.block);
        limit.block.Bottom = row.bottom;
        limit.block.Top = row.top;
        bool ok = false;
        EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), "Top must be > Bottom\n");
        EXPECT_TRUE(ok);
        EXPECT_EQ(limit.block.Top, row.corrected);
        // Shows that rounding has not swallowed the increment, which would leave the band empty
        // again.
        EXPECT_GT(limit.block.Top, limit.block.Bottom);
        EXPECT_EQ(limit.block.Bottom, row.bottom);
    }
}

TEST(Limit, CorrectionWithNaNBottomLeavesTopNaN)
{
    BoundLimit limit(1.0, 0.0, 0.0, 0);
    s_InitializeQuietly(limit.block);
    limit.block.Bottom = kNaN;
    bool ok = false;
    EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), "Top must be > Bottom\n");
    // In correcting mode Initialize returns true once it has replaced Top, so true does not imply
    // that Top is a number: NaN plus any increment stays NaN.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::isnan(limit.block.Top));
}

TEST(Limit, LaterCheckReportsBothCorrectionsInOrder)
{
    BoundLimit limit(1.0, 1.0, 1.0, 1);
    s_InitializeQuietly(limit.block);
    // The gain was valid during the first check, so both errors meet only now. Correcting mode
    // goes on after the gain, where the rejecting check stops at it.
    limit.block.K = 0.0;
    bool ok = false;
    EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), "K != 0.0\nTop must be > Bottom\n");
    EXPECT_TRUE(ok);
    // The corrected band is what the atan characteristic now uses: its midpoint maps to itself.
    const double mid = (1.0 + limit.block.Top) / 2;
    // The gain is now DBL_MIN, which is 2^-1022. Dividing by it gives a large but finite input,
    // and multiplying by it restores mid exactly, so exact equality is justified.
    EXPECT_EQ(limit.Fire(mid / DBL_MIN), mid);
}

TEST(Limit, RejectedFirstInitializeStillAllowsAGoodSecondOne)
{
    BoundLimit limit(1.0, 1.0, 0.0, 1);
    // The bounds 1.0 and 0.0 are inverted, so this first check fails; the block must still accept
    // good bounds afterwards without a message.
    s_InitializeQuietly(limit.block);
    limit.block.Bottom = -1.0;
    limit.block.Top = 1.0;
    EXPECT_EQ(CaptureStderrOf([&] { EXPECT_TRUE(limit.block.Initialize()); }), "");
    EXPECT_NEAR(limit.Fire(1.0), 0.6390929267718917, 1e-15);
}

TEST(Limit, UpdateDynamicParametersNormalisesTypeThenChecks)
{
    struct Row {
        const char* name;
        int type, normalised;
        double k;
        bool result;
        const char* lines;
    };
    // Types above 1 become 1 and types below 0 become 0, so a negative type ends up linear here,
    // although Initialize alone would run it as atan. A reset type is only reported; the result
    // comes from the parameter check that follows.
    const Row kRows[] = {
        {"AboveOne", 5, 1, 1.0, true, "reset to atan\n"},
        {"BelowZero", -3, 0, 1.0, true, "reset to linear\n"},
        {"Linear", 0, 0, 1.0, true, ""},
        {"Atan", 1, 1, 1.0, true, ""},
        // Before the first Initialize the gain check still rejects.
        {"AboveOneThenZeroGain", 2, 1, 0.0, false, "reset to atan\nK != 0.0\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        BoundLimit limit(row.k, -1.0, 1.0, row.type);
        // Starts as the opposite of the expected result, so the comparison passes only if the call
        // really assigned it.
        bool ok = !row.result;
        EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.UpdateDynamicParameters(); }), row.lines);
        EXPECT_EQ(ok, row.result);
        EXPECT_EQ(limit.block.LimitType, row.normalised);
    }
}

TEST(Limit, UpdateDynamicParametersDoesNotSwitchToCorrectingMode)
{
    BoundLimit limit(0.0, 0.0, 1.0, 0);
    CaptureStderrOf([&] { limit.block.UpdateDynamicParameters(); });
    bool ok = true;
    // Rejecting and correcting print the same text, so the false result below is what proves that
    // the block is still in rejecting mode.
    EXPECT_EQ(CaptureStderrOf([&] { ok = limit.block.Initialize(); }), "K != 0.0\n");
    EXPECT_FALSE(ok);
}

TEST(LimitDeathTest, RunOnUnboundPortsAsserts)
{
    Kolvane::Limit block;
    EXPECT_DEATH(block.Run(), "m_pBuffer");
}
