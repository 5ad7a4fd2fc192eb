// A child forked while a thread of its parent is inside the once's routine inherits a word
// marked by a thread it does not have: it must run the routine itself, however the host forks
// (around a prepare handler of its own, with _Fork) and even when it has the process id of the
// parent whose mark it inherited (pid 1 of a new pid namespace forked by a pid 1). Without the
// page that the kernel wipes in every child (before Linux 4.14), the process id and the fork
// handler still tell every child that has an id of its own, and a fork() child with its
// parent's id once the handler is in place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostForks.h"
#include "OnceRoutines.h"

namespace {

// The runner of the parent, held inside the routine until released.
void s_RoutineHeldOpen()
{
    giRuns.fetch_add(1);
    gbEntered = true;
    WaitFor(gbReleased);
}

enum class Record { Wiped, Unwiped };

struct ForkCase {
    HostFork fork;
    bool bIntoNewPidNamespace;
    Record record;
};

std::string NameOf(const ForkCase& c)
{
    return std::string(c.bIntoNewPidNamespace ? "Pid1" : "") + NameOf(c.fork) +
           (c.bIntoNewPidNamespace ? "IntoANewPidNamespace" : "") + (c.record == Record::Unwiped ? "Unwiped" : "");
}

void PrintTo(const ForkCase& c, std::ostream* pStream) { *pStream << NameOf(c); }

// In the child: threads race for the inherited word, exactly one runs the routine, and every
// call returns after it finished. A child of _Fork makes no threads, so it makes one call.
bool s_ChildRunsTheRoutineOnce(int* piControl, HostFork fork)
{
    bool bOk = true;
    if (fork == HostFork::UnderscoreFork) {
        for (int& i : giPayload)
            i = 0;
        bOk = ForkSafeOnce(piControl, s_SlowRoutine) == 0 && giPayload[kWords - 1] == 7;
    } else {
        const RaceResult race = Race(piControl, s_SlowRoutine);
        for (int t = 0; t < kThreads; ++t)
            bOk = bOk && race.vResults[t] == 0 && race.vSeen[t] == 7 * kWords;
    }
    return bOk && giRuns.load() == 2 && *piControl == kForkSafeOnceDone;
}

std::string s_ForkDuringARun(const ForkCase& c)
{
    if (c.record == Record::Unwiped)
        s_pullForkSafeOnceRecord = &s_ullForkSafeOnceUnwipedRecord;  // as a kernel that refuses the page leaves it
    int iControl = 0;
    std::string strProblems = ForkDuringAHeldCall(
        c.fork, c.bIntoNewPidNamespace, [&] { ForkSafeOnce(&iControl, s_RoutineHeldOpen); },
        [&] { return s_ChildRunsTheRoutineOnce(&iControl, c.fork); }, [] { return std::string(); });
    // The parent's run is its own: it finishes once, unaffected by the child's.
    if (!NamespaceRefused(strProblems) && (giRuns.load() != 1 || iControl != kForkSafeOnceDone))
        strProblems += "the parent's run did not finish once\n";
    return strProblems;
}

std::vector<ForkCase> Cases()
{
    std::vector<ForkCase> v;
    for (HostFork fork : {HostFork::Plain, HostFork::WithPrepareHandler, HostFork::UnderscoreFork})
        for (bool bIntoNewPidNamespace : {false, true}) {
            v.push_back({fork, bIntoNewPidNamespace, Record::Wiped});
            // Only the handler can tell a child with its parent's id, and only the child of a
            // fork() that began after it was registered.
            if (!bIntoNewPidNamespace || fork == HostFork::Plain)
                v.push_back({fork, bIntoNewPidNamespace, Record::Unwiped});
        }
    return v;
}

class ForkSafeOnceFork : public ::testing::TestWithParam<ForkCase> {};

TEST_P(ForkSafeOnceFork, TheChildRunsTheRoutineItself)
{
    const ForkCase& c = GetParam();
    const std::string strProblems = RunInAFreshProcess(c.bIntoNewPidNamespace, [&] { return s_ForkDuringARun(c); });
    if (NamespaceRefused(strProblems))
        GTEST_SKIP() << strProblems;
    EXPECT_EQ(strProblems, "");
}

INSTANTIATE_TEST_SUITE_P(Forks, ForkSafeOnceFork, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
