// The networks' sample rate, samples per bit over the bit time, is the plain quotient bit for
// bit, NaN included, also where the guards keep a host's traps from seeing a division by zero
// or an overflow, and it never raises a trap that the plain quotient would not.
#include <fenv.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GeneratedNetwork.h"

namespace {

std::uint64_t Bits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Every pairing of both signs of magnitudes around the edges of overflow and of the subnormal
// range, zeros, infinities and NaNs.
std::vector<std::pair<double, double> > Operands()
{
    const double kMax = std::numeric_limits<double>::max();
    const double kMin = std::numeric_limits<double>::min();
    const double kBase[] = {0.0, 1.0, 64.0, 2147483648.0, 1e-10, 1e-300, kMax,
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                            0.5, std::nextafter(1.0, 0.0), std::nextafter(0.5, 1.0), 1.0 / kMax,
                            std::nextafter(1.0 / kMax, 0.0), std::nextafter(1.0 / kMax, 1.0), kMin,
                            std::nextafter(kMin, 0.0), 2147483647.0 * kMin, 1e-309};
    std::vector<double> v;
    for (double d : kBase) {
        v.push_back(d);
        v.push_back(-d);
    }
    v.push_back(std::numeric_limits<double>::quiet_NaN());
    v.push_back(-std::numeric_limits<double>::quiet_NaN());
    std::vector<std::pair<double, double> > vPairs;
    for (double dSamplesPerBit : v)
        for (double dBitTime : v)
            vPairs.emplace_back(dSamplesPerBit, dBitTime);
    return vPairs;
}

TEST(NetworkSampleRate, IsThePlainQuotientBitForBit)
{
    for (const auto& [dSamplesPerBit, dBitTime] : Operands())
        EXPECT_EQ(Bits(GeneratedNetwork::SampleRate(dSamplesPerBit, dBitTime)), Bits(dSamplesPerBit / dBitTime))
            << dSamplesPerBit << " / " << dBitTime;
}

// Only an infinity over an infinity is an invalid operation of the plain quotient itself; the
// networks never divide by an infinite count of samples.
TEST(NetworkSampleRateDeathTest, RaisesNoTrapOnFiniteSamplesPerBit)
{
    const std::vector<std::pair<double, double> > vPairs = Operands();
    EXPECT_EXIT(
        {
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            for (const auto& [dSamplesPerBit, dBitTime] : vPairs)
                if (std::isfinite(dSamplesPerBit)) {
                    volatile double dRate = GeneratedNetwork::SampleRate(dSamplesPerBit, dBitTime);
                    static_cast<void>(dRate);
                }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
