// A host that turns invalid operations, division by zero and overflow into SIGFPE must survive
// AMI_Init, AMI_GetWave and AMI_Close on hostile timing and parameters, and get exactly the
// results, message text and standard-error lines that a host without traps gets. Each case
// runs in a forked child, so that a trap fails that case alone; the child never turns the traps
// off again and leaves through _exit, so nothing after the calls runs without them. Signalling
// NaN timings are among them. A rate past the bound on the taps runs with the address space
// capped, as the refused timings do, and must be refused with its line: a bound that no longer
// held would ask for gigabytes.
#include <dlfcn.h>
#include <fenv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "ReferenceSignals.h"

namespace {

// Quiet NaNs and infinities can be copied and passed as arguments without raising an exception. An
// ordered comparison such as < on a NaN, or an operation such as inf / inf, raises FE_INVALID.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A signalling NaN; even a quiet comparison with it raises the invalid-operation trap.
double SignallingNaN(bool bNegative)
{
    const std::uint64_t uBits = bNegative ? 0xfff4000000000001u : 0x7ff4000000000001u;
    double d;
    std::memcpy(&d, &uBits, sizeof d);
    return d;
}

struct TrapCase {
    std::string name;
    const char* pszLibrary;
    const char* pszParameters;
    double dBitTime;
    double dSampleInterval;
    // Past the bound on the taps: the line that refuses the rate, and a cap on the address space.
    const char* pszTapBoundLine = nullptr;
};

// At 1e-10 s a bit and 1e-18 s a sample, in every response of either model.
const char kAttosecondTapBoundLine[] =
    "SampleRate = 1e+18 would need 999000001 taps. Taps are limited to 1048576 per response.";

// GoogleTest finds this overload when it prints a parameter; without it the struct would appear as
// raw bytes.
void PrintTo(const TrapCase& c, std::ostream* pStream) { *pStream << c.name; }

const TrapCase kNamedCases[] = {
    {"OndravaRegular", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, 1e-12},
    {"OndravaEachBranch0", ONDRAVA_LIBRARY, "(Ondrava (EQ 0))", 1e-10, 3.125e-12},
    {"OndravaEachBranch1", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))", 1e-10, 3.125e-12},
    {"OndravaEachBranch3", ONDRAVA_LIBRARY, "(Ondrava (EQ 3))", 1e-10, 3.125e-12},
    {"OndravaZeroSampleInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, 0.0},
    {"OndravaZeroBitTime", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 0.0, 1e-12},
    {"OndravaBothZero", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 0.0, 0.0},
    {"OndravaNanBitTime", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", kNan, 1e-12},
    {"OndravaNanSampleInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, kNan},
    {"OndravaBothNan", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", kNan, kNan},
    {"OndravaNanBitTimeZeroInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", kNan, 0.0},
    {"OndravaZeroBitTimeNanInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 0.0, kNan},
    {"OndravaRatioOverflows", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e300, 1e-300},
    {"OndravaInfiniteBitTime", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", kInf, 1e-12},
    {"OndravaInfiniteSampleInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, kInf},
    {"OndravaTapsOverflow", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e300, 1e300},
    {"OndravaEqNan", ONDRAVA_LIBRARY, "(Ondrava (EQ nan))", 1e-10, 1e-12},
    {"OndravaEqHuge", ONDRAVA_LIBRARY, "(Ondrava (EQ 1e300))", 1e-10, 1e-12},
    {"OndravaEqMinusInf", ONDRAVA_LIBRARY, "(Ondrava (EQ -inf))", 1e-10, 1e-12},
    {"SabrekRegular", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 0.9))", 1e-10, 1e-12},
    {"SabrekEachBranch0", SABREK_LIBRARY, "(Sabrek (PE 0) (gain_adjust 0.9))", 1e-10, 3.125e-12},
    {"SabrekEachBranch2", SABREK_LIBRARY, "(Sabrek (PE 2) (gain_adjust 0.9))", 1e-10, 3.125e-12},
    {"SabrekEachBranch3", SABREK_LIBRARY, "(Sabrek (PE 3) (gain_adjust 0.9))", 1e-10, 3.125e-12},
    {"SabrekZeroSampleInterval", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e-10, 0.0},
    {"SabrekZeroBitTime", SABREK_LIBRARY, "(Sabrek (PE 1))", 0.0, 1e-12},
    {"SabrekBothZero", SABREK_LIBRARY, "(Sabrek (PE 1))", 0.0, 0.0},
    {"SabrekNanBitTime", SABREK_LIBRARY, "(Sabrek (PE 1))", kNan, 1e-12},
    {"SabrekNanSampleInterval", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e-10, kNan},
    {"SabrekBothNan", SABREK_LIBRARY, "(Sabrek (PE 1))", kNan, kNan},
    {"SabrekNanBitTimeZeroInterval", SABREK_LIBRARY, "(Sabrek (PE 1))", kNan, 0.0},
    {"SabrekZeroBitTimeNanInterval", SABREK_LIBRARY, "(Sabrek (PE 1))", 0.0, kNan},
    {"SabrekRatioOverflows", SABREK_LIBRARY, "(Sabrek (PE 1))", -1e300, 1e-300},
    {"SabrekInfiniteBitTime", SABREK_LIBRARY, "(Sabrek (PE 1))", kInf, kInf},
    {"SabrekTapsOverflow", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e300, 1e300},
    {"SabrekPeNan", SABREK_LIBRARY, "(Sabrek (PE nan) (gain_adjust 0.9))", 1e-10, 1e-12},
    {"SabrekPeHuge", SABREK_LIBRARY, "(Sabrek (PE -1e300))", 1e-10, 1e-12},
    {"SabrekPeInf", SABREK_LIBRARY, "(Sabrek (PE inf))", 1e-10, 1e-12},
    {"SabrekGainAdjustNan", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust nan))", 1e-10, 1e-12},
    {"SabrekAllNan", SABREK_LIBRARY, "(Sabrek (PE nan) (gain_adjust nan))", kNan, kNan},
    {"OndravaNegativeBitTime", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", -1e-10, 1e-12},
    {"OndravaNegativeSampleInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, -1e-12},
    {"OndravaBothNegative", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", -1e-10, -1e-12},
    {"OndravaTapsOverTheBound", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, 1e-18, kAttosecondTapBoundLine},
    {"SabrekNegativeBitTime", SABREK_LIBRARY, "(Sabrek (PE 1))", -1e-10, 1e-12},
    {"SabrekNegativeSampleInterval", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e-10, -1e-12},
    {"SabrekBothNegative", SABREK_LIBRARY, "(Sabrek (PE 1))", -kInf, -1e-12},
    {"SabrekTapsOverTheBound", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e-10, 1e-18, kAttosecondTapBoundLine},
};

// Each timing, and both, a signalling NaN of either sign, beside the same timing with the
// quiet NaN of that sign.
struct SignallingCase {
    TrapCase signalling;
    TrapCase quiet;
};

void PrintTo(const SignallingCase& c, std::ostream* pStream) { *pStream << c.signalling.name; }

std::vector<SignallingCase> SignallingCases()
{
    const TrapCase kModels[] = {{"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 1e-10, 1e-12},
                                {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1))", 1e-10, 1e-12}};
    std::vector<SignallingCase> v;
    for (const TrapCase& model : kModels)
        for (const bool bNegative : {false, true})
            for (const char* pszWhich : {"BitTime", "SampleInterval", "Both"}) {
                const std::string strWhich = pszWhich;
                const bool bBitTime = strWhich != "SampleInterval";
                const bool bInterval = strWhich != "BitTime";
                const double dQuiet = bNegative ? -kNan : kNan;
                const double dSignalling = SignallingNaN(bNegative);
                const std::string strName = model.name + (bNegative ? "NegativeSignallingNan" : "SignallingNan") + strWhich;
                v.push_back({{strName, model.pszLibrary, model.pszParameters, bBitTime ? dSignalling : model.dBitTime,
                              bInterval ? dSignalling : model.dSampleInterval},
                             {strName + "Quiet", model.pszLibrary, model.pszParameters, bBitTime ? dQuiet : model.dBitTime,
                              bInterval ? dQuiet : model.dSampleInterval}});
            }
    return v;
}

// Every pairing of bit time and sample interval from the smallest subnormal to the largest
// finite magnitudes, where the ratios and the sample rate overflow or round to subnormals.
std::vector<TrapCase> AllCases()
{
    struct Timing {
        double d;
        const char* pszName;
    };
    const Timing kTimings[] = {{5e-324, "5em324"}, {1e-309, "1em309"}, {2.2e-308, "2_2em308"},
                               {1e-300, "1em300"}, {1e-12, "1em12"},   {1e-10, "1em10"},
                               {1e300, "1e300"},   {1.7e308, "1_7e308"}};
    const TrapCase kModels[] = {{"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", 0.0, 0.0},
                                {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1))", 0.0, 0.0}};
    std::vector<TrapCase> v(std::begin(kNamedCases), std::end(kNamedCases));
    for (const SignallingCase& c : SignallingCases())
        v.push_back(c.signalling);
    for (const TrapCase& model : kModels)
        for (const Timing& bitTime : kTimings)
            for (const Timing& interval : kTimings)
                v.push_back({model.name + "BitTime" + bitTime.pszName + "Interval" + interval.pszName,
                             model.pszLibrary, model.pszParameters, bitTime.d, interval.d});
    return v;
}

// In the child: everything the host can see, written to standard output, which shares the
// pipe with standard error so that the model's lines keep their place among the results.
void s_Report(const char* pszText) { (void)!::write(STDOUT_FILENO, pszText, std::strlen(pszText)); }

// Goes out through an unbuffered write, so results reported before a SIGFPE still reach the
// parent, and _exit has nothing left to flush.
void s_ReportNumber(const char* pszLabel, long iValue)
{
    char szLine[64];
    std::snprintf(szLine, sizeof szLine, "%s %ld\n", pszLabel, iValue);
    s_Report(szLine);
}

// Doubles by their bits: no floating-point work of the test's own runs under the traps.
void s_ReportBits(const char* pszLabel, double d)
{
    std::uint64_t uBits;
    // Comparing bits also tells -0.0 from 0.0 and one NaN from another, which a decimal print
    // could hide; 1.0 appears as 3ff0000000000000.
    std::memcpy(&uBits, &d, sizeof uBits);
    char szLine[64];
    std::snprintf(szLine, sizeof szLine, "%s %016llx\n", pszLabel, static_cast<unsigned long long>(uBits));
    s_Report(szLine);
}

[[noreturn]] void s_RunChild(const TrapCase& c, bool bTraps, int iPipe)
{
    ::dup2(iPipe, STDOUT_FILENO);
    ::dup2(iPipe, STDERR_FILENO);
    if (bTraps)
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    void* pLibrary = dlopen(c.pszLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary)
        _exit(3);
    using InitFn = long (*)(double*, long, long, double, double, char*, char**, void**, char**);
    using GetWaveFn = long (*)(double*, long, double*, char**, void*);
    using CloseFn = long (*)(void*);
    auto init = reinterpret_cast<InitFn>(dlsym(pLibrary, "AMI_Init"));
    auto getWave = reinterpret_cast<GetWaveFn>(dlsym(pLibrary, "AMI_GetWave"));
    auto close = reinterpret_cast<CloseFn>(dlsym(pLibrary, "AMI_Close"));
    if (!init || !getWave || !close)
        _exit(4);
    if (c.pszTapBoundLine && !CapAddressSpace(64u << 20))
        _exit(5);

    // AMI_Init takes a non-const char*, so it gets a writable copy instead of the string literal.
    std::string strParameters = c.pszParameters;
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    // The result is reported but not acted on: after a failed AMI_Init the calls below still run
    // with whatever handle it left, so the failure paths are compared as well.
    s_ReportNumber("AMI_Init", init(nullptr, 0, 0, c.dSampleInterval, c.dBitTime, strParameters.data(), nullptr,
                                    &pHandle, &pszMessage));
    s_Report("message: ");
    s_Report(pszMessage ? pszMessage : "(none)");
    s_Report("\n");
    std::vector<double> vWave = Prbs(400, 32);
    // Two blocks of 200 samples, the second starting at index 200, so state kept in the handle
    // between calls also shows in the results.
    for (int iCall = 0; iCall < 2; ++iCall) {
        // There is room for one entry only, enough for a list that holds just its -1 terminator,
        // which prints as bff0000000000000.
        double dClock = 0.0;
        s_ReportNumber("AMI_GetWave", getWave(vWave.data() + 200 * iCall, 200, &dClock, nullptr, pHandle));
        s_ReportBits("clock_times[0]", dClock);
    }
    for (double d : vWave)
        s_ReportBits("sample", d);
    s_ReportNumber("AMI_Close", close(pHandle));
    _exit(0);
}

struct ChildOutcome {
    // Stays false when RunInChild gives up early, so the caller's ASSERT_TRUE fails instead of
    // accepting an empty outcome.
    bool bExitedNormally = false;
    int iStatus = 0;  // the exit code, or the signal
    std::string strOutput;
};

// Drains the pipe before waiting for the child. In the other order, a child blocked on a full pipe
// would never exit and both processes would hang.
ChildOutcome RunInChild(const TrapCase& c, bool bTraps)
{
    ChildOutcome outcome;
    int piEnds[2];
    if (::pipe(piEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    // Text still buffered at the fork would be duplicated in the child, and a flush there would
    // put it into the captured output.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(piEnds[0]);
        s_RunChild(c, bTraps, piEnds[1]);
    }
    ::close(piEnds[1]);
    char buffer[4096];
    ssize_t iRead;
    // Read returns 0 only once every write end is closed, which is why the parent closes its own
    // first. The 400 sample lines of 24 bytes make 9600 bytes, more than one buffer holds.
    while ((iRead = ::read(piEnds[0], buffer, sizeof buffer)) > 0)
        outcome.strOutput.append(buffer, static_cast<size_t>(iRead));
    ::close(piEnds[0]);
    int iWait = 0;
    // A failed fork is caught only here: with no writer left, the loop above ends at once. Testing
    // pid first also avoids waitpid(-1), which would wait for any child.
    if (pid < 0 || ::waitpid(pid, &iWait, 0) != pid) {
        ADD_FAILURE() << "fork or waitpid failed";
        return outcome;
    }
    outcome.bExitedNormally = WIFEXITED(iWait);
    // WEXITSTATUS is meaningful only after a normal exit; otherwise waitpid, called without
    // options, reports a child ended by a signal.
    outcome.iStatus = WIFEXITED(iWait) ? WEXITSTATUS(iWait) : WTERMSIG(iWait);
    return outcome;
}

class FloatingPointTraps : public ::testing::TestWithParam<TrapCase> {};

TEST_P(FloatingPointTraps, NothingTrapsAndEveryResultStaysTheSame)
{
    const ChildOutcome plain = RunInChild(GetParam(), false);
    ASSERT_TRUE(plain.bExitedNormally) << "signal " << plain.iStatus;
    ASSERT_EQ(plain.iStatus, 0);
    const ChildOutcome trapping = RunInChild(GetParam(), true);
    ASSERT_TRUE(trapping.bExitedNormally) << "signal " << trapping.iStatus
                                          << (trapping.iStatus == SIGFPE ? " (SIGFPE)" : "") << " after:\n"
                                          << trapping.strOutput;
    EXPECT_EQ(trapping.iStatus, 0);
    EXPECT_EQ(trapping.strOutput, plain.strOutput);
    if (GetParam().pszTapBoundLine) {
        EXPECT_NE(plain.strOutput.find(GetParam().pszTapBoundLine), std::string::npos) << plain.strOutput;
    }
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, FloatingPointTraps, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// A signalling NaN is refused as the quiet NaN is: the same results, message and lines, traps or not.
class SignallingNaNTimings : public ::testing::TestWithParam<SignallingCase> {};

TEST_P(SignallingNaNTimings, AreRefusedAsQuietNaNsAre)
{
    const ChildOutcome quiet = RunInChild(GetParam().quiet, false);
    ASSERT_TRUE(quiet.bExitedNormally) << "signal " << quiet.iStatus;
    const ChildOutcome signalling = RunInChild(GetParam().signalling, true);
    ASSERT_TRUE(signalling.bExitedNormally) << "signal " << signalling.iStatus << " after:\n" << signalling.strOutput;
    EXPECT_EQ(signalling.strOutput, quiet.strOutput);
    EXPECT_NE(quiet.strOutput.find("AMI_Init 0\n"), std::string::npos) << quiet.strOutput;
}

INSTANTIATE_TEST_SUITE_P(BothModels, SignallingNaNTimings, ::testing::ValuesIn(SignallingCases()),
                         [](const auto& info) { return info.param.signalling.name; });

}  // namespace
