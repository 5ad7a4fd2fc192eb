// The receiver's built-in equalizer responses as compiled: telling values, shape, time grid
// and the DC gain that survives the time-response FIR's sampling at the model's rates.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TimeResponseFIR.h"

namespace {

#include "OndravaResponseTables.inc"

constexpr int kPoints = 1000;

struct TableCase {
    const char* name;
    const double* pdResponse;
    const double* pdTimeStamps;
    // Telling values rounded to six significant digits, as "%.5e" prints them.
    const char* first;
    const char* largest;
    int iLargest;
    const char* smallest;
    int iSmallest;
    const char* last;  // nullptr: indices 801 to 999 are 0.0 instead
    const char* area;
    double dFactor;  // the gain that follows this response in the model
    const char* gainTimesArea;
    // Directions of the monotone runs over the non-zero part ('+' rising, '-' falling) and the
    // number of sign changes there: the lobes and nothing else.
    const char* runs;
    int iSignChanges;
};

const TableCase kTables[] = {
    {"T1", T1_m_pdResponse, T1_m_pdTimeStamps, "3.27934e+08", "3.07578e+10", 109, "-1.26118e+10", 42,
     "-5.05318e+07", "2.26014e+00", 0.43186698, "9.76081e-01", "-+-+", 3},
    {"T2", T2_m_pdResponse, T2_m_pdTimeStamps, "2.21246e+08", "4.93412e+10", 113, "-1.70341e+10", 43,
     "-8.55181e+07", "1.47673e+00", 0.639734835, "9.44716e-01", "-+-+", 3},
    {"T3", T3_m_pdResponse, T3_m_pdTimeStamps, "-2.31735e+08", "4.87026e+10", 109, "-2.10104e+10", 210,
     nullptr, "6.67071e-01", 1.507474589, "1.00559e+00", "+-+", 2},
    {"T4", T4_m_pdResponse, T4_m_pdTimeStamps, "-2.40531e+08", "5.24184e+10", 107, "-3.41688e+10", 201,
     nullptr, "1.53178e-01", 6.6911382, "1.02494e+00", "+-+", 2},
};

// Failure lines name the table instead of dumping the row's bytes.
void PrintTo(const TableCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

std::string Six(double d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5e", d);
    return text;
}

double Area(const double* pdResponse)
{
    double dSum = 0.0;
    for (int i = 0; i < kPoints; ++i)
        dSum += pdResponse[i];
    return dSum * 1e-12;
}

int IndexOfLargest(const double* p)
{
    int iBest = 0;
    for (int i = 1; i < kPoints; ++i)
        if (p[i] > p[iBest])
            iBest = i;
    return iBest;
}

int IndexOfSmallest(const double* p)
{
    int iBest = 0;
    for (int i = 1; i < kPoints; ++i)
        if (p[i] < p[iBest])
            iBest = i;
    return iBest;
}

// Points that carry the response: all of them, or up to index 800 before the zero tail.
int BodySize(const TableCase& c)
{
    return c.last != nullptr ? kPoints : 801;
}

// Sum of the taps the model's time-response FIR builds from the table at this rate.
struct Sampled {
    bool bOk;
    int iTaps;
    double dTapSum;
    std::vector<double> vTaps;
    std::string strErrors;
};

Sampled SampleAsTheModelDoes(const TableCase& c, double dSampleRate)
{
    std::vector<double> vResponse(c.pdResponse, c.pdResponse + kPoints);
    std::vector<double> vStamps(c.pdTimeStamps, c.pdTimeStamps + kPoints);
    Kolvane::TimeResponseFIR fir;
    fir.ResponseType = 0;
    fir.m_pdResponse = vResponse.data();
    fir.m_iResponseSize = kPoints;
    fir.m_pdTimeStamps = vStamps.data();
    fir.m_iTimeStampsSize = kPoints;
    fir.SampleRate = dSampleRate;
    Sampled s{};
    s.strErrors = CaptureStderrOf([&] { s.bOk = fir.Setup(); });
    s.iTaps = fir.m_iNumberTaps;
    if (s.bOk) {
        s.vTaps.assign(fir.m_pdTaps, fir.m_pdTaps + fir.m_iNumberTaps);
        for (double dTap : s.vTaps)
            s.dTapSum += dTap;
    }
    return s;
}

class OndravaTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(OndravaTables, TellingValuesToSixDigits)
{
    const TableCase& c = GetParam();
    const double* h = c.pdResponse;
    EXPECT_EQ(Six(h[0]), c.first);
    EXPECT_EQ(IndexOfLargest(h), c.iLargest);
    EXPECT_EQ(Six(h[c.iLargest]), c.largest);
    EXPECT_EQ(IndexOfSmallest(h), c.iSmallest);
    EXPECT_EQ(Six(h[c.iSmallest]), c.smallest);
    if (c.last != nullptr) {
        EXPECT_EQ(Six(h[kPoints - 1]), c.last);
    } else {
        EXPECT_NE(h[800], 0.0);
        for (int i = 801; i < kPoints; ++i)
            EXPECT_EQ(h[i], 0.0) << "index " << i;
    }
    const double dArea = Area(h);
    EXPECT_EQ(Six(dArea), c.area);
    EXPECT_EQ(Six(c.dFactor * dArea), c.gainTimesArea);
}

TEST_P(OndravaTables, NeighbourStepsStayWithinFifteenPercentOfPeak)
{
    const TableCase& c = GetParam();
    const double dLimit = 0.15 * c.pdResponse[c.iLargest];
    for (int i = 1; i < kPoints; ++i) {
        const double dStep = c.pdResponse[i] - c.pdResponse[i - 1];
        EXPECT_LE(dStep < 0.0 ? -dStep : dStep, dLimit) << "between " << i - 1 << " and " << i;
    }
}

TEST_P(OndravaTables, OnlyTheImpliedLobes)
{
    const TableCase& c = GetParam();
    const double* h = c.pdResponse;
    const int n = BodySize(c);
    std::string strRuns;
    std::vector<int> vTurns;
    int iSignChanges = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double d = h[i + 1] - h[i];
        if ((h[i] < 0.0) != (h[i + 1] < 0.0))
            ++iSignChanges;
        if (d == 0.0)
            continue;
        const char cDirection = d > 0.0 ? '+' : '-';
        if (strRuns.empty() || strRuns.back() != cDirection) {
            if (!strRuns.empty())
                vTurns.push_back(i);
            strRuns += cDirection;
        }
    }
    EXPECT_EQ(strRuns, c.runs);
    EXPECT_EQ(iSignChanges, c.iSignChanges);
    // The first two turns are the stated extremes, in time order.
    ASSERT_GE(vTurns.size(), 2u);
    const int iEarly = c.iSmallest < c.iLargest ? c.iSmallest : c.iLargest;
    const int iLate = c.iSmallest < c.iLargest ? c.iLargest : c.iSmallest;
    EXPECT_EQ(vTurns[0], iEarly);
    EXPECT_EQ(vTurns[1], iLate);
}

TEST_P(OndravaTables, TimeStampsArePicosecondsAsNearestDoubles)
{
    const TableCase& c = GetParam();
    const double* t = c.pdTimeStamps;
    for (int i = 0; i < kPoints; ++i) {
        // A correctly rounded quotient is the double nearest to i / 10^12.
        EXPECT_EQ(t[i], static_cast<double>(i) / 1e12) << "index " << i;
        EXPECT_EQ(t[i], T1_m_pdTimeStamps[i]) << "index " << i;
        if (i > 0) {
            EXPECT_LT(t[i - 1], t[i]) << "index " << i;
        }
    }
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[kPoints - 1], 9.99e-10);
    // Tap counts the FIR derives from the last stamp.
    const struct {
        double dRate;
        int iTaps;
    } kCounts[] = {{2e11, 200}, {3.2e11, 320}, {8e10, 80}, {1e10, 10}, {1e12, 1000}};
    for (const auto& k : kCounts)
        EXPECT_EQ(static_cast<int>(k.dRate * t[kPoints - 1]) + 1, k.iTaps) << "at " << k.dRate << " Hz";
}

TEST_P(OndravaTables, TapSumKeepsTheAreaAtTheModelsRates)
{
    const TableCase& c = GetParam();
    const double dArea = Area(c.pdResponse);
    // Sample rates as the model derives them: samples per bit over bit time.
    const struct {
        double dSamplesPerBit, dBitTime;
        int iTaps;
    } kRates[] = {{64.0, 3.2e-10, 200}, {32.0, 1e-10, 320}};
    for (const auto& r : kRates) {
        SCOPED_TRACE(r.iTaps);
        const Sampled s = SampleAsTheModelDoes(c, r.dSamplesPerBit / r.dBitTime);
        ASSERT_TRUE(s.bOk);
        EXPECT_EQ(s.strErrors, "");
        EXPECT_EQ(s.iTaps, r.iTaps);
        EXPECT_NEAR(s.dTapSum / dArea, 1.0, 0.005);
    }
}

TEST_P(OndravaTables, AtOneTerahertzEveryTapIsTheTableValueOverTheRate)
{
    const TableCase& c = GetParam();
    const Sampled s = SampleAsTheModelDoes(c, 100.0 / 1e-10);
    ASSERT_TRUE(s.bOk);
    ASSERT_EQ(s.iTaps, kPoints);
    for (int j = 0; j < kPoints; ++j)
        EXPECT_EQ(s.vTaps[static_cast<size_t>(j)], c.pdResponse[j] / 1e12) << "tap " << j;
}

INSTANTIATE_TEST_SUITE_P(All, OndravaTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
