// Rounder: halves away from zero, INT_MIN for NaN and values outside the int range.
#include "TypeConverter.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using Rounder = Kolvane::ScalarToScalar<Kolvane::CircularBuffer<double>, Kolvane::CircularBuffer<int>,
                                        Kolvane::TypeConverterRound>;

// One conversion per row; RounderRun feeds input through a one-element buffer and compares the
// result with expected.
struct RoundCase {
    const char* name;
    double input;
    int expected;
};

// The rows sit on both sides of each limit. 2147483646.5 is a tie that moves up to 2147483647 and
// still fits, while 2147483647.5 would become 2147483648 and so gives INT_MIN. INT_MIN is also a
// valid result, so IntMin and RoundsPastIntMin expect the same value for different reasons.
const RoundCase kRounds[] = {
    {"Integer", 3.0, 3},
    {"HalfUp", 2.5, 3},
    {"JustBelowHalf", 2.4999, 2},
    {"PointFortyNine", 0.49, 0},
    {"NegativeHalf", -0.5, -1},
    {"NegativeTwoAndHalf", -2.5, -3},
    {"NegativeJustBelowHalf", -2.4999, -2},
    {"NegativeZero", -0.0, 0},
    {"IntMax", 2147483647.0, INT_MAX},
    {"RoundsUpToIntMax", 2147483646.5, INT_MAX},
    {"RoundsPastIntMax", 2147483647.5, INT_MIN},
    {"IntMin", -2147483648.0, INT_MIN},
    {"RoundsToIntMin", -2147483647.5, INT_MIN},
    {"RoundsPastIntMin", -2147483648.5, INT_MIN},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    {"LargePositive", 1e10, INT_MIN},
    {"LargeNegative", -1e10, INT_MIN},
    {"PositiveInfinity", std::numeric_limits<double>::infinity(), INT_MIN},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), INT_MIN},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const RoundCase& row, std::ostream* pStream) { *pStream << row.name; }

class RounderRun : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RounderRun, RoundsHalfAwayFromZero)
{
    const RoundCase& c = GetParam();
    Rounder rounder;
    double in = c.input;
    // No row expects 12345, so a Run() that writes nothing cannot pass.
    int out = 12345;
    rounder.Input.SetBuffer(&in, 1, 1, 0);
    rounder.Output.SetBuffer(&out, 1, 1, 0);
    EXPECT_TRUE(rounder.Run());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, RounderRun, ::testing::ValuesIn(kRounds),
                         [](const auto& info) { return std::string(info.param.name); });

// The base class takes the same rounding argument as Rounder, yet both Setup() and Run() report
// success without writing: out stays 9 instead of becoming 4.
TEST(TypeConverter, BaseConverterConvertsNothing)
{
    Kolvane::TypeConverter<Kolvane::CircularBuffer<double>, Kolvane::CircularBuffer<int>,
                           Kolvane::TypeConverterRound>
        converter;
    double in = 4.0;
    int out = 9;
    converter.Input.SetBuffer(&in, 1, 1, 0);
    converter.Output.SetBuffer(&out, 1, 1, 0);
    EXPECT_TRUE(converter.Setup());
    EXPECT_TRUE(converter.Run());
    EXPECT_EQ(out, 9);
}

}  // namespace
