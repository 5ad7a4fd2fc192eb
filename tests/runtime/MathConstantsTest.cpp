// Exact values of the shared numeric constants and how they render in block messages.
#include "MathConstants.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace MC = Kolvane::MathConstants;

namespace {

// Reinterprets the double as an integer, which allows exact comparison, masking of the significand
// and counting of the steps between two values.
std::uint64_t s_Bits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Uses the default stream format of six significant digits with trailing zeros dropped.
std::string s_Render(double d)
{
    std::stringstream ss;
    ss << d;
    return ss.str();
}

// Usable in constant expressions, so no unit runs code to set them up.
static_assert(MC::HalfPI * 2 == MC::PI, "HalfPI must halve PI exactly");
static_assert(MC::SqrtFloatIntegerMax * MC::SqrtFloatIntegerMax == MC::FloatIntegerMax, "2^26 squared is 2^52");

struct ConstantRow {
    const char* name;
    double value;
    std::uint64_t bits;  // IEEE-754 pattern computed outside this code base
};

}  // namespace

TEST(MathConstants, EveryConstantIsTheStatedDouble)
{
    // In declaration order.
    const ConstantRow kRows[] = {
        {"PI", MC::PI, 0x400921FB54442D18u},
        {"ExpDomainMax", MC::ExpDomainMax, 0x40862E42FEFA39EFu},
        {"MostNegativeLog", MC::MostNegativeLog, 0xC086232BDD7ABCD2u},
        {"MostNegativeLog10", MC::MostNegativeLog10, 0xC0733A7146F72A42u},
        {"Pow10DomainMax", MC::Pow10DomainMax, 0x40734413509F79FFu},
        {"RecipDomainMagnitudeMin", MC::RecipDomainMagnitudeMin, 0x0010000000000000u},
        {"FloatIntegerMax", MC::FloatIntegerMax, 0x4330000000000000u},
        {"SqrDomainMax", MC::SqrDomainMax, 0x5FEFFFFFFFFFFFFFu},
        {"Ln10", MC::Ln10, 0x40026BB1BBB55516u},
        {"EpsilonPI", MC::EpsilonPI, 0x3CC921FB54442D18u},
        {"RadianMax", MC::RadianMax, 0x42F5555555555552u},
        {"Ln2", MC::Ln2, 0x3FE62E42FEFA39EFu},
        {"HalfPI", MC::HalfPI, 0x3FF921FB54442D18u},
        {"HalfExpDomainMax", MC::HalfExpDomainMax, 0x408633CE8FB9F87Du},
        {"SqrtFloatIntegerMax", MC::SqrtFloatIntegerMax, 0x4190000000000000u},
    };
    for (const ConstantRow& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s_Bits(row.value), row.bits);
    }
}

TEST(MathConstants, RadianMaxIsNotTwelfthOfTwoPow52)
{
    EXPECT_EQ(MC::RadianMax, 375299968947541.125);
    EXPECT_NE(MC::RadianMax, 4503599627370496.0 / 12);
    // Neighbouring positive doubles have consecutive bit patterns, so the difference counts steps.
    // The spacing here is 2^-4 = 0.0625, and three steps are the 0.1875 between
    // 375299968947541.125 and the rounded quotient.
    EXPECT_EQ(s_Bits(4503599627370496.0 / 12) - s_Bits(MC::RadianMax), 3u);
}

TEST(MathConstants, DerivedConstantsFollowFromTheirDefinitions)
{
    EXPECT_EQ(MC::RecipDomainMagnitudeMin, DBL_MIN);
    // DBL_EPSILON is 2^-52, so the product only lowers the exponent and is exact.
    EXPECT_EQ(MC::EpsilonPI, MC::PI * DBL_EPSILON);
    // Same significand as PI: only the exponent differs.
    EXPECT_EQ(s_Bits(MC::EpsilonPI) & 0x000FFFFFFFFFFFFFu, s_Bits(MC::PI) & 0x000FFFFFFFFFFFFFu);
    EXPECT_EQ(MC::HalfExpDomainMax, MC::ExpDomainMax + MC::Ln2);
    // SqrDomainMax is the last double below 2^512. Its square still fits, whereas 2^512 squared
    // would overflow to infinity and fail this comparison.
    EXPECT_LE(MC::SqrDomainMax * MC::SqrDomainMax, DBL_MAX);
}

TEST(MathConstants, DefaultFormattingGivesTheMessageRenderings)
{
    // To six digits 375299968947541.125 is 3.75300e+14, and the default format drops the two
    // zeros. The message therefore shows a rounded limit, not the exact one.
    EXPECT_EQ(s_Render(MC::RadianMax), "3.753e+14");
    EXPECT_EQ(s_Render(MC::HalfExpDomainMax), "710.476");
    EXPECT_EQ(s_Render(MC::RecipDomainMagnitudeMin), "2.22507e-308");
    EXPECT_EQ(s_Render(-MC::SqrtFloatIntegerMax), "-6.71089e+07");
}
