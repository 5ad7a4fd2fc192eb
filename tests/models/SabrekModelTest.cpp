// The transmitter network driven directly: set-up, wiring, firing and teardown.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundModel.h"
#include "Sabrek.h"
#include "StreamCapture.h"

namespace {

using BoundSabrek = BoundModel<Sabrek>;

// Fires the model iCount times with a sine of amplitude 0.5 and a period of about 126 samples. The
// phase restarts at zero on each call, so two models get identical input, but the model's own
// delay lines carry on from where they were. Setup and Initialize must have succeeded before.
std::vector<double> Sequence(BoundSabrek& b, size_t iCount)
{
    std::vector<double> v;
    for (size_t i = 0; i < iCount; ++i)
        v.push_back(b.Fire(0.5 * std::sin(0.05 * static_cast<double>(i))));
    return v;
}

// The pointers lead to members of the model and must not outlive it. The order is fixed, so an
// index taken from one call names the same response in the next.
std::vector<Kolvane::TimeResponseFIR*> Responses(Sabrek& model)
{
    return {&model.T2, &model.T4, &model.T3, &model.T1, &model.T5};
}

TEST(SabrekModel, DefaultsSetUpQuietly)
{
    BoundSabrek b;
    bool bOk = false;
    EXPECT_EQ(CaptureStderrOf([&] { bOk = b.model.Setup(); }), "");
    EXPECT_TRUE(bOk);
    EXPECT_EQ(b.model.ModelSampleRate, 2e11);
    for (Kolvane::TimeResponseFIR* pFir : Responses(b.model))
        EXPECT_EQ(pFir->m_iNumberTaps, 200);
    // The default PE of 3 has to arrive in both places that hold the selector, the constant block
    // and the branch subnetwork.
    EXPECT_EQ(b.model.Const1.Value, 3.0);
    EXPECT_EQ(b.model.Subnetwork6.BranchSelect, 3.0);
    EXPECT_EQ(b.model.Gain1.Factor, 1.0);
    EXPECT_EQ(b.model.Subnetwork6.Gain1.Factor, 0.35);
    // Subnetwork4 holds the clip of the branch for PE 3: gain 12.3, limit 0.429.
    EXPECT_EQ(b.model.Subnetwork4.Limit1.K, 12.3);
    EXPECT_EQ(b.model.Subnetwork4.Limit1.Top, 0.429);
    EXPECT_EQ(b.model.Subnetwork5.Limit1.Bottom, -0.397);
}

TEST(SabrekModel, SetupWritesTheBuiltInValuesOverChanges)
{
    BoundSabrek b;
    // Two kinds of member are changed here. LimitGain, OutputGain and BranchSelect are rewritten
    // by Setup, so these values must vanish; PE and gain_adjust are settings that Setup reads and
    // passes on, even when PE is out of range or the gain is negative.
    b.model.Subnetwork2.LimitGain = 1.0;
    b.model.Subnetwork6.OutputGain = 9.0;
    b.model.Subnetwork6.BranchSelect = 1.0;
    b.model.PE = 7;
    b.model.gain_adjust = -2.0;
    EXPECT_TRUE(b.model.Setup());
    EXPECT_EQ(b.model.Subnetwork2.LimitGain, 11.8);
    EXPECT_EQ(b.model.Subnetwork2.Limit1.K, 11.8);
    EXPECT_EQ(b.model.Subnetwork6.Gain1.Factor, 0.35);
    // PE wins over the 1.0 written directly into BranchSelect.
    EXPECT_EQ(b.model.Subnetwork6.BranchSelect, 7.0);
    EXPECT_EQ(b.model.Const1.Value, 7.0);
    EXPECT_EQ(b.model.Gain1.Factor, -2.0);
}

TEST(SabrekModel, UnusableSampleRateFailsEveryResponseButConfiguresTheRest)
{
    struct Case {
        double dSamplesPerBit, dBitTime;
    };
    // The rates come out as 0, NaN and -2e11; all three must fail the same "> 0.0" check.
    for (const Case& c : {Case{0.0, 3.2e-10}, Case{0.0, 0.0}, Case{64.0, -3.2e-10}}) {
        SCOPED_TRACE(c.dBitTime);
        BoundSabrek b;
        b.model.SamplesPerBit = c.dSamplesPerBit;
        b.model.BitTime = c.dBitTime;
        bool bOk = true;
        const std::string strErr = CaptureStderrOf([&] { bOk = b.model.Setup(); });
        EXPECT_FALSE(bOk);
        const std::string strLine = "SampleRate must be > 0.0\n";
        // Five lines, one for each response, since a failing FIR must not keep Setup from trying
        // the others.
        EXPECT_EQ(strErr, strLine + strLine + strLine + strLine + strLine);
        EXPECT_EQ(b.model.Mux1.Inputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Fork1.Outputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Subnetwork6.Mux1.Inputs.GetSize(), 4u);
        EXPECT_EQ(b.model.Subnetwork6.Fork1.Outputs.GetSize(), 4u);
        // The gains are written although every FIR failed, so the failure leaves no
        // half-configured blocks around the responses.
        EXPECT_EQ(b.model.Subnetwork6.Gain5.Factor, 2.421307506);
        EXPECT_EQ(b.model.Gain5.Factor, 0.040550854);
        EXPECT_TRUE(b.model.Finalize());
    }
}

TEST(SabrekModel, RepeatedSetupRebuildsTheSameTaps)
{
    BoundSabrek b;
    ASSERT_TRUE(b.model.Setup());
    std::vector<std::vector<double> > vTaps;
    for (Kolvane::TimeResponseFIR* pFir : Responses(b.model))
        vTaps.emplace_back(pFir->m_pdTaps, pFir->m_pdTaps + pFir->m_iNumberTaps);
    // The address is kept to show that a second Setup reuses the bus buffers; if they were
    // reallocated, anything still bound to the old address would dangle.
    Kolvane::CircularBuffer<double>* pFirstInput = &b.model.Mux1.Inputs[0];
    ASSERT_TRUE(b.model.Setup());
    std::vector<Kolvane::TimeResponseFIR*> vFirs = Responses(b.model);
    for (size_t i = 0; i < vFirs.size(); ++i)
        EXPECT_EQ(std::vector<double>(vFirs[i]->m_pdTaps, vFirs[i]->m_pdTaps + vFirs[i]->m_iNumberTaps), vTaps[i]);
    EXPECT_EQ(&b.model.Mux1.Inputs[0], pFirstInput);
    b.model.DeleteArrayParameters();
    b.model.DeleteArrayParameters();
    for (Kolvane::TimeResponseFIR* pFir : vFirs) {
        EXPECT_EQ(pFir->m_pdResponse, nullptr);
        EXPECT_EQ(pFir->m_pdTimeStamps, nullptr);
    }
}

// Two models with the same PE get the same input, and one of them has its unselected branches
// altered. Exactly equal outputs show that nothing leaks from those branches through either mux.
TEST(SabrekModel, OtherBranchesNeverReachTheOutput)
{
    for (int iPe = 0; iPe < 4; ++iPe) {
        SCOPED_TRACE(iPe);
        BoundSabrek plain, changed;
        plain.model.PE = changed.model.PE = iPe;
        ASSERT_TRUE(plain.model.Setup());
        ASSERT_TRUE(changed.model.Setup());
        // Scale every branch gain but the selected one, after Setup wrote them.
        Kolvane::Gain<double>* apGains[4] = {&changed.model.Gain2, &changed.model.Gain3, &changed.model.Gain4,
                                             &changed.model.Gain5};
        // Both arrays are indexed by PE: entry 0 is Gain2 and entry 3 is Gain5, so iOther can be
        // compared with iPe directly.
        Kolvane::Gain<double>* apAmplitudes[4] = {&changed.model.Subnetwork6.Gain2, &changed.model.Subnetwork6.Gain3,
                                                  &changed.model.Subnetwork6.Gain4, &changed.model.Subnetwork6.Gain5};
        for (int iOther = 0; iOther < 4; ++iOther) {
            if (iOther != iPe) {
                apGains[iOther]->Factor *= 3.0;
                apAmplitudes[iOther]->Factor = -1.0;
            }
        }
        // Initialize comes after the gain changes, and Setup must not be called again here,
        // because it would write the built-in factors back.
        ASSERT_TRUE(plain.model.Initialize());
        ASSERT_TRUE(changed.model.Initialize());
        // The common response and the branch response have 200 taps each, so an output reaches
        // back at most 399 samples; 600 firings run well past the point where both delay lines are
        // full.
        EXPECT_EQ(Sequence(plain, 600), Sequence(changed, 600));
    }
}

TEST(SabrekModel, OutOfRangeSettingFailsEveryFiringWithTwoLines)
{
    BoundSabrek b;
    b.model.PE = 4;
    // Setup accepts the value 4; the range error only appears when the model fires.
    ASSERT_TRUE(b.model.Setup());
    ASSERT_TRUE(b.model.Initialize());
    const std::string strLine =
        "Control input signal value is equal to 4.  There are 4 inputs connected.  The valid control input range is "
        "[0,3].\n";
    EXPECT_EQ(CaptureStderrOf([&] { b.Fire(0.5, false); }), strLine + strLine);
    // The error is not remembered or reported just once: each firing prints both lines again.
    EXPECT_EQ(CaptureStderrOf([&] { b.Fire(0.5, false); }), strLine + strLine);
}

TEST(SabrekModel, FirstFiringDependsOnTheFirstSampleOnly)
{
    BoundSabrek b;
    b.model.PE = 2;
    ASSERT_TRUE(b.model.Setup());
    ASSERT_TRUE(b.model.Initialize());
    const double dFirst = b.Fire(0.01);
    const Sabrek& m = b.model;
    // T5's output passes the common clip at gain 1, so it is cut only beyond 0.397 in size.
    const double dCommon = std::min(0.397, std::max(-0.397, m.T5.m_pdTaps[0] * 0.01));
    // With a gain of 12.4 this clip already takes hold once the common signal exceeds about 0.032.
    const double dBranch = std::min(0.397, std::max(-0.397, 12.4 * dCommon));
    // The factors apply from the inside out: T3's first tap, the branch gain, the amplitude gain,
    // the output gain of 0.35 and the default gain_adjust of 1.0. Keep this grouping, since the
    // comparison is exact and a reordered product may round differently.
    EXPECT_EQ(dFirst, 1.0 * (0.35 * (2.610966057 * (0.039971459 * (m.T3.m_pdTaps[0] * dBranch)))));
}

}  // namespace
