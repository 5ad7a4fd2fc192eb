// The once that the shipped libraries give their C++ runtime in place of libpthread's: the
// routine runs exactly once however many threads arrive together, every caller returns only
// after it finished, and a routine that throws leaves the word free for the next caller, waking
// those that wait. What a forked child does with a word marked by its parent is in
// ForkSafeOnceForkTest.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "OnceRoutines.h"

namespace {

void s_ThrowingRoutine()
{
    giRuns.fetch_add(1);
    throw std::runtime_error("routine failed");
}

// The first run throws once the others wait; the next one finishes.
void s_SlowRoutineThatThrowsFirst()
{
    if (giRuns.load() == 0) {
        giRuns.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        throw std::runtime_error("routine failed");
    }
    s_SlowRoutine();
}

void s_CountingRoutine() { giRuns.fetch_add(1); }

TEST(ForkSafeOnce, RacingThreadsRunTheRoutineOnceAndAllSeeItsResult)
{
    for (int iRound = 0; iRound < 5; ++iRound) {
        SCOPED_TRACE(iRound);
        giRuns = 0;
        int iControl = 0;
        const RaceResult race = Race(&iControl, s_SlowRoutine);
        EXPECT_EQ(giRuns.load(), 1);
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(race.vResults[t], 0) << "thread " << t;
            EXPECT_EQ(race.vSeen[t], 7 * kWords) << "thread " << t;
        }
    }
}

// The waiters are woken when the first run throws; one of them runs the routine again.
TEST(ForkSafeOnce, WaitersRunTheRoutineAfterARunThatThrows)
{
    giRuns = 0;
    int iControl = 0;
    const RaceResult race = Race(&iControl, s_SlowRoutineThatThrowsFirst);
    EXPECT_EQ(giRuns.load(), 2);
    EXPECT_EQ(iControl, kForkSafeOnceDone);
    int iThrown = 0;
    for (int t = 0; t < kThreads; ++t) {
        if (race.vResults[t] == -2) {
            ++iThrown;
            continue;
        }
        EXPECT_EQ(race.vResults[t], 0) << "thread " << t;
        EXPECT_EQ(race.vSeen[t], 7 * kWords) << "thread " << t;
    }
    EXPECT_EQ(iThrown, 1);
}

TEST(ForkSafeOnce, LaterCallsOnADoneWordRunNothing)
{
    giRuns = 0;
    int iControl = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ForkSafeOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 1);
}

TEST(ForkSafeOnce, ARoutineThatThrowsLeavesTheWordForTheNextCaller)
{
    giRuns = 0;
    int iControl = 0;
    EXPECT_THROW(ForkSafeOnce(&iControl, s_ThrowingRoutine), std::runtime_error);
    EXPECT_EQ(iControl, 0);
    EXPECT_EQ(ForkSafeOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 2);
    EXPECT_EQ(ForkSafeOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 2);
}

}  // namespace
