// The sixteen trigonometric and hyperbolic blocks: guards, fallbacks, messages and formulas.
#include "Trig.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "CountingNew.h"
#include "MathConstants.h"
#include "StreamCapture.h"

namespace {

namespace MC = Kolvane::MathConstants;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The literal rounds to exactly 2^1022, which is 1 / DBL_MIN. The Coth rows can therefore compare
// against it with a tolerance of 0, both for the fallback near zero and for the regular result at
// DBL_MIN.
const double kTwoPow1022 = 4.49423283715579e+307;

using FireFn = bool (*)(double x, double* pOut, std::string* pLine);

// One firing of a fresh block; the output starts from a sentinel so that a missing write shows.
template <class Block>
bool Fire(double x, double* pOut, std::string* pLine)
{
    // A block per call keeps the rows independent: no row can pass or fail because of what an
    // earlier one left in the block.
    Block block;
    double in = x, out = 12345.0;
    block.Input.SetBuffer(&in, 1, 1, 0);
    block.Output.SetBuffer(&out, 1, 1, 0);
    // The chain stops at the first step that returns false, so a guard that fires in Run also
    // skips Finalize. The output is copied out regardless, since failing rows check the fallback
    // value written there.
    bool ok = false;
    *pLine = CaptureStderrOf([&] { ok = block.Setup() && block.Run() && block.Finalize(); });
    *pOut = out;
    return ok;
}

struct TrigCase {
    const char* name;
    // An instance of Fire for one block type. The plain function pointer lets a single table and a
    // single test body serve blocks of different classes.
    FireFn fire;
    double x;
    // For a row with ok false this is the fallback the block must still write, for example 0.0 for
    // Sin and plus or minus DBL_MAX for Sinh, and not a mathematical result.
    double expected;  // NaN for a NaN output
    int ulps;         // 0: exact (the sign of a zero not compared); else relative tolerance in units of 2^-52
    // Result of the whole Setup, Run, Finalize chain. In kCases false goes with a message and true
    // with an empty line; a NaN argument counts as a success that yields NaN.
    bool ok;
    const char* line;  // exact standard-error text, "" for none
};

// Without this overload gtest would print a row as raw bytes. It has to stay in the namespace of
// TrigCase, where argument-dependent lookup finds it.
void PrintTo(const TrigCase& c, std::ostream* os) { *os << c.name; }

using namespace Kolvane;

// Expected normal-path values were computed outside this code base.
const TrigCase kCases[] = {
    // Sin
    {"SinBeyondRadianMax", Fire<TrigSin>, 4e15, 0.0, 0, false, "Sin magnitude |4e+15| exceed 3.753e+14 radians.\n"},
    {"SinBelowMinusRadianMax", Fire<TrigSin>, -4e15, 0.0, 0, false,
     "Sin magnitude |-4e+15| exceed 3.753e+14 radians.\n"},
    {"SinJustAboveRadianMax", Fire<TrigSin>, 375299968947541.1875, 0.0, 0, false,
     "Sin magnitude |3.753e+14| exceed 3.753e+14 radians.\n"},
    {"SinAtRadianMax", Fire<TrigSin>, MC::RadianMax, -0.03517847230865974, 4, true, ""},
    {"SinInfinity", Fire<TrigSin>, kInf, 0.0, 0, false, "Sin magnitude |inf| exceed 3.753e+14 radians.\n"},
    {"SinNaN", Fire<TrigSin>, kNaN, kNaN, 0, true, ""},
    // Cos
    {"CosBelowMinusRadianMax", Fire<TrigCos>, -4e15, 1.0, 0, false,
     "Cos magnitude |-4e+15| exceed 3.753e+14 radians.\n"},
    {"CosAtMinusRadianMax", Fire<TrigCos>, -MC::RadianMax, 0.9993810459909818, 4, true, ""},
    {"CosZero", Fire<TrigCos>, 0.0, 1.0, 0, true, ""},
    {"CosNaN", Fire<TrigCos>, kNaN, kNaN, 0, true, ""},
    // Tan
    {"TanBeyondRadianMax", Fire<TrigTan>, 4e15, 0.0, 0, false, "Tan magnitude |4e+15| exceed 3.753e+14 radians.\n"},
    {"TanAtHalfPi", Fire<TrigTan>, MC::HalfPI, -DBL_MAX, 0, false,
     "Tan argument |1.5708| radians maps to MathConstants::PI/2.\n"},
    {"TanAtMinusHalfPi", Fire<TrigTan>, -MC::HalfPI, -DBL_MAX, 0, false,
     "Tan argument |-1.5708| radians maps to MathConstants::PI/2.\n"},
    {"TanJustBelowHalfPi", Fire<TrigTan>, 1.5707963267948963, DBL_MAX, 0, false,
     "Tan argument |1.5708| radians maps to MathConstants::PI/2.\n"},
    {"TanQuarterPi", Fire<TrigTan>, 0.7853981633974483, 0.9999999999999999, 2, true, ""},
    {"TanNegativeAngleIsReduced", Fire<TrigTan>, -0.7853981633974483, -1.0000000000000002, 2, true, ""},
    {"TanNaN", Fire<TrigTan>, kNaN, kNaN, 0, true, ""},
    // Cot
    {"CotBeyondRadianMax", Fire<TrigCot>, 1e16, DBL_MAX, 0, false, "Cot magnitude |1e+16| exceed 3.753e+14 radians.\n"},
    {"CotAtZero", Fire<TrigCot>, 0.0, DBL_MAX, 0, false, "Cot argument 0 radians maps to 0.\n"},
    {"CotAtNegativeZero", Fire<TrigCot>, -0.0, DBL_MAX, 0, false, "Cot argument -0 radians maps to 0.\n"},
    {"CotTinyPositive", Fire<TrigCot>, 1e-20, DBL_MAX, 0, false, "Cot argument 1e-20 radians maps to 0.\n"},
    {"CotAtPi", Fire<TrigCot>, MC::PI, DBL_MAX, 0, false, "Cot argument 3.14159 radians maps to 0.\n"},
    {"CotJustBelowPi", Fire<TrigCot>, 3.1415926535897927, -DBL_MAX, 0, false,
     "Cot argument 3.14159 radians maps to MathConstants::PI.\n"},
    {"CotTinyNegative", Fire<TrigCot>, -1e-20, -DBL_MAX, 0, false,
     "Cot argument -1e-20 radians maps to MathConstants::PI.\n"},
    {"CotNearHalfPiFirstOrder", Fire<TrigCot>, MC::HalfPI + 1e-9, MC::HalfPI - (MC::HalfPI + 1e-9), 0, true, ""},
    {"CotQuarterPi", Fire<TrigCot>, 0.7853981633974483, 1.0000000000000002, 2, true, ""},
    {"CotNaN", Fire<TrigCot>, kNaN, kNaN, 0, true, ""},
    // Asin
    {"AsinAboveOne", Fire<TrigAsin>, 1.5, MC::HalfPI, 0, false, "Asin magnitude |1.5| exceed 1.0 .\n"},
    {"AsinBelowMinusOne", Fire<TrigAsin>, -1.5, -MC::HalfPI, 0, false, "Asin magnitude |-1.5| exceed 1.0 .\n"},
    {"AsinAtOne", Fire<TrigAsin>, 1.0, MC::HalfPI, 0, true, ""},
    {"AsinAtMinusOne", Fire<TrigAsin>, -1.0, -MC::HalfPI, 0, true, ""},
    {"AsinNaN", Fire<TrigAsin>, kNaN, kNaN, 0, true, ""},
    // Acos
    {"AcosBelowMinusOne", Fire<TrigAcos>, -2.0, MC::PI, 0, false, "Acos magnitude |-2| exceed 1.0 .\n"},
    {"AcosAboveOne", Fire<TrigAcos>, 2.0, 0.0, 0, false, "Acos magnitude |2| exceed 1.0 .\n"},
    {"AcosAtOne", Fire<TrigAcos>, 1.0, 0.0, 0, true, ""},
    {"AcosAtMinusOne", Fire<TrigAcos>, -1.0, MC::PI, 0, true, ""},
    {"AcosNaN", Fire<TrigAcos>, kNaN, kNaN, 0, true, ""},
    // Atan, Acot: no guards
    {"AtanOne", Fire<TrigAtan>, 1.0, 0.7853981633974483, 1, true, ""},
    {"AtanMinusInfinity", Fire<TrigAtan>, -kInf, -MC::HalfPI, 0, true, ""},
    {"AcotZero", Fire<TrigAcot>, 0.0, MC::HalfPI, 0, true, ""},
    {"AcotOne", Fire<TrigAcot>, 1.0, 0.7853981633974483, 1, true, ""},
    {"AcotInfinity", Fire<TrigAcot>, kInf, 0.0, 0, true, ""},
    // Sinh
    {"SinhBeyondDomain", Fire<TrigSinh>, 800.0, DBL_MAX, 0, false, "Sinh input magnitude |800| exceed 710.476 .\n"},
    {"SinhBelowDomain", Fire<TrigSinh>, -800.0, -DBL_MAX, 0, false, "Sinh input magnitude |-800| exceed 710.476 .\n"},
    {"SinhJustBeyondDomain", Fire<TrigSinh>, 710.475860073944, DBL_MAX, 0, false,
     "Sinh input magnitude |710.476| exceed 710.476 .\n"},
    {"SinhInfinity", Fire<TrigSinh>, -kInf, -DBL_MAX, 0, false, "Sinh input magnitude |-inf| exceed 710.476 .\n"},
    {"Sinh710IsFinite", Fire<TrigSinh>, 710.0, 1.1169973830808557e+308, 4, true, ""},
    {"SinhNaN", Fire<TrigSinh>, kNaN, kNaN, 0, true, ""},
    // Cosh
    {"CoshBelowDomain", Fire<TrigCosh>, -800.0, DBL_MAX, 0, false, "Cosh input magnitude |-800| exceed 710.476 .\n"},
    {"CoshBeyondDomain", Fire<TrigCosh>, 800.0, DBL_MAX, 0, false, "Cosh input magnitude |800| exceed 710.476 .\n"},
    {"CoshZero", Fire<TrigCosh>, 0.0, 1.0, 0, true, ""},
    {"CoshNaN", Fire<TrigCosh>, kNaN, kNaN, 0, true, ""},
    // Tanh: never fails
    {"TanhInfinity", Fire<TrigTanh>, kInf, 1.0, 0, true, ""},
    {"TanhMinusInfinity", Fire<TrigTanh>, -kInf, -1.0, 0, true, ""},
    {"TanhZero", Fire<TrigTanh>, 0.0, 0.0, 0, true, ""},
    {"TanhNaN", Fire<TrigTanh>, kNaN, kNaN, 0, true, ""},
    // Coth
    {"CothZero", Fire<TrigCoth>, 0.0, kTwoPow1022, 0, false, "1/ |tanh(0)| is below 2.22507e-308 .\n"},
    {"CothNegativeZero", Fire<TrigCoth>, -0.0, kTwoPow1022, 0, false, "1/ |tanh(-0)| is below 2.22507e-308 .\n"},
    {"CothNegativeSubnormal", Fire<TrigCoth>, -1e-310, -kTwoPow1022, 0, false,
     "1/ |tanh(-1e-310)| is below 2.22507e-308 .\n"},
    {"CothSmallestNormal", Fire<TrigCoth>, DBL_MIN, kTwoPow1022, 0, true, ""},
    {"CothOne", Fire<TrigCoth>, 1.0, 1.3130352854993315, 4, true, ""},
    {"CothNaN", Fire<TrigCoth>, kNaN, kNaN, 0, true, ""},
    // Asinh: defined for every real; negative arguments mirror the positive forms
    {"AsinhLargePositive", Fire<TrigAsinh>, 1e8, 19.11382792451231, 2, true, ""},
    {"AsinhLargeNegative", Fire<TrigAsinh>, -1e8, -19.11382792451231, 2, true, ""},
    {"AsinhJustBeyondMinusSwitch", Fire<TrigAsinh>, -67108865.0, -18.714973890019685, 2, true, ""},
    {"AsinhNegativeDirectForm", Fire<TrigAsinh>, -3e7, -17.909855120186375, 2, true, ""},
    {"AsinhNegativeCancellationProne", Fire<TrigAsinh>, -1e5, -12.206072645555174, 2, true, ""},
    {"AsinhMinusOne", Fire<TrigAsinh>, -1.0, -0.881373587019543, 2, true, ""},
    {"AsinhOne", Fire<TrigAsinh>, 1.0, 0.881373587019543, 2, true, ""},
    {"AsinhZero", Fire<TrigAsinh>, 0.0, 0.0, 0, true, ""},
    {"AsinhMinusInfinity", Fire<TrigAsinh>, -kInf, -kInf, 0, true, ""},
    {"AsinhNaN", Fire<TrigAsinh>, kNaN, kNaN, 0, true, ""},
    // Acosh
    {"AcoshBelowOne", Fire<TrigAcosh>, 0.5, 0.0, 0, false, "Acosh input 0.5 is less than 1. \n"},
    {"AcoshJustBelowOne", Fire<TrigAcosh>, 0.9999999999999999, 0.0, 0, false, "Acosh input 1 is less than 1. \n"},
    {"AcoshNegative", Fire<TrigAcosh>, -3.0, 0.0, 0, false, "Acosh input -3 is less than 1. \n"},
    {"AcoshAtOne", Fire<TrigAcosh>, 1.0, 0.0, 0, true, ""},
    {"AcoshTwo", Fire<TrigAcosh>, 2.0, 1.3169578969248166, 4, true, ""},
    {"AcoshAtSwitch", Fire<TrigAcosh>, 67108864.0, 18.714973875118524, 2, true, ""},
    {"AcoshLarge", Fire<TrigAcosh>, 1e8, 19.11382792451231, 2, true, ""},
    {"AcoshNaN", Fire<TrigAcosh>, kNaN, kNaN, 0, true, ""},
    // Atanh
    {"AtanhAtOne", Fire<TrigAtanh>, 1.0, DBL_MAX, 0, false,
     "Atanh input magnitude |1| is greater than or equal to 1. \n"},
    {"AtanhAtMinusOne", Fire<TrigAtanh>, -1.0, MC::MostNegativeLog, 0, false,
     "Atanh input magnitude |-1| is greater than or equal to 1. \n"},
    {"AtanhLargestBelowOne", Fire<TrigAtanh>, 0.9999999999999999, DBL_MAX, 0, false,
     "Atanh input magnitude |1| is greater than or equal to 1. \n"},
    {"AtanhLargestAboveMinusOne", Fire<TrigAtanh>, -0.9999999999999999, MC::MostNegativeLog, 0, false,
     "Atanh input magnitude |-1| is greater than or equal to 1. \n"},
    {"AtanhOneMinusEpsilonAccepted", Fire<TrigAtanh>, 0.9999999999999998, 18.36840028483855, 2, true, ""},
    {"AtanhHalf", Fire<TrigAtanh>, 0.5, 0.5493061443340548, 2, true, ""},
    {"AtanhNaN", Fire<TrigAtanh>, kNaN, kNaN, 0, true, ""},
    // Acoth
    {"AcothAtOne", Fire<TrigAcoth>, 1.0, DBL_MAX, 0, false, "Acoth input magnitude |1| is less than or equal to 1. \n"},
    {"AcothHalf", Fire<TrigAcoth>, 0.5, DBL_MAX, 0, false, "Acoth input magnitude |0.5| is less than or equal to 1. \n"},
    {"AcothMinusHalf", Fire<TrigAcoth>, -0.5, MC::MostNegativeLog, 0, false,
     "Acoth input magnitude |-0.5| is less than or equal to 1. \n"},
    {"AcothAtMinusOne", Fire<TrigAcoth>, -1.0, MC::MostNegativeLog, 0, false,
     "Acoth input magnitude |-1| is less than or equal to 1. \n"},
    {"AcothNegativeZero", Fire<TrigAcoth>, -0.0, DBL_MAX, 0, false,
     "Acoth input magnitude |-0| is less than or equal to 1. \n"},
    {"AcothOnePlusEpsilonAccepted", Fire<TrigAcoth>, 1.0000000000000002, 18.36840028483855, 2, true, ""},
    {"AcothMinusOnePlusEpsilonAccepted", Fire<TrigAcoth>, -1.0000000000000002, -18.36840028483855, 2, true, ""},
    {"AcothTwo", Fire<TrigAcoth>, 2.0, 0.5493061443340548, 2, true, ""},
    {"AcothNaN", Fire<TrigAcoth>, kNaN, kNaN, 0, true, ""},
};

class TrigBlocks : public ::testing::TestWithParam<TrigCase> {};

TEST_P(TrigBlocks, OutputResultAndMessage)
{
    const TrigCase& c = GetParam();
    double out = 0.0;
    std::string line;
    const bool ok = c.fire(c.x, &out, &line);
    // The checks from here on are non-fatal, so one run of a row reports a wrong message, a wrong
    // result and a wrong value together.
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(ok, c.ok);
    // NaN needs its own branch because it compares unequal even to itself. The tolerance in the
    // last branch scales with the expected value: 2 units at 0.549 allow about 2.4e-16. A row that
    // expects an infinity must use 0 units, since its scaled tolerance would be infinite too and
    // accept any number.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(out)) << out;
    else if (c.ulps == 0)
        EXPECT_EQ(out, c.expected);
    else
        EXPECT_NEAR(out, c.expected, c.ulps * DBL_EPSILON * std::fabs(c.expected));
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits
// only. The block's name in front keeps rows such as SinNaN and CosNaN apart.
INSTANTIATE_TEST_SUITE_P(All, TrigBlocks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block, its ports bound to local items, fired repeatedly.
template <class Block>
struct Bound {
    Block block;
    // The ports point at these two members, so an instance must not be moved or copied while it is
    // in use. The output carries over from one firing to the next; a test that needs an earlier
    // value has to save it.
    double in = 0.0, out = 0.0;
    // Only the ports are bound. Setup is not called, so the tests built on this struct rely on Run
    // working with bound ports alone.
    Bound()
    {
        block.Input.SetBuffer(&in, 1, 1, 0);
        block.Output.SetBuffer(&out, 1, 1, 0);
    }
    // Unlike the free function Fire, this keeps the block and calls Run only, which lets a test
    // look at state carried between firings and at the cost of Run by itself.
    bool Fire(double x)
    {
        in = x;
        return block.Run();
    }
};

}  // namespace

TEST(TrigSin, BlockStaysUsableAfterAGuardFires)
{
    Bound<TrigSin> b;
    // 4e15 lies beyond the limit of about 3.753e+14 radians, so Run fails. Capturing the text also
    // keeps the expected message out of the test log.
    CaptureStderrOf([&] { EXPECT_FALSE(b.Fire(4e15)); });
    EXPECT_EQ(b.out, 0.0);
    // The fallback and the sine of 0 are both 0.0, so it is the true result and the empty text
    // that mark this firing as a regular one.
    EXPECT_EQ(CaptureStderrOf([&] { EXPECT_TRUE(b.Fire(0.0)); }), "");
    EXPECT_EQ(b.out, 0.0);
}

TEST(TrigAsinh, IsOddOverTheWholeLine)
{
    Bound<TrigAsinh> b;
    // 67108864 is 2^26, whose square is 2^52, the point from which adding 1 to x*x is at the limit
    // of a double's precision. The list takes that value and its neighbours one below and one
    // above. It also has arguments whose square underflows to zero (1e-300) or overflows (1e300,
    // DBL_MAX).
    const double kArgs[] = {1e-300, 1e-8, 0.25, 1.0, 3.5, 1e4, 67108863.0, 67108864.0, 67108865.0, 1e20, 1e300, DBL_MAX};
    // One capture surrounds the whole loop. A failing ASSERT leaves only the lambda, so the check
    // on the collected text after it still runs.
    std::string lines = CaptureStderrOf([&] {
        for (const double x : kArgs) {
            SCOPED_TRACE(x);
            ASSERT_TRUE(b.Fire(x));
            // Saved because the next firing overwrites b.out.
            const double positive = b.out;
            ASSERT_TRUE(b.Fire(-x));
            // Compared without a tolerance: the negative side has to give the same bits as the
            // positive side apart from the sign, which a separately rounded formula would not
            // guarantee.
            EXPECT_EQ(b.out, -positive);
        }
    });
    EXPECT_EQ(lines, "");
}

TEST(TrigAsinh, LargeNegativeArgumentsKeepTheirDigits)
{
    // ln(sqrt(x*x + 1) + x) on these would subtract two nearly equal numbers.
    Bound<TrigAsinh> b;
    // At -1e5 the root is about 100000.000005, so the sum would be about 5e-6, while doubles near
    // 1e5 are about 1.5e-11 apart: only five or six digits would survive. All four magnitudes are
    // below 2^26 = 67108864.
    for (const double x : {-1e3, -1e5, -1e7, -6e7}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(b.Fire(x));
        // The tolerance is relative, four units of 2^-52. At -1e5 the result is about -12.2, which
        // allows an error near 1.1e-14, far less than the cancellation would cause.
        EXPECT_NEAR(b.out, std::asinh(x), 4 * DBL_EPSILON * std::fabs(std::asinh(x)));
    }
}

TEST(TrigBlocksNormalPath, AllocatesNothing)
{
    Bound<TrigSin> sin;
    Bound<TrigCos> cos;
    Bound<TrigTan> tan;
    Bound<TrigCot> cot;
    Bound<TrigAsin> asin;
    Bound<TrigAcos> acos;
    Bound<TrigAtan> atan;
    Bound<TrigAcot> acot;
    Bound<TrigSinh> sinh;
    Bound<TrigCosh> cosh;
    Bound<TrigTanh> tanh;
    Bound<TrigCoth> coth;
    Bound<TrigAsinh> asinh;
    Bound<TrigAcosh> acosh;
    Bound<TrigAtanh> atanh;
    Bound<TrigAcoth> acoth;
    // Read after all the blocks are built and bound, so that only what happens in the firings is
    // compared.
    const long before = gl_Allocations.load();
    // Every firing's result goes to Collect together with this flag, which is checked once after
    // the loop instead of 16000 times inside it.
    bool all = true;
    for (int i = 1; i <= 1000; ++i) {
        // Runs from 0.0009 to 0.9. Staying above 0 avoids the guards of Cot and Coth, and staying
        // below 1 avoids those of Asin, Acos and Atanh as well as Tan's at half pi. A guard that
        // fired would compose a message and spoil the count.
        const double x = 0.0009 * i;  // inside every domain but Acosh's and Acoth's
        Collect(all, sin.Fire(x));
        Collect(all, cos.Fire(x));
        Collect(all, tan.Fire(x));
        Collect(all, cot.Fire(x));
        Collect(all, asin.Fire(x));
        Collect(all, acos.Fire(x));
        Collect(all, atan.Fire(x));
        Collect(all, acot.Fire(x));
        Collect(all, sinh.Fire(x));
        Collect(all, cosh.Fire(x));
        Collect(all, tanh.Fire(x));
        Collect(all, coth.Fire(x));
        // Negated so that the loop takes the path for negative arguments, which mirrors the
        // positive form.
        Collect(all, asinh.Fire(-x));
        // Shifted to 1.0009 through 1.9, since Acosh rejects anything below 1.
        Collect(all, acosh.Fire(1 + x));
        Collect(all, atanh.Fire(x));
        // Shifted to 1.5009 through 2.4, clear of the magnitudes up to 1 that Acoth rejects.
        Collect(all, acoth.Fire(1.5 + x));
    }
    EXPECT_TRUE(all);
    // An exact match: a single allocation in any of the firings is enough to fail.
    EXPECT_EQ(gl_Allocations.load(), before);

    // The counter does see the failure path, which composes its message.
    CaptureStderrOf([&] { EXPECT_FALSE(sin.Fire(4e15)); });
    // The starting count can be reused here because the check above expects it to be unchanged up
    // to this point.
    EXPECT_GT(gl_Allocations.load(), before);
}

// gtest runs suites whose names end in DeathTest before the others.
TEST(TrigDeathTest, RunOnUnboundPortsAsserts)
{
    TrigCos block;
    // The statement runs in a child process, so the abort does not end the test program. The
    // second argument is a pattern searched for in the child's standard error, so the text has to
    // mention m_pBuffer but is otherwise free.
    EXPECT_DEATH(block.Run(), "m_pBuffer");
}
