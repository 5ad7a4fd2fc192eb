// The once that the shipped libraries give their C++ runtime in place of libpthread's: the
// routine runs exactly once however many threads arrive together, every caller returns only
// after it finished, a routine that throws leaves the word free for the next caller, waking
// those that wait, and a child forked during a run runs the routine itself, even one that has
// the process id of the parent whose mark it inherited.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ForkSafeOnce.h"
#include "ForkedCase.h"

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

// In a child forked while its parent's runner is inside the routine: the child's threads race
// for the inherited word, exactly one runs the routine, and every call returns after it finished.
bool s_ChildRunsTheRoutineOnce(int* piControl)
{
    const RaceResult race = Race(piControl, s_SlowRoutine);
    bool bOk = giRuns.load() == 2 && *piControl == kForkSafeOnceDone;
    for (int t = 0; t < kThreads; ++t)
        bOk = bOk && race.vResults[t] == 0 && race.vSeen[t] == 7 * kWords;
    return bOk;
}

// Waits for the child; one whose calls never return is killed after a deadline, so that no
// test can hang. False when the deadline passed.
bool s_WaitWithDeadline(pid_t pid, int* piStatus)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t iWaited = 0;
    while ((iWaited = ::waitpid(pid, piStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (iWaited != 0)
        return iWaited == pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, piStatus, 0);
    return false;
}

// A runner of this process held inside the routine while the object lives.
class HeldRun {
public:
    explicit HeldRun(int* piControl)
    {
        giRuns = 0;
        gbEntered = false;
        gbReleased = false;
        m_runner = std::thread([piControl] { ForkSafeOnce(piControl, s_RoutineHeldOpen); });
        while (!gbEntered.load())
            std::this_thread::yield();
    }
    ~HeldRun()
    {
        gbReleased = true;
        m_runner.join();
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

private:
    std::thread m_runner;
};

// Forks and runs fnChild in the child; whether the child ended on time, with its status.
template <class ChildFn>
bool s_ForkAndWait(int* piStatus, ChildFn fnChild)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(fnChild());
    return pid > 0 && s_WaitWithDeadline(pid, piStatus);
}

TEST(ForkSafeOnce, AChildForkedDuringARunRunsTheRoutineItself)
{
    int iControl = 0;
    int iStatus = 0;
    bool bEnded = false;
    {
        HeldRun run(&iControl);
        bEnded = s_ForkAndWait(&iStatus, [&] { return s_ChildRunsTheRoutineOnce(&iControl) ? 0 : 1; });
    }
    ASSERT_TRUE(bEnded) << "the child's calls did not return";
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << "status " << iStatus;
    // The parent's run is its own: it finishes once, unaffected by the child's.
    EXPECT_EQ(giRuns.load(), 1);
    EXPECT_EQ(iControl, kForkSafeOnceDone);
}

// The start of what the namespace case returns when the environment cannot make its namespaces.
const char kNoNamespace[] = "this environment cannot make ";
constexpr int kOtherProcessId = 3;

std::string s_NoNamespace(const char* pszWhat)
{
    return std::string(kNoNamespace) + pszWhat + ": " + std::strerror(errno);
}

// Pid 1 of one pid namespace forks, while its runner is inside the routine, a child that is
// pid 1 of a new namespace: the child has the id of the process whose mark it inherited. The
// runner starts first: once the namespace for children is new, this process makes no threads.
std::string s_RunAsInitThenForkIntoNewNamespace()
{
    const pid_t iOwnId = ::getpid();
    int iControl = 0;
    int iStatus = 0;
    HeldRun run(&iControl);
    if (::unshare(CLONE_NEWPID) != 0)
        return s_NoNamespace("a nested pid namespace");
    if (!s_ForkAndWait(&iStatus, [&] {
            if (::getpid() != iOwnId)
                return kOtherProcessId;
            return s_ChildRunsTheRoutineOnce(&iControl) ? 0 : 1;
        }))
        return "the child's calls did not return";
    if (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == kOtherProcessId)
        return "the child did not get its parent's process id";
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return "the child's calls did not see one run of the routine (status " + std::to_string(iStatus) + ")";
    return "";
}

TEST(ForkSafeOnce, AChildWithTheProcessIdOfItsParentRunsTheRoutineItself)
{
    const std::string strProblems = RunForked([] {
        // The first namespace makes the next child pid 1; root needs no user namespace for it.
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return s_NoNamespace("a pid namespace");
        return RunForked(s_RunAsInitThenForkIntoNewNamespace);
    });
    if (strProblems.rfind(kNoNamespace, 0) == 0)
        GTEST_SKIP() << strProblems;
    EXPECT_EQ(strProblems, "");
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
