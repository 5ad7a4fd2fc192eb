// Both libraries against host memory laid out to catch a stray access: what the model must not
// touch sits in pages nobody may read, and what it reads or writes ends right at an unmapped
// page. Each case runs in a forked child and must give what the same calls give on ordinary memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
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

// A few read-write pages followed by one page that cannot be touched at all.
class GuardedPages {
public:
    static constexpr size_t kPages = 4;

    GuardedPages()
    {
        m_iPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, (kPages + 1) * m_iPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pBegin = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (m_pBegin)
            mprotect(End(), m_iPage, PROT_NONE);
    }
    ~GuardedPages()
    {
        if (m_pBegin)
            munmap(m_pBegin, (kPages + 1) * m_iPage);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    bool Mapped() const { return m_pBegin != nullptr; }
    char* Begin() const { return m_pBegin; }
    // The first byte of the guard page.
    char* End() const { return m_pBegin + kPages * m_iPage; }
    void Protect(int iProtection) { mprotect(m_pBegin, kPages * m_iPage, iProtection); }

private:
    size_t m_iPage = 0;
    char* m_pBegin = nullptr;
};

// What the host passes; the driver fills in ordinary storage, a layout replaces some of it.
struct HostArguments {
    double* pdImpulseMatrix = nullptr;
    long iRowSize = 0;
    long iAggressors = 0;
    char* pszParameters = nullptr;
    char** ppszParametersOut = nullptr;
    double* pdClockTimes = nullptr;
    // Where a block of n samples is handed to AMI_GetWave; null for an ordinary array.
    std::function<double*(size_t)> placeBlock;
};

// Everything the host can observe of one handle's life.
struct Outcome {
    long iInit = -1;
    std::string strMessage;
    std::vector<long> viGetWave;
    std::vector<double> vClockTimes;
    std::vector<double> vWave;
    long iClose = -1;
};

const size_t kBlocks[] = {300, 0, 212, 1};

Outcome Drive(AmiLibrary& library, const std::string& strParameters, HostArguments args)
{
    std::vector<char> vText(strParameters.begin(), strParameters.end());
    vText.push_back('\0');
    if (!args.pszParameters)
        args.pszParameters = vText.data();
    double dClockTime = 0.0;
    if (!args.pdClockTimes)
        args.pdClockTimes = &dClockTime;

    Outcome outcome;
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    outcome.iInit = library.Init(args.pdImpulseMatrix, args.iRowSize, args.iAggressors, 5e-12, 3.2e-10,
                                 args.pszParameters, args.ppszParametersOut, &pHandle, &pszMessage);
    outcome.strMessage = pszMessage ? pszMessage : "(none)";

    size_t iTotal = 0;
    for (size_t iBlock : kBlocks)
        iTotal += iBlock;
    const std::vector<double> vInput = Prbs(iTotal, 64);
    std::vector<double> vOrdinary;
    for (size_t iBlock : kBlocks) {
        const size_t iStart = outcome.vWave.size();
        vOrdinary.assign(vInput.begin() + static_cast<long>(iStart), vInput.begin() + static_cast<long>(iStart + iBlock));
        double* pdBlock = args.placeBlock ? args.placeBlock(iBlock) : vOrdinary.data();
        if (pdBlock != vOrdinary.data())
            std::memcpy(pdBlock, vOrdinary.data(), iBlock * sizeof(double));
        args.pdClockTimes[0] = 0.0;
        outcome.viGetWave.push_back(library.GetWave(pdBlock, static_cast<long>(iBlock), args.pdClockTimes,
                                                    args.ppszParametersOut, pHandle));
        outcome.vClockTimes.push_back(args.pdClockTimes[0]);
        outcome.vWave.insert(outcome.vWave.end(), pdBlock, pdBlock + iBlock);
    }
    outcome.iClose = library.Close(pHandle);
    return outcome;
}

// The differences between two outcomes, one line each; the samples bit for bit.
std::string Differences(const Outcome& actual, const Outcome& expected)
{
    std::ostringstream out;
    if (actual.iInit != expected.iInit)
        out << "AMI_Init returned " << actual.iInit << ", expected " << expected.iInit << "\n";
    if (actual.strMessage != expected.strMessage)
        out << "message \"" << actual.strMessage << "\", expected \"" << expected.strMessage << "\"\n";
    if (actual.viGetWave != expected.viGetWave)
        out << "AMI_GetWave results differ\n";
    if (actual.vClockTimes != expected.vClockTimes)
        out << "clock times differ\n";
    if (actual.vWave.size() != expected.vWave.size() ||
        std::memcmp(actual.vWave.data(), expected.vWave.data(), actual.vWave.size() * sizeof(double)) != 0)
        out << "samples differ\n";
    if (actual.iClose != expected.iClose)
        out << "AMI_Close returned " << actual.iClose << ", expected " << expected.iClose << "\n";
    return out.str();
}

struct LibraryCase {
    const char* name;
    const char* pszPath;
    // A valid setting, one with a parameter that cannot be read, and one whose Run fails.
    const char* apszSettings[3];
};

const LibraryCase kLibraries[] = {
    {"Ondrava", ONDRAVA_LIBRARY, {"(Ondrava (EQ 2))", "(Ondrava (EQ fast))", "(Ondrava (EQ 7))"}},
    {"Sabrek", SABREK_LIBRARY,
     {"(Sabrek (PE 1) (gain_adjust 0.8))", "(Sabrek (PE 2) (gain_adjust loud))", "(Sabrek (PE 9))"}},
};

struct LayoutCase {
    const char* name;
    // Puts some of the host's arguments into the pages; the text is the setting's parameter string.
    void (*arrange)(GuardedPages& pages, const std::string& strText, HostArguments& args);
};

const LayoutCase kLayouts[] = {
    {"ImpulseMatrixUnreadable",
     [](GuardedPages& pages, const std::string&, HostArguments& args) {
         pages.Protect(PROT_NONE);
         args.pdImpulseMatrix = reinterpret_cast<double*>(pages.Begin());
         args.iRowSize = 128;
         args.iAggressors = 3;
     }},
    {"ParametersOutUnreadable",
     [](GuardedPages& pages, const std::string&, HostArguments& args) {
         pages.Protect(PROT_NONE);
         args.ppszParametersOut = reinterpret_cast<char**>(pages.Begin());
     }},
    {"ParameterTextReadOnlyEndingAtPageEnd",
     [](GuardedPages& pages, const std::string& strText, HostArguments& args) {
         char* pszText = pages.End() - (strText.size() + 1);
         std::memcpy(pszText, strText.c_str(), strText.size() + 1);
         pages.Protect(PROT_READ);
         args.pszParameters = pszText;
     }},
    {"ClockTimesOfOneElementBeforeGuard",
     [](GuardedPages& pages, const std::string&, HostArguments& args) {
         args.pdClockTimes = reinterpret_cast<double*>(pages.End()) - 1;
     }},
    {"WaveEndingAtGuard",
     [](GuardedPages& pages, const std::string&, HostArguments& args) {
         args.placeBlock = [&pages](size_t iSamples) { return reinterpret_cast<double*>(pages.End()) - iSamples; };
     }},
};

void PrintTo(const LibraryCase& c, std::ostream* pStream) { *pStream << c.name; }
void PrintTo(const LayoutCase& c, std::ostream* pStream) { *pStream << c.name; }

class HostileMemory : public ::testing::TestWithParam<std::tuple<LibraryCase, LayoutCase>> {
protected:
    AmiLibrary m_library{std::get<0>(GetParam()).pszPath};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
};

TEST_P(HostileMemory, CallsGiveWhatTheyGiveOnOrdinaryMemory)
{
    const LibraryCase& library = std::get<0>(GetParam());
    const LayoutCase& layout = std::get<1>(GetParam());
    for (const char* pszSetting : library.apszSettings) {
        SCOPED_TRACE(pszSetting);
        const std::string strProblems = RunForked([&]() -> std::string {
            const Outcome expected = Drive(m_library, pszSetting, HostArguments());
            GuardedPages pages;
            if (!pages.Mapped())
                return "mmap failed";
            HostArguments args;
            layout.arrange(pages, pszSetting, args);
            return Differences(Drive(m_library, pszSetting, args), expected);
        });
        EXPECT_EQ(strProblems, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Both, HostileMemory, ::testing::Combine(::testing::ValuesIn(kLibraries), ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
