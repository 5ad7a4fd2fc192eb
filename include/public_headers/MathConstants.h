// Read-only double constants that bound and fill in for the numeric blocks' results.
#ifndef KOLVANE_MATHCONSTANTS_H
#define KOLVANE_MATHCONSTANTS_H

// Every value is the exact double named in its comment; the literals are the shortest
// decimals that read back to it. Constant-initialised, so loading runs no code for them.
namespace Kolvane {
namespace MathConstants {

inline constexpr double PI = 3.141592653589793;                          // pi rounded to double
inline constexpr double ExpDomainMax = 709.782712893384;                 // ln(DBL_MAX)
inline constexpr double MostNegativeLog = -708.3964185322641;            // ln(DBL_MIN)
inline constexpr double MostNegativeLog10 = -307.6526555685888;          // log10(DBL_MIN)
inline constexpr double Pow10DomainMax = 308.25471555991675;             // log10(DBL_MAX)
inline constexpr double RecipDomainMagnitudeMin = 2.2250738585072014e-308;  // DBL_MIN, 2^-1022
inline constexpr double FloatIntegerMax = 4503599627370496.0;            // 2^52
inline constexpr double SqrDomainMax = 1.3407807929942596e+154;          // sqrt(DBL_MAX)
inline constexpr double Ln10 = 2.302585092994046;                        // ln 10
inline constexpr double EpsilonPI = 6.975736996017264e-16;               // PI * 2^-52
// Largest argument magnitude the circular functions accept: three units in the last place
// below the double nearest to 2^52/12, so it is not that quotient.
inline constexpr double RadianMax = 375299968947541.125;
inline constexpr double Ln2 = 0.6931471805599453;                        // ln 2
inline constexpr double HalfPI = 1.5707963267948966;                     // PI / 2, exact
inline constexpr double HalfExpDomainMax = 710.4758600739439;            // ExpDomainMax + Ln2
inline constexpr double SqrtFloatIntegerMax = 67108864.0;                // 2^26

}  // namespace MathConstants
}  // namespace Kolvane

#endif
