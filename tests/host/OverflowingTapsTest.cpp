// A timing so slow that the response taps overflow gives no result instead of infinite
// samples: with bit time and sample interval both 1e300 the rate is 1e-300 Hz, every filter
// refuses its taps on standard error and AMI_Init fails in Setup.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ReferenceSignals.h"
#include "StreamCapture.h"

namespace {

struct OverflowCase {
    const char* name;
    const char* pszPath;
    const char* pszParameters;
    const char* pszLines;  // one per response filter, in set-up order
    const char* pszSetupSentence;
    const char* pszRunSentence;
};

void PrintTo(const OverflowCase& c, std::ostream* pStream) { *pStream << c.name; }

#define AMI_TAP_LINE(sign) "Taps[1] = " sign "inf at SampleRate = 1e-300. Taps must be finite numbers.\n"

const OverflowCase kCases[] = {
    {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))",
     AMI_TAP_LINE("-") AMI_TAP_LINE("-") AMI_TAP_LINE("") AMI_TAP_LINE(""),
     "Error occurred in Ondrava::Setup(). ", "Error occurred in Ondrava::Run(). "},
    {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 1))",
     AMI_TAP_LINE("-") AMI_TAP_LINE("-") AMI_TAP_LINE("-") AMI_TAP_LINE("-") AMI_TAP_LINE(""),
     "Error occurred in Sabrek::Setup(). ", "Error occurred in Sabrek::Run(). "},
};

class OverflowingTaps : public ::testing::TestWithParam<OverflowCase> {
protected:
    AmiLibrary m_library{GetParam().pszPath};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
};

TEST_P(OverflowingTaps, AmiInitFailsInSetupWithOneLinePerFilter)
{
    const OverflowCase& c = GetParam();
    std::string strErr;
    {
        BeginStderrCapture();
        AmiSession session(m_library, c.pszParameters, 1e300, 1e300);
        strErr = EndStderrCapture();
        EXPECT_EQ(session.InitResult, 0);
        EXPECT_EQ(session.Text(), c.pszSetupSentence);
        EXPECT_NE(session.Handle, nullptr);

        const std::vector<double> vInput = Prbs(64, 8);
        std::vector<double> vWave = vInput;
        EXPECT_EQ(CaptureStderrOf([&] { EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 0); }), "");
        EXPECT_EQ(vWave, vInput);
        EXPECT_EQ(session.ClockTime, -1.0);
        EXPECT_EQ(session.Text(), std::string(c.pszSetupSentence) + c.pszRunSentence);
        EXPECT_EQ(session.Close(), 1);
    }
    EXPECT_EQ(strErr, c.pszLines);
}

INSTANTIATE_TEST_SUITE_P(Both, OverflowingTaps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
