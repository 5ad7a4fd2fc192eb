// The block root, the owners' rule of running every part, and the console error sink.
#include <gtest/gtest.h>

#include "DFErrorHandler.h"
#include "DFModel.h"
#include "StreamCapture.h"

namespace {

// Checks three small contracts of the runtime: a plain DFModel answers true to its lifecycle
// calls, Collect folds results into one flag while every part still runs, and posted messages
// reach stderr as bare text plus a newline. CountingPart provides parts with a preset result and a
// count of firings.
struct CountingPart : Kolvane::DFModel {
    explicit CountingPart(bool bResult) : m_bResult(bResult) {}
    bool Run() override
    {
        ++m_iRuns;
        return m_bResult;
    }
    bool m_bResult;
    int m_iRuns = 0;
};

TEST(DFModel, DefaultsAnswerTrue)
{
    Kolvane::DFModel model;
    Kolvane::DFModel& block = model;
    EXPECT_TRUE(block.Setup());
    EXPECT_TRUE(block.Initialize());
    EXPECT_TRUE(block.Run());
    EXPECT_TRUE(block.Finalize());
    EXPECT_TRUE(block.UpdateDynamicParameters());
}

TEST(DFModel, OwnerRunsEveryPartAfterAFailure)
{
    CountingPart parts[3] = {CountingPart(false), CountingPart(true), CountingPart(true)};
    bool bAll = true;
    // Run is an argument here, so it is evaluated before Collect sees the flag. Writing bAll =
    // bAll && part.Run() would stop after the first part, which fails, and leave the other two at
    // zero runs.
    for (CountingPart& part : parts)
        Kolvane::Collect(bAll, part.Run());
    EXPECT_FALSE(bAll);
    for (const CountingPart& part : parts)
        EXPECT_EQ(part.m_iRuns, 1);
}

TEST(DFErrorHandler, WritesTheTextAndOneNewlineOnly)
{
    Kolvane::DFModel block;
    EXPECT_EQ(CaptureStderrOf([&] { Kolvane::DFErrorHandler::PostError(&block, "BlockSize must be >= 1"); }),
              "BlockSize must be >= 1\n");
    EXPECT_EQ(CaptureStderrOf([&] { Kolvane::DFErrorHandler::PostWarning(&block, "K corrected"); }),
              "K corrected\n");
    EXPECT_EQ(CaptureStderrOf([&] {
                  Kolvane::DFErrorHandler::PostInfo(&block, "a");
                  Kolvane::DFErrorHandler::PostLog(&block, "b");
                  Kolvane::DFErrorHandler::PostProgress(&block, "c");
                  Kolvane::DFErrorHandler::ClearProgress(&block);
              }),
              "a\nb\nc\n");
    EXPECT_FALSE(Kolvane::DFErrorHandler::StopRequested());
}

}  // namespace
