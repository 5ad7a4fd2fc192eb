// The sixteen circular and hyperbolic blocks, each guarding its function's domain.
#include "Trig.h"

#include <cfloat>
#include <cmath>

#include "DFErrorHandler.h"
#include "MathConstants.h"

namespace MC = Kolvane::MathConstants;

namespace {

// Reciprocal of the smallest |tanh| that TrigCoth still divides by, so its fallback is as large as
// the largest quotient its normal path can give.
constexpr double kTwoPow1022 = 1.0 / MC::RecipDomainMagnitudeMin;

// Only a guard that fires composes text; the normal path stays free of streams.
template <class... Pieces>
bool s_Reject(Kolvane::DFModel* pBlock, Kolvane::CircularBuffer<double>& out, double dFallback,
              Pieces... pieces)
{
    Kolvane::PostErrorLine(pBlock, pieces...);
    // Stored before the failure is returned, so the output holds a defined value even when Run
    // gives false.
    out[0] = dFallback;
    return false;
}

// Remainder modulo PI moved into [0, PI]; a tiny negative remainder can round up to PI,
// and a -0.0 remainder stays -0.0.
double s_ReduceToPi(double x)
{
    // Tan and cot repeat every PI, so the shift keeps their values. fmod keeps the sign of x: -1
    // stays -1 and becomes PI - 1, about 2.14.
    double a = std::fmod(x, MC::PI);
    if (a < 0)
        a = MC::PI + a;
    return a;
}

// Past 2^26, ln(2x) is as close as the direct form, and x*x cannot overflow.
double s_AsinhNonNegative(double x)
{
    // Needs x >= 0. A NaN fails this test and comes out of the square root as NaN.
    if (x > MC::SqrtFloatIntegerMax)
        return std::log(x) + MC::Ln2;
    return std::log(std::sqrt(x * x + 1) + x);
}

}  // namespace

bool Kolvane::TrigSin::Run()
{
    const double x = Input[0];
    // A NaN fails the comparison, so it reaches std::sin and Run still returns true; the other
    // magnitude guards below let it through the same way.
    if (std::fabs(x) > MC::RadianMax)
        return s_Reject(this, Output, 0.0, "Sin magnitude |", x, "| exceed ", MC::RadianMax, " radians.");
    Output[0] = std::sin(x);
    return true;
}

bool Kolvane::TrigCos::Run()
{
    const double x = Input[0];
    if (std::fabs(x) > MC::RadianMax)
        return s_Reject(this, Output, 1.0, "Cos magnitude |", x, "| exceed ", MC::RadianMax, " radians.");
    Output[0] = std::cos(x);
    return true;
}

bool Kolvane::TrigTan::Run()
{
    const double x = Input[0];
    if (std::fabs(x) > MC::RadianMax)
        return s_Reject(this, Output, 0.0, "Tan magnitude |", x, "| exceed ", MC::RadianMax, " radians.");
    const double a = s_ReduceToPi(x);
    // The fallback takes the sign of the branch: tan climbs to plus infinity just below PI/2 and
    // returns from minus infinity above it. Exactly PI/2 counts as above.
    if (std::fabs(a - MC::HalfPI) < MC::EpsilonPI)
        return s_Reject(this, Output, a < MC::HalfPI ? DBL_MAX : -DBL_MAX, "Tan argument |", x,
                        "| radians maps to MathConstants::PI/2.");
    Output[0] = std::tan(a);
    return true;
}

bool Kolvane::TrigCot::Run()
{
    // Within this of pi/2 the cotangent is pi/2 - a to first order.
    static constexpr double aTol = 2.1073424255447017e-08;  // sqrt(2 * 2^-52)
    const double x = Input[0];
    if (std::fabs(x) > MC::RadianMax)
        return s_Reject(this, Output, DBL_MAX, "Cot magnitude |", x, "| exceed ", MC::RadianMax, " radians.");
    const double a = s_ReduceToPi(x);
    // After the reduction the poles of cot sit at both ends of [0, PI], with opposite signs. A
    // tiny negative x such as -1e-17 rounds up to PI, misses this test and gets -DBL_MAX from the
    // next one.
    if (std::fabs(a) < MC::EpsilonPI)
        return s_Reject(this, Output, DBL_MAX, "Cot argument ", x, " radians maps to 0.");
    if (std::fabs(a - MC::PI) < MC::EpsilonPI)
        return s_Reject(this, Output, -DBL_MAX, "Cot argument ", x, " radians maps to MathConstants::PI.");
    // The first omitted term is d*d*d/3 for a distance d from PI/2, a relative error of at most
    // about 1.5e-16 here, less than 2^-52.
    if (std::fabs(a - MC::HalfPI) < aTol)
        Output[0] = MC::HalfPI - a;
    else
        Output[0] = 1 / std::tan(a);
    return true;
}

bool Kolvane::TrigAsin::Run()
{
    const double x = Input[0];
    // The fallback is the value at the nearer end of the domain: 1.5 gives asin(1) = PI/2, and
    // -1.5 gives -PI/2.
    if (std::fabs(x) > 1)
        return s_Reject(this, Output, x < 0 ? -MC::HalfPI : MC::HalfPI, "Asin magnitude |", x, "| exceed 1.0 .");
    Output[0] = std::asin(x);
    return true;
}

bool Kolvane::TrigAcos::Run()
{
    const double x = Input[0];
    if (std::fabs(x) > 1)
        return s_Reject(this, Output, x < 0 ? MC::PI : 0.0, "Acos magnitude |", x, "| exceed 1.0 .");
    Output[0] = std::acos(x);
    return true;
}

bool Kolvane::TrigAtan::Run()
{
    Output[0] = std::atan(Input[0]);
    return true;
}

bool Kolvane::TrigAcot::Run()
{
    // Unlike atan(1/x), this needs no division at 0 and has no jump there; results run from 0 to
    // PI, so -1 gives 3*PI/4.
    Output[0] = MC::HalfPI - std::atan(Input[0]);
    return true;
}

bool Kolvane::TrigSinh::Run()
{
    const double x = Input[0];
    // Sinh is odd, so its fallback carries the sign of x; cosh below is even and uses DBL_MAX on
    // both sides.
    if (std::fabs(x) > MC::HalfExpDomainMax)
        return s_Reject(this, Output, x < 0 ? -DBL_MAX : DBL_MAX, "Sinh input magnitude |", x, "| exceed ",
                        MC::HalfExpDomainMax, " .");
    Output[0] = std::sinh(x);
    return true;
}

bool Kolvane::TrigCosh::Run()
{
    const double x = Input[0];
    if (std::fabs(x) > MC::HalfExpDomainMax)
        return s_Reject(this, Output, DBL_MAX, "Cosh input magnitude |", x, "| exceed ", MC::HalfExpDomainMax,
                        " .");
    Output[0] = std::cosh(x);
    return true;
}

bool Kolvane::TrigTanh::Run()
{
    Output[0] = std::tanh(Input[0]);
    return true;
}

void Kolvane::TrigTanh::RunBlock(const double* pdInput, double* pdOutput, size_t iCount) const
{
    // Each item is read before its result is written, so input and output may be the same array.
    for (size_t i = 0; i < iCount; ++i)
        pdOutput[i] = std::tanh(pdInput[i]);
}

bool Kolvane::TrigCoth::Run()
{
    const double x = Input[0];
    const double t = std::tanh(x);
    // Tests the divisor itself rather than x. Zero of either sign gives the positive fallback,
    // since -0.0 < 0 is false.
    if (std::fabs(t) < MC::RecipDomainMagnitudeMin)
        return s_Reject(this, Output, t < 0 ? -kTwoPow1022 : kTwoPow1022, "1/ |tanh(", x, ")| is below ",
                        MC::RecipDomainMagnitudeMin, " .");
    Output[0] = 1 / t;
    return true;
}

bool Kolvane::TrigAsinh::Run()
{
    const double x = Input[0];
    // asinh is odd and defined everywhere; mirroring negative arguments avoids the
    // cancellation of sqrt(x*x + 1) + x for large negative x.
    Output[0] = x < 0 ? -s_AsinhNonNegative(-x) : s_AsinhNonNegative(x);
    return true;
}

bool Kolvane::TrigAcosh::Run()
{
    const double x = Input[0];
    if (x < 1)
        return s_Reject(this, Output, 0.0, "Acosh input ", x, " is less than 1. ");
    // Above this bound the 1 under the root no longer matters, so the sum is 2x and its logarithm
    // splits into ln(x) + ln(2).
    if (x > MC::SqrtFloatIntegerMax)
        Output[0] = std::log(x) + MC::Ln2;
    else
        Output[0] = std::log(std::sqrt(x * x - 1) + x);
    return true;
}

bool Kolvane::TrigAtanh::Run()
{
    const double x = Input[0];
    // Also rejects 1 - 2^-53, the largest double below 1.
    if (std::fabs(x) > 1 - DBL_EPSILON)
        return s_Reject(this, Output, x < 0 ? MC::MostNegativeLog : DBL_MAX, "Atanh input magnitude |", x,
                        "| is greater than or equal to 1. ");
    // The guard keeps both x + 1 and 1 - x above zero, so the logarithm gets a positive finite
    // argument: 0.5 gives 0.5 * ln(3), about 0.549.
    Output[0] = 0.5 * std::log((x + 1) / (1 - x));
    return true;
}

bool Kolvane::TrigAcoth::Run()
{
    const double x = Input[0];
    // The same as |x| <= 1, since no double lies strictly between 1 and 1 + 2^-52.
    if (std::fabs(x) < 1 + DBL_EPSILON)
        return s_Reject(this, Output, x < 0 ? MC::MostNegativeLog : DBL_MAX, "Acoth input magnitude |", x,
                        "| is less than or equal to 1. ");
    // Numerator and denominator share a sign once |x| > 1, so the quotient is positive: -3 gives
    // -2 / -4 = 0.5 and a result of about -0.347.
    Output[0] = 0.5 * std::log((x + 1) / (x - 1));
    return true;
}
