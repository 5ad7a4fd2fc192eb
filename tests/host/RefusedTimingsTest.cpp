// Timings that no model can serve give no result: AMI_Init fails in Setup with one line per
// reason on standard error, and every AMI_GetWave leaves the waveform as the host passed it.
// - so slow that the response taps overflow (bit time and sample interval both 1e300);
// - a negative bit time or sample interval, named on its own line (-0 counts as zero);
// - so fast that a response would need more than 2^20 taps. Such a refusal must cost no memory
//   of note, so each case runs in a child whose address space has only 64 MiB to spare: 1e-18 s
//   would otherwise ask for gigabytes.
// Just under the bound, the models run.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "AmiLibrary.h"
#include "ForkedCase.h"
#include "ReferenceSignals.h"
#include "StreamCapture.h"

namespace {

struct Model {
    const char* pszName;
    const char* pszPath;
    const char* pszParameters;
    int iResponseFilters;
};

void PrintTo(const Model& model, std::ostream* pStream) { *pStream << model.pszName; }

const Model kOndrava = {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))", 4};
const Model kSabrek = {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 1))", 5};

// At 1e-10 s a bit, 104962 samples per bit give 1048571 taps a response; one more gives 1048581.
const double kLastIntervalUnderTheBound = 1e-10 / 104962;
const double kFirstIntervalOverTheBound = 1e-10 / 104963;

std::string Repeated(int iCount, const std::string& strLine)
{
    std::string str;
    for (int i = 0; i < iCount; ++i)
        str += strLine;
    return str;
}

const char* const kSampleRateLine = "SampleRate must be > 0.0\n";
const char* const kNegativeBitTimeLine = "bit_time = -1e-10. The bit time must not be negative.\n";
const char* const kNegativeIntervalLine = "sample_interval = -1e-12. The sample interval must not be negative.\n";

std::string TapBoundLine(const char* pszRate, const char* pszTaps)
{
    return std::string("SampleRate = ") + pszRate + " would need " + pszTaps +
           " taps. Taps are limited to 1048576 per response.\n";
}

std::string OverflowingTapLine(const char* pszSign)
{
    return std::string("Taps[1] = ") + pszSign + "inf at SampleRate = 1e-300. Taps must be finite numbers.\n";
}

struct RefusedTiming {
    std::string name;
    Model model;
    double dBitTime;
    double dSampleInterval;
    std::string strLines;  // in set-up order
};

void PrintTo(const RefusedTiming& c, std::ostream* pStream) { *pStream << c.name; }

std::vector<RefusedTiming> Cases()
{
    std::vector<RefusedTiming> v;
    for (const Model& model : {kOndrava, kSabrek}) {
        const int n = model.iResponseFilters;
        const std::string strName = model.pszName;
        const std::string strSampleRate = Repeated(n, kSampleRateLine);
        v.push_back({strName + "NegativeBitTime", model, -1e-10, 1e-12, kNegativeBitTimeLine + strSampleRate});
        v.push_back({strName + "NegativeSampleInterval", model, 1e-10, -1e-12, kNegativeIntervalLine + strSampleRate});
        v.push_back({strName + "BothNegative", model, -1e-10, -1e-12,
                     std::string(kNegativeBitTimeLine) + kNegativeIntervalLine + strSampleRate});
        v.push_back({strName + "NegativeZeroBitTime", model, -0.0, 1e-12, strSampleRate});
        v.push_back({strName + "TapsJustOverTheBound", model, 1e-10, kFirstIntervalOverTheBound,
                     Repeated(n, TapBoundLine("1.04963e+15", "1048581"))});
        v.push_back({strName + "AttosecondSampleInterval", model, 1e-10, 1e-18,
                     Repeated(n, TapBoundLine("1e+18", "999000001"))});
    }
    // The slow rate's taps overflow with the sign of each table's first value.
    v.push_back({"OndravaTapsOverflow", kOndrava, 1e300, 1e300,
                 OverflowingTapLine("-") + OverflowingTapLine("-") + OverflowingTapLine("") + OverflowingTapLine("")});
    v.push_back({"SabrekTapsOverflow", kSabrek, 1e300, 1e300, Repeated(4, OverflowingTapLine("-")) + OverflowingTapLine("")});
    return v;
}

// What differs from the refusal, "" for nothing.
std::string s_Refusal(const RefusedTiming& c)
{
    AmiLibrary library(c.model.pszPath);
    if (!library.Loaded())
        return "library not loaded";
    if (!CapAddressSpace(64u << 20))
        return "cannot cap the address space";
    const std::string strSetup = std::string("Error occurred in ") + c.model.pszName + "::Setup(). ";
    const std::string strRun = std::string("Error occurred in ") + c.model.pszName + "::Run(). ";
    std::string strProblems;
    auto check = [&](bool bOk, const std::string& strWhat) {
        if (!bOk)
            strProblems += strWhat + "\n";
    };
    std::string strErr;
    BeginStderrCapture();
    {
        AmiSession session(library, c.model.pszParameters, c.dBitTime, c.dSampleInterval);
        strErr = EndStderrCapture();
        check(session.InitResult == 0, "AMI_Init returned " + std::to_string(session.InitResult));
        check(session.Text() == strSetup, "message after AMI_Init: " + session.Text());
        check(session.Handle != nullptr, "no handle");

        const std::vector<double> vInput = Prbs(64, 8);
        std::vector<double> vWave = vInput;
        const std::string strRunErr = CaptureStderrOf([&] { check(session.GetWave(vWave, 0, vWave.size()) == 0,
                                                                  "AMI_GetWave did not fail"); });
        check(strRunErr.empty(), "standard error of AMI_GetWave: " + strRunErr);
        check(vWave == vInput, "the waveform changed");
        check(session.ClockTime == -1.0, "clock_times[0] is not -1");
        check(session.Text() == strSetup + strRun, "message after AMI_GetWave: " + session.Text());
        check(session.Close() == 1, "AMI_Close failed");
    }
    check(strErr == c.strLines, "standard error of AMI_Init:\n" + strErr + "expected:\n" + c.strLines);
    return strProblems;
}

class RefusedTimings : public ::testing::TestWithParam<RefusedTiming> {};

TEST_P(RefusedTimings, AmiInitFailsInSetupWithOneLinePerReasonAndNoMemoryOfNote)
{
    EXPECT_EQ(RunForked([] { return s_Refusal(GetParam()); }), "");
}

INSTANTIATE_TEST_SUITE_P(Both, RefusedTimings, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

class TapsUnderTheBound : public ::testing::TestWithParam<Model> {};

TEST_P(TapsUnderTheBound, Run)
{
    AmiLibrary library(GetParam().pszPath);
    ASSERT_TRUE(library.Loaded());
    std::vector<double> vWave = Prbs(64, 8);
    const std::string strErr = CaptureStderrOf([&] {
        AmiSession session(library, GetParam().pszParameters, 1e-10, kLastIntervalUnderTheBound);
        EXPECT_EQ(session.InitResult, 1);
        EXPECT_EQ(session.Text(), "(not set)");
        EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 1);
        EXPECT_EQ(session.Close(), 1);
    });
    EXPECT_EQ(strErr, "");
    for (double d : vWave)
        ASSERT_TRUE(std::isfinite(d)) << d;
}

INSTANTIATE_TEST_SUITE_P(Both, TapsUnderTheBound, ::testing::Values(kOndrava, kSabrek),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
