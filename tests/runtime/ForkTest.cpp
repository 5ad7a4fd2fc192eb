// Fork: every output receives an exact copy of the input.
#include "Fork.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using DoubleFork = Kolvane::Fork<Kolvane::CircularBuffer<double> >;

// Comparing representations is stricter than ==, which calls -0.0 equal to 0.0 and a NaN unequal
// even to itself.
uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

TEST(Fork, CopiesEachInputToEveryOutputBitForBit)
{
    DoubleFork fork;
    fork.Outputs.Initialize(4);
    double in = 0.0;
    std::vector<double> outs(4, 0.0);
    fork.Input.SetBuffer(&in, 1, 1, 0);
    for (size_t i = 0; i < 4; ++i)
        fork.Outputs[i].SetBuffer(&outs[i], 1, 1, 0);

    double payloadNaN;
    // A quiet NaN whose low mantissa bits hold 0x1234, so an output holding some other NaN would
    // fail the bit comparison.
    const uint64_t uPayload = 0x7ff8000000001234ull;
    std::memcpy(&payloadNaN, &uPayload, sizeof payloadNaN);
    for (double x : {1.5, -0.0, payloadNaN}) {
        in = x;
        ASSERT_TRUE(fork.Run());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Bits(outs[i]), Bits(x)) << "output " << i;
    }
}

TEST(Fork, NoOutputsSucceedsAndWritesNothing)
{
    DoubleFork fork;
    double in = 2.0;
    fork.Input.SetBuffer(&in, 1, 1, 0);
    // Outputs was never initialised here, so the fork has nowhere to copy to, and Run must still
    // report success.
    EXPECT_TRUE(fork.Run());
    EXPECT_EQ(in, 2.0);
}

}  // namespace
