// The transmitter library as a host loads it, against an independent model of its signal path
// computed from the compiled response tables.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ReferenceSignals.h"
#include "StreamCapture.h"

namespace {
#include "SabrekResponseTables.inc"

// The trailing space matters: the tests expect further sentences appended directly to this one.
const char* const kPeWarning =
    "The IBIS-AMI model, Sabrek, is unable to initialize the parameter PE from the AMI_Init arguments.  "
    "The model will use the default setting. ";
const char* const kGainWarning =
    "The IBIS-AMI model, Sabrek, is unable to initialize the parameter gain_adjust from the AMI_Init arguments.  "
    "The model will use the default setting. ";

// Fields follow the signal: dLimitGain multiplies before the clamp to dLimit, then come the
// response, dGain and dAmplitude.
struct Branch {
    const double* pdResponse;
    double dLimitGain, dLimit, dGain, dAmplitude;
};
const Branch kBranches[4] = {
    {T1_m_pdResponse, 12.3, 0.356, 0.040401734, 2.873563218},
    {T2_m_pdResponse, 11.8, 0.332, 0.041913121, 3.125},
    {T3_m_pdResponse, 12.4, 0.397, 0.039971459, 2.610966057},
    {T4_m_pdResponse, 12.3, 0.429, 0.040550854, 2.421307506},
};

// Symmetric clamp for a non-negative dLimit. The argument order matters for NaN, which comes out
// as -dLimit.
double Clip(double x, double dLimit) { return std::min(dLimit, std::max(-dLimit, x)); }

// The common response and clip, then the selected branch's clip, response and gains.
std::vector<double> Reference(int iPe, double dGainAdjust, const std::vector<double>& vInput)
{
    // The index is unchecked, so iPe must be 0 to 3.
    const Branch& b = kBranches[iPe];
    // This convolution assumes 1 THz, so the result is comparable only with sessions opened at a
    // sample interval of 1e-12.
    std::vector<double> vCommon = ConvolveAtOneTerahertz(T5_m_pdResponse, vInput);
    // The clamp is not linear, so gain and limit have to be applied before the branch response.
    // The gains after it only scale.
    for (double& d : vCommon)
        d = Clip(b.dLimitGain * Clip(d, 0.397), b.dLimit);
    std::vector<double> vOut = ConvolveAtOneTerahertz(b.pdResponse, vCommon);
    for (double& d : vOut)
        d = dGainAdjust * (0.35 * (b.dAmplitude * (b.dGain * d)));
    return vOut;
}

// GoogleTest builds a new fixture for each test, and a failed load in SetUp skips the test body.
class SabrekLibrary : public ::testing::Test {
protected:
    AmiLibrary m_library{SABREK_LIBRARY};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }

    // Which (PE, gain_adjust) the library runs, judged from its output; PE -1 when it runs none.
    std::pair<int, double> RunningSetting(AmiSession& session, double dGainGuess)
    {
        // The session must not have processed samples before, because Reference starts from an
        // empty history. 1500 samples make 15 bits.
        const std::vector<double> vInput = Prbs(1500);
        std::vector<double> vWave = vInput;
        if (session.GetWave(vWave, 0, vWave.size()) != 1)
            return {-1, 0.0};
        // Only the guessed gain is tried, with all four branches. A wrong gain therefore matches
        // none and gives -2, which is why callers need to compare only the PE.
        for (int iPe = 0; iPe < 4; ++iPe)
            if (AllClose(vWave, Reference(iPe, dGainGuess, vInput), 1e-13))
                return {iPe, dGainGuess};
        return {-2, 0.0};
    }
};

TEST_F(SabrekLibrary, EachSettingIsItsShapingBranchNormalisedAndScaled)
{
    for (int iPe = 0; iPe < 4; ++iPe) {
        SCOPED_TRACE(iPe);
        AmiSession session(m_library, "(Sabrek (PE " + std::to_string(iPe) + ") (gain_adjust 0.8))", 1e-10, 1e-12);
        ASSERT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Message, nullptr);
        // Three times the 1000-tap response, so most samples use every tap and the first ones
        // cover the start-up.
        const std::vector<double> vInput = Prbs(3000);
        std::vector<double> vWave = vInput;
        const std::string strErr = CaptureStderrOf([&] { EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 1); });
        EXPECT_EQ(strErr, "");
        ExpectClose(vWave, Reference(iPe, 0.8, vInput), 1e-13);
    }
}

TEST_F(SabrekLibrary, HeldLevelSettlesAtTheNormalisedAmplitude)
{
    // At the default rate of 2e11 Hz, 200 taps per response.
    for (int iPe = 0; iPe < 4; ++iPe) {
        for (double dLevel : {0.5, -0.5}) {
            SCOPED_TRACE(testing::Message() << iPe << " " << dLevel);
            AmiSession session(m_library, "(Sabrek (PE " + std::to_string(iPe) + ") (gain_adjust 2))", 3.2e-10, 5e-12);
            std::vector<double> vWave(600, dLevel);
            ASSERT_EQ(session.GetWave(vWave, 0, vWave.size()), 1);
            // Two 200-tap responses in series need 398 earlier samples to fill, so from 400 on the
            // output is steady. With gain 2 it must lie between 0.699 and 0.7002.
            for (size_t i = 400; i < vWave.size(); ++i) {
                EXPECT_GE(std::fabs(vWave[i]), 0.3495 * 2);
                EXPECT_LE(std::fabs(vWave[i]), 0.3501 * 2);
                EXPECT_EQ(vWave[i] > 0, dLevel > 0);
            }
        }
    }
}

TEST_F(SabrekLibrary, ZerosInGiveZerosOut)
{
    for (int iPe = 0; iPe < 4; ++iPe) {
        AmiSession session(m_library, "(Sabrek (PE " + std::to_string(iPe) + "))", 3.2e-10, 5e-12);
        std::vector<double> vWave(300, 0.0);
        ASSERT_EQ(session.GetWave(vWave, 0, vWave.size()), 1);
        // Exact comparison: no offset or rounding residue is tolerated, though -0.0 would pass.
        for (double d : vWave)
            ASSERT_EQ(d, 0.0);
    }
}

TEST_F(SabrekLibrary, ReadsPeAndGainAdjustFromTheParameterString)
{
    struct Case {
        const char* pszParameters;
        int iPe;
        double dGainAdjust;
        std::string strText;
    };
    // A missing or unreadable value falls back to PE 3 or gain 1 with its warning, PE first. PE
    // 0.7 is read as 0 without a warning, and a foreign root name counts as both missing.
    const Case kCases[] = {
        {"(Sabrek (PE 1) (gain_adjust 0.8))", 1, 0.8, "(not set)"},
        {"(Sabrek (gain_adjust 2))", 3, 2.0, kPeWarning},
        {"(Sabrek (PE 2))", 2, 1.0, kGainWarning},
        {"(Sabrek (PE 1) (gain_adjust high))", 1, 1.0, kGainWarning},
        {"(Sabrek (PE 0.7) (gain_adjust -1))", 0, -1.0, "(not set)"},
        {"", 3, 1.0, std::string(kPeWarning) + kGainWarning},
        {"(Ondrava (PE 1) (gain_adjust 0.5))", 3, 1.0, std::string(kPeWarning) + kGainWarning},
        {"(Sabrek\n  (Model_Specific (Usage In) (Type Float) (Description \"de-emphasis (dB)\"))\n"
         "  (PE 2)\n  (gain_adjust 1.25)\n  (Reserved_Parameters (AMI_Version \"7.0\")))\n",
         2, 1.25, "(not set)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszParameters);
        AmiSession session(m_library, c.pszParameters, 1e-10, 1e-12);
        EXPECT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Text(), c.strText);
        // Passing the expected gain makes the PE check below cover the gain too.
        const std::pair<int, double> running = RunningSetting(session, c.dGainAdjust);
        EXPECT_EQ(running.first, c.iPe);
    }
}

TEST_F(SabrekLibrary, OutOfRangeSettingFailsEveryBlockWithTwoRangeLines)
{
    for (const char* pszPe : {"4", "-1"}) {
        SCOPED_TRACE(pszPe);
        AmiSession session(m_library, std::string("(Sabrek (PE ") + pszPe + "))", 3.2e-10, 5e-12);
        // The range is not checked at set-up: AMI_Init succeeds and the first block fails.
        EXPECT_EQ(session.InitResult, 1);
        const std::string strLine = std::string("Control input signal value is equal to ") + pszPe +
                                    ".  There are 4 inputs connected.  The valid control input range is [0,3].\n";
        const std::vector<double> vInput = Prbs(50);
        std::vector<double> vWave = vInput;
        const std::string strErr = CaptureStderrOf([&] { EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 0); });
        // One line from each of the model's two selectors.
        EXPECT_EQ(strErr, strLine + strLine);
        EXPECT_EQ(vWave, vInput);
        // The warning for the missing gain_adjust gives the host the text, so the Run sentence shows.
        EXPECT_EQ(session.Text(), std::string(kGainWarning) + "Error occurred in Sabrek::Run(). ");
    }
}

TEST_F(SabrekLibrary, ZeroSampleRateFailsSetupInEveryResponse)
{
    // On the heap so that the session outlives the capture and can be inspected afterwards.
    AmiSession* pSession = nullptr;
    const std::string strErr =
        CaptureStderrOf([&] { pSession = new AmiSession(m_library, "", 0.4e-12, 1e-12); });
    const std::string strLine = "SampleRate must be > 0.0\n";
    // Five responses refuse the rate: the common one and the four branches. A bit time of 0.4
    // sample intervals yields a rate of zero.
    EXPECT_EQ(strErr, strLine + strLine + strLine + strLine + strLine);
    EXPECT_EQ(pSession->InitResult, 0);
    EXPECT_EQ(pSession->Text(), std::string(kPeWarning) + kGainWarning + "Error occurred in Sabrek::Setup(). ");
    // A failed set-up still leaves a handle that has to close normally.
    EXPECT_EQ(pSession->Close(), 1);
    delete pSession;
}

}  // namespace
