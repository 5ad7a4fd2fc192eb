// Time-response FIR: table checks, the shift of the time axis, tap sampling from impulse and
// step tables, and filtering with the sampled taps.
#include "TimeResponseFIR.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class Probe : public Kolvane::TimeResponseFIR {
public:
    std::vector<double> Taps() const
    {
        return m_pdTaps ? std::vector<double>(m_pdTaps, m_pdTaps + m_iNumberTaps) : std::vector<double>();
    }
};

// A block over tables it keeps alive itself.
struct Table {
    std::vector<double> response, stamps;
    Probe fir;

    Table(std::vector<double> r, std::vector<double> t, int type, double rate)
        : response(std::move(r)), stamps(std::move(t))
    {
        fir.m_pdResponse = response.data();
        fir.m_pdTimeStamps = stamps.data();
        fir.m_iResponseSize = static_cast<int>(response.size());
        fir.m_iTimeStampsSize = static_cast<int>(stamps.size());
        fir.ResponseType = type;
        fir.SampleRate = rate;
    }
};

TEST(TimeResponseFir, Defaults)
{
    Probe fir;
    EXPECT_EQ(fir.ResponseType, 1);
    EXPECT_EQ(fir.SampleRate, 1e12);
    EXPECT_EQ(fir.m_pdTaps, nullptr);
    EXPECT_EQ(fir.m_iNumberTaps, 0);
    EXPECT_EQ(fir.Decimation, 1);
    EXPECT_EQ(fir.DecimationPhase, 0);
    EXPECT_EQ(fir.Interpolation, 1);
}

struct CheckCase {
    const char* name;
    int type;
    std::vector<double> stamps;
    int stampCount;  // -1: the number of stamps given
    double rate;
    const char* line;
};

const CheckCase kChecks[] = {
    {"ImpulseTooShort", 0, {0, 1, 2}, -1, 1.0,
     "At least 4 response coefficients are required for input impulse response\n"},
    {"StepTooShort", 1, {0, 1, 2}, -1, 1.0, "At least 4 response coefficients are required for input step response\n"},
    {"UnknownTypeTooShort", 2, {0, 1, 2}, -1, 1.0,
     "Inavlid ResponseType is specified, it can be either Impulse Response or Step Response\n"},
    {"NegativeType", -1, {0, 1, 2, 3}, -1, 1.0,
     "Inavlid ResponseType is specified, it can be either Impulse Response or Step Response\n"},
    {"StampCountDiffers", 0, {0, 1, 2, 3}, 3, 1.0,
     "Number of coefficients in response must be same as the number of values in time stamps\n"},
    {"ZeroRate", 0, {0, 1, 2, 3}, -1, 0.0, "SampleRate must be > 0.0\n"},
    {"NegativeRate", 0, {0, 1, 2, 3}, -1, -1.0, "SampleRate must be > 0.0\n"},
    {"NaNRate", 0, {0, 1, 2, 3}, -1, kNaN, "SampleRate must be > 0.0\n"},
    {"RepeatedStamp", 0, {0, 1e-12, 1e-12, 3e-12}, -1, 1e12,
     "ResponseTimeStamps[3] = 1e-12  <= ResponseTimeStamps[2] = 1e-12. "
     "Time stamps must be in non-repeating ascending order.\n"},
    {"DescendingAfterOffset", 1, {10, 11, 10.5, 13}, -1, 1.0,
     "ResponseTimeStamps[3] = 10.5  <= ResponseTimeStamps[2] = 11. "
     "Time stamps must be in non-repeating ascending order.\n"},
    {"FirstPairDescending", 0, {5, 4, 6, 7}, -1, 1.0,
     "ResponseTimeStamps[2] = 4  <= ResponseTimeStamps[1] = 5. "
     "Time stamps must be in non-repeating ascending order.\n"},
    {"NaNStamp", 0, {0, 1, kNaN, 3}, -1, 1.0, "ResponseTimeStamps[3] = nan. Time stamps must be numbers.\n"},
    {"NaNFirstStamp", 0, {kNaN, 1, 2, 3}, -1, 1.0, "ResponseTimeStamps[1] = nan. Time stamps must be numbers.\n"},
    {"TapCountPastInt", 0, {0, 1, 2, 3}, -1, 1e12,
     "SampleRate times the response duration is 3e+12; the number of taps must be < 2147483647\n"},
    {"TapCountAtIntMax", 0, {0, 1, 2, 2147483647.0}, -1, 1.0,
     "SampleRate times the response duration is 2.14748e+09; the number of taps must be < 2147483647\n"},
    {"InfiniteRate", 0, {0, 1, 2, 3}, -1, kInf,
     "SampleRate times the response duration is inf; the number of taps must be < 2147483647\n"},
    {"InfiniteLastStamp", 0, {0, 1, 2, kInf}, -1, 1.0,
     "SampleRate times the response duration is inf; the number of taps must be < 2147483647\n"},
    // One tap of 1.0 over a rate below 1 / DBL_MAX.
    {"TapOverflows", 0, {0, 1, 2, 3}, -1, 1e-310, "Taps[1] = inf at SampleRate = 1e-310. Taps must be finite numbers.\n"},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const CheckCase& row, std::ostream* pStream) { *pStream << row.name; }

class TimeResponseFirChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TimeResponseFirChecks, OneLineNoTaps)
{
    const CheckCase& c = GetParam();
    Table table(std::vector<double>(c.stamps.size(), 1.0), c.stamps, c.type, c.rate);
    if (c.stampCount >= 0)
        table.fir.m_iTimeStampsSize = c.stampCount;
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = table.fir.Setup(); }), c.line);
    EXPECT_FALSE(ok);
    EXPECT_EQ(table.fir.m_pdTaps, nullptr);
    EXPECT_EQ(table.fir.m_iNumberTaps, 0);
    EXPECT_EQ(table.fir.Input.GetRate(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, TimeResponseFirChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// The table sizes are judged only after the type, and the first failure ends the checks.
TEST(TimeResponseFir, FirstFailureStopsTheChecks)
{
    Table table(std::vector<double>(1000, 1.0), std::vector<double>(999, 0.0), 0, 0.0);
    EXPECT_EQ(CaptureStderrOf([&] { EXPECT_FALSE(table.fir.Setup()); }),
              "Number of coefficients in response must be same as the number of values in time stamps\n");
    EXPECT_EQ(table.stamps, std::vector<double>(999, 0.0));
}

TEST(TimeResponseFir, StampsShiftInPlace)
{
    Table table({4, 3, 2, 1}, {5, 6, 7, 8}, 0, 1.0);
    ASSERT_TRUE(table.fir.Setup());
    EXPECT_EQ(table.stamps, (std::vector<double>{0, 1, 2, 3}));
    ASSERT_TRUE(table.fir.Setup());  // the first stamp is now 0: nothing moves again
    EXPECT_EQ(table.stamps, (std::vector<double>{0, 1, 2, 3}));
}

TEST(TimeResponseFir, FailedOrderCheckLeavesLaterStampsUnshifted)
{
    Table table({1, 1, 1, 1, 1}, {10, 11, 11, 13, 14}, 0, 1.0);
    CaptureStderrOf([&] { EXPECT_FALSE(table.fir.Setup()); });
    EXPECT_EQ(table.stamps, (std::vector<double>{0, 1, 1, 13, 14}));
}

struct TapCase {
    const char* name;
    int type;
    std::vector<double> response, stamps;
    double rate;
    std::vector<double> taps;
};

const TapCase kTaps[] = {
    {"ImpulseExactHits", 0, {4, 3, 2, 1}, {0, 1, 2, 3}, 1.0, {4, 3, 2, 1}},
    {"ImpulseHalfSteps", 0, {4, 3, 2, 1}, {0, 1, 2, 3}, 2.0, {2, 1.75, 1.5, 1.25, 1, 0.75, 0.5}},
    {"StepRamp", 1, {0, 1, 2, 3}, {0, 1, 2, 3}, 1.0, {1, 1, 1, 1}},
    {"StepRampOffset", 1, {0, 1, 2, 3}, {5, 6, 7, 8}, 1.0, {1, 1, 1, 1}},
    // The slope of t^2 is 2t; the last point is never used, so its value does not matter.
    {"StepParabolaIgnoresLastPoint", 1, {0, 1, 4, 9, 16, 1000}, {0, 1, 2, 3, 4, 5}, 1.0, {0, 2, 4, 6, 8, 10}},
    // Between exact hits the four-point cubic reproduces a cubic table.
    {"ImpulseCubicBetweenPoints", 0, {0, 1, 8, 27, 64}, {0, 1, 2, 3, 4}, 2.0,
     {0, 0.0625, 0.5, 1.6875, 4, 7.8125, 13.5, 21.4375, 32}},
    // Just short of a whole sample: the count truncates.
    {"TapCountTruncates", 0, {4, 3, 2, 1}, {0, 1, 2, 3}, 1.25, {3.2, 2.56, 1.92, 1.28}},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const TapCase& row, std::ostream* pStream) { *pStream << row.name; }

class TimeResponseFirTaps : public ::testing::TestWithParam<TapCase> {};

TEST_P(TimeResponseFirTaps, SampledAndDividedByRate)
{
    const TapCase& c = GetParam();
    Table table(c.response, c.stamps, c.type, c.rate);
    ASSERT_TRUE(table.fir.Setup());
    const std::vector<double> taps = table.fir.Taps();
    ASSERT_EQ(taps.size(), c.taps.size());
    for (size_t j = 0; j < taps.size(); ++j)
        EXPECT_NEAR(taps[j], c.taps[j], 1e-12 * (1.0 + std::fabs(c.taps[j]))) << "tap " << j;
    EXPECT_EQ(table.fir.Input.GetRate(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, TimeResponseFirTaps, ::testing::ValuesIn(kTaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeResponseFir, SlopeOfQuadraticThroughThreePoints)
{
    Kolvane::TimeResponseFIR fir;
    double t[3] = {0, 1, 2}, v[3] = {0, 1, 4};
    EXPECT_EQ(fir.AnalyticalDifferntiation(1.5, t, v), 3.0);
    EXPECT_EQ(fir.AnalyticalDifferntiation(-1.0, t, v), -2.0);
    double t2[3] = {1, 2, 4}, v2[3] = {5, 5, 5};
    EXPECT_EQ(fir.AnalyticalDifferntiation(3.0, t2, v2), 0.0);
}

// The models' grid: 1000 stamps one picosecond apart, each the double nearest to i ps.
std::vector<double> PicosecondStamps()
{
    std::vector<double> t(1000);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<double>(i) / 1e12;
    return t;
}

// A smooth cubic in time, so that interpolated taps have an exact value to compare with.
double Response(double t)
{
    const double s = t / 1e-10;
    return 1e9 * (1.0 + s - 0.05 * s * s + 0.001 * s * s * s);
}

// Some stamps one unit in the last place off j / SR, as in tables whose stamps were
// accumulated: those taps come from the cubic, the others are table values.
TEST(TimeResponseFir, ModelGridAtDefaultRate)
{
    std::vector<double> stamps = PicosecondStamps();
    for (size_t i = 5; i < stamps.size(); i += 15)
        stamps[i] = std::nextafter(stamps[i], 1.0);
    std::vector<double> response(stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i)
        response[i] = Response(stamps[i]);
    const double SR = 2e11;
    Table table(response, stamps, 0, SR);
    ASSERT_TRUE(table.fir.Setup());
    EXPECT_EQ(table.stamps, stamps);  // already starting at 0
    const std::vector<double> taps = table.fir.Taps();
    ASSERT_EQ(taps.size(), 200u);
    int iExact = 0;
    for (size_t j = 0; j < taps.size(); ++j) {
        const double t = static_cast<double>(j) / SR;
        if (stamps[5 * j] == t) {
            ++iExact;
            EXPECT_EQ(taps[j], response[5 * j] / SR) << "exact tap " << j;
        } else {
            EXPECT_NEAR(taps[j], Response(t) / SR, 1e-9 * std::fabs(Response(t) / SR)) << "tap " << j;
        }
    }
    EXPECT_EQ(iExact, 200 - 67);

    ASSERT_TRUE(table.fir.Setup());
    EXPECT_EQ(table.fir.Taps(), taps);
}

TEST(TimeResponseFir, ModelGridAtOneTerahertzTakesEveryStamp)
{
    const std::vector<double> stamps = PicosecondStamps();
    std::vector<double> response(stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i)
        response[i] = std::sin(static_cast<double>(i)) * 1e10;
    Table table(response, stamps, 0, 1e12);
    ASSERT_TRUE(table.fir.Setup());
    const std::vector<double> taps = table.fir.Taps();
    ASSERT_EQ(taps.size(), 1000u);
    for (size_t j = 0; j < taps.size(); ++j)
        ASSERT_EQ(taps[j], response[j] / 1e12) << "tap " << j;
}

// A later failed check keeps the taps of the last successful Setup.
TEST(TimeResponseFir, FailedSetupKeepsPreviousTaps)
{
    Table table({4, 3, 2, 1}, {0, 1, 2, 3}, 0, 1.0);
    ASSERT_TRUE(table.fir.Setup());
    table.fir.SampleRate = -1.0;
    CaptureStderrOf([&] { EXPECT_FALSE(table.fir.Setup()); });
    EXPECT_EQ(table.fir.Taps(), (std::vector<double>{4, 3, 2, 1}));
}

// Taps that overflow are refused after they were computed, and the last good ones stay.
TEST(TimeResponseFir, NonFiniteTapsKeepPreviousTaps)
{
    Table table({4, -3, 2, 1}, {0, 1, 2, 3}, 0, 1.0);
    ASSERT_TRUE(table.fir.Setup());
    table.stamps = {0, 1, 2, 3};
    table.fir.SampleRate = 1.5e-308;  // 3 * 1.5e-308 < 1: one tap, 4 / 1.5e-308
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = table.fir.Setup(); }),
              "Taps[1] = inf at SampleRate = 1.5e-308. Taps must be finite numbers.\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(table.fir.Taps(), (std::vector<double>{4, -3, 2, 1}));
}

// Below 1 Hz a single tap is the plain quotient of the table value and the rate whenever that
// is finite, and refused exactly when it overflows, also right at the edge of the range.
TEST(TimeResponseFir, TapsAtTheEdgeOfOverflowAreThePlainQuotient)
{
    const double kMax = std::numeric_limits<double>::max();
    const double kValues[] = {kMax, -kMax, kMax / 2, std::nextafter(kMax / 2, 0.0), 1.0, -1.0, 3.0,
                              std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 0.0};
    const double kRates[] = {0.5, std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0), 0.75, 1e-300,
                             1.0 / kMax, std::nextafter(1.0 / kMax, 0.0), std::nextafter(1.0 / kMax, 1.0),
                             std::numeric_limits<double>::denorm_min(), 0.999};
    for (double dValue : kValues)
        for (double dRate : kRates) {
            SCOPED_TRACE(testing::Message() << dValue << " / " << dRate);
            Table table({dValue, 0, 0, 0}, {0, 0.1, 0.2, 0.3}, 0, dRate);
            const double dPlain = dValue / dRate;
            bool ok = false;
            const std::string strErr = CaptureStderrOf([&] { ok = table.fir.Setup(); });
            if (std::isfinite(dPlain)) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(strErr, "");
                ASSERT_EQ(table.fir.Taps().size(), 1u);
                EXPECT_EQ(std::memcmp(&table.fir.Taps()[0], &dPlain, sizeof dPlain), 0) << table.fir.Taps()[0];
            } else {
                EXPECT_FALSE(ok);
                std::ostringstream line;
                line << "Taps[1] = " << dPlain << " at SampleRate = " << dRate << ". Taps must be finite numbers.\n";
                EXPECT_EQ(strErr, line.str());
            }
        }
}

// The FIR's own checks run only after the table checks passed, on the new taps.
TEST(TimeResponseFir, FilterChecksFollowTapConstruction)
{
    Table table({4, 3, 2, 1}, {0, 1, 2, 3}, 0, 1.0);
    table.fir.Decimation = 0;
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = table.fir.Setup(); }),
              "Decimation must be > 0\nDecimationPhase must be < Decimation ratio\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(table.fir.m_iNumberTaps, 4);
}

TEST(TimeResponseFir, FiltersWithItsTaps)
{
    Table table({4, 3, 2, 1}, {0, 1, 2, 3}, 0, 2.0);
    ASSERT_TRUE(table.fir.Setup());
    double in = 0.0, out = 0.0;
    table.fir.Input.SetBuffer(&in, 1, 1, 0);
    table.fir.Output.SetBuffer(&out, 1, 1, 0);
    ASSERT_TRUE(table.fir.Initialize());
    const std::vector<double> expected = {2, 1.75, 1.5, 1.25, 1, 0.75, 0.5, 0, 0};
    for (size_t n = 0; n < expected.size(); ++n) {
        in = n == 0 ? 1.0 : 0.0;
        ASSERT_TRUE(table.fir.Run());
        EXPECT_EQ(out, expected[n]) << "sample " << n;
    }
    EXPECT_TRUE(table.fir.Finalize());
}

}  // namespace
