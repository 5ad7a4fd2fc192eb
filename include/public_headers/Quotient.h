// A division that a host's overflow trap never sees overflow.
#ifndef KOLVANE_QUOTIENT_H
#define KOLVANE_QUOTIENT_H

#include <cmath>
#include <limits>

namespace Kolvane {

// dNumerator / dDenominator bit for bit, except that a quotient of finite numbers that would
// overflow is given as the infinity it rounds to without dividing. The significands' quotient
// lies in (0.5, 2) and is the plain quotient's significand rounded the same way, so its
// exponent plus the operands' exponent difference is the plain quotient's exponent before any
// overflow. Every other quotient is the plain division, which cannot overflow then.
inline double QuotientWithoutOverflow(double dNumerator, double dDenominator)
{
    if (dNumerator == 0.0 || dDenominator == 0.0 || !std::isfinite(dNumerator) || !std::isfinite(dDenominator))
        return dNumerator / dDenominator;
    int iNumeratorExponent = 0;
    int iDenominatorExponent = 0;
    const double dSignificands =
        std::frexp(dNumerator, &iNumeratorExponent) / std::frexp(dDenominator, &iDenominatorExponent);
    if (std::ilogb(dSignificands) + (iNumeratorExponent - iDenominatorExponent) >=
        std::numeric_limits<double>::max_exponent)
        return std::signbit(dNumerator) != std::signbit(dDenominator) ? -HUGE_VAL : HUGE_VAL;
    return dNumerator / dDenominator;
}

}  // namespace Kolvane

#endif
