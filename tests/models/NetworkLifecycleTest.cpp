// What both generated networks promise about their lifecycle: no allocation per firing, a
// fresh start on every Initialize, and teardown that is safe in every state.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundModel.h"
#include "CountingNew.h"
#include "Ondrava.h"
#include "Sabrek.h"
#include "StreamCapture.h"

namespace {

// The branch selector of each model, so that every branch is exercised.
void SelectBranch(Ondrava& model, int iBranch) { model.EQ = iBranch; }
void SelectBranch(Sabrek& model, int iBranch) { model.PE = iBranch; }

template <class Model>
class NetworkLifecycle : public ::testing::Test {};

using Models = ::testing::Types<Ondrava, Sabrek>;
TYPED_TEST_SUITE(NetworkLifecycle, Models);

TYPED_TEST(NetworkLifecycle, FiringAllocatesNothing)
{
    BoundModel<TypeParam> b;
    ASSERT_TRUE(b.model.Setup());
    ASSERT_TRUE(b.model.Initialize());
    const long lBefore = gl_Allocations.load();
    for (int i = 0; i < 10000; ++i)
        b.Fire((i / 64) % 2 ? 0.5 : -0.5);
    EXPECT_EQ(gl_Allocations.load(), lBefore);
}

TYPED_TEST(NetworkLifecycle, InitializeAgainRestartsTheSameSequence)
{
    for (int iBranch = 0; iBranch < 4; ++iBranch) {
        SCOPED_TRACE(iBranch);
        BoundModel<TypeParam> b;
        SelectBranch(b.model, iBranch);
        ASSERT_TRUE(b.model.Setup());
        std::vector<std::vector<double> > vRuns(3);
        for (size_t iRun = 0; iRun < vRuns.size(); ++iRun) {
            ASSERT_TRUE(b.model.Initialize());
            if (iRun == 2) {
                ASSERT_TRUE(b.model.Initialize());  // twice in a row is the same as once
            }
            for (int i = 0; i < 700; ++i)
                vRuns[iRun].push_back(b.Fire(0.5 * std::sin(0.01 * i)));
        }
        EXPECT_EQ(vRuns[0], vRuns[1]);
        EXPECT_EQ(vRuns[0], vRuns[2]);
        EXPECT_TRUE(b.model.Finalize());
        EXPECT_TRUE(b.model.Finalize());
    }
}

// Whatever is left behind shows as a leak or a double free under AddressSanitizer.
TYPED_TEST(NetworkLifecycle, TeardownIsSafeInEveryState)
{
    {
        TypeParam constructed;
        constructed.DeleteArrayParameters();
        constructed.DeleteArrayParameters();
        EXPECT_TRUE(constructed.Finalize());
    }
    {
        BoundModel<TypeParam> failed;
        failed.model.SamplesPerBit = 0.0;
        CaptureStderrOf([&] { EXPECT_FALSE(failed.model.Setup()); });
        EXPECT_TRUE(failed.model.Finalize());
    }
    {
        BoundModel<TypeParam> setUp;
        ASSERT_TRUE(setUp.model.Setup());
        EXPECT_TRUE(setUp.model.Finalize());
        EXPECT_EQ(setUp.model.T1.m_pdResponse, nullptr);
        EXPECT_EQ(setUp.model.T1.m_pdTimeStamps, nullptr);
    }
    {
        BoundModel<TypeParam> running;
        ASSERT_TRUE(running.model.Setup());
        ASSERT_TRUE(running.model.Initialize());
        running.Fire(0.3);
    }  // destroyed without Finalize
}

}  // namespace
