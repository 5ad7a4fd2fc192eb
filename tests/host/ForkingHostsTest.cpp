// Hosts that fork while another of their threads is inside a library's first call that formats
// a number (a negative bit time), which runs the C++ runtime's locale set-up inside the
// libraries' own once. The child inherits a once marked as running by a thread it does not
// have; its own AMI_Init must still return, whatever the host does around the fork:
// - a prepare handler of the host's own lets the first call in while the fork waits;
// - _Fork, which runs no fork handler at all;
// - both of these from pid 1 of a pid namespace into a new namespace, so that the child has the
//   process id of the parent whose mark it inherited.
// The parent's held call and its later calls finish, and posix_spawn and vfork keep working.
//
// The hold: the locale set-up calls __newlocale from inside the once, and the libraries bind it
// to this program's definition, which holds the first call there.
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ForkedCase.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kDeadline{10};

std::atomic<bool> gbLetIn{false};
std::atomic<bool> gbEntered{false};
std::atomic<bool> gbReleased{false};
thread_local bool tl_bHoldHere = false;

bool s_WaitFor(const std::atomic<bool>& bFlag)
{
    const auto deadline = Clock::now() + kDeadline;
    while (!bFlag.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return bFlag.load();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) locale_t __newlocale(int iCategoryMask, const char* pszLocale, locale_t base)
{
    using NewLocaleFn = locale_t (*)(int, const char*, locale_t);
    static const NewLocaleFn pfnLibc = reinterpret_cast<NewLocaleFn>(dlsym(RTLD_NEXT, "__newlocale"));
    if (tl_bHoldHere) {
        tl_bHoldHere = false;
        gbEntered = true;
        s_WaitFor(gbReleased);
    }
    return pfnLibc(iCategoryMask, pszLocale, base);
}

namespace {

struct Model {
    const char* pszName;
    const char* pszPath;
    const char* pszParameters;
};

const Model kOndrava = {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))"};
const Model kSabrek = {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 1))"};

// The host's own prepare handler: the fork waits until the first call is inside the routine.
void s_LetTheFirstCallInBeforeTheFork()
{
    gbLetIn = true;
    s_WaitFor(gbEntered);
}

enum class Fork { WithPrepareHandler, UnderscoreFork };

struct ForkCase {
    std::string name;
    Model model;
    Fork fork;
    bool bIntoNewPidNamespace;
};

void PrintTo(const ForkCase& c, std::ostream* pStream) { *pStream << c.name; }

// What differs from a refusal of the negative bit time, "" for nothing.
std::string s_RefusedNegativeBitTime(AmiLibrary& library, const Model& model)
{
    AmiSession session(library, model.pszParameters, -1e-10, 1e-12);
    const std::string strSetup = std::string("Error occurred in ") + model.pszName + "::Setup(). ";
    if (session.InitResult != 0 || session.Text() != strSetup)
        return "AMI_Init returned " + std::to_string(session.InitResult) + " with " + session.Text();
    return session.Close() == 1 ? "" : "AMI_Close failed";
}

pid_t s_Fork(Fork fork)
{
    if (fork == Fork::WithPrepareHandler)
        return ::fork();
    using ForkFn = pid_t (*)();
    const ForkFn pfnFork = reinterpret_cast<ForkFn>(dlsym(RTLD_DEFAULT, "_Fork"));
    return pfnFork ? pfnFork() : -1;
}

// Waits for the child; one whose calls never return is killed at the deadline.
std::string s_ChildEnded(pid_t pid)
{
    if (pid < 0)
        return "the fork failed";
    const auto deadline = Clock::now() + kDeadline;
    int iStatus = 0;
    pid_t iWaited = 0;
    while ((iWaited = ::waitpid(pid, &iStatus, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (iWaited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &iStatus, 0);
        return "the child's AMI_Init did not return\n";
    }
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return "the child ended with status " + std::to_string(iStatus) + "\n";
    return "";
}

// A program run by posix_spawn, then by vfork and exec, ends well.
std::string s_SpawnedProgramsRun()
{
    char szTrue[] = "true";
    char* apszArguments[] = {szTrue, nullptr};
    pid_t pid = -1;
    std::string strProblems;
    if (posix_spawnp(&pid, szTrue, nullptr, nullptr, apszArguments, environ) != 0)
        strProblems += "posix_spawn failed\n";
    else
        strProblems += s_ChildEnded(pid);
    pid = vfork();
    if (pid == 0) {
        execvp(szTrue, apszArguments);
        _exit(127);
    }
    return strProblems + s_ChildEnded(pid);
}

// In a fresh process, so that the library's once is new.
std::string s_ForkDuringTheFirstCall(const ForkCase& c)
{
    // Block lines go to a file nobody reads; the checks compare results and messages.
    const int iNull = ::open("/dev/null", O_WRONLY);
    if (iNull < 0 || ::dup2(iNull, STDERR_FILENO) < 0)
        return "cannot silence standard error";
    if (c.fork == Fork::WithPrepareHandler && pthread_atfork(s_LetTheFirstCallInBeforeTheFork, nullptr, nullptr) != 0)
        return "pthread_atfork failed";
    if (c.fork == Fork::UnderscoreFork && !dlsym(RTLD_DEFAULT, "_Fork"))
        return "no _Fork in this C library";
    AmiLibrary library(c.model.pszPath);
    if (!library.Loaded())
        return "library not loaded";
    const pid_t iOwnId = ::getpid();

    std::string strFirst = "the first call did not end";
    std::thread first([&] {
        s_WaitFor(gbLetIn);
        tl_bHoldHere = true;
        strFirst = s_RefusedNegativeBitTime(library, c.model);
    });
    if (c.fork == Fork::UnderscoreFork)
        gbLetIn = true;
    // Threads made after this would fail; the first is made.
    if (c.bIntoNewPidNamespace && ::unshare(CLONE_NEWPID) != 0)
        return "cannot make a nested pid namespace: " + std::string(std::strerror(errno));
    if (c.fork == Fork::UnderscoreFork)
        s_WaitFor(gbEntered);

    std::string strProblems;
    if (!gbEntered.load() && c.fork == Fork::UnderscoreFork)
        strProblems += "the first call never entered the routine\n";
    const pid_t pid = s_Fork(c.fork);
    if (pid == 0) {
        const bool bSameId = ::getpid() == iOwnId;
        _exit(bSameId == c.bIntoNewPidNamespace && s_RefusedNegativeBitTime(library, c.model).empty() ? 0 : 1);
    }
    if (!gbEntered.load())
        strProblems += "the first call was not inside the routine when the process forked\n";
    strProblems += s_ChildEnded(pid);
    if (!c.bIntoNewPidNamespace)
        strProblems += s_SpawnedProgramsRun();
    gbReleased = true;
    first.join();
    if (!strFirst.empty())
        strProblems += "first call: " + strFirst + "\n";
    const std::string strLater = s_RefusedNegativeBitTime(library, c.model);
    if (!strLater.empty())
        strProblems += "later call: " + strLater + "\n";
    return strProblems;
}

// The start of what a case returns when the environment cannot make its namespaces.
const char kNoNamespace[] = "cannot make ";

std::vector<ForkCase> Cases()
{
    std::vector<ForkCase> v;
    for (const Model& model : {kOndrava, kSabrek}) {
        const std::string strName = model.pszName;
        v.push_back({strName + "ForkWithAHostPrepareHandler", model, Fork::WithPrepareHandler, false});
        v.push_back({strName + "UnderscoreFork", model, Fork::UnderscoreFork, false});
        v.push_back({strName + "Pid1ForksWithAHostPrepareHandlerIntoANewPidNamespace", model,
                     Fork::WithPrepareHandler, true});
        v.push_back({strName + "Pid1UnderscoreForksIntoANewPidNamespace", model, Fork::UnderscoreFork, true});
    }
    return v;
}

class ForkingHosts : public ::testing::TestWithParam<ForkCase> {};

TEST_P(ForkingHosts, TheChildsFirstCallReturnsAndSoDoTheParents)
{
    const ForkCase& c = GetParam();
    if (!c.bIntoNewPidNamespace) {
        EXPECT_EQ(RunForked([&] { return s_ForkDuringTheFirstCall(c); }), "");
        return;
    }
    const std::string strProblems = RunForked([&] {
        // The first namespace makes the next child pid 1; root needs no user namespace for it.
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return kNoNamespace + std::string("a pid namespace: ") + std::strerror(errno);
        return RunForked([&] { return s_ForkDuringTheFirstCall(c); });
    });
    if (strProblems.rfind(kNoNamespace, 0) == 0)
        GTEST_SKIP() << strProblems;
    EXPECT_EQ(strProblems, "");
}

INSTANTIATE_TEST_SUITE_P(Both, ForkingHosts, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
