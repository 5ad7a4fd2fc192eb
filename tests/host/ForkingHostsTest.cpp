// Hosts that fork while another of their threads is inside a library's first call that formats
// a number (a negative bit time), which runs the C++ runtime's locale set-up inside the
// libraries' own once. The child inherits a once marked as running by a thread it does not
// have; its own AMI_Init must still return, whatever the host does around the fork:
// - a prepare handler of the host's own lets the first call in while the fork waits;
// - _Fork, which runs no fork handler at all;
// - either of these from pid 1 of a pid namespace into a new namespace, so that the child has
//   the process id of the parent whose mark it inherited.
// The parent's held call and its later calls finish, and posix_spawn and vfork keep working.
//
// The hold: the locale set-up calls __newlocale from inside the once, and the libraries bind it
// to this program's definition, which holds the first call there.
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "HostForks.h"

extern char** environ;

namespace {

thread_local bool tl_bHoldHere = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) locale_t __newlocale(int iCategoryMask, const char* pszLocale,
                                                                       locale_t base)
{
    using NewLocaleFn = locale_t (*)(int, const char*, locale_t);
    static const NewLocaleFn pfnLibc = reinterpret_cast<NewLocaleFn>(dlsym(RTLD_NEXT, "__newlocale"));
    if (tl_bHoldHere) {
        tl_bHoldHere = false;
        gbEntered = true;
        WaitFor(gbReleased);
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

struct ForkCase {
    Model model;
    HostFork fork;
    bool bIntoNewPidNamespace;
};

std::string NameOf(const ForkCase& c)
{
    return c.model.pszName + std::string(c.bIntoNewPidNamespace ? "Pid1" : "") + NameOf(c.fork) +
           (c.bIntoNewPidNamespace ? "IntoANewPidNamespace" : "");
}

void PrintTo(const ForkCase& c, std::ostream* pStream) { *pStream << NameOf(c); }

// What differs from a refusal of the negative bit time, "" for nothing.
std::string s_RefusedNegativeBitTime(AmiLibrary& library, const Model& model)
{
    AmiSession session(library, model.pszParameters, -1e-10, 1e-12);
    const std::string strSetup = std::string("Error occurred in ") + model.pszName + "::Setup(). ";
    if (session.InitResult != 0 || session.Text() != strSetup)
        return "AMI_Init returned " + std::to_string(session.InitResult) + " with " + session.Text();
    return session.Close() == 1 ? "" : "AMI_Close failed";
}

// A program run by posix_spawn, then by vfork and exec, ends well.
std::string s_SpawnedProgramsRun()
{
    char szTrue[] = "true";
    char* apszArguments[] = {szTrue, nullptr};
    pid_t pid = -1;
    std::string strProblems =
        posix_spawnp(&pid, szTrue, nullptr, nullptr, apszArguments, environ) == 0 ? ChildEnded(pid) : "posix_spawn failed\n";
    pid = vfork();
    if (pid == 0) {
        execvp(szTrue, apszArguments);
        _exit(127);
    }
    return strProblems + ChildEnded(pid);
}

// In a fresh process, so that the library's once is new.
std::string s_ForkDuringTheFirstCall(const ForkCase& c)
{
    // Block lines go where nobody reads them; the checks compare results and messages.
    const int iNull = ::open("/dev/null", O_WRONLY);
    if (iNull < 0 || ::dup2(iNull, STDERR_FILENO) < 0)
        return "cannot silence standard error";
    AmiLibrary library(c.model.pszPath);
    if (!library.Loaded())
        return "library not loaded";
    std::string strFirst = "the first call did not end";
    std::string strProblems = ForkDuringAHeldCall(
        c.fork, c.bIntoNewPidNamespace,
        [&] {
            tl_bHoldHere = true;
            strFirst = s_RefusedNegativeBitTime(library, c.model);
        },
        [&] { return s_RefusedNegativeBitTime(library, c.model).empty(); },
        [&] { return c.bIntoNewPidNamespace ? std::string() : s_SpawnedProgramsRun(); });
    if (NamespaceRefused(strProblems))
        return strProblems;
    if (!strFirst.empty())
        strProblems += "first call: " + strFirst + "\n";
    const std::string strLater = s_RefusedNegativeBitTime(library, c.model);
    if (!strLater.empty())
        strProblems += "later call: " + strLater + "\n";
    return strProblems;
}

std::vector<ForkCase> Cases()
{
    std::vector<ForkCase> v;
    for (const Model& model : {kOndrava, kSabrek})
        for (HostFork fork : {HostFork::WithPrepareHandler, HostFork::UnderscoreFork})
            for (bool bIntoNewPidNamespace : {false, true})
                v.push_back({model, fork, bIntoNewPidNamespace});
    return v;
}

class ForkingHosts : public ::testing::TestWithParam<ForkCase> {};

TEST_P(ForkingHosts, TheChildsFirstCallReturnsAndSoDoTheParents)
{
    const ForkCase& c = GetParam();
    const std::string strProblems =
        RunInAFreshProcess(c.bIntoNewPidNamespace, [&] { return s_ForkDuringTheFirstCall(c); });
    if (NamespaceRefused(strProblems))
        GTEST_SKIP() << strProblems;
    EXPECT_EQ(strProblems, "");
}

INSTANTIATE_TEST_SUITE_P(Both, ForkingHosts, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
