// The receiver library as a host loads it, against an independent model of its signal path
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
#include "OndravaResponseTables.inc"

// Predicts the receiver's output from four response tables, a gain per setting and a clamp or
// tanh, then compares it with what the library returns within a small tolerance. RunningSetting
// turns this round and finds the setting whose prediction fits the output. The remaining tests pin
// down the exact texts on stderr and in the message, the results, and what happens to the wave
// when setup or a block fails.
const char* const kWarning =
    "The IBIS-AMI model, Ondrava, is unable to initialize the parameter EQ from the AMI_Init arguments.  "
    "The model will use the default setting. ";
const char* const kSetupError = "Error occurred in Ondrava::Setup(). ";

// Indexed by the EQ value, as are kFactors and the cases of Nonlinear, so the three must keep the
// same order: EQ 0 takes T1, EQ 3 takes T4.
const double* const kResponses[4] = {T1_m_pdResponse, T2_m_pdResponse, T3_m_pdResponse, T4_m_pdResponse};
const double kFactors[4] = {0.43186698, 0.639734835, 1.507474589, 6.6911382};

// Settings 0 and 1 clamp at 0.232, which setting 0 reaches at an input of about 0.195 (0.232 /
// 1.19). Settings 2 and 3 saturate smoothly towards 0.142 and 0.037. The default branch stands for
// 3, so a caller must keep iEq within 0 to 3.
double Nonlinear(int iEq, double x)
{
    switch (iEq) {
    case 0: return std::min(0.232, std::max(-0.232, 1.19 * x));
    case 1: return std::min(0.232, std::max(-0.232, 0.811 * x));
    case 2: return 0.142 * std::tanh(2.422535211 * x);
    default: return 0.037 * std::tanh(2.353115727 * x);
    }
}

// The selected equalizer at 1 THz, its gain, then its nonlinear stage.
std::vector<double> Reference(int iEq, const std::vector<double>& vInput)
{
    // The convolution needs the whole input at once and knows of no earlier samples, so it matches
    // only a session that starts fresh and runs at a sample interval of 1e-12 s.
    std::vector<double> vOut = ConvolveAtOneTerahertz(kResponses[iEq], vInput);
    for (double& d : vOut)
        d = Nonlinear(iEq, kFactors[iEq] * d);
    return vOut;
}

class OndravaLibrary : public ::testing::Test {
protected:
    AmiLibrary m_library{ONDRAVA_LIBRARY};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }

    // Which setting the library runs, judged from its output; -1 when it runs none.
    int RunningSetting(AmiSession& session)
    {
        // Pass a session that has not streamed yet, since this block must be the first it sees.
        const std::vector<double> vInput = Prbs(1500);
        std::vector<double> vWave = vInput;
        if (session.GetWave(vWave, 0, vWave.size()) != 1)
            return -1;
        for (int iEq = 0; iEq < 4; ++iEq)
            if (AllClose(vWave, Reference(iEq, vInput), 1e-13))
                return iEq;
        // The block succeeded, but its output fits none of the four settings.
        return -2;
    }
};

TEST_F(OndravaLibrary, EachSettingIsItsEqualizerGainAndNonlinearStage)
{
    for (int iEq = 0; iEq < 4; ++iEq) {
        SCOPED_TRACE(iEq);
        AmiSession session(m_library, "(Ondrava (EQ " + std::to_string(iEq) + "))", 1e-10, 1e-12);
        ASSERT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Message, nullptr);
        const std::vector<double> vInput = Prbs(3000);
        std::vector<double> vWave = vInput;
        std::string strErr, strOut;
        BeginStdoutCapture();
        // The captured texts are compared only after both captures have ended, so that a failure
        // report of those checks reaches the real stdout.
        strErr = CaptureStderrOf([&] { EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 1); });
        strOut = EndStdoutCapture();
        EXPECT_EQ(strErr, "");
        EXPECT_EQ(strOut, "");
        EXPECT_EQ(session.ClockTime, -1.0);
        ExpectClose(vWave, Reference(iEq, vInput), 1e-13);
        EXPECT_EQ(session.Close(), 1);
    }
}

TEST_F(OndravaLibrary, SmallImpulseAtOneTerahertzReturnsTheScaledTable)
{
    // The clippers are linear for this height, so the output is the table, scaled.
    for (int iEq = 0; iEq < 2; ++iEq) {
        AmiSession session(m_library, "(Ondrava (EQ " + std::to_string(iEq) + "))", 1e-10, 1e-12);
        // 200 samples more than the 1000 table entries compared, to show that the response ends
        // there and the output returns to zero.
        std::vector<double> vWave(1200, 0.0);
        vWave[0] = 1.0;
        ASSERT_EQ(session.GetWave(vWave, 0, vWave.size()), 1);
        // Convolving with a unit sample multiplies the table by the sample interval, hence the
        // division by 1e12. For EQ 0 the rest is 1.19 * 0.43186698, about 0.514. Settings 2 and 3
        // are left out because tanh is not exactly linear at any height but zero.
        const double dScale = (iEq == 0 ? 1.19 : 0.811) * kFactors[iEq] / 1e12;
        for (size_t n = 0; n < vWave.size(); ++n)
            ASSERT_NEAR(vWave[n], n < 1000 ? dScale * kResponses[iEq][n] : 0.0, 1e-15) << n;
    }
}

TEST_F(OndravaLibrary, OutOfRangeSettingFailsEveryBlockWithTwoRangeLines)
{
    struct Case {
        const char* pszParameters;
        const char* pszValue;
    };
    // 1e10 does not fit a 32-bit int, and the value expected in the message is the smallest int.
    const Case kCases[] = {{"(Ondrava (EQ 7))", "7"}, {"(Ondrava (EQ -1))", "-1"},
                           {"(Ondrava (EQ 1e10))", "-2147483648"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszParameters);
        AmiSession session(m_library, c.pszParameters, 1e-10, 1e-12);
        // The range is not checked at Init, which succeeds without a message; the error appears
        // only when a block is run.
        EXPECT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Message, nullptr);
        const std::string strLine = std::string("Control input signal value is equal to ") + c.pszValue +
                                    ".  There are 4 inputs connected.  The valid control input range is [0,3].\n";
        // The second call shows that the error is reported again and not just once per handle.
        for (int iCall = 0; iCall < 2; ++iCall) {
            const std::vector<double> vInput = Prbs(64);
            std::vector<double> vWave = vInput;
            const std::string strErr =
                CaptureStderrOf([&] { EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 0); });
            EXPECT_EQ(strErr, strLine + strLine);
            // A refused block leaves the samples as they were, yet the clock times are still
            // terminated.
            EXPECT_EQ(vWave, vInput);
            EXPECT_EQ(session.ClockTime, -1.0);
        }
        EXPECT_EQ(session.Close(), 1);
    }
}

TEST_F(OndravaLibrary, ZeroSampleRateFailsSetupInEveryResponse)
{
    struct Case {
        const char* pszParameters;
        double dBitTime;
        std::string strText;
    };
    // A bit time of 0.4e-12 s at 1e-12 s per sample is 0.4 samples a bit, and it must fail just as
    // a bit time of zero does. The last case adds an unread EQ, whose warning comes before the
    // setup error.
    const Case kCases[] = {
        {"(Ondrava (EQ 1))", 0.4e-12, kSetupError},
        {"(Ondrava (EQ 1))", 0.0, kSetupError},
        {"", 0.4e-12, std::string(kWarning) + kSetupError},
    };
    const std::string strLine = "SampleRate must be > 0.0\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dBitTime);
        // The session is built inside the capture but used after it, so it lives on the heap.
        AmiSession* pSession = nullptr;
        const std::string strErr =
            CaptureStderrOf([&] { pSession = new AmiSession(m_library, c.pszParameters, c.dBitTime, 1e-12); });
        // One line for each of the four responses, though EQ selects just one: a failing response
        // does not stop the setup of the next.
        EXPECT_EQ(strErr, strLine + strLine + strLine + strLine);
        EXPECT_EQ(pSession->InitResult, 0);
        // A failed Init still hands out a handle, which the host has to close.
        ASSERT_NE(pSession->Handle, nullptr);
        EXPECT_EQ(pSession->Text(), c.strText);
        std::vector<double> vWave = Prbs(10);
        EXPECT_EQ(pSession->GetWave(vWave, 0, vWave.size()), 0);
        EXPECT_EQ(vWave, Prbs(10));
        // The run error is appended, so the earlier text stays readable in front of it.
        EXPECT_EQ(pSession->Text(), c.strText + "Error occurred in Ondrava::Run(). ");
        EXPECT_EQ(pSession->Close(), 1);
        delete pSession;
    }
}

TEST_F(OndravaLibrary, ReadsEqFromTheParameterString)
{
    struct Case {
        const char* pszParameters;
        int iEq;
        bool bWarning;
    };
    // Numbers are cut towards zero: 2.9 gives 2, and -0.5 gives 0 instead of an out-of-range -1.
    // The first of two EQ entries or values wins. The name is case-sensitive and must sit directly
    // under Ondrava, and a missing closing bracket voids the whole text. Whatever cannot be read
    // leaves setting 3 and the warning.
    const Case kCases[] = {
        {"(Ondrava (EQ 2))", 2, false},
        {"(Ondrava (EQ 2.9))", 2, false},
        {"(Ondrava (EQ -0.5))", 0, false},
        {"(Ondrava (EQ 1) (EQ 2))", 1, false},
        {"(Ondrava (EQ 1 2))", 1, false},
        {"(Ondrava (eq 1))", 3, true},
        {"(Other (EQ 1))", 3, true},
        {"(Ondrava (Sub (EQ 1)))", 3, true},
        {"(Ondrava (EQ two))", 3, true},
        {"", 3, true},
        {"(Ondrava (EQ 1)", 3, true},
        // As a channel simulator passes it: several leaves, quoted texts, line breaks, reserved words.
        {"(Ondrava\n  (Model_Specific (Usage Info) (Type String) (Description \"RX (CTLE) stage\"))\n"
         "  (Reserved_Parameters (Init_Returns_Impulse False) (GetWave_Exists True))\n"
         "  (Label \"Ondrava receiver, rev 2\")\n  (EQ 1)\n  (Ignore_Bits 1000))\n",
         1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszParameters);
        AmiSession session(m_library, c.pszParameters, 1e-10, 1e-12);
        EXPECT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Text(), c.bWarning ? kWarning : "(not set)");
        // The setting is judged from the output, so a right message with a wrong equalizer would
        // still fail.
        EXPECT_EQ(RunningSetting(session), c.iEq);
    }
}

TEST_F(OndravaLibrary, NullParameterTextKeepsTheDefault)
{
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    // Called without a session so that the null pointer itself reaches Init, which must succeed
    // with the same warning as for an empty text.
    EXPECT_EQ(m_library.Init(nullptr, 0, 0, 1e-12, 1e-10, nullptr, nullptr, &pHandle, &pszMessage), 1);
    ASSERT_NE(pszMessage, nullptr);
    EXPECT_EQ(std::string(pszMessage), kWarning);
    EXPECT_EQ(m_library.Close(pHandle), 1);
}

}  // namespace
