// Selector: passes the chosen input, reports a control value outside the inputs.
#include "Mux.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"

namespace {

using Selector = Kolvane::Mux<Kolvane::CircularBuffer<double> >;

// A selector of n one-item inputs holding 1, 2, ..., n, and an output holding -1.
struct BoundSelector {
    Selector mux;
    std::vector<double> in;
    double out = -1.0;

    // The vector gets its full size before the loop takes addresses of its items, and it must not
    // grow later, or the input ports would point at freed memory. The output port holds the
    // address of a member, so an instance has to stay where it was built. With n = 0 the loop does
    // nothing and only the output is bound.
    explicit BoundSelector(size_t n) : in(n)
    {
        mux.Inputs.Initialize(n);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // do not compile in a constructor.
        EXPECT_TRUE(mux.Setup());
        for (size_t i = 0; i < n; ++i) {
            in[i] = static_cast<double>(i + 1);
            mux.Inputs[i].SetBuffer(&in[i], 1, 1, 0);
        }
        mux.Output.SetBuffer(&out, 1, 1, 0);
    }
};

TEST(Selector, PassesTheChosenInput)
{
    BoundSelector s(4);
    // The order starts away from input 0 and moves both down and up, so a selector stuck on one
    // input or only counting forward fails.
    for (int c : {2, 0, 3}) {
        s.mux.ControlValue = c;
        ASSERT_TRUE(s.mux.Run());
        EXPECT_EQ(s.out, c + 1.0);
    }
}

struct RangeCase {
    const char* name;
    size_t inputs;
    int control;
    // Complete standard-error text, newline included. The wording depends on the count: "are ...
    // inputs" from two up, "is ... input" for one and zero, and no range at all for zero.
    const char* line;
};

const RangeCase kRanges[] = {
    {"OnePastLast", 4, 4,
     "Control input signal value is equal to 4.  There are 4 inputs connected.  "
     "The valid control input range is [0,3].\n"},
    {"FarAbove", 4, 7,
     "Control input signal value is equal to 7.  There are 4 inputs connected.  "
     "The valid control input range is [0,3].\n"},
    {"RoundedNaN", 4, INT_MIN,
     "Control input signal value is equal to -2147483648.  There are 4 inputs connected.  "
     "The valid control input range is [0,3].\n"},
    {"OneInputNegative", 1, -1,
     "Control input signal value is equal to -1.  There is 1 input connected.  "
     "The valid control input range is [0,0].\n"},
    {"TwoInputs", 2, 2,
     "Control input signal value is equal to 2.  There are 2 inputs connected.  "
     "The valid control input range is [0,1].\n"},
    {"NoInputs", 0, 0,
     "Control input signal value is equal to 0.  There is 0 input connected.  "
     "No control input value is valid.\n"},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const RangeCase& row, std::ostream* pStream) { *pStream << row.name; }

class SelectorOutOfRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SelectorOutOfRange, FailsWithOneLineAndKeepsOutput)
{
    const RangeCase& c = GetParam();
    BoundSelector s(c.inputs);
    s.mux.ControlValue = c.control;
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = s.mux.Run(); }), c.line);
    EXPECT_FALSE(ok);
    // Inputs hold 1 to n, so -1.0 can only be the initial value: a failed firing must not write.
    EXPECT_EQ(s.out, -1.0);
}

INSTANTIATE_TEST_SUITE_P(All, SelectorOutOfRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Selector, RecoversOnTheNextValidFiring)
{
    BoundSelector s(4);
    s.mux.ControlValue = 9;
    CaptureStderrOf([&] { EXPECT_FALSE(s.mux.Run()); });
    s.mux.ControlValue = 1;
    // No Setup call in between: a rejected control value must leave nothing behind that blocks the
    // next firing.
    EXPECT_TRUE(s.mux.Run());
    EXPECT_EQ(s.out, 2.0);
}

TEST(Selector, BlockSizeBelowOneIsRejectedWithoutRates)
{
    for (int iBlockSize : {0, -1}) {
        SCOPED_TRACE(iBlockSize);
        // A new block for each size, so that the rates checked below start from their defaults.
        Selector mux;
        mux.Inputs.Initialize(2);
        mux.BlockSize = iBlockSize;
        bool ok = true;
        EXPECT_EQ(CaptureStderrOf([&] { ok = mux.Setup(); }), "BlockSize must be >= 1\n");
        EXPECT_FALSE(ok);
        // A successful Setup copies BlockSize into the rates, as the next test shows with 3, so a
        // rate still at 1 means the check came first.
        EXPECT_EQ(mux.Output.GetRate(), 1u);
        EXPECT_EQ(mux.Inputs[1].GetRate(), 1u);
    }
}

// Input rings at different positions: the block copy follows logical order on both sides.
TEST(Selector, BlockOfThreeCopiesInLogicalOrder)
{
    Selector mux;
    mux.BlockSize = 3;
    mux.Inputs.Initialize(3);
    ASSERT_TRUE(mux.Setup());
    EXPECT_EQ(mux.Output.GetRate(), 3u);
    EXPECT_EQ(mux.Inputs[2].GetRate(), 3u);
    EXPECT_EQ(mux.Inputs[2].GetHistoryDepth(), 3u);

    // Physical layouts whose logical items from the start location are 1, 2, 3.
    double a[3] = {1, 2, 3}, b[3] = {3, 1, 2}, c[3] = {2, 3, 1};
    mux.Inputs[0].SetBuffer(a, 3, 3, 0);
    // Start location 1 reads b[1], b[2], then wraps to b[0], giving 1, 2, 3.
    mux.Inputs[1].SetBuffer(b, 3, 3, 1);
    mux.Inputs[2].SetBuffer(c, 3, 3, 2);
    for (int control = 0; control < 3; ++control) {
        SCOPED_TRACE(control);
        double out[3] = {0, 0, 0};
        mux.Output.SetBuffer(out, 3, 3, 2);  // logical 0, 1, 2 are physical 2, 0, 1
        mux.ControlValue = control;
        ASSERT_TRUE(mux.Run());
        EXPECT_EQ(out[2], 1.0);
        EXPECT_EQ(out[0], 2.0);
        EXPECT_EQ(out[1], 3.0);
    }
}

}  // namespace
