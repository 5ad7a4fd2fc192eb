// The networks' sample rate, samples per bit over the bit time, is the plain quotient bit for
// bit, NaN included, also where the guard keeps a host's traps from seeing a division by zero.
#include <cstdint>
#include <cstring>
#include <limits>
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

TEST(NetworkSampleRate, IsThePlainQuotientBitForBit)
{
    const double kBase[] = {0.0, 1.0, 64.0, 2147483648.0, 1e-10, 1e-300, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity()};
    std::vector<double> v;
    for (double d : kBase) {
        v.push_back(d);
        v.push_back(-d);
    }
    v.push_back(std::numeric_limits<double>::quiet_NaN());
    v.push_back(-std::numeric_limits<double>::quiet_NaN());
    for (double dSamplesPerBit : v)
        for (double dBitTime : v)
            EXPECT_EQ(Bits(GeneratedNetwork::SampleRate(dSamplesPerBit, dBitTime)), Bits(dSamplesPerBit / dBitTime))
                << dSamplesPerBit << " / " << dBitTime;
}

}  // namespace
