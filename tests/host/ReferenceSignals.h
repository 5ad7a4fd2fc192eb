// Test waveforms and the plain convolution the host tests compare the libraries against.
#ifndef TESTS_REFERENCESIGNALS_H
#define TESTS_REFERENCESIGNALS_H

#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

// NRZ PRBS-7 (x^7 + x^6 + 1) at +-0.5 V: exercises both saturations and the transitions.
inline std::vector<double> Prbs(size_t iSamples, size_t iSamplesPerBit = 100)
{
    std::vector<double> v(iSamples);
    unsigned uState = 0x7F;
    double dLevel = 0.5;
    for (size_t i = 0; i < iSamples; ++i) {
        if (i % iSamplesPerBit == 0) {
            const unsigned uNew = ((uState >> 6) ^ (uState >> 5)) & 1u;
            uState = ((uState << 1) | uNew) & 0x7Fu;
            dLevel = uNew ? 0.5 : -0.5;
        }
        v[i] = dLevel;
    }
    return v;
}

// y[n] = sum over k of table[k] / 1e12 * x[n - k]: at 1 THz every tap of a 1000-point table on
// the 1 ps grid is the table value over the sample rate.
inline std::vector<double> ConvolveAtOneTerahertz(const double* pdTable, const std::vector<double>& vInput)
{
    std::vector<double> vOut(vInput.size());
    for (size_t n = 0; n < vInput.size(); ++n) {
        double dSum = 0.0;
        for (size_t k = 0; k < 1000 && k <= n; ++k)
            dSum += pdTable[k] / 1e12 * vInput[n - k];
        vOut[n] = dSum;
    }
    return vOut;
}

// Sample by sample within the given distance; the library's sum runs in its own order.
inline bool AllClose(const std::vector<double>& vActual, const std::vector<double>& vExpected, double dTolerance)
{
    if (vActual.size() != vExpected.size())
        return false;
    for (size_t i = 0; i < vActual.size(); ++i)
        if (!(std::fabs(vActual[i] - vExpected[i]) <= dTolerance))
            return false;
    return true;
}

// The same, reporting the first sample that differs.
inline void ExpectClose(const std::vector<double>& vActual, const std::vector<double>& vExpected, double dTolerance)
{
    ASSERT_EQ(vActual.size(), vExpected.size());
    for (size_t i = 0; i < vActual.size(); ++i)
        ASSERT_NEAR(vActual[i], vExpected[i], dTolerance) << "sample " << i;
}

#endif
