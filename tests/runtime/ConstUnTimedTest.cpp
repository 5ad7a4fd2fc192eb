// Constant source: leading zeros for InitialDelay firings, then Value.
#include "ConstUnTimed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"

namespace {

// Fires the source one item at a time into a single double and compares the recorded sequence with
// the expected one. FireTimes is the shared path: its out must be the double bound to the source's
// port, and it is preset to -7.0 before each firing so that a firing which writes nothing shows
// up. The tests set the parameters and bind the port, then call Initialize, which starts the delay
// count; later calls of FireTimes carry on from there.
std::vector<double> FireTimes(Kolvane::ConstUnTimed<double>& source, double& out, int n)
{
    std::vector<double> outputs;
    for (int i = 0; i < n; ++i) {
        out = -7.0;
        EXPECT_TRUE(source.Run());
        outputs.push_back(out);
    }
    return outputs;
}

TEST(ConstUnTimed, DelaysThenEmitsValue)
{
    struct Case {
        const char* name;
        double value;
        int delay;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"NoDelay", 3.0, 0, {3, 3, 3}},
        {"TwoLeadingZeros", 3.0, 2, {0, 0, 3, 3}},
        {"DefaultValueIsZero", 0.0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kolvane::ConstUnTimed<double> source;
        double out = 0.0;
        source.Value = c.value;
        source.InitialDelay = c.delay;
        source.Output.SetBuffer(&out, 1, 1, 0);
        ASSERT_TRUE(source.Initialize());
        EXPECT_EQ(FireTimes(source, out, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(ConstUnTimed, DefaultsAreZero)
{
    Kolvane::ConstUnTimed<double> source;
    EXPECT_EQ(source.Value, 0.0);
    EXPECT_EQ(source.InitialDelay, 0);
}

TEST(ConstUnTimed, InitializeRestartsDelayAndValueIsReadEachFiring)
{
    Kolvane::ConstUnTimed<double> source;
    double out = 0.0;
    source.Value = 3.0;
    source.InitialDelay = 2;
    source.Output.SetBuffer(&out, 1, 1, 0);
    ASSERT_TRUE(source.Initialize());
    EXPECT_EQ(FireTimes(source, out, 3), (std::vector<double>{0, 0, 3}));
    // The delay is used up by now, so the new value must appear at the very next firing without
    // another Initialize.
    source.Value = 5.0;
    EXPECT_EQ(FireTimes(source, out, 1), (std::vector<double>{5}));
    ASSERT_TRUE(source.Initialize());
    EXPECT_EQ(FireTimes(source, out, 3), (std::vector<double>{0, 0, 5}));
}

TEST(ConstUnTimed, NegativeDelayIsRejectedAndKeepsOutputAtZero)
{
    Kolvane::ConstUnTimed<double> source;
    double out = 0.0;
    source.Value = 3.0;
    source.InitialDelay = -1;
    source.Output.SetBuffer(&out, 1, 1, 0);
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = source.Initialize(); }), "InitialDelay must be >= 0\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(CaptureStderrOf([&] { ok = source.UpdateDynamicParameters(); }), "InitialDelay must be >= 0\n");
    EXPECT_FALSE(ok);
    // FireTimes also expects Run to return true, so a source whose Initialize failed must still
    // fire, writing zeros.
    EXPECT_EQ(FireTimes(source, out, 3), (std::vector<double>{0, 0, 0}));
}

}  // namespace
