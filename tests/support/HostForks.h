// The ways a host forks while another of its threads is held inside a once's routine, and the
// waits around them, each bounded so that a child that never returns fails its case instead
// of hanging the suite.
#ifndef TESTS_HOSTFORKS_H
#define TESTS_HOSTFORKS_H

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ForkedCase.h"

// The held thread is let in (by the test, or by the host's prepare handler), says when it is
// inside the routine, and waits there until released.
inline std::atomic<bool> gbLetIn{false};
inline std::atomic<bool> gbEntered{false};
inline std::atomic<bool> gbReleased{false};

// Whether the flag was set within the deadline.
inline bool WaitFor(const std::atomic<bool>& bFlag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bFlag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return bFlag.load();
}

// A prepare handler of the host's own (many libraries have one): the fork waits while it lets
// the held thread in, until that thread is inside the routine.
inline void LetTheHeldThreadInBeforeTheFork()
{
    gbLetIn = true;
    WaitFor(gbEntered);
}

enum class HostFork { Plain, WithPrepareHandler, UnderscoreFork };

inline const char* NameOf(HostFork fork)
{
    switch (fork) {
    case HostFork::Plain:
        return "Fork";
    case HostFork::WithPrepareHandler:
        return "ForkWithAHostPrepareHandler";
    case HostFork::UnderscoreFork:
        return "UnderscoreFork";
    }
    return "";
}

// glibc's _Fork (2.34 on) runs no fork handler at all; null where the C library has none.
inline pid_t (*UnderscoreFork())()
{
    return reinterpret_cast<pid_t (*)()>(dlsym(RTLD_DEFAULT, "_Fork"));
}

// Sets the stage for the fork: the host's prepare handler, or the held thread let in at once.
// "" or what failed.
inline std::string PrepareFork(HostFork fork)
{
    if (fork == HostFork::UnderscoreFork && !UnderscoreFork())
        return "no _Fork in this C library";
    if (fork != HostFork::WithPrepareHandler) {
        gbLetIn = true;
        return "";
    }
    return pthread_atfork(LetTheHeldThreadInBeforeTheFork, nullptr, nullptr) == 0 ? "" : "pthread_atfork failed";
}

inline pid_t ForkAs(HostFork fork)
{
    return fork == HostFork::UnderscoreFork ? UnderscoreFork()() : ::fork();
}

// Waits for the child, killing it at the deadline: "" when it exited with 0, else what it did.
inline std::string ChildEnded(pid_t pid)
{
    if (pid < 0)
        return "the fork failed\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int iStatus = 0;
    pid_t iWaited = 0;
    while ((iWaited = ::waitpid(pid, &iStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (iWaited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &iStatus, 0);
        return "the child's call did not return\n";
    }
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return "the child ended with status " + std::to_string(iStatus) + "\n";
    return "";
}

// The start of what a case returns when the environment cannot make its namespaces.
inline const char kNoNamespace[] = "this environment cannot make ";

inline std::string NoNamespace(const char* pszWhat)
{
    return std::string(kNoNamespace) + pszWhat + ": " + std::strerror(errno);
}

inline bool NamespaceRefused(const std::string& strProblems)
{
    return strProblems.rfind(kNoNamespace, 0) == 0;
}

// Runs fn in a fresh child, so that its first call is the process's first; as pid 1 of a new
// pid namespace when asked (root needs no user namespace for it).
template <class Fn>
std::string RunInAFreshProcess(bool bAsPid1, Fn fn)
{
    if (!bAsPid1)
        return RunForked(fn);
    return RunForked([&] {
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return NoNamespace("a pid namespace");
        return RunForked(fn);
    });
}

// Forks as asked while another thread, let in, is held inside the routine by fnHeld; into a new
// pid namespace, the child has this process's id. The child ends well when fnChild returns
// true and its id is as expected. fnWhileHeld runs in the parent after the child ended, before
// the held thread is released and joined. "" or what went wrong.
template <class HeldFn, class ChildFn, class WhileHeldFn>
std::string ForkDuringAHeldCall(HostFork fork, bool bIntoNewPidNamespace, HeldFn fnHeld, ChildFn fnChild,
                                WhileHeldFn fnWhileHeld)
{
    const std::string strStage = PrepareFork(fork);
    if (!strStage.empty())
        return strStage;
    const pid_t iOwnId = ::getpid();
    std::thread held([&] {
        WaitFor(gbLetIn);
        fnHeld();
    });
    // Before the namespace for children is new: this process can make no thread after it.
    if (bIntoNewPidNamespace && ::unshare(CLONE_NEWPID) != 0) {
        gbLetIn = gbReleased = true;
        held.join();
        return NoNamespace("a nested pid namespace");
    }
    if (fork != HostFork::WithPrepareHandler)
        WaitFor(gbEntered);
    const pid_t pid = ForkAs(fork);
    if (pid == 0) {
        const bool bOwnId = ::getpid() != iOwnId;
        _exit(bOwnId != bIntoNewPidNamespace && fnChild() ? 0 : 1);
    }
    std::string strProblems = gbEntered.load() ? "" : "the held call was not inside the routine at the fork\n";
    strProblems += ChildEnded(pid);
    strProblems += fnWhileHeld();
    gbReleased = true;
    held.join();
    return strProblems;
}

#endif
