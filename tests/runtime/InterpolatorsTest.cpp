// Cubic spline: fits against known polynomials, statuses, clamped ends, the work arrays and
// the interval search.
#include "Interpolators.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Spline = Kolvane::Interpolators<double>;

// Makes the inherited work array size, the first work array and the last fit status readable, so
// that tests can check them without changing the spline class.
class SplineProbe : public Spline {
public:
    size_t BufferSize() const { return m_iBufferSize; }
    const double* BufferB() const { return m_pBufferB; }
    int Status() const { return m_iStatus; }
};

struct Point {
    double u, value;
};

struct FitCase {
    const char* name;
    std::vector<double> x, y;
    std::vector<Point> points;  // evaluations, outside the abscissae included
};

// Each expected value is the underlying polynomial at u, beyond the end points too: StraightLine
// is 1 + 2u, so -2 gives -3 and 6 gives 13. A cubic is reproduced because the default ends take
// their third derivative from divided differences of the samples.
const FitCase kFits[] = {
    {"FourPointsOfCube", {0, 1, 2, 3}, {0, 1, 8, 27},
     {{1.5, 3.375}, {0.5, 0.125}, {2.5, 15.625}, {-1, -1}, {4, 64}, {0, 0}, {3, 27}}},
    // The cubic through the four points: 1 + 7/3 u - 3/2 u^2 + 1/6 u^3 ... gives 1/3 at 2.
    {"FourArbitraryPoints", {0, 1, 3, 4}, {1, 2, 0, 5}, {{2, 1.0 / 3.0}, {0, 1}, {1, 2}, {3, 0}, {4, 5}}},
    {"StraightLine", {0, 1, 2, 4}, {1, 3, 5, 9}, {{0.25, 1.5}, {3, 7}, {-2, -3}, {6, 13}}},
    {"ThreePointsOfParabola", {0, 1, 2}, {0, 1, 4}, {{0.5, 0.25}, {3, 9}, {1.5, 2.25}}},
    {"SixPointsOfCube", {0, 1, 2, 3, 4, 5}, {0, 1, 8, 27, 64, 125}, {{3.5, 42.875}, {0.5, 0.125}, {4.5, 91.125}}},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const FitCase& row, std::ostream* pStream) { *pStream << row.name; }

class CubicSplineFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CubicSplineFit, ReproducesThePolynomial)
{
    const FitCase& c = GetParam();
    std::vector<double> x = c.x, y = c.y;
    SplineProbe spline;
    // One object serves all points of a row, so evaluations after the first run on work arrays
    // that an earlier call has already filled.
    for (const Point& p : c.points) {
        SCOPED_TRACE(p.u);
        const double v = spline.CubicSpline(x.size(), p.u, x.data(), y.data());
        // The allowance is absolute near zero and relative for large values: 1e-12 at 0, but about
        // 9.2e-11 at 91.125.
        EXPECT_NEAR(v, p.value, 1e-12 * (1.0 + std::fabs(p.value)));
    }
    EXPECT_EQ(spline.Status(), 0);
    // The spline worked on the storage of these local copies; comparing them with the row shows
    // that fitting leaves the samples as they were.
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
}

INSTANTIATE_TEST_SUITE_P(All, CubicSplineFit, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CubicSpline, StatusesLeaveCoefficientsUntouched)
{
    // Status 1 is expected for a single point, and 2 where the abscissae do not rise strictly, be
    // it by a repeat or a descent.
    struct Case {
        const char* name;
        std::vector<double> x;
        int status;
    };
    const Case cases[] = {
        {"OnePoint", {0}, 1},
        {"RepeatedAbscissa", {0, 1, 1, 2}, 2},
        {"Descending", {0, 2, 1, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x = c.x, y(c.x.size(), 1.0);
        // 7.0 marks untouched elements. The arrays hold four elements even for the one-point case,
        // so a stray write behind its single element would show as well.
        std::vector<double> b(4, 7.0), cc(4, 7.0), d(4, 7.0);
        EXPECT_EQ(Spline::Spline(static_cast<int>(x.size()), 0, 0, 0.0, 0.0, x.data(), y.data(), b.data(),
                                 cc.data(), d.data()),
                  c.status);
        EXPECT_EQ(b, std::vector<double>(4, 7.0));
        EXPECT_EQ(cc, std::vector<double>(4, 7.0));
        EXPECT_EQ(d, std::vector<double>(4, 7.0));
    }
}

TEST(CubicSpline, TwoPointsGiveTheLine)
{
    double x[2] = {1, 3}, y[2] = {2, 6}, b[2], c[2], d[2];
    ASSERT_EQ(Spline::Spline(2, 0, 0, 0.0, 0.0, x, y, b, c, d), 0);
    EXPECT_EQ(b[0], 2.0);
    EXPECT_EQ(b[1], 2.0);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(d[1], 0.0);
    int last = 0;
    EXPECT_EQ(Spline::EvalSpline(2, 2.0, x, y, b, c, d, last), 4.0);
    // 5.0 lies beyond the last abscissa, so the value is extrapolated from the last point: 6 + 2 *
    // (5 - 3) = 10. That is why the index ends at 1, the last point, rather than at the start of
    // the only interval.
    EXPECT_EQ(Spline::EvalSpline(2, 5.0, x, y, b, c, d, last), 10.0);
    EXPECT_EQ(last, 1);
}

TEST(CubicSpline, ClampedEndsGiveTheParabola)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 4, 9}, b[4], c[4], d[4];
    // The two 1 flags clamp the ends to the slopes that follow them, 0.0 and 6.0, which are the
    // derivatives 2u of the parabola at 0 and 3.
    ASSERT_EQ(Spline::Spline(4, 1, 1, 0.0, 6.0, x, y, b, c, d), 0);
    int last = 0;
    EXPECT_NEAR(Spline::EvalSpline(4, 0.5, x, y, b, c, d, last), 0.25, 1e-14);
    EXPECT_NEAR(Spline::EvalSpline(4, 2.5, x, y, b, c, d, last), 6.25, 1e-14);
    EXPECT_NEAR(b[0], 0.0, 1e-14);  // the clamped slopes
    EXPECT_NEAR(b[3], 6.0, 1e-14);
}

// Only end1 == 1 clamps; any other value keeps the divided-difference end.
TEST(CubicSpline, OtherEndCodesKeepDefaultEnds)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 8, 27}, b[4], c[4], d[4];
    // Neither 2 nor -1 clamps, so the slopes of 100.0 must be ignored; honouring either one would
    // bend the curve away from 3.375 at 1.5.
    ASSERT_EQ(Spline::Spline(4, 2, -1, 100.0, 100.0, x, y, b, c, d), 0);
    int last = 0;
    EXPECT_NEAR(Spline::EvalSpline(4, 1.5, x, y, b, c, d, last), 3.375, 1e-12);
}

TEST(CubicSpline, IntervalHintIsUsedAndUpdated)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 8, 27}, b[4], c[4], d[4];
    ASSERT_EQ(Spline::Spline(4, 0, 0, 0.0, 0.0, x, y, b, c, d), 0);
    struct Case {
        int hint;
        double u;
        int last;
    };
    // At 2.0, which two intervals share, the hinted interval is kept: hint 2 stays 2 and hint 1
    // stays 1. Hints that do not fit, such as 3 for 0.5 or the out-of-range -4, lead to a fresh
    // search. Values below the first abscissa use index 0, and the last abscissa gets its own
    // index 3.
    const Case cases[] = {{0, 0.5, 0}, {0, 2.5, 2}, {2, 2.0, 2}, {1, 2.0, 1}, {3, 0.5, 0},
                          {-4, 1.5, 1}, {0, 3.0, 3}, {0, -1.0, 0}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.u);
        int last = row.hint;
        const double v = Spline::EvalSpline(4, row.u, x, y, b, c, d, last);
        EXPECT_EQ(last, row.last);
        // The cube is expected whatever index was chosen, because neighbouring pieces agree at
        // their shared point and the outer pieces extend the same polynomial.
        EXPECT_NEAR(v, row.u * row.u * row.u, 1e-12);
    }
}

// A NaN abscissa compares neither way; the search must still end.
TEST(CubicSpline, NaNAbscissaDoesNotHangTheSearch)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    double x[4] = {0, 1, kNaN, 3}, y[4] = {0, 1, 8, 27}, b[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0},
           d[4] = {0, 0, 0, 0};
    int last = 0;
    // The value is of no interest here; what counts is that the call returns and leaves an index
    // that is valid for the four-element arrays, since a later call takes it as its hint.
    Spline::EvalSpline(4, 2.5, x, y, b, c, d, last);
    EXPECT_GE(last, 0);
    EXPECT_LT(last, 4);
    int nanHint = 0;
    // The zero coefficients do not hide the NaN, because 0 * NaN is NaN again.
    EXPECT_TRUE(std::isnan(Spline::EvalSpline(4, kNaN, x, y, b, c, d, nanHint)));
}

TEST(CubicSpline, WorkArraysGrowOnly)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 8, 27};
    SplineProbe spline;
    EXPECT_EQ(spline.BufferSize(), 0u);
    EXPECT_EQ(spline.BufferB(), nullptr);
    spline.CubicSpline(4, 1.5, x, y);
    // Kept to show below that the smaller fit reuses this storage instead of allocating again.
    const double* pB = spline.BufferB();
    EXPECT_EQ(spline.BufferSize(), 4u);
    // The three points (0, 0), (1, 1), (2, 8) with zero end terms: the parabola 3u^2 - 2u.
    EXPECT_NEAR(spline.CubicSpline(3, 0.5, x, y), -0.25, 1e-14);
    EXPECT_EQ(spline.BufferSize(), 4u);
    EXPECT_EQ(spline.BufferB(), pB);
}

TEST(CubicSplineDeathTest, BrokenPreconditionsAssert)
{
    // The abscissa 1 is repeated, which only the last check below depends on; the others stop at
    // the point count or at a null pointer.
    double x[4] = {0, 1, 1, 3}, y[4] = {0, 1, 8, 27};
    Spline spline;
    // CubicSpline asks for at least three points, although the static Spline function also fits
    // two.
    EXPECT_DEATH(spline.CubicSpline(2, 0.5, x, y), "iBufferSize > 2");
    EXPECT_DEATH(spline.CubicSpline(4, 0.5, nullptr, y), "pastT");
    EXPECT_DEATH(spline.CubicSpline(4, 0.5, x, nullptr), "pastV");
    // Here the fit itself fails on the repeated abscissa. The pattern wants the header name
    // followed by the text false, so this has to be an assertion raised in the header, not merely
    // a crash.
    EXPECT_DEATH(spline.CubicSpline(4, 0.5, x, y), "Interpolators.h.*false");
}

}  // namespace
