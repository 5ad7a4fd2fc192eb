// The once that the shipped libraries give their C++ runtime in place of libpthread's: the
// routine runs exactly once however many threads arrive together, every caller returns only
// after it finished, a routine that throws leaves the word free for the next caller, waking
// those that wait, and a child forked during a run runs the routine itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ForkSafeOnce.h"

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

std::atomic<bool> gbEntered{false};
std::atomic<bool> gbReleased{false};

void s_RoutineHeldOpen()
{
    giRuns.fetch_add(1);
    gbEntered = true;
    while (!gbReleased.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct RaceResult {
    std::vector<int> vResults;  // each thread's return value, or -2 when its call threw
    std::vector<int> vSeen;     // the payload's sum each thread saw after its call
};

// kThreads threads reach the once together on a fresh payload.
RaceResult Race(int* piControl, void (*pfnRoutine)())
{
    for (int& i : giPayload)
        i = 0;
    RaceResult race{std::vector<int>(kThreads, -1), std::vector<int>(kThreads, 0)};
    std::atomic<int> iWaiting{kThreads};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < kThreads; ++t)
        vThreads.emplace_back([&, t] {
            iWaiting.fetch_sub(1);
            while (iWaiting.load() > 0)
                std::this_thread::yield();
            try {
                race.vResults[t] = ForkSafeOnce(piControl, pfnRoutine);
            } catch (const std::runtime_error&) {
                race.vResults[t] = -2;
            }
            int iSum = 0;
            for (int i : giPayload)
                iSum += i;
            race.vSeen[t] = iSum;
        });
    for (std::thread& thread : vThreads)
        thread.join();
    return race;
}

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

// The child inherits the word marked by its parent's runner, but not the runner. Its threads
// race for the word: exactly one runs the routine, and every call returns after it finished.
// A child whose call never returns is stopped after a deadline, so the test cannot hang.
TEST(ForkSafeOnce, AChildForkedDuringARunRunsTheRoutineItself)
{
    giRuns = 0;
    gbEntered = false;
    gbReleased = false;
    int iControl = 0;
    std::thread runner([&] { ForkSafeOnce(&iControl, s_RoutineHeldOpen); });
    while (!gbEntered.load())
        std::this_thread::yield();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const RaceResult race = Race(&iControl, s_SlowRoutine);
        bool bOk = giRuns.load() == 2 && iControl == kForkSafeOnceDone;
        for (int t = 0; t < kThreads; ++t)
            bOk = bOk && race.vResults[t] == 0 && race.vSeen[t] == 7 * kWords;
        _exit(bOk ? 0 : 1);
    }
    int iStatus = 0;
    pid_t iWaited = 0;
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((iWaited = ::waitpid(pid, &iStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (iWaited == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &iStatus, 0);
        }
    }
    gbReleased = true;
    runner.join();
    ASSERT_GT(pid, 0) << "fork failed";
    ASSERT_NE(iWaited, 0) << "the child's calls did not return";
    ASSERT_EQ(iWaited, pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << "status " << iStatus;
    // The parent's run is its own: it finishes once, unaffected by the child's.
    EXPECT_EQ(giRuns.load(), 1);
    EXPECT_EQ(iControl, kForkSafeOnceDone);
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
