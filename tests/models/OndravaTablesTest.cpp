// The receiver's built-in equalizer responses as compiled: telling values, shape, time grid
// and the DC gain that survives the time-response FIR's sampling at the model's rates.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ResponseTableChecks.h"

namespace {

#include "OndravaResponseTables.inc"

using namespace ResponseTableChecks;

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
    return Printed(d, 6);
}

// Points that carry the response: all of them, or up to index 800 before the zero tail.
int BodySize(const TableCase& c)
{
    return c.last != nullptr ? kPoints : 801;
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
    EXPECT_LE(LargestStep(c.pdResponse), 0.15 * c.pdResponse[c.iLargest]);
}

TEST_P(OndravaTables, OnlyTheImpliedLobes)
{
    const TableCase& c = GetParam();
    const int n = BodySize(c);
    const Runs runs = MonotoneRuns(c.pdResponse, n);
    EXPECT_EQ(runs.strDirections, c.runs);
    EXPECT_EQ(static_cast<int>(SignChanges(c.pdResponse, n).size()), c.iSignChanges);
    // The first two turns are the stated extremes, in time order.
    ASSERT_GE(runs.vTurns.size(), 2u);
    const int iEarly = c.iSmallest < c.iLargest ? c.iSmallest : c.iLargest;
    const int iLate = c.iSmallest < c.iLargest ? c.iLargest : c.iSmallest;
    EXPECT_EQ(runs.vTurns[0], iEarly);
    EXPECT_EQ(runs.vTurns[1], iLate);
}

TEST_P(OndravaTables, TimeStampsArePicosecondsAsNearestDoubles)
{
    ExpectPicosecondGrid(GetParam().pdTimeStamps, T1_m_pdTimeStamps);
}

TEST_P(OndravaTables, TapSumKeepsTheAreaAtTheModelsRates)
{
    ExpectTapsKeepTheArea(GetParam().pdResponse, GetParam().pdTimeStamps);
}

TEST_P(OndravaTables, AtOneTerahertzEveryTapIsTheTableValueOverTheRate)
{
    ExpectOneTapPerStampAtOneTerahertz(GetParam().pdResponse, GetParam().pdTimeStamps);
}

INSTANTIATE_TEST_SUITE_P(All, OndravaTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
