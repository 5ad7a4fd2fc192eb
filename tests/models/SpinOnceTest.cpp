// The once that the shipped libraries give their C++ runtime in place of libpthread's: the
// routine runs exactly once however many threads arrive together, every caller returns only
// after it finished, and a routine that throws leaves the word free for the next caller.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SpinOnce.h"

namespace {

constexpr int kThreads = 16;
constexpr int kWords = 64;

std::atomic<int> giRuns{0};
// Written by the routine without atomics: a caller that returned early would read zeros.
int giPayload[kWords];

void s_SlowRoutine()
{
    giRuns.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int& i : giPayload)
        i = 7;
}

void s_ThrowingRoutine()
{
    giRuns.fetch_add(1);
    throw std::runtime_error("routine failed");
}

void s_CountingRoutine() { giRuns.fetch_add(1); }

TEST(SpinOnce, RacingThreadsRunTheRoutineOnceAndAllSeeItsResult)
{
    for (int iRound = 0; iRound < 5; ++iRound) {
        SCOPED_TRACE(iRound);
        giRuns = 0;
        for (int& i : giPayload)
            i = 0;
        int iControl = 0;
        std::atomic<int> iWaiting{kThreads};
        std::vector<int> vSeen(kThreads, 0);
        std::vector<int> vResults(kThreads, -1);
        std::vector<std::thread> vThreads;
        for (int t = 0; t < kThreads; ++t)
            vThreads.emplace_back([&, t] {
                // All threads reach the once together.
                iWaiting.fetch_sub(1);
                while (iWaiting.load() > 0)
                    std::this_thread::yield();
                vResults[t] = SpinOnce(&iControl, s_SlowRoutine);
                int iSum = 0;
                for (int i : giPayload)
                    iSum += i;
                vSeen[t] = iSum;
            });
        for (std::thread& thread : vThreads)
            thread.join();
        EXPECT_EQ(giRuns.load(), 1);
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(vResults[t], 0) << "thread " << t;
            EXPECT_EQ(vSeen[t], 7 * kWords) << "thread " << t;
        }
    }
}

TEST(SpinOnce, LaterCallsOnADoneWordRunNothing)
{
    giRuns = 0;
    int iControl = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SpinOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 1);
}

TEST(SpinOnce, ARoutineThatThrowsLeavesTheWordForTheNextCaller)
{
    giRuns = 0;
    int iControl = 0;
    EXPECT_THROW(SpinOnce(&iControl, s_ThrowingRoutine), std::runtime_error);
    EXPECT_EQ(iControl, 0);
    EXPECT_EQ(SpinOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 2);
    EXPECT_EQ(SpinOnce(&iControl, s_CountingRoutine), 0);
    EXPECT_EQ(giRuns.load(), 2);
}

}  // namespace
