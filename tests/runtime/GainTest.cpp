// Gain: one multiplication per firing, IEEE rules for special values.
#include "Gain.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GainCase {
    const char* name;
    double factor, input, expected;  // NaN expected means any NaN
};

const GainCase kGains[] = {
    {"ScalesByFactor", 0.142, 2.0, 0.284},
    {"NegativeFactor", -3.0, 0.5, -1.5},
    {"ZeroFactorKeepsSign", 0.0, -2.0, -0.0},
    {"NaNInputPasses", 2.0, kNaN, kNaN},
    {"InfinityScaled", -1.0, kInf, -kInf},
    {"InfinityTimesZeroIsNaN", 0.0, kInf, kNaN},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const GainCase& row, std::ostream* pStream) { *pStream << row.name; }

class GainRun : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainRun, OutputIsFactorTimesInput)
{
    const GainCase& c = GetParam();
    Kolvane::Gain<double> gain;
    // 123.0 matches no expected value in the table, so a Run that leaves the output unwritten
    // cannot pass.
    double in = c.input, out = 123.0;
    gain.Factor = c.factor;
    gain.Input.SetBuffer(&in, 1, 1, 0);
    gain.Output.SetBuffer(&out, 1, 1, 0);
    EXPECT_TRUE(gain.Setup());
    EXPECT_TRUE(gain.Initialize());
    EXPECT_TRUE(gain.Run());
    // NaN compares unequal to itself, so EXPECT_EQ could never accept it.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(out));
    } else {
        // Exact equality holds even for 0.142 * 2.0: doubling only raises the exponent, and the
        // literal 0.284 rounds to that same double.
        EXPECT_EQ(out, c.expected);
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so only this line proves that 0.0 * -2.0 gave
        // -0.0.
        EXPECT_EQ(std::signbit(out), std::signbit(c.expected));
    }
    EXPECT_TRUE(gain.Finalize());
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, GainRun, ::testing::ValuesIn(kGains),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GainDeathTest, UnboundInputAsserts)
{
    Kolvane::Gain<double> gain;
    double out = 0.0;
    gain.Factor = 1.0;
    gain.Output.SetBuffer(&out, 1, 1, 0);
    // The output is bound, so the failed m_pBuffer assertion can only come from the input port.
    EXPECT_DEATH(gain.Run(), "m_pBuffer");
}

}  // namespace
