// The receiver network driven directly: set-up, wiring, firing and teardown.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundModel.h"
#include "Ondrava.h"
#include "StreamCapture.h"

namespace {
#include "OndravaResponseTables.inc"

using BoundOndrava = BoundModel<Ondrava>;

// Setup divides samples per bit by bit time to get the rate, and each response derives its tap
// count as int(rate * last stamp) + 1. With the last stamp at 9.99e-10 s, 2e11 Hz gives int(199.8)
// + 1 = 200.
TEST(OndravaModel, DefaultsGiveTwoHundredTapsPerResponse)
{
    BoundOndrava b;
    std::string strErr = CaptureStderrOf([&] { EXPECT_TRUE(b.model.Setup()); });
    EXPECT_EQ(strErr, "");
    EXPECT_EQ(b.model.ModelSampleRate, 2e11);
    for (Kolvane::TimeResponseFIR* pFir : {&b.model.T1, &b.model.T2, &b.model.T3, &b.model.T4})
        EXPECT_EQ(pFir->m_iNumberTaps, 200);
    // Setup runs again on the same model and must pick up the changed fields: 32 / 1e-10 = 3.2e11
    // Hz, so int(319.68) + 1 = 320 taps.
    b.model.SamplesPerBit = 32.0;
    b.model.BitTime = 1e-10;
    EXPECT_TRUE(b.model.Setup());
    EXPECT_EQ(b.model.T1.m_iNumberTaps, 320);
}

TEST(OndravaModel, SetupWorksOnFreshCopiesOfTheTables)
{
    BoundOndrava b;
    ASSERT_TRUE(b.model.Setup());
    struct Pair {
        Kolvane::TimeResponseFIR* pFir;
        const double* pdResponse;
        const double* pdStamps;
    };
    // Each entry points at the FIR block and not at its arrays, so the loops after the second
    // Setup and after the deletion read the pointers the block holds at that moment.
    const Pair kPairs[] = {{&b.model.T1, T1_m_pdResponse, T1_m_pdTimeStamps},
                           {&b.model.T2, T2_m_pdResponse, T2_m_pdTimeStamps},
                           {&b.model.T3, T3_m_pdResponse, T3_m_pdTimeStamps},
                           {&b.model.T4, T4_m_pdResponse, T4_m_pdTimeStamps}};
    std::vector<std::vector<double> > vTaps;
    for (const Pair& p : kPairs) {
        ASSERT_NE(p.pFir->m_pdResponse, nullptr);
        // Different addresses with equal contents show that the block holds copies and not the
        // tables themselves.
        EXPECT_NE(p.pFir->m_pdResponse, p.pdResponse);
        EXPECT_NE(p.pFir->m_pdTimeStamps, p.pdStamps);
        EXPECT_EQ(std::vector<double>(p.pFir->m_pdResponse, p.pFir->m_pdResponse + 1000),
                  std::vector<double>(p.pdResponse, p.pdResponse + 1000));
        EXPECT_EQ(std::vector<double>(p.pFir->m_pdTimeStamps, p.pFir->m_pdTimeStamps + 1000),
                  std::vector<double>(p.pdStamps, p.pdStamps + 1000));
        // The taps are saved by value, because the second Setup may replace the array behind
        // m_pdTaps.
        vTaps.emplace_back(p.pFir->m_pdTaps, p.pFir->m_pdTaps + p.pFir->m_iNumberTaps);
    }
    // A second Setup replaces the copies and rebuilds the same taps and buses.
    ASSERT_TRUE(b.model.Setup());
    for (size_t i = 0; i < 4; ++i) {
        const Kolvane::TimeResponseFIR& fir = *kPairs[i].pFir;
        EXPECT_EQ(std::vector<double>(fir.m_pdTaps, fir.m_pdTaps + fir.m_iNumberTaps), vTaps[i]);
    }
    // Still four after two Setups: the buses are sized anew, not extended to eight.
    EXPECT_EQ(b.model.Mux1.Inputs.GetSize(), 4u);
    EXPECT_EQ(b.model.Fork1.Outputs.GetSize(), 4u);
    b.model.DeleteArrayParameters();
    // The repeated call checks that deletion tolerates pointers that are already null.
    b.model.DeleteArrayParameters();
    for (const Pair& p : kPairs) {
        EXPECT_EQ(p.pFir->m_pdResponse, nullptr);
        EXPECT_EQ(p.pFir->m_pdTimeStamps, nullptr);
    }
}

TEST(OndravaModel, SetupWritesEveryBranchParameter)
{
    BoundOndrava b;
    // A preset that must not survive: Setup has to leave the limiter's K at 1.19, not 99.
    b.model.Subnetwork1.Subnetwork1.LimitGain = 99.0;
    ASSERT_TRUE(b.model.Setup());
    const Ondrava::Subnetwork_Subnetwork1& S = b.model.Subnetwork1;
    EXPECT_EQ(S.Subnetwork3.Gain1.Factor, 2.422535211);
    EXPECT_EQ(S.Subnetwork3.Gain2.Factor, 0.142);
    EXPECT_EQ(S.Subnetwork4.Gain1.Factor, 2.353115727);
    EXPECT_EQ(S.Subnetwork4.Gain2.Factor, 0.037);
    EXPECT_EQ(S.Subnetwork1.Limit1.K, 1.19);
    EXPECT_EQ(S.Subnetwork1.Limit1.Bottom, -0.232);
    EXPECT_EQ(S.Subnetwork1.Limit1.Top, 0.232);
    EXPECT_EQ(S.Subnetwork1.Limit1.LimitType, 0);
    EXPECT_EQ(S.Subnetwork2.Limit1.K, 0.811);
    EXPECT_EQ(b.model.Gain1.Factor, 0.43186698);
    EXPECT_EQ(b.model.Gain4.Factor, 6.6911382);
    EXPECT_EQ(S.Mux1.Inputs.GetSize(), 4u);
    EXPECT_EQ(S.Fork1.Outputs.GetSize(), 4u);
}

TEST(OndravaModel, OutOfRangeSettingIsAcceptedBySetup)
{
    // One value above the range and one below it. Both must arrive unclamped, as 7.0 and -1.0, and
    // Setup still succeeds.
    for (int iEq : {7, -1}) {
        BoundOndrava b;
        b.model.EQ = iEq;
        EXPECT_TRUE(b.model.Setup());
        EXPECT_EQ(b.model.Subnetwork1.BranchSelect, static_cast<double>(iEq));
        EXPECT_EQ(b.model.Const1.Value, static_cast<double>(iEq));
    }
}

TEST(OndravaModel, UnusableSampleRateFailsEveryResponseButConfiguresTheRest)
{
    struct Case {
        double dSamplesPerBit, dBitTime;
        const char* pszLine;
    };
    // The quotients are 0, NaN (0 / 0), -2e11 and +infinity. NaN fails the "> 0" test like the
    // first and third; infinity passes it and is stopped by the tap limit instead.
    const Case kCases[] = {
        {0.0, 1e-10, "SampleRate must be > 0.0\n"},
        {0.0, 0.0, "SampleRate must be > 0.0\n"},
        {-64.0, 3.2e-10, "SampleRate must be > 0.0\n"},
        // An infinite rate needs more taps than a response takes.
        {64.0, 0.0, "SampleRate = inf would need inf taps. Taps are limited to 1048576 per response.\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dBitTime);
        BoundOndrava b;
        b.model.SamplesPerBit = c.dSamplesPerBit;
        b.model.BitTime = c.dBitTime;
        // Starts true so that the false below can only come from Setup.
        bool bOk = true;
        const std::string strErr = CaptureStderrOf([&] { bOk = b.model.Setup(); });
        EXPECT_FALSE(bOk);
        // One line for each of T1 to T4: a failing response must not keep Setup from trying the
        // next ones.
        EXPECT_EQ(strErr, std::string(c.pszLine) + c.pszLine + c.pszLine + c.pszLine);
        EXPECT_EQ(b.model.Mux1.Inputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Fork1.Outputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Subnetwork1.Mux1.Inputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Subnetwork1.Fork1.Outputs.GetSize(), 4u);
        // Finalize must also succeed after a failed Setup and without Initialize.
        EXPECT_TRUE(b.model.Finalize());
    }
}

TEST(OndravaModel, FirstFiringSeesClearedDelayLines)
{
    BoundOndrava b;
    b.model.EQ = 1;
    // 100 / 1e-10 = 1e12 Hz gives one tap per table point, 1000 in all.
    b.model.SamplesPerBit = 100.0;
    b.model.BitTime = 1e-10;
    ASSERT_TRUE(b.model.Setup());
    ASSERT_TRUE(b.model.Initialize());
    const double dTap0 = b.model.T2.m_pdTaps[0];
    // Only tap 0 meets the new sample; the other taps multiply cleared items. Tap 0 is about
    // 2.212e-4, so the result is about 1.15e-5, far inside the clip at 0.232. The comparison is
    // exact, so the products are grouped in signal order: FIR, gain, limiter. Regrouping them
    // could change the last bit.
    EXPECT_EQ(b.Fire(0.1), std::min(0.232, std::max(-0.232, 0.811 * (0.639734835 * (dTap0 * 0.1)))));
}

}  // namespace
