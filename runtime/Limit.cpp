// Limiter: gain, then hard clipping or an arctangent characteristic, with parameter checks.
#include "Limit.h"

#include <cfloat>
#include <cmath>

#include "DFErrorHandler.h"
#include "MathConstants.h"

bool Kolvane::Limit::Initialize()
{
    const bool bResult = initStar();
    // Even a rejected first check switches later checks to correcting mode.
    m_bInitialized = true;
    return bResult;
}

// Inline, so that Run stays one call: out of line it made the transmitter's firing 2% slower.
inline double Kolvane::Limit::Bound(double a) const
{
    double y;
    if (LimitType == 0) {
        // A NaN product fails both comparisons and passes through.
        if (a > Top)
            y = Top;
        else if (a < Bottom)
            y = Bottom;
        else
            y = a;
    } else {
        const double c = a - m_dMid;
        double t;
        if (std::fabs(c) < MathConstants::RecipDomainMagnitudeMin)
            t = 0.0;
        else if (std::fabs(c) > maxAbsAtanArg * m_dScale)
            t = a > m_dMid ? MathConstants::HalfPI : -MathConstants::HalfPI;
        else
            t = std::atan(c / m_dScale);
        y = m_dScale * t + m_dMid;
    }
    return y;
}

// The gain stays the plain product K * Input[0] in both forms: passed through a helper, GCC
// loaded the item first, and K's NaN payload no longer won over the item's.
bool Kolvane::Limit::Run()
{
    const double a = K * Input[0];
    Output[0] = Bound(a);
    return true;
}

void Kolvane::Limit::RunBlock(const double* pdInput, double* pdOutput, size_t iCount) const
{
    for (size_t i = 0; i < iCount; ++i)
        pdOutput[i] = Bound(K * pdInput[i]);
}

bool Kolvane::Limit::Finalize() { return true; }

bool Kolvane::Limit::UpdateDynamicParameters()
{
    if (LimitType < 0) {
        DFErrorHandler::PostWarning(this, "reset to linear");
        LimitType = 0;
    } else if (LimitType > 1) {
        DFErrorHandler::PostWarning(this, "reset to atan");
        LimitType = 1;
    }
    return initStar();
}

bool Kolvane::Limit::initStar()
{
    // A NaN gain passes: it only makes the outputs NaN.
    if (std::fabs(K) < MathConstants::RecipDomainMagnitudeMin) {
        if (!m_bInitialized) {
            DFErrorHandler::PostError(this, "K != 0.0");
            return false;
        }
        DFErrorHandler::PostWarning(this, "K != 0.0");
        K = MathConstants::RecipDomainMagnitudeMin;
    }
    // Written as a negation so that a NaN bound counts as an empty band.
    if (!(Top > Bottom)) {
        if (!m_bInitialized) {
            DFErrorHandler::PostError(this, "Top must be > Bottom");
            return false;
        }
        DFErrorHandler::PostWarning(this, "Top must be > Bottom");
        // At least one relative epsilon and at least DBL_MIN above Bottom.
        const double dGap = std::fabs(Bottom) * DBL_EPSILON;
        Top = Bottom + (dGap > DBL_MIN ? dGap : DBL_MIN);
    }
    m_dScale = (Top - Bottom) / MathConstants::PI;
    m_dMid = (Bottom + Top) / 2;
    return true;
}
