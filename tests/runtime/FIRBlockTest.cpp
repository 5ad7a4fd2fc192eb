// The FIR array form against the one-item firing: the same output bits and the same delay line
// (contents and position) after any mix of calls, with every kernel the CPU has.
#include "FIR.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Fir = Kolvane::FIR<double, false>;

// Reaches the inherited delay line so that tests can compare its state between filters, contents
// and position separately.
class FirProbe : public Fir {
public:
    std::vector<double> Ring()
    {
        // Copies the storage from its first address, not from the current position, so two lines
        // holding the same samples at different rotations compare as different.
        const double* p = static_cast<const double*>(m_HistoryBuffer.GetBufferMemory());
        return std::vector<double>(p, p + m_HistoryBuffer.GetSize());
    }
    size_t Position()
    {
        // Index 0 follows the current position, so its distance from the start of the storage is
        // that position.
        return static_cast<size_t>(&m_HistoryBuffer[0] - static_cast<double*>(m_HistoryBuffer.GetBufferMemory()));
    }
};

// Comparing bits tells -0.0 from 0.0 and lets identical NaNs match, where == would do the reverse.
// NaNs do arise here: an infinite input times a zero tap is NaN.
uint64_t s_Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Taps of both signs with zeros among them; inputs with signed zeros, subnormals and infinities.
std::vector<double> s_Taps(size_t N)
{
    std::vector<double> v(N);
    // Zeros fall at taps 5, 16, 27 and so on, and the first negative tap is 9. The 7-tap filter
    // therefore has one zero and no negative tap; the mixed signs need the longer ones.
    for (size_t t = 0; t < N; ++t)
        v[t] = t % 11 == 5 ? 0.0 : std::sin(0.37 * static_cast<double>(t) + 0.1) / static_cast<double>(t + 3);
    return v;
}

double s_Input(size_t i)
{
    // Infinities come at samples 17, 1026 and so on. That spacing exceeds the longest filter of
    // 1000 taps, so at most one is in the delay line and some outputs between them stay finite.
    if (i % 1009 == 17)
        return std::numeric_limits<double>::infinity();
    if (i % 97 == 3)
        return -0.0;
    // Sample 4 gives a subnormal of about 2e-321, while sample 360 gives plain +0.0 because 360 %
    // 5 is 0.
    if (i % 89 == 4)
        return 4.9e-322 * static_cast<double>(i % 5);
    return std::cos(0.71 * static_cast<double>(i)) * (i % 3 ? 1.0 : -1e-3);
}

struct KernelRow {
    const char* pszName;
    Kolvane::FirBlockKernel<double> pfnKernel;
};

std::vector<KernelRow> s_Kernels()
{
    std::vector<KernelRow> v{{"in order", &Kolvane::FirBlockInOrder},
                             {"generic", Kolvane::FirBlockKernelOf(Kolvane::FirKernel::Generic)}};
    // A null kernel leaves its row out, so the other rows are still compared.
    if (Kolvane::FirBlockKernel<double> pfn = Kolvane::FirBlockKernelOf(Kolvane::FirKernel::Avx2))
        v.push_back({"avx2", pfn});
    return v;
}

// The filter is given pointers to the taps and both doubles, so the caller keeps them alive and in
// place while it runs. The function returns void because the ASSERT macros need that.
void s_Prepare(FirProbe& fir, std::vector<double>& vTaps, double& dIn, double& dOut)
{
    fir.m_pdTaps = vTaps.data();
    fir.m_iNumberTaps = static_cast<int>(vTaps.size());
    ASSERT_TRUE(fir.Setup());
    fir.Input.SetBuffer(&dIn, 1, 1, 0);
    fir.Output.SetBuffer(&dOut, 1, 1, 0);
    ASSERT_TRUE(fir.Initialize());
}

// Call sizes across the kernels' group widths, the delay-line depth and the pass length.
const size_t kCalls[] = {0, 1, 3, 31, 33, 2, 64, 4096, 4097, 5, 9000, 17, 1};

TEST(FirBlock, MatchesTheOneItemFiringBitForBit)
{
    for (size_t N : {size_t(1), size_t(2), size_t(7), size_t(200), size_t(1000)}) {
        for (const KernelRow& kernel : s_Kernels()) {
            SCOPED_TRACE(::testing::Message() << N << " taps, " << kernel.pszName);
            std::vector<double> vTaps = s_Taps(N);
            // The first filter is the reference, run one sample at a time; the second computes
            // outputs in blocks; the third only takes in the inputs, without producing outputs.
            FirProbe one, block, history;
            double dIn1 = 0, dOut1 = 0, dIn2 = 0, dOut2 = 0, dIn3 = 0, dOut3 = 0;
            s_Prepare(one, vTaps, dIn1, dOut1);
            s_Prepare(block, vTaps, dIn2, dOut2);
            s_Prepare(history, vTaps, dIn3, dOut3);
            ASSERT_TRUE(block.BlockReady());
            // One scratch line serves all calls, so whatever an earlier call left in it must not
            // affect the next.
            std::vector<double> vLine(block.BlockLineSize());
            size_t iSample = 0;
            for (size_t iCall : kCalls) {
                std::vector<double> vExpected(iCall), vWave(iCall);
                for (size_t i = 0; i < iCall; ++i) {
                    vWave[i] = s_Input(iSample + i);
                    dIn1 = vWave[i];
                    ASSERT_TRUE(one.Run());
                    vExpected[i] = dOut1;
                }
                // This has to come before the block run, which overwrites the inputs in vWave with
                // outputs.
                history.AdvanceBlock(vWave.data(), iCall);
                // In place and in passes, as the networks call it.
                Fir::InPasses(vWave.data(), iCall, [&](double* x, size_t m) {
                    block.RunBlock(x, x, m, vLine.data(), kernel.pfnKernel);
                });
                for (size_t i = 0; i < iCall; ++i)
                    ASSERT_EQ(s_Bits(vWave[i]), s_Bits(vExpected[i])) << "sample " << iSample + i;
                // The input continues across calls: the call of 4096 starts at sample 134, on a
                // delay line filled by the shorter ones.
                iSample += iCall;
                const std::vector<double> vRing = one.Ring();
                for (FirProbe* pFir : {&block, &history}) {
                    // Checked after every call, including the empty first one, which must move
                    // nothing.
                    ASSERT_EQ(pFir->Position(), one.Position());
                    const std::vector<double> v = pFir->Ring();
                    ASSERT_EQ(0, std::memcmp(v.data(), vRing.data(), v.size() * sizeof(double)));
                }
            }
        }
    }
}

TEST(FirBlock, ServesOnlyInitializedSingleRateFilters)
{
    std::vector<double> vTaps = s_Taps(8);
    double dIn = 0, dOut = 0;
    FirProbe plain;
    s_Prepare(plain, vTaps, dIn, dOut);
    EXPECT_TRUE(plain.BlockReady());
    EXPECT_FALSE(plain.TapsHaveNaN());
    EXPECT_FALSE(plain.HistoryHasNaN());

    FirProbe decimating;
    decimating.Decimation = 2;
    s_Prepare(decimating, vTaps, dIn, dOut);
    EXPECT_FALSE(decimating.BlockReady());

    std::vector<double> vNaNTaps = vTaps;
    vNaNTaps[3] = std::numeric_limits<double>::quiet_NaN();
    FirProbe nanTaps;
    s_Prepare(nanTaps, vNaNTaps, dIn, dOut);
    EXPECT_TRUE(nanTaps.TapsHaveNaN());

    // Other taps set up without a new Initialize: the delay line no longer fits them.
    std::vector<double> vLonger = s_Taps(9);
    FirProbe resized;
    s_Prepare(resized, vTaps, dIn, dOut);
    resized.m_pdTaps = vLonger.data();
    resized.m_iNumberTaps = 9;
    ASSERT_TRUE(resized.Setup());
    EXPECT_FALSE(resized.BlockReady());

    // The plain filter's input is bound to dIn, so the next Run takes this NaN into its delay
    // line.
    dIn = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(plain.Run());
    EXPECT_TRUE(plain.HistoryHasNaN());
    ASSERT_TRUE(plain.Finalize());
    EXPECT_FALSE(plain.BlockReady());
}

}  // namespace
