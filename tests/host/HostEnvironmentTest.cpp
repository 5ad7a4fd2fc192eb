// Every entry point of both libraries, on its succeeding and its failing paths, leaves the host's
// floating-point control state (x87 control word; MXCSR rounding, exception masks, flush-to-zero,
// denormals-are-zero) and its locale (global, numeric, the thread's own) exactly as it found them.
// Each case runs in a forked child, so that a trap fails that case alone.
#include <locale.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ForkedCase.h"
#include "ReferenceSignals.h"

namespace {

// The sticky status flags change with every computation; only the control bits are the host's.
constexpr unsigned kMxcsrStatusFlags = 0x3Fu;

struct HostState {
    unsigned short iX87Control = 0;
    unsigned iMxcsrControl = 0;
    std::string strLocale;
    std::string strNumericLocale;
    locale_t threadLocale = nullptr;

    bool operator==(const HostState& other) const
    {
        return iX87Control == other.iX87Control && iMxcsrControl == other.iMxcsrControl &&
               strLocale == other.strLocale && strNumericLocale == other.strNumericLocale &&
               threadLocale == other.threadLocale;
    }
};

std::string Describe(const HostState& state)
{
    std::ostringstream out;
    out << std::hex << "x87 control " << state.iX87Control << ", MXCSR control " << state.iMxcsrControl
        << ", locale \"" << state.strLocale << "\", numeric \"" << state.strNumericLocale << "\", thread locale "
        << static_cast<const void*>(state.threadLocale);
    return out.str();
}

HostState ReadHostState()
{
    HostState state;
    __asm__ volatile("fnstcw %0" : "=m"(state.iX87Control));
    state.iMxcsrControl = _mm_getcsr() & ~kMxcsrStatusFlags;
    state.strLocale = setlocale(LC_ALL, nullptr);
    state.strNumericLocale = setlocale(LC_NUMERIC, nullptr);
    state.threadLocale = uselocale(nullptr);
    return state;
}

void SetFloatingPointControl(unsigned short iX87Control, unsigned iMxcsr)
{
    __asm__ volatile("fnclex");
    __asm__ volatile("fldcw %0" : : "m"(iX87Control));
    _mm_setcsr(iMxcsr);
}

// The comma-decimal locale, compiled once into the build's folder when the system has none (the
// test cases run as separate processes, in parallel); without one the altered host uses another
// numeric locale, still not the one the library might assume.
std::string gstrCommaLocale;

// Whether the locale can be had, asked in a child: glibc keeps a little memory from a
// newlocale that reads LOCPATH, which the leak checker of the sanitizer build would report.
bool s_LocaleAvailable(const char* pszName)
{
    return RunForked([pszName]() -> std::string {
               locale_t probe = newlocale(LC_ALL_MASK, pszName, nullptr);
               if (!probe)
                   return "no such locale";
               freelocale(probe);
               return "";
           }) == "";
}

void PrepareCommaLocale()
{
    if (!s_LocaleAvailable("de_DE.UTF-8")) {
        const std::filesystem::path folder = HOST_LOCALE_FOLDER;
        if (!std::filesystem::exists(folder / "de_DE.UTF-8")) {
            // Compiled aside and renamed into place, so that a reader never sees half a locale.
            const std::filesystem::path scratch = folder.string() + "." + std::to_string(getpid());
            std::filesystem::create_directories(scratch);
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + scratch.string() + "/de_DE.UTF-8' >/dev/null 2>&1";
            std::error_code ignored;
            if (std::system(command.c_str()) == 0)
                std::filesystem::rename(scratch, folder, ignored);
            std::filesystem::remove_all(scratch, ignored);
        }
        setenv("LOCPATH", folder.c_str(), 1);
    }
    if (s_LocaleAvailable("de_DE.UTF-8"))
        gstrCommaLocale = "de_DE.UTF-8";
}

struct HostCase {
    const char* name;
    void (*enter)();
};

const HostCase kHosts[] = {
    // What a host that sets nothing runs with.
    {"DefaultHost",
     [] {
         SetFloatingPointControl(0x037F, 0x1F80);
         setlocale(LC_ALL, "C");
         uselocale(LC_GLOBAL_LOCALE);
     }},
    // Every control bit a library might reset moved off its default: x87 rounding toward zero,
    // 53-bit precision, invalid, divide-by-zero and overflow unmasked; MXCSR the same rounding
    // and unmasking with flush-to-zero and denormals-are-zero; a mixed global locale with a
    // comma-decimal numeric part, and a thread locale of the host's own.
    {"AlteredHost",
     [] {
         SetFloatingPointControl(0x0E72, 0xF940);
         setlocale(LC_ALL, "C.UTF-8");
         setlocale(LC_NUMERIC, gstrCommaLocale.empty() ? "POSIX" : gstrCommaLocale.c_str());
         static locale_t threadLocale =
             newlocale(LC_NUMERIC_MASK, gstrCommaLocale.empty() ? "C.UTF-8" : gstrCommaLocale.c_str(), nullptr);
         uselocale(threadLocale);
     }},
};

struct LibraryCase {
    const char* name;
    const char* pszPath;
    const char* pszValid;
    const char* pszUnreadable;  // a parameter that cannot be read
    const char* pszFailingRun;
};

const LibraryCase kLibraries[] = {
    {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", "(Ondrava (EQ fast))", "(Ondrava (EQ 7))"},
    {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 0.8))", "(Sabrek (PE 2) (gain_adjust loud))",
     "(Sabrek (PE 9))"},
};

// Runs the calls that lead up to the one under test as a default host, and that one call in
// the host state of the case, noting any change of state it makes.
class Probe {
public:
    Probe(AmiLibrary& library, const HostCase& host) : m_library(library), m_host(host) {}

    long Measure(const std::function<long()>& call)
    {
        m_host.enter();
        const HostState before = ReadHostState();
        const long iResult = call();
        const HostState after = ReadHostState();
        kHosts[0].enter();
        if (!(after == before))
            m_strProblems += "before: " + Describe(before) + "\nafter:  " + Describe(after) + "\n";
        return iResult;
    }

    void* Open(const char* pszParameters, double dBitTime = 3.2e-10, double dSampleInterval = 5e-12)
    {
        std::vector<char> vText = Text(pszParameters);
        void* pHandle = nullptr;
        char* pszMessage = nullptr;
        m_library.Init(nullptr, 0, 0, dSampleInterval, dBitTime, vText.data(), nullptr, &pHandle, &pszMessage);
        return pHandle;
    }

    long Init(const char* pszParameters, double dBitTime = 3.2e-10, double dSampleInterval = 5e-12)
    {
        std::vector<char> vText = Text(pszParameters);
        void* pHandle = nullptr;
        char* pszMessage = nullptr;
        const long iResult = Measure([&] {
            return m_library.Init(nullptr, 0, 0, dSampleInterval, dBitTime, vText.data(), nullptr, &pHandle,
                                  &pszMessage);
        });
        m_library.Close(pHandle);
        return iResult;
    }

    long GetWave(void* pHandle, size_t iSamples)
    {
        std::vector<double> vWave = Prbs(iSamples, 64);
        double dClockTime = 0.0;
        const long iResult = Measure([&] {
            return m_library.GetWave(vWave.data(), static_cast<long>(iSamples), &dClockTime, nullptr, pHandle);
        });
        if (dClockTime != -1.0)
            m_strProblems += "clock time not terminated\n";
        return iResult;
    }

    AmiLibrary& Library() { return m_library; }
    const std::string& Problems() const { return m_strProblems; }

private:
    static std::vector<char> Text(const char* psz) { return std::vector<char>(psz, psz + std::strlen(psz) + 1); }

    AmiLibrary& m_library;
    const HostCase& m_host;
    std::string m_strProblems;
};

struct EntryCase {
    const char* name;
    long iExpected;
    long (*run)(Probe& probe, const LibraryCase& library);
};

const EntryCase kEntries[] = {
    {"InitSucceeds", 1, [](Probe& p, const LibraryCase& c) { return p.Init(c.pszValid); }},
    {"InitWithUnreadableParameter", 1, [](Probe& p, const LibraryCase& c) { return p.Init(c.pszUnreadable); }},
    {"InitWithUnparsableText", 1, [](Probe& p, const LibraryCase&) { return p.Init("((("); }},
    {"InitFailingSetup", 0, [](Probe& p, const LibraryCase& c) { return p.Init(c.pszValid, 0.4e-12, 1e-12); }},
    // 10^9 samples per bit of 1e-18 s: a tap count the response FIRs refuse in a line with a number.
    {"InitRefusingTheTapCount", 0, [](Probe& p, const LibraryCase& c) { return p.Init(c.pszValid, 1e-18, 1e-27); }},
    {"InitWithoutHandlePointer", 0,
     [](Probe& p, const LibraryCase& c) {
         std::vector<char> vText(c.pszValid, c.pszValid + std::strlen(c.pszValid) + 1);
         return p.Measure([&] {
             return p.Library().Init(nullptr, 0, 0, 5e-12, 3.2e-10, vText.data(), nullptr, nullptr, nullptr);
         });
     }},
    {"GetWaveSucceeds", 1,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszValid);
         const long iResult = p.GetWave(pHandle, 700);
         p.Library().Close(pHandle);
         return iResult;
     }},
    {"GetWaveOfEmptyBlock", 1,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszValid);
         const long iResult = p.GetWave(pHandle, 0);
         p.Library().Close(pHandle);
         return iResult;
     }},
    {"GetWaveFailingRun", 0,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszFailingRun);
         const long iResult = p.GetWave(pHandle, 50);
         p.Library().Close(pHandle);
         return iResult;
     }},
    {"GetWaveAfterFailedSetup", 0,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszValid, 0.4e-12, 1e-12);
         const long iResult = p.GetWave(pHandle, 50);
         p.Library().Close(pHandle);
         return iResult;
     }},
    {"GetWaveWithoutHandle", 0,
     [](Probe& p, const LibraryCase&) {
         std::vector<double> vWave = Prbs(50, 64);
         double dClockTime = 0.0;
         return p.Measure([&] { return p.Library().GetWave(vWave.data(), 50, &dClockTime, nullptr, nullptr); });
     }},
    {"CloseAfterStreaming", 1,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszValid);
         std::vector<double> vWave = Prbs(300, 64);
         double dClockTime = 0.0;
         p.Library().GetWave(vWave.data(), 300, &dClockTime, nullptr, pHandle);
         return p.Measure([&] { return p.Library().Close(pHandle); });
     }},
    {"CloseAfterFailedSetup", 1,
     [](Probe& p, const LibraryCase& c) {
         void* pHandle = p.Open(c.pszValid, 0.4e-12, 1e-12);
         return p.Measure([&] { return p.Library().Close(pHandle); });
     }},
    {"CloseWithoutHandle", 0, [](Probe& p, const LibraryCase&) {
         return p.Measure([&] { return p.Library().Close(nullptr); });
     }},
};

void PrintTo(const LibraryCase& c, std::ostream* pStream) { *pStream << c.name; }
void PrintTo(const EntryCase& c, std::ostream* pStream) { *pStream << c.name; }
void PrintTo(const HostCase& c, std::ostream* pStream) { *pStream << c.name; }

class HostEnvironment : public ::testing::TestWithParam<std::tuple<LibraryCase, EntryCase, HostCase>> {
protected:
    static void SetUpTestSuite() { PrepareCommaLocale(); }

    AmiLibrary m_library{std::get<0>(GetParam()).pszPath};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
};

TEST_P(HostEnvironment, EntryPointLeavesTheHostStateAsItWas)
{
    const LibraryCase& library = std::get<0>(GetParam());
    const EntryCase& entry = std::get<1>(GetParam());
    const HostCase& host = std::get<2>(GetParam());
    const std::string strProblems = RunForked([&]() -> std::string {
        kHosts[0].enter();
        Probe probe(m_library, host);
        const long iResult = entry.run(probe, library);
        std::string strFound = probe.Problems();
        if (iResult != entry.iExpected)
            strFound += "result " + std::to_string(iResult) + ", expected " + std::to_string(entry.iExpected) + "\n";
        return strFound;
    });
    EXPECT_EQ(strProblems, "");
}

INSTANTIATE_TEST_SUITE_P(Both, HostEnvironment,
                         ::testing::Combine(::testing::ValuesIn(kLibraries), ::testing::ValuesIn(kEntries),
                                            ::testing::ValuesIn(kHosts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    "_" + std::get<2>(info.param).name;
                         });

}  // namespace
